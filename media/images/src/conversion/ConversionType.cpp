/*
 * Prepares a pixel-format conversion between two sides and runs it row by row. Create checks the
 * arguments, decodes each side with PrepareSide and lets ChooseWay settle on copy mode, a
 * specialised row routine or the general way. Convert follows that choice for the current row and
 * then moves both sides' plane pointers on, so repeated calls walk through an image. The object
 * owns its bounds, row buffers and converted palettes; the caller's palettes and planes are
 * borrowed and must stay valid while it is in use.
 */
#include "conversion/Conversion.h"

#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"
#include "formats/PixelFormatRules.h"

#include <initializer_list>

using namespace NMediaConversion;

namespace
{

NType conversionTypeRecord;
HNType hNPixelFormatConversionType;

// Leaves palette and planes alone because they are borrowed. The freed pointers are nulled so that
// none is left dangling.
void FreeSide(Side &side) noexcept
{
	NFree(side.minValue);
	NFree(side.maxValue);
	side.minValue = side.maxValue = nullptr;
	for (double *&row : side.paletteRows)
	{
		NFree(row);
		row = nullptr;
	}
}

// Relies on members not yet allocated being null, because Create also frees an object whose
// preparation stopped halfway.
void ConversionDispose(HNObject hObject) noexcept
{
	auto &conversion = *reinterpret_cast<ConversionInstance *>(hObject);
	FreeSide(conversion.dst);
	FreeSide(conversion.src);
	NFree(conversion.indexRow);
	conversion.indexRow = nullptr;
	for (double *&row : conversion.rows)
	{
		NFree(row);
		row = nullptr;
	}
}

void SetConversionSlots(NType &type) noexcept
{
	type.pDispose = ConversionDispose;
}

// The names one side's checks use in their messages.
struct SideNames
{
	const char *pixelFormat;
	const char *palette;
	const char *paletteLength;
	const char *paletteLengthLessThanZero;
	const char *paletteLengthOutOfRange;
	const char *paletteSizeMismatch;
	const char *planes;
	const char *planeCountMismatch;
	const char *planeNull;
	const char *strideTooSmall;
};

// Both tables are initialised by position, so their strings must keep the order of the members of
// SideNames.
constexpr SideNames dstNames{"dstPixelFormat", "pDstPalette", "dstPaletteLength", "dstPaletteLength is less than zero",
	"dstPaletteLength is out of range", "dstPaletteSize do not match dstPaletteLength and dstPixelFormat", "arDstPlanes",
	"dstPlaneCount do not match dstPixelFormat", "One of arDstPlanes elements is NULL",
	"dstStride absolute value is less than expected for dstPixelFormat and length"};
constexpr SideNames srcNames{"srcPixelFormat", "pSrcPalette", "srcPaletteLength", "srcPaletteLength is less than zero",
	"srcPaletteLength is out of range", "srcPaletteSize do not match srcPaletteLength and srcPixelFormat", "arSrcPlanes",
	"srcPlaneCount do not match srcPixelFormat", "One of arSrcPlanes elements is NULL",
	"srcStride absolute value is less than expected for srcPixelFormat and length"};

// What the caller gives for one side.
struct SideArgs
{
	NPixelFormat pixelFormat;
	// Both bounds come in the caller's channel order, as reversed and extraFirst describe it;
	// PrepareSide turns them into canonical order.
	const void *pMinValue;
	NSizeType minValueSize;
	const void *pMaxValue;
	NSizeType maxValueSize;
	const void *pPalette;
	NSizeType paletteSize;
	NInt paletteLength;
	const void *const *arPlanes;
	NInt planeCount;
	NSSizeType stride;
	NBool reversed;
	NBool extraFirst;
};

// The checks made before the object exists.
NResult CheckSideArgs(const SideArgs &args, const SideNames &names) noexcept
{
	// Comes first because the palette limit and palette size below are computed from the format.
	N_CHECK(NMediaFormats::CheckPixelFormat(args.pixelFormat, names.pixelFormat));
	if (!args.pPalette && args.paletteSize != 0) return NSetErrorArgNull(names.palette);
	if (args.paletteLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.paletteLengthLessThanZero, names.paletteLength);
	// The length is known not to be negative here, so the cast keeps its value.
	if (static_cast<NUInt32>(args.paletteLength) > NSampleFormatGetMaxPaletteLength(args.pixelFormat))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.paletteLengthOutOfRange, names.paletteLength);
	NSizeType paletteSize;
	N_CHECK(NPixelFormatGetPaletteSize(args.pixelFormat, args.paletteLength, &paletteSize));
	// Without a palette the given size is already known to be 0, so this also refuses a length
	// whose computed size is not 0.
	if (paletteSize != args.paletteSize) return NSetError(N_E_ARGUMENT, names.paletteSizeMismatch);
	// Only the array itself is checked here; its elements wait until PrepareSide knows the plane
	// count.
	if (!args.arPlanes) return NSetErrorArgNull(names.planes);
	return N_OK;
}

