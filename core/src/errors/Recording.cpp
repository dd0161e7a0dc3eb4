/*
 * Makes, extends, hands out and copies the error record that is current for the calling thread.
 * The A and W entry points share templates over the character type, which fill a fresh record and
 * put it into the thread's slot, with the previous error freed or kept as its inner error. Each
 * access to the slot happens under an NErrorGuard, and a guard that does not open turns the call
 * into a no-op or a null result. A record is made its own owner before it is stored, and
 * NErrorSetAgain accepts only a record without an owner.
 */
#include "errors/DefaultMessages.h"
#include <NCheck.h>
#include "errors/ErrorRecord.h"
#include "errors/ErrorSlots.h"
#include "errors/HeldReports.h"
#include <NMemory.h>

namespace
{

// A null or empty message is replaced by the default text for the code. The first copy that fails
// ends the filling; RecordError then frees the whole record, so nothing is undone here.
template <typename TChar>
NResult FillRecord(NErrorRecord *pRecord, NResult code, const TChar *szMessage, const TChar *szParam,
	NInt externalError, const TChar *szCallStack) noexcept
{
	pRecord->code = code;
	pRecord->externalError = externalError;
	if (szMessage && *szMessage)
		N_CHECK(NErrorCopyText(szMessage, &pRecord->szMessage));
	else
		N_CHECK(NErrorCopyText(NErrorDefaultMessageOf(code), &pRecord->szMessage));
	N_CHECK(NErrorCopyText(szParam, &pRecord->szParam));
	return NErrorCopyText(szCallStack, &pRecord->szCallStack);
}

// Makes the new current error, holding hPrevious (when given) as its inner
// error.  On failure the thread is left without a current error.
template <typename TChar>
void RecordError(NResult code, const TChar *szMessage, const TChar *szParam, NInt externalError,
	const TChar *szCallStack, HNError hPrevious) noexcept
{
	HNError hError;
	if (N_FAILED(NObjectCreate(NErrorTypeOf(), &hError)))
	{
		// The caller has already taken hPrevious out of the slot, so nothing else would free it.
		NObjectFree(hPrevious);
		return;
	}
	NErrorRecord *pRecord = NErrorRecordOf(hError);
	if (hPrevious)
	{
		// Handed over before the texts are filled in, so that the failure path below has only
		// hError to free.
		NObjectOwn(hError, hPrevious);
		pRecord->hInnerError = hPrevious;
	}
	if (N_SUCCEEDED(FillRecord(pRecord, code, szMessage, szParam, externalError, szCallStack))
		&& N_SUCCEEDED(NObjectOwn(hError, hError)))
	{
		// From here the slot holds the record. If storing fails, the self-ownership is undone
		// before the record is freed.
		if (NErrorStoreCurrent(hError)) return;
		NObjectDisown(hError, hError);
	}
	NObjectFree(hError);
}

// Returns code whatever happens to the recording, so a caller can return the result directly.
template <typename TChar>
NResult SetLast(NResult code, const TChar *szMessage, const TChar *szParam, NInt externalError,
	const TChar *szCallStack, NBool keepInner) noexcept
{
	NErrorGuard guard;
	if (!guard) return code;
	HNError hPrevious = NErrorTakeCurrent();
	if (!keepInner)
	{
		NObjectFree(hPrevious);
		hPrevious = nullptr;
	}
	RecordError(code, szMessage, szParam, externalError, szCallStack, hPrevious);
	return code;
}

// Adds one call frame to the current error. Failures are dropped silently, since the error already
// recorded matters more than its trace.
template <typename TFileChar>
void Append(const NAChar *szFunction, const TFileChar *szFile, NInt line) noexcept
{
	if (!szFunction) return;
	NErrorGuard guard;
	if (!guard) return;
	HNError hError = NErrorCurrent();
	if (!hError) return;
	// The texts start as null so that the clean-up can run whichever copy failed. Once NListAdd
	// succeeds, the listed frame holds both pointers and they must not be freed here.
	NErrorFrame frame = {nullptr, nullptr, line};
	if (N_FAILED(NErrorCopyText(szFunction, &frame.szFunction)) || N_FAILED(NErrorCopyText(szFile, &frame.szFile))
		|| N_FAILED(NListAdd(&NErrorRecordOf(hError)->frames, sizeof(frame), &frame)))
	{
		NFree(frame.szFunction);
		NFree(frame.szFile);
	}
}

}

