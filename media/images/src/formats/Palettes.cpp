// The palette an indexed destination gets, and the default palettes it
// falls back to.

#include <NPixelFormatConversion.h>
#include <NMemory.h>

#include "MediaCheck.h"
#include "formats/PixelFormatRules.h"

using namespace NMediaFormats;

namespace
{

// Three bytes in the order red, green, blue. Arrays of it are passed to the converter as raw 8-bit
// RGB palette entries, so a reordered or added member would corrupt the default palettes.
struct Rgb
{
	NByte red, green, blue;
};

const Rgb colour2[4] = {{0, 0, 0}, {128, 128, 0}, {0, 128, 128}, {255, 255, 255}};
const Rgb colour16[16] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
	{0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
	{255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// The two ends of the 256-entry palette; DefaultEntry computes entries 10 to 245 between them.
const Rgb colour256First[10] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
	{0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
const Rgb colour256Last[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
	{255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Gives entry i of the default palette, for i from 0 up to 2^bitsPerIndex - 1. Widths other than
// 1, 2 and 4 are treated as 8 bits unless gray is set.
Rgb DefaultEntry(NInt bitsPerIndex, bool gray, NInt i) noexcept
{
	const NInt length = 1 << bitsPerIndex;
	if (gray || bitsPerIndex == 1)
	{
		// An even ramp from 0 to 255. With 4 bits, entry 5 is 255 * 5 / 15 = 85; with 1 bit the
		// two entries are 0 and 255, for colour as well as gray.
		const NByte level = static_cast<NByte>(255 * i / (length - 1));
		return {level, level, level};
	}
	if (bitsPerIndex == 2) return colour2[i];
	if (bitsPerIndex == 4) return colour16[i];
	if (i < 10) return colour256First[i];
	if (i >= 246) return colour256Last[i - 246];
	// Red changes fastest, then green, then blue. Entry 100 has red 32 * 4 = 128, green 32 * (12 %
	// 8) = 128 and blue 64 * 1 = 64.
	return {static_cast<NByte>(32 * (i % 8)), static_cast<NByte>(32 * ((i / 8) % 8)), static_cast<NByte>(64 * (i / 64))};
}

// The names the checks use, as the two entry points give them.
NResult CheckArguments(NPixelFormat dstPixelFormat, const void *pDstPalette, NSizeType dstPaletteSize,
	NInt dstPaletteLength, NPixelFormat srcPixelFormat, const void *pSrcPalette, NSizeType srcPaletteSize,
	NInt srcPaletteLength, void **ppThePalette, NSizeType *pThePaletteSize, NInt *pThePaletteLength,
	NBool *pUseDstPalette) noexcept
{
	N_CHECK(CheckPixelFormat(dstPixelFormat, "dstPixelFormat"));
	if (!pDstPalette && dstPaletteSize != 0) return NSetErrorArgNull("pPalette");
	if (dstPaletteLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is less than zero", "paletteLength");
	if (static_cast<NUInt32>(dstPaletteLength) > NSampleFormatGetMaxPaletteLength(dstPixelFormat))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is out of range", "paletteLength");
	// A destination palette may give a length with no bytes, which asks only for a block of that
	// many entries. The size is therefore compared only when it is not 0.
	if (dstPaletteSize != 0)
	{
		NSizeType expected;
		N_CHECK(NPixelFormatGetPaletteSize(dstPixelFormat, dstPaletteLength, &expected));
		if (expected != dstPaletteSize)
			return NSetError(N_E_ARGUMENT, "paletteSize do not match paletteLength and pixelFormat");
	}
	// Format 0 stands for no source and skips the format check.
	if (srcPixelFormat != 0) N_CHECK(CheckPixelFormat(srcPixelFormat, "srcPixelFormat"));
	if (!pSrcPalette && srcPaletteSize != 0) return NSetErrorArgNull("pSrcPalette");
	if (srcPaletteLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcPaletteLength is less than zero", "srcPaletteLength");
	if (static_cast<NUInt32>(srcPaletteLength) > NSampleFormatGetMaxPaletteLength(srcPixelFormat))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcPaletteLength is out of range", "srcPaletteLength");
	// Stays 0 for a source that is not indexed, so palette bytes given with one are refused.
	// Unlike the destination, an indexed source must have a size that matches its length.
	NSizeType expected = 0;
	if (NSampleFormatIsIndexed(srcPixelFormat))
		N_CHECK(NPixelFormatGetPaletteSize(srcPixelFormat, srcPaletteLength, &expected));
	else if (srcPaletteLength != 0)
		return NSetError(N_E_ARGUMENT, "srcPaletteLength is not zero");
	if (expected != srcPaletteSize)
		return NSetError(N_E_ARGUMENT, "srcPaletteSize do not match srcPaletteLength and srcPixelFormat");
	// The outputs are tested last, so a bad format or palette is reported ahead of a null output.
	N_CHECK_NULL(ppThePalette);
	N_CHECK_NULL(pThePaletteSize);
	N_CHECK_NULL(pThePaletteLength);
	N_CHECK_NULL(pUseDstPalette);
	return N_OK;
}

// One row of palette entries from one palette format, range and order to
// another.
NResult ConvertEntries(NPixelFormat dstFormat, const void *pDstMin, NSizeType dstMinSize, const void *pDstMax,
	NSizeType dstMaxSize, void *pDst, NBool dstReversed, NBool dstExtraFirst, NPixelFormat srcFormat,
	const void *pSrcMin, NSizeType srcMinSize, const void *pSrcMax, NSizeType srcMaxSize, const void *pSrc,
	NBool srcReversed, NBool srcExtraFirst, NInt length) noexcept
{
	// Treats the palette as an image row one plane deep and length pixels wide, in the palette
	// format of each side, so the ordinary pixel converter handles range, channel order and extra
	// channel.
	NPixelFormat dstPaletteFormat, srcPaletteFormat;
	N_CHECK(NPixelFormatGetPaletteFormat(dstFormat, &dstPaletteFormat));
	N_CHECK(NPixelFormatGetPaletteFormat(srcFormat, &srcPaletteFormat));
	void *const dstPlanes[1] = {pDst};
	const void *const srcPlanes[1] = {pSrc};
	return NPixelFormatConvert(dstPaletteFormat, pDstMin, dstMinSize, pDstMax, dstMaxSize, nullptr, 0, 0, dstPlanes, 1,
		0, dstReversed, dstExtraFirst, srcPaletteFormat, pSrcMin, srcMinSize, pSrcMax, srcMaxSize, nullptr, 0, 0,
		srcPlanes, 1, 0, srcReversed, srcExtraFirst, length, NFalse);
}

// Frees what a failing choice made.
struct PaletteResult
{
	// The two range buffers are only needed during the call and are freed on success too. The
	// block is freed unless it was handed over and the pointer cleared.
	void *pOutMin = nullptr;
	void *pOutMax = nullptr;
	void *pBlock = nullptr;

	~PaletteResult()
	{
		NFree(pOutMin);
		NFree(pOutMax);
		NFree(pBlock);
	}
};

} // namespace

// Chooses the palette in a fixed order: the caller's destination palette, then the source palette
// if it fits, then a default one. The result is written in the out order and extra-channel
// position, and the caller receives the block.
NResult NPixelFormatConvertPalette(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, NBool dstReversed, NBool dstExtraFirst,
	NPixelFormat srcPixelFormat, const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue,
	NSizeType srcMaxValueSize, const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength,
	NBool srcReversed, NBool srcExtraFirst, NBool outReversed, NBool outExtraFirst, void **ppThePalette,
	NSizeType *pThePaletteSize, NInt *pThePaletteLength, NBool *pUseDstPalette) noexcept
{
	// Cleared before the checks so that a failure leaves no stale values. The pointers are tested
	// here because CheckArguments has not yet refused null ones.
	if (ppThePalette) *ppThePalette = nullptr;
	if (pThePaletteSize) *pThePaletteSize = 0;
	if (pThePaletteLength) *pThePaletteLength = 0;
	N_CHECK(CheckArguments(dstPixelFormat, pDstPalette, dstPaletteSize, dstPaletteLength, srcPixelFormat, pSrcPalette,
		srcPaletteSize, srcPaletteLength, ppThePalette, pThePaletteSize, pThePaletteLength, pUseDstPalette));
	PaletteResult made;
	NSizeType outMinSize = 0, outMaxSize = 0;
	// The range is rearranged from the destination's order to the output's, to match the entries
	// written later. Both calls come before the indexed test, so their errors are reported for a
	// destination without a palette too.
	N_CHECK(NPixelFormatPrepareMinValue(&made.pOutMin, &outMinSize, outReversed, outExtraFirst, pDstMinValue,
		dstMinValueSize, dstReversed, dstExtraFirst, dstPixelFormat));
	N_CHECK(NPixelFormatPrepareMaxValue(&made.pOutMax, &outMaxSize, outReversed, outExtraFirst, pDstMaxValue,
		dstMaxValueSize, dstReversed, dstExtraFirst, dstPixelFormat));
	// A destination without indices needs no palette: the call succeeds with a null block and zero
	// size and length.
	if (!NSampleFormatIsIndexed(dstPixelFormat)) return N_OK;

	const NInt bitsPerIndex = static_cast<NInt>(NSampleFormatGetBitsPerIndex(dstPixelFormat));
	NInt length;
	NBool useDstPalette = NFalse;
	// Fixes the length first, and the branches below follow from it. For a 4-bit destination
	// limited to 16 entries and given no palette, a 10-entry source gives 10, while a 200-entry
	// source gives 1 << 4 = 16 and so the default palette.
	if (dstPaletteLength > 0) length = dstPaletteLength;
	else if (NSampleFormatIsIndexed(srcPixelFormat)
		&& static_cast<NUInt32>(srcPaletteLength) <= NSampleFormatGetMaxPaletteLength(dstPixelFormat))
		length = srcPaletteLength;
	else length = 1 << bitsPerIndex;
	NSizeType size;
	N_CHECK(NPixelFormatGetPaletteSize(dstPixelFormat, length, &size));
	N_CHECK(NCAlloc(size, &made.pBlock));

	if (dstPaletteLength > 0)
	{
		useDstPalette = NTrue;
		// A length without entries: the block is the caller's to fill.
		if (dstPaletteSize != 0)
			N_CHECK(ConvertEntries(dstPixelFormat, made.pOutMin, outMinSize, made.pOutMax, outMaxSize, made.pBlock,
				outReversed, outExtraFirst, dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue,
				dstMaxValueSize, pDstPalette, dstReversed, dstExtraFirst, length));
	}
	else if (length == srcPaletteLength && NSampleFormatIsIndexed(srcPixelFormat))
	{
		// An indexed source with an empty palette gives a length of 0, and then there is nothing
		// to convert.
		if (length > 0)
			N_CHECK(ConvertEntries(dstPixelFormat, made.pOutMin, outMinSize, made.pOutMax, outMaxSize, made.pBlock,
				outReversed, outExtraFirst, srcPixelFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue,
				srcMaxValueSize, pSrcPalette, srcReversed, srcExtraFirst, length));
	}
	else
	{
		// Reached when the source is not indexed or its palette is too long for the destination.
		// The source's pixel type decides, so a grayscale source gets a gray ramp even in a colour
		// destination.
		const bool gray = NPixelFormatGetPixelType(srcPixelFormat) == nptGrayscale;
		// Enough for the widest index, 8 bits; only the first length entries are filled and read.
		Rgb entries[256];
		for (NInt i = 0; i < length; i++) entries[i] = DefaultEntry(bitsPerIndex, gray, i);
		// The entries are described as an 8-bit RGB palette in normal order with no explicit
		// range, which matches the layout of Rgb.
		N_CHECK(ConvertEntries(dstPixelFormat, made.pOutMin, outMinSize, made.pOutMax, outMaxSize, made.pBlock,
			outReversed, outExtraFirst, npfRgbIndexed8, nullptr, 0, nullptr, 0, entries, NFalse, NFalse, length));
	}
	*ppThePalette = made.pBlock;
	// Ownership passes to the caller; without this the destructor of made would free the block
	// just returned.
	made.pBlock = nullptr;
	*pThePaletteSize = size;
	*pThePaletteLength = length;
	*pUseDstPalette = useDstPalette;
	return N_OK;
}

// The case with no destination palette: it passes a null one of length 0, so the result comes from
// the source or the defaults. The destination order is passed twice, as the order of the given
// range and as that of the output.
NResult NPixelFormatGetConvertedPalette(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, NPixelFormat srcPixelFormat,
	const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize,
	const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength, NBool srcReversed,
	NBool srcExtraFirst, NBool dstReversed, NBool dstExtraFirst, void **ppDstPalette, NSizeType *pDstPaletteSize,
	NInt *pDstPaletteLength, NBool *pUseDstPalette) noexcept
{
	// Tested here as well so that a null output is reported before any format or palette error.
	// The pUseDstPalette pointer is left to CheckArguments.
	N_CHECK_NULL(ppDstPalette);
	N_CHECK_NULL(pDstPaletteSize);
	N_CHECK_NULL(pDstPaletteLength);
	return NPixelFormatConvertPalette(dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize,
		nullptr, 0, 0, dstReversed, dstExtraFirst, srcPixelFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue,
		srcMaxValueSize, pSrcPalette, srcPaletteSize, srcPaletteLength, srcReversed, srcExtraFirst, dstReversed,
		dstExtraFirst, ppDstPalette, pDstPaletteSize, pDstPaletteLength, pUseDstPalette);
}
