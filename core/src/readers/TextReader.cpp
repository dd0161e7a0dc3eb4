// The abstract text reader: argument checks in front of the operations of the
// reader's kind.

#include <NTypeDefinition.h>

#include "readers/TextReaderKind.h"
#include "streams/SharedNullObjects.h"

namespace {

NTextReaderType textReaderTypeRecord;

NResult NotImplemented() noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

// Gives all ten operations a function that fails with N_E_NOT_IMPLEMENTED, so that none of these
// slots is empty in the abstract record. A concrete kind installs its own functions in its own
// slot setter, as SetStringReaderSlots does. The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
void SetTextReaderSlots(NTextReaderType &record) noexcept
{
	record.pPeekCharA = [](HNTextReader, NInt *) noexcept { return NotImplemented(); };
	record.pPeekCharW = [](HNTextReader, NInt *) noexcept { return NotImplemented(); };
	record.pReadCharA = [](HNTextReader, NInt *) noexcept { return NotImplemented(); };
	record.pReadCharW = [](HNTextReader, NInt *) noexcept { return NotImplemented(); };
	record.pReadA = [](HNTextReader, NAChar *, NInt, NInt *) noexcept { return NotImplemented(); };
	record.pReadW = [](HNTextReader, NWChar *, NInt, NInt *) noexcept { return NotImplemented(); };
	record.pReadLineA = [](HNTextReader, NAChar **) noexcept { return NotImplemented(); };
	record.pReadLineW = [](HNTextReader, NWChar **) noexcept { return NotImplemented(); };
	record.pReadToEndA = [](HNTextReader, NAChar **) noexcept { return NotImplemented(); };
	record.pReadToEndW = [](HNTextReader, NWChar **) noexcept { return NotImplemented(); };
}

// A failing operation has recorded its error; the call site adds its frame.
// Lengths (ReadLine, ReadToEnd) pass through.
template <typename TSlot, typename... TArgs>
NResult CallSlot(HNTextReader hReader, TSlot NTextReaderType::*slot, TArgs... args) noexcept
{
	// The record comes from the reader's own hType, not from textReaderTypeRecord, so the same
	// member pointer reaches a different function for each kind of reader.
	const NResult result = (TextReaderTypeRecordOf(hReader)->*slot)(hReader, args...);
	return N_FAILED(result) ? NPassError(result) : result;
}

// Peeking and reading one character have the same signature, so the peek slot type fits the
// pReadChar slots too, and the four entry points differ only in the slot they name.
NResult CharOperation(HNTextReader hReader, NInt *pValue, NTextReaderPeekCharProc NTextReaderType::*slot) noexcept
{
	N_CHECK_TYPE(hReader, NTextReaderTypeOf);
	N_CHECK_NULL(pValue);
	return CallSlot(hReader, slot, pValue);
}

// The order of the tests decides which error is reported: with a null szBuffer and a count of -1
// the caller hears about the buffer. Slots behind this function can rely on non-null pointers and
// a count that is not negative.
template <typename TChar, typename TSlot>
NResult ReadOperation(HNTextReader hReader, TChar *szBuffer, NInt count, NInt *pCharsRead, TSlot NTextReaderType::*slot) noexcept
{
	N_CHECK_TYPE(hReader, NTextReaderTypeOf);
	N_CHECK_NULL(szBuffer);
	// A count of 0 passes and is left to the slot; -1 is refused.
	if (count < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than one", "count");
	N_CHECK_NULL(pCharsRead);
	return CallSlot(hReader, slot, szBuffer, count, pCharsRead);
}

// TChar comes from the caller's pointer and TSlot from the member pointer. The call made in
// CallSlot compiles only if the two agree, so a narrow string cannot be paired with a wide slot by
// mistake.
template <typename TChar, typename TSlot>
NResult StringOperation(HNTextReader hReader, TChar **pszValue, TSlot NTextReaderType::*slot) noexcept
{
	N_CHECK_TYPE(hReader, NTextReaderTypeOf);
	N_CHECK_NULL(pszValue);
	return CallSlot(hReader, slot, pszValue);
}

}

// Marked abstract, and named as the base by NStringReaderTypeOf. The N_CHECK_TYPE tests above use
// this type, so they are written once for the readers derived from it.
HNType NTextReaderTypeOf(void) noexcept
{
	return NTypeDefine<NTextReader>(textReaderTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NTextReader", .isAbstract = NTrue, .pSetSlots = SetTextReaderSlots});
}

NResult NTextReaderPeekCharA(HNTextReader hReader, NInt *pValue) noexcept
{
	return CharOperation(hReader, pValue, &NTextReaderType::pPeekCharA);
}

NResult NTextReaderPeekCharW(HNTextReader hReader, NInt *pValue) noexcept
{
	return CharOperation(hReader, pValue, &NTextReaderType::pPeekCharW);
}

NResult NTextReaderReadCharA(HNTextReader hReader, NInt *pValue) noexcept
{
	return CharOperation(hReader, pValue, &NTextReaderType::pReadCharA);
}

NResult NTextReaderReadCharW(HNTextReader hReader, NInt *pValue) noexcept
{
	return CharOperation(hReader, pValue, &NTextReaderType::pReadCharW);
}

NResult NTextReaderReadA(HNTextReader hReader, NAChar *szBuffer, NInt count, NInt *pCharsRead) noexcept
{
	return ReadOperation(hReader, szBuffer, count, pCharsRead, &NTextReaderType::pReadA);
}

NResult NTextReaderReadW(HNTextReader hReader, NWChar *szBuffer, NInt count, NInt *pCharsRead) noexcept
{
	return ReadOperation(hReader, szBuffer, count, pCharsRead, &NTextReaderType::pReadW);
}

// Success may be a length rather than N_OK, so callers have to test with N_FAILED and not compare
// with N_OK. The same holds for the three functions that follow.
NResult NTextReaderReadLineA(HNTextReader hReader, NAChar **pszValue) noexcept
{
	return StringOperation(hReader, pszValue, &NTextReaderType::pReadLineA);
}

NResult NTextReaderReadLineW(HNTextReader hReader, NWChar **pszValue) noexcept
{
	return StringOperation(hReader, pszValue, &NTextReaderType::pReadLineW);
}

NResult NTextReaderReadToEndA(HNTextReader hReader, NAChar **pszValue) noexcept
{
	return StringOperation(hReader, pszValue, &NTextReaderType::pReadToEndA);
}

NResult NTextReaderReadToEndW(HNTextReader hReader, NWChar **pszValue) noexcept
{
	return StringOperation(hReader, pszValue, &NTextReaderType::pReadToEndW);
}

// No reader is created here: the handle is the shared object kept under
// NStreamsSharedNull::textReader, so different callers may hold the same one.
NResult NTextReaderGetNull(HNTextReader *phValue) noexcept
{
	N_CHECK_NULL(phValue);
	N_CHECK(NStreamsGetSharedNull(NStreamsSharedNull::textReader, phValue));
	return N_OK;
}
