#ifndef WSQ_DECODER_H_INCLUDED
#define WSQ_DECODER_H_INCLUDED

// Reads a WSQ stream: markers, table segments, the frame header and the
// Huffman-coded blocks, then dequantises and reconstructs the pixels.

#include "wsq/WsqBytes.h"
#include "wsq/WsqTables.h"

namespace Wsq
{

// The largest frame the decoder allocates for, in pixels: a frame header
// is a few bytes, its buffers are 18 bytes per pixel.
constexpr NUInt64 defaultMaxPixels = NUInt64{1} << 28;

// One marker: FF, any number of fill FF bytes, then the marker's code.
NResult ReadMarker(ByteSource &source, NUInt16 *pMarker) noexcept;

// Reads the table segments that follow *pMarker (transform, quantisation,
// Huffman, restart interval, comment) into the tables; *pMarker becomes the
// first marker that is not one of them.
NResult ReadTableSegments(ByteSource &source, Tables &tables, NUInt16 *pMarker) noexcept;

// Start of image, the tables, then the frame header, or with tablesOnly
// the end of image.
NResult ReadHeaders(ByteSource &source, Tables &tables, bool tablesOnly) noexcept;

// Checks a frame size read from a stream: 0 has no pixels, sides of 1 to
// 95 are too small for the tree, and a frame above maxPixels is refused.
NResult CheckFrameSize(NUInt32 width, NUInt32 height, NUInt64 maxPixels) noexcept;

// Checks, before the frame is allocated, that the blocks from `marker` on
// could describe it (-29 otherwise): `marker` must open a block or end the
// image (a frame without blocks is flat, every coefficient zero), and the
// bytes from it on must hold the least data a whole frame needs, every
// coefficient its quantisation table codes (every pixel while no table has
// come) sent as zero runs: a one-bit code and 16 extra bits for each
// zeroRunSpan coefficients.  So a blank frame, all zero runs, decodes, and
// so does a real file that lost part of its blocks.
constexpr NUInt64 zeroRunSpan = 65535;
constexpr NUInt64 leastRunBitsPerSpan = 1 + 16;
NResult CheckBlockData(const ByteSource &source, const Tables &tables, NUInt16 marker) noexcept;

// Decodes the blocks from `marker`, the first marker after the frame
// header's table segments, into count zero-filled coefficients.
NResult DecodeBlocks(ByteSource &source, Tables &tables, NUInt16 marker, NInt16 *pCoefficients,
	NSizeType count) noexcept;

struct DecodedImage
{
	NByte *pPixels = nullptr;         // width x height, rows of width bytes
	NInt16 *pCoefficients = nullptr;  // the quantised values in stream order
	~DecodedImage()
	{
		NFree(pPixels);
		NFree(pCoefficients);
	}
};

// Everything after the frame header: the blocks, dequantisation and
// reconstruction into 8-bit pixels.
NResult DecodeImage(ByteSource &source, Tables &tables, NUInt64 maxPixels, DecodedImage &image) noexcept;

// Turns the reconstructed values into pixels: M + x R rounded, limited to
// 0..255.
void ToPixels(const NDouble *pImage, NSizeType count, NDouble meanShift, NDouble rescale, NByte *pPixels) noexcept;

}

#endif
