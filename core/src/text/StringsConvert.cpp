// Converting texts and single characters between the narrow code page, UTF-8
// and wide UTF-16, all through the encoding converter.

#include <NEncodings.h>
#include <NStrings.h>

#include "text/CharEncoding.h"
#include "text/EncodedText.h"
#include "text/TextArgs.h"

using namespace NText;

namespace
{

// The encodings are passed beside the types because NAChar stands for both the narrow encoding and
// UTF-8, so the types alone cannot tell the two apart.
template <typename TSrc, typename TDst>
NResult ConvertToDst(NEncoding from, const TSrc *arSrc, NInt srcLength, NEncoding to, TDst *arDst, NInt dstLength,
	NBool bTerminate) noexcept
{
	// Both lengths are checked before any conversion, the source first, so a bad srcLength is the
	// error reported when both are bad.
	if (NResult result = CheckSrcLength(srcLength); result < 0)
		return result;
	if (NResult result = CheckDstLength(dstLength); result < 0)
		return result;
	return TextToDst(EncodedText<TSrc, TDst>(from, arSrc, srcLength, to), arDst, dstLength, bTerminate,
		"dstDataSize is insufficient", "dstDataSize");
}

// Follows ConvertToDst, with the result pointer in place of the destination length.
template <typename TSrc, typename TDst>
NResult ConvertToNew(NEncoding from, const TSrc *arSrc, NInt srcLength, NEncoding to, TDst **parDst, NBool bTerminate) noexcept
{
	if (NResult result = CheckSrcLength(srcLength); result < 0)
		return result;
	// Checked after srcLength; a bad srcLength therefore returns with *parDst untouched.
	N_CHECK_NULL(parDst);
	return TextToAllocated(EncodedText<TSrc, TDst>(from, arSrc, srcLength, to), parDst, bTerminate);
}

// One source unit into one destination unit.
template <typename TSrc, typename TDst>
NResult ConvertChar(NEncoding from, TSrc value, NEncoding to, TDst *pDstValue) noexcept
{
	// The converter writes straight into *pDstValue, so the pointer has to be checked first.
	N_CHECK_NULL(pDstValue);
	NSizeType used, written;
	NBool completed;
	// The sizes are in bytes, and the destination has room for a single unit. A character such as
	// U+00E9, one unit when wide but two bytes in UTF-8, does not fit whole into a narrow
	// destination.
	N_CHECK(NEncodingConvert(from, &value, sizeof(TSrc), NFalse, &used, to, pDstValue, sizeof(TDst), NFalse, &written,
		NFalse, &completed));
	return N_OK;
}

// For equal source and destination widths and encodings: no converter is involved, and the value
// is stored unchanged.
template <typename TChar>
NResult StoreChar(TChar value, TChar *pDstValue) noexcept
{
	N_CHECK_NULL(pDstValue);
	*pDstValue = value;
	return N_OK;
}

// Narrow and Utf8 are kept as separate names although both go with NAChar; the exported functions
// below differ mainly in which of these they pass on each side.
constexpr NEncoding Narrow = EncodingOf<NAChar>, Wide = EncodingOf<NWChar>, Utf8 = neUtf8;

} // namespace

