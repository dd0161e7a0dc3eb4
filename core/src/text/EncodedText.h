#ifndef N_TEXT_ENCODED_TEXT_H_INCLUDED
#define N_TEXT_ENCODED_TEXT_H_INCLUDED

// The conversions of the string library as a text producer (TextOut.h):
// the measuring call learns the length, the writing call converts into
// exactly that room.

#include <NEncodings.h>

#include "text/CharEncoding.h"
#include "text/TextOut.h"

namespace NText
{

template <typename TSrc, typename TDst>
class EncodedText
{
public:
	// srcLength -1: a zero-terminated text.
	EncodedText(NEncoding from, const TSrc *src, NSSizeType srcLength, NEncoding to) noexcept
		: from_(from), to_(to), src_(src), srcSize_(srcLength == -1 ? -1 : srcLength * static_cast<NSSizeType>(sizeof(TSrc)))
	{
	}

	NSSizeType operator()(TDst *dst) noexcept
	{
		NSizeType used, written;
		NBool completed;
		const NResult result = NEncodingConvert(from_, src_, srcSize_, NFalse, &used, to_, dst,
			dst ? static_cast<NSizeType>(length_) * sizeof(TDst) : 0, NFalse, &written, NFalse, &completed);
		if (result < 0)
			return result;
		length_ = static_cast<NSSizeType>(written / sizeof(TDst));
		return length_;
	}

private:
	NEncoding from_, to_;
	const TSrc *src_;
	NSSizeType srcSize_;
	NSSizeType length_ = 0;
};

// A kit text in TDst units, copied when the widths agree and otherwise
// converted strictly between narrow and wide: narrow texts are
// read as UTF-8 proper, whose bad sequences fail, not as the system code
// page, whose reading skips them.
template <typename TChar>
inline constexpr NEncoding StrictEncodingOf = sizeof(TChar) == 1 ? neUtf8 : EncodingOf<TChar>;

template <typename TDst, typename TSrc>
auto StrictlyConverted(const TSrc *text, NSSizeType length) noexcept
{
	if constexpr (sizeof(TDst) == sizeof(TSrc))
		return CopyOf(text, static_cast<NSizeType>(length));
	else
		return EncodedText<TSrc, TDst>(StrictEncodingOf<TSrc>, text, length, StrictEncodingOf<TDst>);
}

}

#endif
