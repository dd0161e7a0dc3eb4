#ifndef N_TEXT_TEXT_ARGS_H_INCLUDED
#define N_TEXT_TEXT_ARGS_H_INCLUDED

// Text arguments: a (pointer, length) pair, length -1 for zero-terminated,
// NULL with -1 or 0 for the empty text.  These helpers are called inside one
// handle API function and return its failure without another frame.

#include <NCheck.h>
#include "text/TextOut.h"

namespace NText
{

// The parameter names of one text argument, for its messages.
struct TextArgName
{
	const char *pointer;
	const char *length;
	const char *lengthBelowMinusOne;
};

#define N_TEXT_ARG_NAME(pointer, length) (::NText::TextArgName{#pointer, #length, #length " is less than minus one"})

// A checked text argument.  length stays -1 for a terminated text until measured.
template <typename TChar>
struct TextArg
{
	const TChar *chars = nullptr;
	NSSizeType length = 0;
};

// Checks (length below -1: -12; NULL with a positive length: -11) and gives
// the argument with a NULL pointer turned into the empty text.
template <typename TChar>
NResult CheckText(const TChar *chars, NInt length, const TextArgName &name, TextArg<TChar> &arg) noexcept
{
	if (length < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, name.lengthBelowMinusOne, name.length);
	if (!chars && length > 0)
		return NSetErrorArgNull(name.pointer);
	arg = chars ? TextArg<TChar>{chars, length} : TextArg<TChar>{nullptr, 0};
	return N_OK;
}

// Checks as CheckText and measures: a terminated text is scanned up to the
// limit of its width; a text at the limit fails with -8.
template <typename TChar>
NResult MeasureTextArg(const TChar *chars, NInt length, const TextArgName &name, TextArg<TChar> &arg) noexcept
{
	if (const NResult result = CheckText(chars, length, name, arg); result < 0)
		return result;
	if (arg.length == -1)
	{
		NSSizeType n = 0;
		while (n <= MaxTextLength<TChar> && chars[n])
			++n;
		arg.length = n;
	}
	if (arg.length > MaxTextLength<TChar>)
		return NSetError(N_E_OVERFLOW);
	return N_OK;
}

// A text argument spelled once: its pointer, its length and their names.
#define N_TEXT_ARG(pointer, length) (pointer), (length), N_TEXT_ARG_NAME(pointer, length)

// Two text arguments in order, checked as CheckText or, with measure, as
// MeasureTextArg; the first failure is returned.
template <typename TChar>
NResult TextArgPair(bool measure, const TChar *chars1, NInt length1, const TextArgName &name1, const TChar *chars2,
	NInt length2, const TextArgName &name2, TextArg<TChar> &arg1, TextArg<TChar> &arg2) noexcept
{
	const auto take = measure ? MeasureTextArg<TChar> : CheckText<TChar>;
	if (const NResult result = take(chars1, length1, name1, arg1); result < 0)
		return result;
	return take(chars2, length2, name2, arg2);
}

// The copy and conversion functions test both lengths before anything else.
inline NResult CheckSrcLength(NInt srcLength) noexcept
{
	return srcLength < -1 ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcLength is less than minus one", "srcLength") : N_OK;
}

inline NResult CheckDstLength(NInt dstLength) noexcept
{
	return dstLength < 0 ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "dstLength is less than zero", "dstLength") : N_OK;
}

// Whether the text has ended at position i (of its explicit length, or at its terminator).
template <typename TChar>
inline bool IsTextEnd(const TextArg<TChar> &arg, NSSizeType i) noexcept
{
	return arg.length >= 0 ? i >= arg.length : arg.chars[i] == 0;
}

}

#endif
