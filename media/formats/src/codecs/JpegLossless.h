#ifndef JPEG_LOSSLESS_H_INCLUDED
#define JPEG_LOSSLESS_H_INCLUDED

// Lossless JPEG (process SOF3, Huffman coded): the kit's encoder and its own
// decoder, over raw sample planes.

#include <NStreams.h>
#include <NTypes.h>

#include <vector>

// What the encoder writes.  The kit's files use the defaults of the last
// group: class-1 Huffman tables, components numbered from 0, JFIF 1.02 and
// no restart intervals.
struct JpegLosslessParams
{
	NInt32 width = 0, height = 0;
	NInt32 depth = 0;                  // bits per pixel, for the NIST_COM record
	NInt32 xDensity = 0, yDensity = 0; // -1: unknown (see JpegLosslessDensity)
	NInt32 isAspectRatio = 0;
	NInt32 interleave = 0;             // 0: one scan per component; 1: one scan of all
	NInt32 components = 0;             // 1 or 3
	NInt32 precision = 8;              // 2..16; planes of NByte up to 8, else NUInt16
	NInt32 hFactor[4] = {1, 1, 1, 1}, vFactor[4] = {1, 1, 1, 1};
	NInt32 componentWidth[4] = {}, componentHeight[4] = {};
	NUInt8 pointTransform[4] = {};
	NUInt8 predictor[4] = {4, 4, 4, 4}; // 1..7; an interleaved scan takes the first
	const void *planes[4] = {};        // rows of componentWidth samples

	// Huffman tables of lossless coding are DC tables (class 0), which every
	// decoder reads; the reader also takes class-1 tables, as older files
	// of the kit have them.
	NUInt8 tableClass = 0;
	NUInt8 firstComponentId = 0;
	NBool writeJfif = NTrue;
	NUInt16 restartInterval = 0;        // in samples of each component; 0: none
};

// The stored density of a resolution in dots per inch: rounded half up, -1
// when it is above 65535 or rounds to 0.
NInt32 JpegLosslessDensity(NDouble resolution) noexcept;

// Writes a whole file to the stream at its position.  A component count
// other than 1 or 3 is -6 after SOI and APP0 were written; what was written
// before a failure stays in the stream.
NResult JpegLosslessWriteFile(const JpegLosslessParams &params, HNStream hStream) noexcept;

// Codec colour spaces.
#define JPEG_CS_UNKNOWN 0
#define JPEG_CS_GRAYSCALE 1
#define JPEG_CS_RGB 2
#define JPEG_CS_YCBCR 3
#define JPEG_CS_CMYK 4
#define JPEG_CS_YCCK 5

struct JpegLosslessImage
{
	NUInt32 width = 0, height = 0;
	NInt32 components = 0;
	NInt32 precision = 0;
	NInt32 colourSpace = JPEG_CS_UNKNOWN;
	// JFIF density; without a JFIF marker unit 0 and densities 1, 1.
	NUInt8 densityUnit = 0;
	NUInt16 xDensity = 1, yDensity = 1;
	// Bytes of the stream the decoder took: up to the end-of-image marker,
	// or to the first scan for a header-only read.
	NSizeType consumed = 0;
	// One plane per component, width x height samples at the frame's
	// precision (the point transform undone).
	std::vector<NUInt16> planes[4];
};

// The first frame marker of a JPEG stream (0xC0..0xCF without 0xC4, 0xC8
// and 0xCC); -29 when the stream has none before its first scan.
NResult JpegFindFrameMarker(const NByte *pData, NSizeType size, NUInt8 *pMarker) noexcept;

// Decodes a lossless stream; with headerOnly the markers up to the first
// scan are read and no planes are made.  Lossy frames are -6.  Class-1
// Huffman tables stand in for missing class-0 tables of the same number.
NResult JpegLosslessDecode(const NByte *pData, NSizeType size, bool headerOnly, JpegLosslessImage &image) noexcept;

// Writes the image as 8-bit rows, stride apart, of colourSpace: grayscale
// from one component, RGB from RGB or YCbCr (converted), JPEG_CS_UNKNOWN
// for the components as they are.  Samples of more than 8 bits keep their
// high 8 bits.  Other combinations are -6.
NResult JpegLosslessGetRows8(const JpegLosslessImage &image, NInt32 colourSpace, NByte *pDst,
	NSizeType stride) noexcept;

#endif