// Reports whether a requested reversal changes the channel order at all. Four channels of a
// defined pixel type give true, two channels without an extra one give true, but two channels of
// which one is extra give false, as does a single channel.
bool EffectiveReversed(NPixelFormat pixelFormat, bool reversed) noexcept
{
	const NUInt32 channelCount = NSampleFormatGetChannelCount(pixelFormat);
	const bool hasExtra = NSampleFormatGetExtraChannel(pixelFormat) != 0;
	if (!reversed) return false;
	if (NPixelFormatGetPixelType(pixelFormat) != nptUndefined && channelCount > 2) return true;
	return channelCount == 2 && !hasExtra;
}

// Decodes one side into the object and prepares its bounds.
NResult PrepareSide(Side &side, const SideArgs &args, const SideNames &names, NInt length) noexcept
{
	const NPixelFormat format = args.pixelFormat;
	side.pixelFormat = format;
	side.pixelType = static_cast<NInt>(NPixelFormatGetPixelType(format));
	side.extraChannel = static_cast<NInt>(NSampleFormatGetExtraChannel(format));
	side.channelCount = static_cast<NInt>(NSampleFormatGetChannelCount(format));
	side.channelFormat = static_cast<NInt>(NSampleFormatGetChannelFormat(format));
	side.bitsPerChannel = static_cast<NInt>(NSampleFormatGetBitsPerChannel(format));
	side.bitsPerIndex = static_cast<NInt>(NSampleFormatGetBitsPerIndex(format));
	side.separated = NSampleFormatIsSeparated(format);
	side.indexed = NSampleFormatIsIndexed(format);
	side.planeCount = static_cast<NInt>(NSampleFormatGetPlaneCount(format));
	side.bytesPerChannel = NSampleFormatGetBytesPerChannel(format);
	side.palette = static_cast<const NByte *>(args.pPalette);
	side.paletteSize = args.paletteSize;
	side.paletteLength = args.paletteLength;
	side.stride = args.stride;
	N_CHECK(NPixelFormatGetRowSize(format, static_cast<NUInt32>(length), 1, &side.rowSize));
	void *pValue = nullptr;
	// The destination flags are NFalse, which asks for canonical order, so the bounds of both
	// sides can later be compared whatever order the caller used.
	N_CHECK(NPixelFormatPrepareMinValue(&pValue, &side.minValueSize, NFalse, NFalse, args.pMinValue, args.minValueSize,
		args.reversed, args.extraFirst, format));
	// Stored at once, so that disposing the object frees it if a later check fails.
	side.minValue = static_cast<NByte *>(pValue);
	N_CHECK(NPixelFormatPrepareMaxValue(&pValue, &side.maxValueSize, NFalse, NFalse, args.pMaxValue, args.maxValueSize,
		args.reversed, args.extraFirst, format));
	side.maxValue = static_cast<NByte *>(pValue);
	// Must come before the loop, which reads as many elements of arPlanes as the format has
	// planes.
	if (args.planeCount != side.planeCount) return NSetError(N_E_ARGUMENT, names.planeCountMismatch);
	for (NInt p = 0; p < side.planeCount; p++)
	{
		if (!args.arPlanes[p]) return NSetError(N_E_ARGUMENT_NULL, names.planeNull, names.planes);
		// Side keeps destination and source planes in one non-const array type, so the const of
		// the source is dropped here.
		side.planes[p] = static_cast<NByte *>(const_cast<void *>(args.arPlanes[p]));
	}
	if (side.rowSize > 0x7FFFFFFF) return NSetError(N_E_OVERFLOW);
	// The limit is one byte lower for a negative stride: a row of 0x7FFFFFFF bytes passes with a
	// positive stride and overflows with a negative one.
	if (args.stride < 0 && side.rowSize == 0x7FFFFFFF) return NSetError(N_E_OVERFLOW);
	const NSizeType absStride = args.stride < 0 ? static_cast<NSizeType>(-args.stride) : static_cast<NSizeType>(args.stride);
	// A stride of 0 is accepted and keeps Convert on the same row. Otherwise its magnitude must
	// cover the row: for a row of 300 bytes, 300 and -304 pass while 296 is refused.
	if (args.stride != 0 && absStride < side.rowSize) return NSetError(N_E_ARGUMENT, names.strideTooSmall);
	NBool isDefault = NFalse;
	N_CHECK(NPixelFormatIsDefaultMinValue(side.minValue, side.minValueSize, format, &isDefault));
	side.defaultMin = isDefault;
	N_CHECK(NPixelFormatIsDefaultMaxValue(side.maxValue, side.maxValueSize, format, &isDefault));
	side.defaultMax = isDefault;
	// The bounds above were prepared from the caller's raw flags; from here on the effective ones
	// count. Dropping flags that change nothing lets ChoosesCopyMode still see such a side as
	// canonical.
	side.reversed = EffectiveReversed(format, args.reversed);
	side.extraFirst = args.extraFirst && side.extraChannel != necNone;
	return N_OK;
}

