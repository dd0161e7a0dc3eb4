#ifndef N_TEXT_ENCODED_TEXT_H_INCLUDED
#define N_TEXT_ENCODED_TEXT_H_INCLUDED

#include <NEncodings.h>

#include "text/TextOut.h"

namespace NText
{

// A text producer (TextOut.h) that converts srcSize bytes (-1: up to the
// first zero character) of one encoding into TDst units of another: the
// measuring call learns the length, the writing call converts into exactly
// that room.
template <typename TDst>
class EncodedText
{
public:
	EncodedText(NEncoding from, const void *src, NSSizeType srcSize, NEncoding to) noexcept
		: from_(from), to_(to), src_(src), srcSize_(srcSize)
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
	const void *src_;
	NSSizeType srcSize_;
	NSSizeType length_ = 0;
};

}

#endif
