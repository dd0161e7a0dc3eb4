// Copying a text into a caller buffer or a new block.

#include <NStrings.h>

#include "text/TextArgs.h"

using namespace NText;

namespace
{

// Errors come in a fixed order: source length, destination length, then the source text itself.
template <typename TChar>
NResult CopyToDst(const TChar *arSrc, NInt srcLength, TChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	TextArg<TChar> src;
	if (NResult result = CheckSrcLength(srcLength); result < 0)
		return result;
	if (NResult result = CheckDstLength(dstLength); result < 0)
		return result;
	// The length must be known before copying, as CopyOf takes a count and does not look for a
	// terminator.
	if (NResult result = MeasureTextArg(arSrc, srcLength, N_TEXT_ARG_NAME(arSrc, srcLength), src); result < 0)
		return result;
	return TextToDst(CopyOf(src.chars, src.length), arDst, dstLength, bTerminate, "dstLength is insufficient", "dstLength");
}

// The source is looked at twice, first checked and then measured, with the pointer check in
// between.
template <typename TChar>
NResult CopyToNew(const TChar *arSrc, NInt srcLength, TChar **parDst, NBool bTerminate) noexcept
{
	TextArg<TChar> src;
	// A failure here returns before parDst is looked at, so *parDst keeps its old value.
	if (NResult result = CheckText(arSrc, srcLength, N_TEXT_ARG_NAME(arSrc, srcLength), src); result < 0)
		return result;
	N_CHECK_NULL(parDst);
	// From here on parDst is known to be usable, so a text that cannot be measured leaves null in
	// it.
	if (NResult result = MeasureTextArg(arSrc, srcLength, N_TEXT_ARG_NAME(arSrc, srcLength), src); result < 0)
	{
		*parDst = nullptr;
		return result;
	}
	// src now holds the measured length, which the first check alone is not relied on to give.
	return TextToAllocated(CopyOf(src.chars, src.length), parDst, bTerminate);
}

} // namespace

NResult NStrOrCharsFromStrOrCharsDstA(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return CopyToDst(arSrc, srcLength, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsFromStrOrCharsDstW(const NWChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return CopyToDst(arSrc, srcLength, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsFromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) noexcept
{
	return CopyToNew(arSrc, srcLength, parDst, bTerminate);
}

NResult NStrOrCharsFromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) noexcept
{
	return CopyToNew(arSrc, srcLength, parDst, bTerminate);
}