// A failed comparison counts as unequal, which only rules out copy mode and does not fail the
// conversion. Both sides' values are read in the destination's format, so the channel layouts must
// have been matched first.
bool BoundsEqual(const Side &dst, const Side &src) noexcept
{
	NBool minEqual = NFalse, maxEqual = NFalse;
	if (N_FAILED(NPixelFormatValueEquals(dst.minValue, dst.minValueSize, src.minValue, src.minValueSize,
		dst.pixelFormat, &minEqual))) return false;
	if (N_FAILED(NPixelFormatValueEquals(dst.maxValue, dst.maxValueSize, src.maxValue, src.maxValueSize,
		dst.pixelFormat, &maxEqual))) return false;
	return minEqual && maxEqual;
}

bool ChoosesCopyMode(const ConversionInstance &c) noexcept
{
	const Side &dst = c.dst, &src = c.src;
	const bool canonical = !dst.reversed && !dst.extraFirst && !src.reversed && !src.extraFirst;
	// Gray values can stand for indices only when they are unsigned, span the default range, have
	// no extra channel and are as wide as an index. 8-bit gray to 8-bit indices qualifies; 4-bit
	// gray to 8-bit indices does not.
	if (dst.indexed && !src.indexed)
		return canonical && src.pixelType == nptGrayscale && src.extraChannel == necNone
			&& src.channelFormat == ncfUnsigned && src.defaultMin && src.defaultMax && !c.matchColors
			&& dst.bitsPerIndex == src.bitsPerChannel;
	// Equal index widths are enough here; neither the palettes nor the bounds are compared.
	if (dst.indexed && src.indexed) return !c.matchColors && dst.bitsPerIndex == src.bitsPerIndex;
	// An indexed source needs its palette to reach a direct destination, so it cannot be copied.
	if (src.indexed) return false;
	// The separated flag is not compared, so a planar and an interleaved format that otherwise
	// agree still use copy mode. BoundsEqual stands last because it depends on the matches before
	// it.
	return canonical && dst.pixelType == src.pixelType && dst.extraChannel == src.extraChannel
		&& dst.channelCount == src.channelCount && dst.channelFormat == src.channelFormat
		&& dst.bitsPerChannel == src.bitsPerChannel && BoundsEqual(dst, src);
}

// Each row is stored in the object as soon as it is allocated, so a failure partway leaves the
// earlier rows for ConversionDispose to free.
NResult AllocateRows(double *(&rows)[rowCount], NInt length) noexcept
{
	for (double *&row : rows)
	{
		void *pRow = nullptr;
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length), sizeof(double), &pRow));
		row = static_cast<double *>(pRow);
	}
	return N_OK;
}