NResult NErrorSetLastA(NResult code, const NAChar *szMessage, const NAChar *szParam, NInt externalError,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return SetLast(code, szMessage, szParam, externalError, szCallStack, keepInner);
}

NResult NErrorSetLastW(NResult code, const NWChar *szMessage, const NWChar *szParam, NInt externalError,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return SetLast(code, szMessage, szParam, externalError, szCallStack, keepInner);
}

void NErrorAppendA(const NAChar *szFunction, const NAChar *szFile, NInt line) noexcept
{
	Append(szFunction, szFile, line);
}

void NErrorAppendW(const NAChar *szFunction, const NWChar *szFile, NInt line) noexcept
{
	Append(szFunction, szFile, line);
}

// The record stays in the slot, unlike with NErrorRelease, which takes it out.
HNError NErrorGetLast(void) noexcept
{
	NErrorGuard guard;
	return guard ? NErrorCurrent() : nullptr;
}

HNError NErrorRelease(void) noexcept
{
	NErrorGuard guard;
	return guard ? NErrorTakeCurrent() : nullptr;
}

void NErrorClear(void) noexcept
{
	NErrorGuard guard;
	if (guard) NObjectFree(NErrorTakeCurrent());
}

// Takes hError over in either case: it becomes the current error or is freed. Null only clears.
void NErrorSetAgain(HNError hError) noexcept
{
	NErrorClear();
	if (!hError) return;
	{
		// The block ends the guard before the final free.
		NErrorGuard guard;
		NBool isError = NFalse;
		HNObject hOwner = nullptr;
		if (guard && N_SUCCEEDED(NTypeIsInstance(NErrorTypeOf(), hError, &isError)) && isError
			&& N_SUCCEEDED(NObjectGetOwner(hError, &hOwner)) && !hOwner
			&& N_SUCCEEDED(NObjectOwn(hError, hError)))
		{
			if (NErrorStoreCurrent(hError)) return;
			NObjectDisown(hError, hError);
		}
	}
	NObjectFree(hError);
}

namespace
{

// Copies of the texts, frames and inner chain; an unowned record or NULL.
HNError CopyRecord(HNError hError) noexcept
{
	const NErrorRecord *pSource = NErrorRecordOf(hError);
	// Recursion copies the innermost error first: for A holding B holding C, the copy of C is
	// made, then B, then A. One failure gives up the whole chain.
	HNError hInner = pSource->hInnerError ? CopyRecord(pSource->hInnerError) : nullptr;
	if (pSource->hInnerError && !hInner) return nullptr;
	HNError hCopy;
	if (N_FAILED(NObjectCreate(NErrorTypeOf(), &hCopy)))
	{
		NObjectFree(hInner);
		return nullptr;
	}
	NErrorRecord *pCopy = NErrorRecordOf(hCopy);
	if (hInner)
	{
		NObjectOwn(hCopy, hInner);
		pCopy->hInnerError = hInner;
	}
	pCopy->code = pSource->code;
	pCopy->externalError = pSource->externalError;
	bool copied = N_SUCCEEDED(NErrorCopyText(pSource->szMessage, &pCopy->szMessage))
		&& N_SUCCEEDED(NErrorCopyText(pSource->szParam, &pCopy->szParam))
		&& N_SUCCEEDED(NErrorCopyText(pSource->szCallStack, &pCopy->szCallStack));
	for (NInt i = 0; copied && i < pSource->frames.count; ++i)
	{
		const NErrorFrame *pFrame = NErrorFrameAt(pSource, i);
		NErrorFrame frame = {nullptr, nullptr, pFrame->line};
		copied = N_SUCCEEDED(NErrorCopyText(pFrame->szFunction, &frame.szFunction))
			&& N_SUCCEEDED(NErrorCopyText(pFrame->szFile, &frame.szFile))
			&& N_SUCCEEDED(NListAdd(&pCopy->frames, sizeof(frame), &frame));
		if (!copied)
		{
			NFree(frame.szFunction);
			NFree(frame.szFile);
		}
	}
	if (copied) return hCopy;
	NObjectFree(hCopy);
	return nullptr;
}

}

// NErrorSuppress keeps such a copy with a delayed report and later passes it to NErrorSetAgain.
HNError NErrorCopyCurrent() noexcept
{
	// Held so that a failing copy records nothing over the current error.
	NErrorGuard guard;
	if (!guard) return nullptr;
	HNError hError = NErrorCurrent();
	return hError ? CopyRecord(hError) : nullptr;
}
