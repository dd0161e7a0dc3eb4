#ifndef WSQ_ENCODER_H_INCLUDED
#define WSQ_ENCODER_H_INCLUDED

// Encodes an 8-bit grey image into a WSQ stream.

#include <NistCom.h>

#include "wsq/WsqBytes.h"

namespace Wsq
{

struct EncodeSettings
{
	NDouble bitRate = 0.75;
	HNistCom hComment = nullptr; // written as the comment segment when not NULL
	bool writeTables = true;     // comment, transform, quantisation and Huffman tables
	bool writeImage = true;      // frame header and coded blocks
};

// Appends the whole stream, start to end of image, to the sink; sides of 96
// to 65535 pixels.
NResult EncodeGray(const NByte *pPixels, NInt32 width, NInt32 height, NSizeType stride,
	const EncodeSettings &settings, ByteSink &sink) noexcept;

// Scaled-integer forms of the stream: n / 10^s.
NResult PutScaled16(ByteSink &sink, NDouble value) noexcept;
NResult PutScaled32(ByteSink &sink, NDouble value) noexcept;

}

#endif