// Reads a side's palette, one interleaved row of its palette format, into
// its five palette rows.
NResult ConvertPalette(Side &side, NInt dstExtraChannel, const char *alphaName) noexcept
{
	// Allocated in side before the copy below is taken: the copy then shares the row pointers,
	// while side remains the owner that FreeSide clears.
	N_CHECK(AllocateRows(side.paletteRows, side.paletteLength));
	if (!side.paletteRows[rowAlpha] && side.paletteLength > 0) return NSetErrorArgNull(alphaName);
	// A temporary copy that presents the palette as one direct, interleaved row, so ReadRow can be
	// used on it as on pixels. The bounds and channel order carry over from the side itself.
	Side palette = side;
	N_CHECK(NPixelFormatGetPaletteFormat(side.pixelFormat, &palette.pixelFormat));
	palette.indexed = false;
	palette.separated = false;
	palette.planes[0] = const_cast<NByte *>(side.palette);
	// An empty palette is not an error; there is just nothing to read.
	if (side.paletteLength == 0) return N_OK;
	return ReadRow(palette, ChannelRowsOf(palette), side.paletteLength, palette.paletteRows, dstExtraChannel);
}

// Tries copy mode, then a specialised routine, then the general way, and prepares only what the
// chosen one needs. The first two return before any row buffer is allocated.
NResult ChooseWay(ConversionInstance &c) noexcept
{
	if (ChoosesCopyMode(c))
	{
		c.copyMode = true;
		return N_OK;
	}
	// The routines assume default ranges, so a single custom bound on either side rules them out.
	// The lookup uses interleaved formats because ChannelRows already hides the plane layout, so
	// one routine serves both layouts.
	if (c.dst.defaultMin && c.dst.defaultMax && c.src.defaultMin && c.src.defaultMax)
	{
		NPixelFormat dstInterleaved, srcInterleaved;
		N_CHECK(NPixelFormatGetInterleavedFormat(c.dst.pixelFormat, &dstInterleaved));
		N_CHECK(NPixelFormatGetInterleavedFormat(c.src.pixelFormat, &srcInterleaved));
		c.rowRoutine = FindRowRoutine(dstInterleaved, srcInterleaved);
		if (c.rowRoutine) return N_OK;
	}
	if (c.src.indexed)
	{
		// Indexed to indexed without colour matching works on indices alone, so neither palette is
		// converted in that case.
		c.srcPaletteConverted = !c.dst.indexed || c.matchColors;
		if (c.srcPaletteConverted)
			N_CHECK(ConvertPalette(c.src, c.dst.extraChannel, "pConversion->SrcPaletteAlpha"));
	}
	if (c.dst.indexed)
	{
		// For a direct source without colour matching, the pixel type decides: an RGB source needs
		// the destination's colours converted, a grayscale one does not.
		c.dstPaletteConverted = (!c.src.indexed && c.src.pixelType != nptGrayscale) || c.matchColors;
		if (c.dstPaletteConverted) N_CHECK(ConvertPalette(c.dst, -1, "pConversion->DstPaletteAlpha"));
	}
	if (c.src.indexed || c.dst.indexed)
	{
		void *pRow = nullptr;
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(c.length), sizeof(NInt32), &pRow));
		c.indexRow = static_cast<NInt32 *>(pRow);
	}
	// Only indexRow is needed here, so the intermediate rows stay unallocated.
	if (c.src.indexed && c.dst.indexed && !c.matchColors) return N_OK;
	return AllocateRows(c.rows, c.length);
}

} // namespace

HNType NPixelFormatConversionTypeOf(void) noexcept
{
	return NTypeDefine<ConversionInstance>(conversionTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NPixelFormatConversion", .pSetSlots = SetConversionSlots,
		.phGlobal = &hNPixelFormatConversionType});
}

