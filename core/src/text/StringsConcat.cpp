// Concatenating two texts, or many zero-terminated strings given as an array,
// a variable-argument list or further arguments, with an optional separator.

#include <NStrings.h>

#include "text/TextArgs.h"

#include <stdarg.h>

using namespace NText;

namespace
{

// Shared by the pair, array and list forms that write to a caller buffer.
constexpr const char *ValueLengthInsufficient = "valueLength is insufficient";

// Builds a callable that writes value1 and then value2 and returns their joint length. It refers
// to the source characters without owning them, so they must stay in place until it has run.
template <typename TChar>
auto PairOf(const TextArg<TChar> &value1, const TextArg<TChar> &value2) noexcept
{
	// Everything is captured by value, so the callable does not depend on the TextArg objects it
	// was built from.
	return [first = CopyOf(value1.chars, value1.length), second = CopyOf(value2.chars, value2.length),
			   length1 = value1.length](TChar *dst) noexcept {
		// A null dst is handed on as null, never as null plus an offset. For "ab" and "cde" the
		// second part goes to dst + 2 and the sum is 5. The order in which the two calls run does
		// not matter, since each has its own range and length1 is known beforehand.
		return first(dst) + second(dst ? dst + length1 : nullptr);
	};
}

// Both texts are checked before the destination is handed on, so an error in a source text is
// reported ahead of one in the buffer.
template <typename TChar>
NResult ConcatPairToDst(const TChar *arValue1, NInt value1Length, const TChar *arValue2, NInt value2Length,
	TChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	TextArg<TChar> value1, value2;
	// The true asks for measured lengths: PairOf needs the first length to place the second text.
	if (NResult result = TextArgPair(true, N_TEXT_ARG(arValue1, value1Length),
			N_TEXT_ARG(arValue2, value2Length), value1, value2); result < 0)
		return result;
	return TextToDst(PairOf(value1, value2), arValue, valueLength, bTerminate, ValueLengthInsufficient, "valueLength");
}

template <typename TChar>
NResult ConcatPairToNew(const TChar *arValue1, NInt value1Length, const TChar *arValue2, NInt value2Length,
	TChar **parValue, NBool bTerminate) noexcept
{
	TextArg<TChar> value1, value2;
	// The pointer is checked and cleared before the texts are looked at, so a caller sees null,
	// not a stale pointer, when a text is rejected.
	N_CHECK_NULL(parValue);
	*parValue = nullptr;
	if (NResult result = TextArgPair(true, N_TEXT_ARG(arValue1, value1Length),
			N_TEXT_ARG(arValue2, value2Length), value1, value2); result < 0)
		return result;
	// The same callable as in the buffer form is used here, so both forms give the same
	// characters.
	return TextToAllocated(PairOf(value1, value2), parValue, bTerminate);
}

// Strings given as an array.
template <typename TChar>
struct ArrayStrings
{
	// Borrowed from the caller, both the array and its strings. Entries may be null, as JoinedText
	// passes over them.
	const TChar *const *items;
	NInt count;

	template <typename TVisit>
	void ForEach(TVisit visit) const noexcept
	{
		// With a count of 0 items is never read, which is why CheckArray can accept a null array
		// then.
		for (NInt i = 0; i < count; ++i)
			visit(items[i]);
	}
};

// Strings given as variable arguments; each pass reads them from the start.
template <typename TChar>
struct ListStrings
{
	// A pointer, because va_list may be an array type that cannot be copied by plain assignment.
	// The list it points to must outlive this object and must not be ended before the last pass.
	va_list *args;
	NInt count;

