/*
 * Prepares, compares and searches raw channel values laid out as a pixel format describes. Minimum
 * and maximum bounds share one routine, driven by a constant table of names and a flag, which
 * either reorders a given value or fills in the default into a newly allocated block. The default
 * tests reuse that routine with no source to get the value to compare with. The palette search
 * checks its sizes first and then picks a typed nearest-entry loop by the kind of channel.
 */
#include <NPixelFormat.h>
#include <NMemory.h>

#include "MediaCheck.h"
#include "formats/PixelFormatRules.h"
#include "formats/ChannelValues.h"
#include "formats/SampleValueChecks.h"

#include <float.h>
#include <string.h>

using namespace NMediaFormats;

namespace
{

// The names a preparation's messages use, minimum or maximum.
struct BoundNames
{
	// Selects the default value as well as the wording: the largest channel value when true, the
	// smallest when false.
	bool isMax;
	const char *dstValue;
	const char *dstValueSize;
	const char *srcValue;
	const char *sizeMismatch;
	const char *outOfRange;
};

constexpr BoundNames minNames{false, "ppDstMinValue", "pDstMinValueSize", "pSrcMinValue",
	"srcMinValueSize do not match pixelFormat", "pSrcMinValue is out of range"};
constexpr BoundNames maxNames{true, "ppDstMaxValue", "pDstMaxValueSize", "pSrcMaxValue",
	"srcMaxValueSize do not match pixelFormat", "pSrcMaxValue is out of range"};

// Builds one bound in a new NAlloc block that belongs to the caller on success. Each canonical
// channel is read at its source position and written at its destination position. For 8-bit Rgb
// with alpha, a source that is reversed with the extra channel first holds 9, 30, 20, 10; with
// both destination flags off the result is 10, 20, 30, 9.
NResult PrepareBound(const BoundNames &names, void **ppDstValue, NSizeType *pDstValueSize, NBool dstReversed,
	NBool dstExtraFirst, const void *pSrcValue, NSizeType srcValueSize, NBool srcReversed, NBool srcExtraFirst,
	NPixelFormat pixelFormat) noexcept
{
	auto clearOutputs = [&]() noexcept
	{
		// The outputs may be null here, because this also runs for the failures that report a null
		// output.
		if (ppDstValue) *ppDstValue = nullptr;
		if (pDstValueSize) *pDstValueSize = 0;
	};
	auto fail = [&](NResult code) noexcept
	{
		clearOutputs();
		return code;
	};
	// N_CHECK is not used in this function since it would return without clearing the outputs. A
	// failing call leaves null and 0 in whichever outputs were supplied.
	const NResult valid = CheckPixelFormat(pixelFormat);
	if (N_FAILED(valid)) return fail(valid);
	if (!ppDstValue) return fail(NSetErrorArgNull(names.dstValue));
	if (!pDstValueSize) return fail(NSetErrorArgNull(names.dstValueSize));
	// A null source with size 0 is not an error; it asks for the default bound.
	if (!pSrcValue && srcValueSize != 0) return fail(NSetErrorArgNull(names.srcValue));
	const NSizeType valueSize = NSampleFormatGetValueSize(pixelFormat);
	if (pSrcValue && srcValueSize != 0 && srcValueSize != valueSize)
		return fail(NSetError(N_E_ARGUMENT, names.sizeMismatch));

	void *pBlock = nullptr;
	const NResult allocated = NAlloc(valueSize, &pBlock);
	if (N_FAILED(allocated)) return fail(NPassError(allocated));
	NByte *pDst = static_cast<NByte *>(pBlock);
	const NUInt32 bitsPerChannel = NSampleFormatGetBitsPerChannel(pixelFormat);
	const NUInt32 channelFormat = NSampleFormatGetChannelFormat(pixelFormat);
	const auto *pSrc = static_cast<const NByte *>(pSrcValue);

	// A valid format with less than 8 bits per channel has exactly one channel, so the value is a
	// single byte and the reversed and extra-first flags make no difference.
	if (bitsPerChannel < 8)
	{
		// The value must fit the channel width: with 4 bits the limit is 16, so 15 passes and 16
		// is rejected. The default maximum is 15 in that case.
		if (pSrc && *pSrc >= (1u << bitsPerChannel))
		{
			// The block has not been handed to the caller yet, so it must be released before this
			// error return.
			NFree(pBlock);
			return fail(NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.outOfRange, names.srcValue));
		}
		*pDst = pSrc ? *pSrc : (names.isMax ? static_cast<NByte>((1u << bitsPerChannel) - 1) : 0);
	}
	else
	{
		// Eight bytes hold the widest channel a valid format allows, 64 bits.
		NByte defaultValue[8];
		if (!pSrc) WriteDefaultChannel(defaultValue, channelFormat, bitsPerChannel, names.isMax);
		const NSizeType bytesPerChannel = bitsPerChannel / 8;
		const ChannelOrder srcOrder = ChannelOrder::Of(pixelFormat, srcReversed, srcExtraFirst);
		const ChannelOrder dstOrder = ChannelOrder::Of(pixelFormat, dstReversed, dstExtraFirst);
		const NInt channelCount = static_cast<NInt>(NSampleFormatGetChannelCount(pixelFormat));
		for (NInt k = 0; k < channelCount; k++)
		{
			// Without a source, the same default channel is repeated at every position, the extra
			// channel included.
			const NByte *pChannel = pSrc ? pSrc + srcOrder.PositionOf(k) * bytesPerChannel : defaultValue;
			memcpy(pDst + dstOrder.PositionOf(k) * bytesPerChannel, pChannel, bytesPerChannel);
		}
	}
	*ppDstValue = pBlock;
	*pDstValueSize = valueSize;
	return N_OK;
}