NResult NPixelFormatConversionCreate(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, void *const *arDstPlanes, NInt dstPlaneCount,
	NSSizeType dstStride, NBool dstReversed, NBool dstExtraFirst, NPixelFormat srcPixelFormat,
	const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize,
	const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength, const void *const *arSrcPlanes,
	NInt srcPlaneCount, NSSizeType srcStride, NBool srcReversed, NBool srcExtraFirst, NInt length,
	NBool bMatchColors, HNPixelFormatConversion *phConversion) noexcept
{
	const SideArgs dstArgs{dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize, pDstPalette,
		dstPaletteSize, dstPaletteLength, arDstPlanes, dstPlaneCount, dstStride, dstReversed, dstExtraFirst};
	const SideArgs srcArgs{srcPixelFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue, srcMaxValueSize, pSrcPalette,
		srcPaletteSize, srcPaletteLength, arSrcPlanes, srcPlaneCount, srcStride, srcReversed, srcExtraFirst};
	// Cleared before the checks, so that a failure leaves the caller a null handle. A null
	// phConversion is itself reported only after both sides' arguments have passed.
	if (phConversion) *phConversion = nullptr;
	N_CHECK(CheckSideArgs(dstArgs, dstNames));
	N_CHECK(CheckSideArgs(srcArgs, srcNames));
	N_CHECK_NULL(phConversion);

	HNObject hConversion = nullptr;
	N_CHECK(NObjectCreate(NPixelFormatConversionTypeOf(), &hConversion));
	auto &conversion = *reinterpret_cast<ConversionInstance *>(hConversion);
	conversion.length = length;
	conversion.matchColors = bMatchColors != 0;
	// Each step runs only when the one before it succeeded. ChooseWay must come last, as it
	// compares the two prepared sides.
	NResult result = PrepareSide(conversion.dst, dstArgs, dstNames, length);
	if (N_SUCCEEDED(result)) result = PrepareSide(conversion.src, srcArgs, srcNames, length);
	if (N_SUCCEEDED(result)) result = ChooseWay(conversion);
	if (N_FAILED(result))
	{
		// The single exit for the three steps above: freeing the object releases whatever they had
		// allocated so far.
		NObjectFree(hConversion);
		return NPassError(result);
	}
	*phConversion = hConversion;
	return N_OK;
}

NResult NPixelFormatConversionConvert(HNPixelFormatConversion hConversion) noexcept
{
	N_CHECK_TYPE(hConversion, NPixelFormatConversionTypeOf);
	auto &c = *reinterpret_cast<ConversionInstance *>(hConversion);
	if (c.copyMode) N_CHECK(ConvertRowInCopyMode(c));
	else if (c.rowRoutine) c.rowRoutine(ChannelRowsOf(c.dst), ChannelRowsOf(c.src), c.dst, c.src, c.length);
	else N_CHECK(ConvertRowTheGeneralWay(c));
	// Reached only when the row succeeded, so a failed call leaves the planes in place. A negative
	// stride walks backwards through memory. The object does not count rows, so the caller must
	// stop after the last one.
	for (Side *side : {&c.dst, &c.src})
		for (NInt p = 0; p < side->planeCount; p++) side->planes[p] += side->stride;
	return N_OK;
}

// Converts a single row through a temporary conversion object. The strides are still checked
// although no second row follows; 0 passes that check for either side.
NResult NPixelFormatConvert(NPixelFormat dstPixelFormat, const void *pDstMinValue, NSizeType dstMinValueSize,
	const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette, NSizeType dstPaletteSize,
	NInt dstPaletteLength, void *const *arDstPlanes, NInt dstPlaneCount, NSSizeType dstStride, NBool dstReversed,
	NBool dstExtraFirst, NPixelFormat srcPixelFormat, const void *pSrcMinValue, NSizeType srcMinValueSize,
	const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *pSrcPalette, NSizeType srcPaletteSize,
	NInt srcPaletteLength, const void *const *arSrcPlanes, NInt srcPlaneCount, NSSizeType srcStride,
	NBool srcReversed, NBool srcExtraFirst, NInt length, NBool bMatchColors) noexcept
{
	HNPixelFormatConversion hConversion = nullptr;
	N_CHECK(NPixelFormatConversionCreate(dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize,
		pDstPalette, dstPaletteSize, dstPaletteLength, arDstPlanes, dstPlaneCount, dstStride, dstReversed,
		dstExtraFirst, srcPixelFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue, srcMaxValueSize, pSrcPalette,
		srcPaletteSize, srcPaletteLength, arSrcPlanes, srcPlaneCount, srcStride, srcReversed, srcExtraFirst, length,
		bMatchColors, &hConversion));
	// The result is kept until the object is freed, so a failed conversion releases it too.
	const NResult result = NPixelFormatConversionConvert(hConversion);
	NObjectFree(hConversion);
	return result;
}
