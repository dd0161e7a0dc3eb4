#ifndef WSQ_TEST_SUPPORT_H_INCLUDED
#define WSQ_TEST_SUPPORT_H_INCLUDED

// Grey test images and one-call WSQ encoding and decoding for the codec
// tests.

#include "wsq/WsqDecoder.h"
#include "wsq/WsqEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace WsqTest
{

struct GrayImage
{
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels; // rows of width bytes
};

// A fingerprint-like pattern: curved ridges of a slowly turning direction
// and a period of about 9 pixels, with a little deterministic noise.
GrayImage RidgeImage(int width, int height);

// A sample picture of the opencv-doc package in grey, read through PIL.
GrayImage SampleImage(const std::string &name);

std::vector<uint8_t> Encode(const GrayImage &image, double bitRate, HNistCom hComment = nullptr);

struct Decoded
{
	NResult result = N_OK;
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels;
	std::vector<int16_t> coefficients;
	NUInt32 flags = 0;
	NInt nistComCount = 0; // entries of the comment read, 0 when none
};

// Decodes a whole stream (headers and image).
Decoded Decode(const std::vector<uint8_t> &stream, NUInt64 maxPixels = Wsq::defaultMaxPixels);

double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// The segments of a stream: marker and, for segments with one, the length
// field; coded data between them is skipped.
struct Segment
{
	uint16_t marker;
	uint16_t length;
	size_t offset; // of the marker
};
std::vector<Segment> Segments(const std::vector<uint8_t> &stream);

// Builds streams byte by byte.
struct StreamBuilder
{
	std::vector<uint8_t> bytes;
	StreamBuilder &Marker(uint16_t marker);
	StreamBuilder &U8(uint8_t value);
	StreamBuilder &U16(uint16_t value);
	StreamBuilder &Bytes(const std::vector<uint8_t> &values);
	// A segment: marker, length (payload + 2) and payload.
	StreamBuilder &Segment(uint16_t marker, const std::vector<uint8_t> &payload);
};

}

#endif