	template <typename TVisit>
	void ForEach(TVisit visit) const noexcept
	{
		va_list pass;
		// Each pass walks its own copy and leaves *args where it was. Reading *args directly would
		// let a second pass start after the last string of the first.
		va_copy(pass, *args);
		// The caller must have passed at least count arguments, each of them a pointer to TChar;
		// neither can be checked here, and a null entry has to be passed as a pointer too.
		for (NInt i = 0; i < count; ++i)
			visit(va_arg(pass, const TChar *));
		va_end(pass);
	}
};

// Every non-NULL string, each followed by the separator.
template <typename TChar, typename TStrings>
auto JoinedText(const TStrings &strings, const TChar *separator) noexcept
{
	// strings is captured by reference, so it must live until the callable has run; JoinToDst and
	// JoinToNew use it up within their own call. The separator is measured once, and a null one
	// counts as empty.
	return [&strings, separator, separatorLength = TextLength(separator)](TChar *dst) noexcept {
		NSSizeType length = 0;
		strings.ForEach([&](const TChar *string) noexcept {
			// A null entry adds neither text nor separator: "ab", NULL, "c" with "-" gives
			// "ab-c-", 5 characters.
			if (!string)
				return;
			// The strings are measured anew on every run of the callable, so they must not change
			// between a run that measures and one that writes.
			const NSizeType stringLength = TextLength(string);
			// length is the write position as well as the running total, so it has to be advanced
			// after each copy and not before. A null dst stays null, and the total still grows.
			CopyOf(string, stringLength)(dst ? dst + length : nullptr);
			length += stringLength;
			CopyOf(separator, separatorLength)(dst ? dst + length : nullptr);
			length += separatorLength;
		});
		// Counts the characters of the strings and separators only, without a terminator.
		return length;
	};
}

NResult CheckCount(NInt count) noexcept
{
	// Zero is a valid count and makes an empty text.
	return count < 0 ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count") : N_OK;
}

// The count is judged first, so a negative count is reported even when the array is null as well.
template <typename TChar>
NResult CheckArray(NInt count, const TChar *const *arszValues) noexcept
{
	if (NResult result = CheckCount(count); result < 0)
		return result;
	// A null array is an error only if there is something to read from it.
	return !arszValues && count > 0 ? NSetErrorArgNull("arszValues") : N_OK;
}

// The common end of the array and list forms: TStrings needs only a const ForEach that visits the
// same strings in the same order each time it is called.
template <typename TChar, typename TStrings>
NResult JoinToDst(TChar *pValue, NInt valueLength, bool terminate, const TChar *separator, const TStrings &strings) noexcept
{
	return TextToDst(JoinedText(strings, separator), pValue, valueLength, terminate, ValueLengthInsufficient, "valueLength");
}

// Callers have already checked and cleared parValue and validated the count.
template <typename TChar, typename TStrings>
NResult JoinToNew(TChar **parValue, bool terminate, const TChar *separator, const TStrings &strings) noexcept
{
	return TextToAllocated(JoinedText(strings, separator), parValue, terminate);
}

// Serves the concatenating forms too, which pass a null separator.
template <typename TChar>
NResult JoinArrayToDst(TChar *pValue, NInt valueLength, NBool bTerminate, const TChar *szSeparator, NInt count,
	const TChar *const *arszValues) noexcept
{
	if (NResult result = CheckArray(count, arszValues); result < 0)
		return result;
	// The temporary ArrayStrings lives until the whole call returns, long enough for the reference
	// that JoinedText keeps.
	return JoinToDst(pValue, valueLength, bTerminate, szSeparator, ArrayStrings<TChar>{arszValues, count});
}

template <typename TChar>
NResult JoinArrayToNew(TChar **parValue, NBool bTerminate, const TChar *szSeparator, NInt count,
	const TChar *const *arszValues) noexcept
{
	// Same order as in ConcatPairToNew: check, clear, then validate, so a bad count or array
	// leaves *parValue null.
	N_CHECK_NULL(parValue);
	*parValue = nullptr;
	if (NResult result = CheckArray(count, arszValues); result < 0)
		return result;
	return JoinToNew(parValue, bTerminate, szSeparator, ArrayStrings<TChar>{arszValues, count});
}

// Takes the list without consuming it: only copies are read, and the caller remains the one to end
// its own args.
template <typename TChar>
NResult ConcatListToDst(TChar *pValue, NInt valueLength, bool terminate, NInt count, va_list args) noexcept
{
	if (NResult result = CheckCount(count); result < 0)
		return result;
	va_list list;
	// A va_list parameter may have been turned into a plain pointer, in which case &args would
	// have the wrong type for ListStrings. The local copy is a true va_list whose address can be
	// taken.
	va_copy(list, args);
	// The cast is needed because TChar is deduced from this argument too, and a bare nullptr would
	// make the deduction fail.
	const NResult result = JoinToDst(pValue, valueLength, terminate, static_cast<const TChar *>(nullptr),
		ListStrings<TChar>{&list, count});
	// Each va_copy needs its va_end in the same function, so the result is kept first and returned
	// after it.
	va_end(list);
	return result;
}

// The allocating twin of ConcatListToDst, with the same copy of the list for the same reason.
template <typename TChar>
NResult ConcatListToNew(TChar **parValue, bool terminate, NInt count, va_list args) noexcept
{
	N_CHECK_NULL(parValue);
	*parValue = nullptr;
	// This return comes before va_copy, so there is no list to end yet.
	if (NResult result = CheckCount(count); result < 0)
		return result;
	va_list list;
	va_copy(list, args);
	const NResult result = JoinToNew(parValue, terminate, static_cast<const TChar *>(nullptr), ListStrings<TChar>{&list, count});
	va_end(list);
	return result;
}

} // namespace

NResult NStrOrCharsConcatPairDstA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NAChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	return ConcatPairToDst(arValue1, value1Length, arValue2, value2Length, arValue, valueLength, bTerminate);
}

NResult NStrOrCharsConcatPairDstW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NWChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	return ConcatPairToDst(arValue1, value1Length, arValue2, value2Length, arValue, valueLength, bTerminate);
}

NResult NStrOrCharsConcatPairA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NAChar **parValue, NBool bTerminate) noexcept
{
	return ConcatPairToNew(arValue1, value1Length, arValue2, value2Length, parValue, bTerminate);
}

