/*
 * Prepares, compares and recognises the minimum and maximum sample values of a sound format, each
 * stored as one number per channel. The minimum and maximum entry points share PrepareBound and
 * differ just in the BoundNames table they pass. PrepareBound checks its arguments, allocates a
 * block and fills it from the caller's value or from the format's default, in either channel
 * order. The default tests use the same path, asking PrepareBound for a default to compare with. A
 * prepared block comes from NAlloc and passes to the caller on success.
 */
#include <NSoundFormat.h>
#include <NMemory.h>

#include "MediaCheck.h"
#include "formats/ChannelValues.h"
#include "formats/SampleValueChecks.h"
#include "sound/SoundFormatRules.h"

#include <string.h>

using namespace NMediaFormats;

namespace
{

// The names a preparation's messages use, minimum or maximum.
struct BoundNames
{
	// Selects which default is written; the other members just supply error text.
	bool isMax;
	const char *dstValue;
	const char *dstValueSize;
	const char *srcValue;
	const char *sizeMismatch;
};

constexpr BoundNames minNames{false, "ppDstMinValue", "pDstMinValueSize", "pSrcMinValue",
	"srcMinValueSize do not match soundFormat"};
constexpr BoundNames maxNames{true, "ppDstMaxValue", "pDstMaxValueSize", "pSrcMaxValue",
	"srcMaxValueSize do not match soundFormat"};

// The default of one channel; floating-point sound spans -1.0 to 1.0.
bool WriteDefaultSoundChannel(NByte *pChannel, NSoundFormat soundFormat, bool isMax) noexcept
{
	// Floating-point channels are set here, while integer kinds take the shared default for their
	// format and width. A kind not listed returns false, which PrepareBound reports as not
	// implemented.
	switch (ChannelKindOf(soundFormat))
	{
	case ChannelKind::f32: StoreChannel<NSingle>(pChannel, 0, isMax ? 1.0f : -1.0f); return true;
	case ChannelKind::f64: StoreChannel<NDouble>(pChannel, 0, isMax ? 1.0 : -1.0); return true;
	case ChannelKind::u8:
	case ChannelKind::u16:
	case ChannelKind::u32:
	case ChannelKind::u64:
	case ChannelKind::s8:
	case ChannelKind::s16:
	case ChannelKind::s32:
	case ChannelKind::s64:
		WriteDefaultChannel(pChannel, NSampleFormatGetChannelFormat(soundFormat),
			NSampleFormatGetBitsPerChannel(soundFormat), isMax);
		return true;
	default: return false;
	}
}

NResult PrepareBound(const BoundNames &names, void **ppDstValue, NSizeType *pDstValueSize, NBool dstReversed,
	const void *pSrcValue, NSizeType srcValueSize, NBool srcReversed, NSoundFormat soundFormat) noexcept
{
	// Clears whichever outputs the caller supplied, so a failed call leaves no stale pointer or
	// size behind. The null tests are needed because a missing output is itself one of the errors
	// sent through here.
	auto fail = [&](NResult code) noexcept
	{
		if (ppDstValue) *ppDstValue = nullptr;
		if (pDstValueSize) *pDstValueSize = 0;
		return code;
	};
	const NResult valid = NMediaSound::CheckSoundFormat(soundFormat, "soundFormat");
	if (N_FAILED(valid)) return fail(valid);
	if (!ppDstValue) return fail(NSetErrorArgNull(names.dstValue));
	if (!pDstValueSize) return fail(NSetErrorArgNull(names.dstValueSize));
	// A null value with size 0 asks for the default; a null value with any other size is an error.
	if (!pSrcValue && srcValueSize != 0) return fail(NSetErrorArgNull(names.srcValue));
	const NSizeType valueSize = NSampleFormatGetValueSize(soundFormat);
	// A size of 0 with a non-null value skips this comparison, yet the copy below still reads
	// valueSize bytes, so the caller must provide that many.
	if (pSrcValue && srcValueSize != 0 && srcValueSize != valueSize)
		return fail(NSetError(N_E_ARGUMENT, names.sizeMismatch));

	void *pBlock = nullptr;
	const NResult allocated = NAlloc(valueSize, &pBlock);
	if (N_FAILED(allocated)) return fail(NPassError(allocated));
	NByte *pDst = static_cast<NByte *>(pBlock);
	// Eight bytes hold the widest channel, 64 bits. One channel is enough, since the same default
	// is copied to every position.
	NByte defaultValue[8];
	if (!pSrcValue && !WriteDefaultSoundChannel(defaultValue, soundFormat, names.isMax))
	{
		// The block is not yet in the caller's hands, so it has to be released here.
		NFree(pBlock);
		return fail(NSetError(N_E_NOT_IMPLEMENTED));
	}
	const auto *pSrc = static_cast<const NByte *>(pSrcValue);
	const NSizeType bytesPerChannel = NSampleFormatGetBytesPerChannel(soundFormat);
	const NInt n = static_cast<NInt>(NSampleFormatGetChannelCount(soundFormat));
	for (NInt k = 0; k < n; k++)
	{
		// Each side is mirrored on its own. For stereo with just the source reversed, k = 0 reads
		// channel 1 into place 0 and k = 1 reads channel 0 into place 1, a swap. With both
		// reversed, channel 1 goes to place 1 and the order stays as it was.
		const NInt srcPosition = srcReversed ? n - 1 - k : k;
		const NInt dstPosition = dstReversed ? n - 1 - k : k;
		memcpy(pDst + dstPosition * bytesPerChannel, pSrc ? pSrc + srcPosition * bytesPerChannel : defaultValue,
			bytesPerChannel);
	}
	*ppDstValue = pBlock;
	*pDstValueSize = valueSize;
	return N_OK;
}

NResult IsDefaultBound(const BoundNames &names, const char *valueName, const char *sizeMismatch, const void *pValue,
	NSizeType valueSize, NSoundFormat soundFormat, NBool *pResult) noexcept
{
	return SampleValueIsDefault(valueName, sizeMismatch, pValue, valueSize, pResult,
		[&](void **ppDefault, NSizeType *pDefaultSize) noexcept {
			// The null source of size 0 is what makes PrepareBound produce the default.
			return PrepareBound(names, ppDefault, pDefaultSize, NFalse, nullptr, 0, NFalse, soundFormat);
		});
}

} // namespace

