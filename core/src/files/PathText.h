#ifndef N_PATH_TEXT_H_INCLUDED
#define N_PATH_TEXT_H_INCLUDED

// A path result described as up to three spans of the caller's texts, so that
// measuring, writing into a caller buffer and allocating share one
// description and nothing is built twice.

#include <NTypes.h>

#include "text/TextOut.h"

namespace Kit::Files {

template <typename C> inline constexpr C PathSeparator = C('\\');
template <typename C> inline constexpr C ExtensionDot = C('.');

template <typename C>
class PathText
{
public:
	void Append(const C *text, NSizeType length) noexcept
	{
		spans_[count_++] = {text, length};
	}

	NResult WriteDst(C *pValue, NInt valueSize) const noexcept
	{
		return NText::TextToDst(*this, pValue, valueSize, true, "valueSize is insufficient", "valueSize");
	}

	NResult WriteAllocated(C **pSZValue) const noexcept
	{
		return NText::TextToAllocated(*this, pSZValue, true);
	}

	// The producer protocol of the text output helpers: a NULL destination
	// measures.
	NSSizeType operator()(C *pDst) const noexcept
	{
		NSizeType length = 0;
		for (int i = 0; i < count_; i++)
		{
			if (pDst) for (NSizeType j = 0; j < spans_[i].length; j++) pDst[length + j] = spans_[i].text[j];
			length += spans_[i].length;
		}
		return static_cast<NSSizeType>(length);
	}

private:
	struct Span { const C *text; NSizeType length; };
	Span spans_[3] {};
	int count_ = 0;
};

}

#endif