NResult IsDefaultBound(const BoundNames &names, const char *valueName, const char *sizeMismatch,
	const void *pValue, NSizeType valueSize, NPixelFormat pixelFormat, NBool *pResult) noexcept
{
	// The lambda produces the default bound by calling PrepareBound with a null source. The layout
	// flags can stay off, since all channels of a default are equal and their order does not show.
	return SampleValueIsDefault(valueName, sizeMismatch, pValue, valueSize, pResult,
		[&](void **ppDefault, NSizeType *pDefaultSize) noexcept {
			return PrepareBound(names, ppDefault, pDefaultSize, NFalse, NFalse, nullptr, 0, NFalse, NFalse,
				pixelFormat);
		});
}

} // namespace

NResult NPixelFormatPrepareMinValue(void **ppDstMinValue, NSizeType *pDstMinValueSize, NBool dstReversed,
	NBool dstExtraFirst, const void *pSrcMinValue, NSizeType srcMinValueSize, NBool srcReversed,
	NBool srcExtraFirst, NPixelFormat pixelFormat) noexcept
{
	return PrepareBound(minNames, ppDstMinValue, pDstMinValueSize, dstReversed, dstExtraFirst, pSrcMinValue,
		srcMinValueSize, srcReversed, srcExtraFirst, pixelFormat);
}

NResult NPixelFormatPrepareMaxValue(void **ppDstMaxValue, NSizeType *pDstMaxValueSize, NBool dstReversed,
	NBool dstExtraFirst, const void *pSrcMaxValue, NSizeType srcMaxValueSize, NBool srcReversed,
	NBool srcExtraFirst, NPixelFormat pixelFormat) noexcept
{
	return PrepareBound(maxNames, ppDstMaxValue, pDstMaxValueSize, dstReversed, dstExtraFirst, pSrcMaxValue,
		srcMaxValueSize, srcReversed, srcExtraFirst, pixelFormat);
}

NResult NPixelFormatValueEquals(const void *pValue1, NSizeType value1Size, const void *pValue2,
	NSizeType value2Size, NPixelFormat pixelFormat, NBool *pResult) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return SampleValuesEqual({"value1Size do not match pixelFormat", "value2Size do not match pixelFormat"},
		NSampleFormatGetValueSize(pixelFormat), pValue1, value1Size, pValue2, value2Size, pResult);
}

NResult NPixelFormatIsDefaultMinValue(const void *pMinValue, NSizeType minValueSize, NPixelFormat pixelFormat,
	NBool *pResult) noexcept
{
	return IsDefaultBound(minNames, "pMinValue", "minValueSize do not match pixelFormat", pMinValue, minValueSize,
		pixelFormat, pResult);
}

