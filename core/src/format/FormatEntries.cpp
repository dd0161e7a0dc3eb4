// The exported format functions: argument checks, then the engine.

#include "format/FormatEngine.h"

using namespace NFormatting;

namespace
{

// A NULL arValue is let through, since it asks the engine to measure, but valueLength must not be
// negative even then.
template <typename TChar>
NResult FormatDst(TChar *arValue, NInt valueLength, bool terminate, const TChar *szFormat, va_list *args) noexcept
{
	if (valueLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::ValueLengthBelowZero, "valueLength");
	N_CHECK_NULL(szFormat);
	return NStrOrCharsFormatCore(szFormat, arValue, valueLength, static_cast<TChar **>(nullptr), terminate, args);
}

template <typename TChar>
NResult FormatNew(TChar **parValue, bool terminate, const TChar *szFormat, va_list *args) noexcept
{
	N_CHECK_NULL(parValue);
	*parValue = nullptr;
	// Comes after *parValue is cleared, so a NULL szFormat also leaves the caller with NULL rather
	// than a stale pointer.
	N_CHECK_NULL(szFormat);
	// The NULL buffer and zero capacity go unused: a non-NULL parValue makes the engine take the
	// allocating path.
	return NStrOrCharsFormatCore(szFormat, static_cast<TChar *>(nullptr), 0, parValue, terminate, args);
}

} // namespace

// The list is copied so that the engine can take it by address.
#define N_FORMAT_WITH_LIST(call, last) \
	va_list args; \
	va_start(args, last); \
	const NResult result = call; \
	va_end(args); \
	return result

// A va_list parameter may have decayed from an array to a pointer, and &list would then not be a
// va_list *; the local copy has the right type. It also keeps the engine's reading off the
// caller's own list, which the caller must still end. The expansion declares args and result and
// ends in a return, so it has to be the whole body of a function, and call must use the name args.
#define N_FORMAT_WITH_COPY(call, list) \
	va_list args; \
	va_copy(args, list); \
	const NResult result = call; \
	va_end(args); \
	return result

// szFormat has to be the last named parameter, because va_start begins reading behind it. The
// arguments must match the placeholders in order and type, as nothing in a variadic call checks
// them.
NResult NStrFormatDstA(NAChar *arValue, NInt valueLength, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, true, szFormat, &args), szFormat);
}

NResult NStrFormatDstW(NWChar *arValue, NInt valueLength, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, true, szFormat, &args), szFormat);
}

// Asks for no terminator, so a reader of arValue must know the length by other means.
NResult NCharsFormatDstA(NAChar *arValue, NInt valueLength, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, false, szFormat, &args), szFormat);
}

NResult NCharsFormatDstW(NWChar *arValue, NInt valueLength, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, false, szFormat, &args), szFormat);
}

// bTerminate is compared with 0, so every nonzero value counts as true.
NResult NStrOrCharsFormatDstA(NAChar *arValue, NInt valueLength, NBool bTerminate, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, bTerminate != 0, szFormat, &args), szFormat);
}

NResult NStrOrCharsFormatDstW(NWChar *arValue, NInt valueLength, NBool bTerminate, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatDst(arValue, valueLength, bTerminate != 0, szFormat, &args), szFormat);
}

// For callers that are variadic themselves and already hold a va_list.
NResult NStrOrCharsFormatVDstA(NAChar *arValue, NInt valueLength, NBool bTerminate, const NAChar *szFormat,
	va_list list) noexcept
{
	N_FORMAT_WITH_COPY(FormatDst(arValue, valueLength, bTerminate != 0, szFormat, &args), list);
}

NResult NStrOrCharsFormatVDstW(NWChar *arValue, NInt valueLength, NBool bTerminate, const NWChar *szFormat,
	va_list list) noexcept
{
	N_FORMAT_WITH_COPY(FormatDst(arValue, valueLength, bTerminate != 0, szFormat, &args), list);
}

NResult NStrFormatA(NAChar **parValue, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, true, szFormat, &args), szFormat);
}

NResult NStrFormatW(NWChar **parValue, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, true, szFormat, &args), szFormat);
}

NResult NCharsFormatA(NAChar **parValue, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, false, szFormat, &args), szFormat);
}

NResult NCharsFormatW(NWChar **parValue, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, false, szFormat, &args), szFormat);
}

NResult NStrOrCharsFormatA(NAChar **parValue, NBool bTerminate, const NAChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, bTerminate != 0, szFormat, &args), szFormat);
}

NResult NStrOrCharsFormatW(NWChar **parValue, NBool bTerminate, const NWChar *szFormat, ...) noexcept
{
	N_FORMAT_WITH_LIST(FormatNew(parValue, bTerminate != 0, szFormat, &args), szFormat);
}

NResult NStrOrCharsFormatVA(NAChar **parValue, NBool bTerminate, const NAChar *szFormat, va_list list) noexcept
{
	N_FORMAT_WITH_COPY(FormatNew(parValue, bTerminate != 0, szFormat, &args), list);
}

NResult NStrOrCharsFormatVW(NWChar **parValue, NBool bTerminate, const NWChar *szFormat, va_list list) noexcept
{
	N_FORMAT_WITH_COPY(FormatNew(parValue, bTerminate != 0, szFormat, &args), list);
}