// Source and destination have the same character type here, so swapping the two encodings would
// still compile.
NResult NStrOrCharsAFromStrOrCharsUtf8Dst(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return ConvertToDst(Utf8, arSrc, srcLength, Narrow, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsAFromStrOrCharsUtf8(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) noexcept
{
	return ConvertToNew(Utf8, arSrc, srcLength, Narrow, parDst, bTerminate);
}

NResult NStrOrCharsUtf8FromStrOrCharsADst(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return ConvertToDst(Narrow, arSrc, srcLength, Utf8, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsUtf8FromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) noexcept
{
	return ConvertToNew(Narrow, arSrc, srcLength, Utf8, parDst, bTerminate);
}

NResult NStrOrCharsAFromStrOrCharsWDst(const NWChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return ConvertToDst(Wide, arSrc, srcLength, Narrow, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsAFromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) noexcept
{
	return ConvertToNew(Wide, arSrc, srcLength, Narrow, parDst, bTerminate);
}

// Narrow kit text is UTF-8.  The narrow twins of the API take their texts
// through here, so a byte that is no part of a valid sequence becomes
// U+FFFD, as the codec's whole-text conversion gives it: dropped, it would
// make "No\x80Such" the name "NoSuch", and bytes of nothing but such an
// empty name.  (The code page's own reading, NEncodingConvert, still skips
// them as a multibyte conversion does.)
NResult NStrOrCharsWFromStrOrCharsADst(const NAChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	// A null source takes the common path, so it is treated just as in the other conversions,
	// whatever its length.
	if (!arSrc) return ConvertToDst(Narrow, arSrc, srcLength, Wide, arDst, dstLength, bTerminate);
	// The same checks in the same order as in ConvertToDst, which this path goes around.
	if (NResult result = CheckSrcLength(srcLength); result < 0)
		return result;
	if (NResult result = CheckDstLength(dstLength); result < 0)
		return result;
	// Only -1 has the text measured up to its terminator; any other length that passed the check
	// is taken as given.
	const NSizeType length = srcLength == -1 ? TextLength(arSrc) : static_cast<NSizeType>(srcLength);
	// For "No\x80Such" the result has 7 wide units, the third being U+FFFD, so the bad byte keeps
	// its place in the text.
	return TextToDst(Converted<NWChar>(arSrc, length), arDst, dstLength, bTerminate, "dstDataSize is insufficient",
		"dstDataSize");
}

// Must read its source exactly as the Dst form above does, or a text measured through one would
// not match the other.
NResult NStrOrCharsWFromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) noexcept
{
	if (!arSrc) return ConvertToNew(Narrow, arSrc, srcLength, Wide, parDst, bTerminate);
	if (NResult result = CheckSrcLength(srcLength); result < 0)
		return result;
	// Keeps the order of ConvertToNew: source length first, then the result pointer.
	N_CHECK_NULL(parDst);
	const NSizeType length = srcLength == -1 ? TextLength(arSrc) : static_cast<NSizeType>(srcLength);
	return TextToAllocated(Converted<NWChar>(arSrc, length), parDst, bTerminate);
}

NResult NStrOrCharsUtf8FromStrOrCharsWDst(const NWChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return ConvertToDst(Wide, arSrc, srcLength, Utf8, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsUtf8FromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) noexcept
{
	return ConvertToNew(Wide, arSrc, srcLength, Utf8, parDst, bTerminate);
}

// Goes through the converter with an explicit UTF-8 source, and not through Converted as
// NStrOrCharsWFromStrOrCharsADst does.
NResult NStrOrCharsWFromStrOrCharsUtf8Dst(const NAChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return ConvertToDst(Utf8, arSrc, srcLength, Wide, arDst, dstLength, bTerminate);
}

NResult NStrOrCharsWFromStrOrCharsUtf8(const NAChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) noexcept
{
	return ConvertToNew(Utf8, arSrc, srcLength, Wide, parDst, bTerminate);
}

NResult NCharFromCharA(NAChar value, NAChar *pDstValue) noexcept { return StoreChar(value, pDstValue); }
NResult NCharFromCharW(NWChar value, NWChar *pDstValue) noexcept { return StoreChar(value, pDstValue); }
// The single-character forms see one unit at a time, so a sequence of several bytes or a surrogate
// pair cannot be put together through them; whole texts need the functions above.
NResult NCharAFromCharUtf8(NAChar value, NAChar *pDstValue) noexcept { return ConvertChar(Utf8, value, Narrow, pDstValue); }
NResult NCharUtf8FromCharA(NAChar value, NAChar *pDstValue) noexcept { return ConvertChar(Narrow, value, Utf8, pDstValue); }
NResult NCharAFromCharW(NWChar value, NAChar *pDstValue) noexcept { return ConvertChar(Wide, value, Narrow, pDstValue); }
NResult NCharWFromCharA(NAChar value, NWChar *pDstValue) noexcept { return ConvertChar(Narrow, value, Wide, pDstValue); }
NResult NCharUtf8FromCharW(NWChar value, NAChar *pDstValue) noexcept { return ConvertChar(Wide, value, Utf8, pDstValue); }
NResult NCharWFromCharUtf8(NAChar value, NWChar *pDstValue) noexcept { return ConvertChar(Utf8, value, Wide, pDstValue); }