NResult NSoundFormatPrepareMinValue(void **ppDstMinValue, NSizeType *pDstMinValueSize, NBool dstReversed,
	const void *pSrcMinValue, NSizeType srcMinValueSize, NBool srcReversed, NSoundFormat soundFormat) noexcept
{
	return PrepareBound(minNames, ppDstMinValue, pDstMinValueSize, dstReversed, pSrcMinValue, srcMinValueSize,
		srcReversed, soundFormat);
}

NResult NSoundFormatPrepareMaxValue(void **ppDstMaxValue, NSizeType *pDstMaxValueSize, NBool dstReversed,
	const void *pSrcMaxValue, NSizeType srcMaxValueSize, NBool srcReversed, NSoundFormat soundFormat) noexcept
{
	return PrepareBound(maxNames, ppDstMaxValue, pDstMaxValueSize, dstReversed, pSrcMaxValue, srcMaxValueSize,
		srcReversed, soundFormat);
}

NResult NSoundFormatValueEquals(const void *pValue1, NSizeType value1Size, const void *pValue2, NSizeType value2Size,
	NSoundFormat soundFormat, NBool *pResult) noexcept
{
	// Has to pass first, because the expected value size is taken from the format.
	N_CHECK(NMediaSound::CheckSoundFormat(soundFormat, "soundFormat"));
	return SampleValuesEqual({"value1Size do not match soundFormat", "value2Size do not match soundFormat"},
		NSampleFormatGetValueSize(soundFormat), pValue1, value1Size, pValue2, value2Size, pResult);
}

NResult NSoundFormatIsDefaultMinValue(const void *pMinValue, NSizeType minValueSize, NSoundFormat soundFormat,
	NBool *pResult) noexcept
{
	return IsDefaultBound(minNames, "pMinValue", "minValueSize do not match soundFormat", pMinValue, minValueSize,
		soundFormat, pResult);
}

NResult NSoundFormatIsDefaultMaxValue(const void *pMaxValue, NSizeType maxValueSize, NSoundFormat soundFormat,
	NBool *pResult) noexcept
{
	return IsDefaultBound(maxNames, "pMaxValue", "maxValueSize do not match soundFormat", pMaxValue, maxValueSize,
		soundFormat, pResult);
}
