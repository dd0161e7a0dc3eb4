#ifndef N_CONVERSION_H_INCLUDED
#define N_CONVERSION_H_INCLUDED

// The prepared pixel-format conversion: both sides decoded once, their
// bounds in canonical order, and every row buffer allocated up front, so
// that converting a row allocates nothing.

#include <NPixelFormatConversion.h>

namespace NMediaConversion
{

// The intermediate rows (and converted palettes): one double per pixel each.
enum Row
{
	rowIntensity,
	rowRed,
	rowGreen,
	rowBlue,
	rowAlpha,
	rowCount
};

struct Side
{
	NPixelFormat pixelFormat;
	NInt pixelType;
	NInt extraChannel;
	NInt channelCount;
	NInt channelFormat;
	NInt bitsPerChannel;
	NInt bitsPerIndex;
	bool separated;
	bool indexed;
	NInt planeCount;
	NSizeType rowSize;
	NSizeType bytesPerChannel;
	NByte *minValue; // owned, canonical order
	NSizeType minValueSize;
	NByte *maxValue; // owned, canonical order
	NSizeType maxValueSize;
	bool defaultMin;
	bool defaultMax;
	const NByte *palette; // borrowed
	NSizeType paletteSize;
	NInt paletteLength;
	double *paletteRows[rowCount]; // owned, filled when the palette is converted
	NByte *planes[15];             // borrowed current rows
	NSSizeType stride;
	bool reversed; // effective
	bool extraFirst;
};

// Canonical channel k of a row: its first byte and the byte step between
// pixels, whatever the plane layout and channel order.
struct ChannelRows
{
	NByte *channel[15];
	NSizeType step;
};

ChannelRows ChannelRowsOf(const Side &side) noexcept;

// A specialised row routine for a pair of common formats with default
// ranges; returns nothing, it cannot fail.
using RowRoutine = void (*)(const ChannelRows &dst, const ChannelRows &src, const Side &dstSide,
	const Side &srcSide, NInt length);

RowRoutine FindRowRoutine(NPixelFormat dstInterleaved, NPixelFormat srcInterleaved) noexcept;

struct ConversionInstance
{
	NObject header;
	Side dst;
	Side src;
	NInt32 *indexRow;       // owned, when either side is indexed
	double *rows[rowCount]; // owned, for the general way
	NInt length;
	bool matchColors;
	bool copyMode;
	RowRoutine rowRoutine;
	bool srcPaletteConverted;
	bool dstPaletteConverted;
};

// The general way's two halves.  dstExtraChannel is -1 when no alpha rule
// applies.
NResult ReadRow(const Side &side, const ChannelRows &rows, NInt length, double *const *arRows,
	NInt dstExtraChannel) noexcept;
NResult WriteRow(const Side &side, const ChannelRows &rows, NInt length, const double *const *arRows) noexcept;

NResult ConvertRowInCopyMode(ConversionInstance &conversion) noexcept;
NResult ConvertRowTheGeneralWay(ConversionInstance &conversion) noexcept;

}

#endif