NResult NPixelFormatIsDefaultMaxValue(const void *pMaxValue, NSizeType maxValueSize, NPixelFormat pixelFormat,
	NBool *pResult) noexcept
{
	return IsDefaultBound(maxNames, "pMaxValue", "maxValueSize do not match pixelFormat", pMaxValue, maxValueSize,
		pixelFormat, pResult);
}

namespace
{

// Nearest entry by the sum of squared channel differences in extended
// precision; strictly smaller wins, so ties keep the earlier entry and a
// distance that is not a number never wins.
template <typename T>
NInt NearestEntry(const NByte *pValue, const NByte *pPalette, NInt paletteLength, NSizeType valueSize,
	NInt channelCount) noexcept
{
	// Index 0 is also the answer when the palette is empty or when no distance is below the
	// starting limit.
	NInt best = 0;
	long double bestDistance = DBL_MAX;
	for (NInt i = 0; i < paletteLength; i++)
	{
		const NByte *pEntry = pPalette + static_cast<NSizeType>(i) * valueSize;
		long double distance = 0;
		for (NInt c = 0; c < channelCount; c++)
		{
			// Both channels are widened before the subtraction, so an unsigned difference such as
			// 3 - 5 gives -2 and does not wrap. A value 10, 10, 10 and an entry 12, 10, 9 are at
			// distance 4 + 0 + 1 = 5.
			const long double d = static_cast<long double>(LoadChannel<T>(pEntry, c))
				- static_cast<long double>(LoadChannel<T>(pValue, c));
			distance += d * d;
		}
		if (distance < bestDistance)
		{
			bestDistance = distance;
			best = i;
		}
	}
	return best;
}

} // namespace

NResult NPixelFormatFindPaletteIndex(const void *pValue, NSizeType valueSize, NPixelFormat pixelFormat,
	const void *pPalette, NSizeType paletteSize, NInt paletteLength, NInt *pIndex) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	// The size must match exactly because it is also the step from one palette entry to the next
	// in the search.
	if (valueSize != NSampleFormatGetValueSize(pixelFormat))
		return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	if (!pPalette && paletteSize != 0) return NSetErrorArgNull("pPalette");
	if (paletteLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is less than zero", "paletteLength");
	// The cast is sound only after the negative check above. A 4-bit index allows up to 16
	// entries; a format without an index allows none, so only length 0 gets past this line.
	if (static_cast<NUInt32>(paletteLength) > NSampleFormatGetMaxPaletteLength(pixelFormat))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is out of range", "paletteLength");
	NSizeType expectedSize;
	N_CHECK(NPixelFormatGetPaletteSize(pixelFormat, paletteLength, &expectedSize));
	// For 8-bit Rgb with 16 entries the palette must be 16 * 3 = 48 bytes. This exact match keeps
	// the search loop inside the palette.
	if (paletteSize != expectedSize)
		return NSetError(N_E_ARGUMENT, "paletteSize do not match paletteLength and pixelFormat");
	// Checked after the other arguments, so a bad size or length is reported before a missing
	// destination.
	N_CHECK_NULL(pIndex);
	if (NPixelFormatGetPixelType(pixelFormat) != nptRgb) return NSetError(N_E_NOT_IMPLEMENTED);
	// The colour channels and the extra channel: every channel of the value.
	const NInt channelCount = static_cast<NInt>(NSampleFormatGetChannelCount(pixelFormat));
	const auto *pEntries = static_cast<const NByte *>(pPalette);
	const auto *pColour = static_cast<const NByte *>(pValue);
	NInt index = 0;
	// Picks the C++ type for reading the channels, so that signed and floating-point bits are
	// compared by their numeric value.
	switch (ChannelKindOf(pixelFormat))
	{
	case ChannelKind::u8: index = NearestEntry<NUInt8>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::u16: index = NearestEntry<NUInt16>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::u32: index = NearestEntry<NUInt32>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::u64: index = NearestEntry<NUInt64>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::s8: index = NearestEntry<NInt8>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::s16: index = NearestEntry<NInt16>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::s32: index = NearestEntry<NInt32>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::s64: index = NearestEntry<NInt64>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::f32: index = NearestEntry<NSingle>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	case ChannelKind::f64: index = NearestEntry<NDouble>(pColour, pEntries, paletteLength, valueSize, channelCount); break;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
	*pIndex = index;
	return N_OK;
}
