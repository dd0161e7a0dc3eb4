#ifndef IHEAD_HEADER_H_INCLUDED
#define IHEAD_HEADER_H_INCLUDED

// The fixed ASCII header of NIST IHead raster files: 296 bytes of decimal
// number fields, one-byte flags and texts, followed by the pixel rows or
// the compressed data.

#include <NTypes.h>

namespace IHead
{

constexpr NSizeType headerBytes = 296;
constexpr NUInt32 headerSizeValue = 288;
constexpr NUInt32 maxFieldValue = 9999999;
constexpr NUInt32 compressionNone = 0;
constexpr NUInt32 compressionLossless = 6;

struct Header
{
	NUInt32 headerSize;
	NAChar id[81];
	NAChar created[27];
	NUInt32 width;
	NUInt32 height;
	NUInt32 depth;
	NUInt32 density;
	NUInt32 compression;
	NUInt32 compressedLength;
	NUInt32 alignment; // of rows, in bits
	NUInt32 unitSize;  // in bits
	NBool bitOrder;
	NBool byteOrder;
	NUInt32 pixelOffset;
	NUInt32 whitePixel;
	NBool isSigned;
	NBool columnMajor;
	NBool bottomToTop;
	NBool rightToLeft;
	NAChar parent[81];
	NUInt32 parentX;
	NUInt32 parentY;
};

// A header as a new info holds it: size 288, alignment and unit size 8.
void InitHeader(Header &header) noexcept;

// Reads the 296 header bytes: empty optional fields take their defaults.
NResult ParseHeader(const NByte *pBytes, Header &header) noexcept;

// Writes the header: numbers above 9999999 and texts of 80 characters or
// more are refused; the date is cut to its field.
NResult FormatHeader(const Header &header, NByte *pBytes) noexcept;

// What a reader can handle (the image-independent checks): -29 for a bad
// header size, -6 for layouts the reader does not support; for the image
// size -8 above maxPixels.  *pRowSize is the size of a stored row.
NResult CheckForReading(const Header &header, NUInt64 maxPixels, NUInt64 *pRowSize) noexcept;

}

#endif
