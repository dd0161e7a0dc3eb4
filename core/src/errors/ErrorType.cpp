/*
 * Defines the error object's type and copies texts for its records. NErrorTypeOf passes the type
 * record and SetErrorSlots to NTypeDefine, and SetErrorSlots plugs in the set-up and disposal of a
 * record.
 */
#include <NCheck.h>
#include "errors/ErrorRecord.h"
#include <NMemory.h>
#include <NTypeDefinition.h>
#include "text/TextOut.h"

namespace
{

NType errorTypeRecord;

NResult InitError(HNObject hObject) noexcept
{
	return NListInit(&NErrorRecordOf(hObject)->frames, sizeof(NErrorFrame));
}

// Also runs for a record whose initialisation failed, with its fields zero.
void DisposeError(HNObject hObject) noexcept
{
	NErrorRecord *pRecord = NErrorRecordOf(hObject);
	NObjectFreeOwned(hObject, pRecord->hInnerError);
	pRecord->hInnerError = nullptr;
	// The frame texts are allocations of their own and are reached through the list's items, so
	// they must go before the list is disposed.
	for (NInt i = 0; i < pRecord->frames.count; ++i)
	{
		const NErrorFrame *pFrame = NErrorFrameAt(pRecord, i);
		NFree(pFrame->szFunction);
		NFree(pFrame->szFile);
	}
	NListDispose(&pRecord->frames);
	NFree(pRecord->szMessage);
	NFree(pRecord->szParam);
	NFree(pRecord->szCallStack);
	pRecord->szMessage = pRecord->szParam = pRecord->szCallStack = nullptr;
}

void SetErrorSlots(NType &type) noexcept
{
	type.pInit = InitError;
	type.pDispose = DisposeError;
}

}

HNType NErrorTypeOf(void) noexcept
{
	return NTypeDefine<NErrorRecord>(errorTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NError", .pSetSlots = SetErrorSlots});
}

template <typename TChar>
NResult NErrorCopyText(const TChar *szText, NChar **pszCopy) noexcept
{
	*pszCopy = nullptr;
	// An empty text succeeds with NULL, so a caller must test the result, not the pointer.
	if (!szText || !*szText) return N_OK;
	return NText::TextToAllocated<NChar>(NText::Converted<NChar>(szText, NText::TextLength(szText)), pszCopy, true);
}

// The template's body is visible only here, so other units link against these two widths.
template NResult NErrorCopyText<NAChar>(const NAChar *, NChar **) noexcept;
template NResult NErrorCopyText<NWChar>(const NWChar *, NChar **) noexcept;
