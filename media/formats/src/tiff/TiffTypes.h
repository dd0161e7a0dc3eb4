#ifndef TIFF_TYPES_H_INCLUDED
#define TIFF_TYPES_H_INCLUDED

// What one image file directory holds, and the records of the TIFF info and
// reader types.  The info's C++ part lives behind a pointer so that the
// object record stays plain.

#include <NBinaryIO.h>
#include <NTiff.h>

#include "formats/ImageFileTypes.h"

#include <set>
#include <string>
#include <vector>

namespace NTiff
{

// TIFF field types 1 to 12.
enum FieldType : NUInt32
{
	ftByte = 1,
	ftAscii = 2,
	ftShort = 3,
	ftLong = 4,
	ftRational = 5,
	ftSByte = 6,
	ftUndefined = 7,
	ftSShort = 8,
	ftSLong = 9,
	ftSRational = 10,
	ftFloat = 11,
	ftDouble = 12,
};

// Bytes per value of a field type; 0 for types the reader does not know.
NUInt32 ElementSize(NUInt32 fieldType) noexcept;

struct Sample
{
	NUInt32 bits;
	NInt32 format;    // 1 unsigned, 2 signed, 3 floating point
	NInt32 extraKind; // -1 colour; else the ExtraSamples value
};

// A tag's values in host byte order.
struct Field
{
	NUInt32 type = ftUndefined;
	NUInt32 count = 0; // for ASCII the number of strings
	std::vector<NByte> values;
	bool present = false;

	NUInt32 ByteSize() const noexcept { return static_cast<NUInt32>(values.size()); }
};

struct UnknownTag
{
	NUInt16 tag;
	Field field;
};

struct Text
{
	std::string value; // zero-terminated as stored, without the last zero
	NUInt32 strings = 0;
};

struct Rational
{
	NUInt32 numerator = 0;
	NUInt32 denominator = 0;
};

struct Block
{
	NUInt32 offset;
	NUInt32 byteCount;
};

enum Layout : NInt32
{
	layoutStrips = 1,
	layoutTiles = 2,
};

struct Ifd
{
	NUInt32 width = 0, length = 0;
	NInt32 byteOrder = 0;
	NUInt32 subfileType = 0;
	bool newSubfileTypeGiven = false;
	// TIFF's own default of one bit per sample.
	std::vector<Sample> samples{{1, 1, -1}};
	NUInt32 extraSampleCount = 0;
	NUInt32 compression = 1;
	NInt32 photometric = -1;
	NUInt32 threshholding = 1, cellWidth = 0, cellLength = 0;
	NUInt32 fillOrder = 1;
	Text documentName, imageDescription, make, model;
	NInt32 layout = layoutStrips;
	std::vector<Block> blocks;
	bool hasByteCounts = false;
	NUInt32 orientation = 1;
	NUInt32 rowsPerStrip = 0xFFFFFFFFu;
	Rational xResolution, yResolution;
	NUInt32 planarConfiguration = 1;
	Text pageName;
	Rational xPosition, yPosition;
	NUInt32 resolutionUnit = 2;
	NUInt32 pageNumber[2] = {0xFFFFFFFFu, 0};
	Text software, dateTime, artist, hostComputer;
	NUInt32 predictor = 1;
	Field colorMap;
	NUInt32 tileWidth = 0, tileLength = 0, tilesAcross = 0, tilesDown = 0;
	Field minSampleValue, maxSampleValue;
	Text copyright;
	NUInt32 t4Options = 0, t6Options = 0;
	std::vector<UnknownTag> unknownTags;

	NUInt32 SampleCount() const noexcept { return static_cast<NUInt32>(samples.size()); }
};

}

struct TiffInfoInstance
{
	NImageInfoInstance base;
	NTiff::Ifd *pIfd;
};

struct TiffReaderInstance
{
	NImageReaderInstance base;
	NInt32 byteOrder;
	HNBinaryReader hBinaryReader;
	NInt64 nextIfd; // stream position, -1 when there is none
	std::set<NInt64> *pVisitedIfds;
};

namespace NTiff
{

inline Ifd &IfdOf(HNImageInfo hInfo) noexcept
{
	return *reinterpret_cast<TiffInfoInstance *>(hInfo)->pIfd;
}

// Parses the IFD at the binary reader's position into hInfo; with phImage
// also creates and decodes the image.  Failures are the thread's error.
NResult TiffReadIfd(TiffReaderInstance &reader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage) noexcept;

}

#endif