NResult NStrOrCharsConcatPairW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NWChar **parValue, NBool bTerminate) noexcept
{
	return ConcatPairToNew(arValue1, value1Length, arValue2, value2Length, parValue, bTerminate);
}

// Concatenation is a join with a null separator, typed so that TChar can be deduced.
NResult NStrOrCharsConcatArrayDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count,
	const NAChar *const *arszValues) noexcept
{
	return JoinArrayToDst(pValue, valueLength, bTerminate, static_cast<const NAChar *>(nullptr), count, arszValues);
}

NResult NStrOrCharsConcatArrayDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count,
	const NWChar *const *arszValues) noexcept
{
	return JoinArrayToDst(pValue, valueLength, bTerminate, static_cast<const NWChar *>(nullptr), count, arszValues);
}

NResult NStrOrCharsConcatArrayA(NAChar **parValue, NBool bTerminate, NInt count, const NAChar *const *arszValues) noexcept
{
	return JoinArrayToNew(parValue, bTerminate, static_cast<const NAChar *>(nullptr), count, arszValues);
}

NResult NStrOrCharsConcatArrayW(NWChar **parValue, NBool bTerminate, NInt count, const NWChar *const *arszValues) noexcept
{
	return JoinArrayToNew(parValue, bTerminate, static_cast<const NWChar *>(nullptr), count, arszValues);
}

// The separator must be zero-terminated, since no length is given for it.
NResult NStrOrCharsJoinDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, const NAChar *szSeparator, NInt count,
	const NAChar *const *arszValues) noexcept
{
	return JoinArrayToDst(pValue, valueLength, bTerminate, szSeparator, count, arszValues);
}

NResult NStrOrCharsJoinDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, const NWChar *szSeparator, NInt count,
	const NWChar *const *arszValues) noexcept
{
	return JoinArrayToDst(pValue, valueLength, bTerminate, szSeparator, count, arszValues);
}

NResult NStrOrCharsJoinA(NAChar **parValue, NBool bTerminate, const NAChar *szSeparator, NInt count,
	const NAChar *const *arszValues) noexcept
{
	return JoinArrayToNew(parValue, bTerminate, szSeparator, count, arszValues);
}

NResult NStrOrCharsJoinW(NWChar **parValue, NBool bTerminate, const NWChar *szSeparator, NInt count,
	const NWChar *const *arszValues) noexcept
{
	return JoinArrayToNew(parValue, bTerminate, szSeparator, count, arszValues);
}

// args belongs to the caller, who started it and must end it.
NResult NStrOrCharsConcatVDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count, va_list args) noexcept
{
	return ConcatListToDst(pValue, valueLength, bTerminate, count, args);
}

NResult NStrOrCharsConcatVDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count, va_list args) noexcept
{
	return ConcatListToDst(pValue, valueLength, bTerminate, count, args);
}

NResult NStrOrCharsConcatVA(NAChar **parValue, NBool bTerminate, NInt count, va_list args) noexcept
{
	return ConcatListToNew(parValue, bTerminate, count, args);
}

NResult NStrOrCharsConcatVW(NWChar **parValue, NBool bTerminate, NInt count, va_list args) noexcept
{
	return ConcatListToNew(parValue, bTerminate, count, args);
}

// The forms with further arguments hand their list to the list forms.
#define N_CONCAT_ARGS(call) \
	va_list args; \
	va_start(args, count); \
	const NResult result = call; \
	va_end(args); \
	return result

// The macro holds the whole body, its return included, and relies on the names args and count;
// count must be the last named parameter, as va_start requires.
NResult NStrOrCharsConcatDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, bTerminate, count, args));
}

NResult NStrOrCharsConcatDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, bTerminate, count, args));
}

// The NStr forms fix the terminator on, where the NStrOrChars forms leave it to bTerminate.
NResult NStrConcatDstA(NAChar *pValue, NInt valueLength, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, true, count, args));
}

NResult NStrConcatDstW(NWChar *pValue, NInt valueLength, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, true, count, args));
}

// The NChars forms fix the terminator off, so the caller must go by the length.
NResult NCharsConcatDstA(NAChar *pValue, NInt valueLength, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, false, count, args));
}

NResult NCharsConcatDstW(NWChar *pValue, NInt valueLength, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToDst(pValue, valueLength, false, count, args));
}

NResult NStrOrCharsConcatA(NAChar **parValue, NBool bTerminate, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, bTerminate, count, args));
}

NResult NStrOrCharsConcatW(NWChar **parValue, NBool bTerminate, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, bTerminate, count, args));
}

// Terminated like NStrConcatDstA, but into a new block.
NResult NStrConcatA(NAChar **parValue, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, true, count, args));
}

NResult NStrConcatW(NWChar **parValue, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, true, count, args));
}

// The new block is asked for without a terminator and must not be handled as a zero-terminated
// string.
NResult NCharsConcatA(NAChar **parValue, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, false, count, args));
}

NResult NCharsConcatW(NWChar **parValue, NInt count, ...) noexcept
{
	N_CONCAT_ARGS(ConcatListToNew(parValue, false, count, args));
}
