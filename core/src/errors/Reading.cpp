/*
 * Reads the fields of error records and the default messages of codes. An exported getter picks a
 * field and goes through ReadValue, ReadText or ReadFrameText to ReadRecord, which checks the
 * handle inside Guarded. The getters that return a value directly wrap the NResult ones in ValueOr
 * and turn a failure into a fallback. While the thread's guard is already set, reads fail at once,
 * so code running under it cannot read records this way.
 */
#include "errors/DefaultMessages.h"
#include "errors/ErrorRecord.h"
#include "errors/ErrorSlots.h"
#include "text/TextOut.h"

namespace
{

// Runs a getter under the guard (failures inside are returned, not
// recorded); -1 at once when the guard is already set.
template <typename TGetter>
NResult Guarded(TGetter getter) noexcept
{
	// The guard must stay alive until getter returns, as the getter's own failures are covered
	// only while it is held.
	NErrorGuard guard;
	if (!guard) return N_E_FAILED;
	return getter();
}

// Runs a getter on the record of hError.
template <typename TGetter>
NResult ReadRecord(HNError hError, TGetter getter) noexcept
{
	// The check macro returns from this lambda, not from ReadRecord, so a failed check passes
	// through Guarded as its result.
	return Guarded([&]() noexcept -> NResult {
		N_CHECK_TYPE(hError, NErrorTypeOf);
		return getter(*NErrorRecordOf(hError));
	});
}

// The handle is checked before pValue, so when both are bad the handle's error is returned.
// valueName is the name reported for a null pointer, which is why NErrorGetInnerError passes
// "phValue".
template <typename TValue, typename TGetter>
NResult ReadValue(HNError hError, TValue *pValue, const char *valueName, TGetter getter) noexcept
{
	return ReadRecord(hError, [&](const NErrorRecord &record) noexcept -> NResult {
		if (!pValue) return NSetErrorArgNull(valueName);
		*pValue = getter(record);
		return N_OK;
	});
}

// A record text (NULL is empty) into the caller's buffer.
template <typename TChar>
NResult RecordTextToDst(const NChar *szText, TChar *szValue, NInt valueSize) noexcept
{
	// The stored text is wide, so the narrow getters convert here. A buffer that is too small is
	// reported against valueSize.
	return NText::TextToDst(NText::Converted<TChar>(szText, NText::TextLength(szText)), szValue, valueSize, true,
		"valueSize is insufficient", "valueSize");
}

template <typename TChar, typename TSelect>
NResult ReadText(HNError hError, TChar *szValue, NInt valueSize, TSelect select) noexcept
{
	return ReadRecord(hError, [&](const NErrorRecord &record) noexcept {
		return RecordTextToDst(select(record), szValue, valueSize);
	});
}

template <typename TChar, typename TSelect>
NResult ReadFrameText(HNError hError, NInt index, TChar *szValue, NInt valueSize, TSelect select) noexcept
{
	return ReadRecord(hError, [&](NErrorRecord &record) noexcept -> NResult {
		void *pFrame;
		// NListGet judges the index, and its failure returns before pFrame, which has no initial
		// value, is read.
		N_CHECK(NListGet(&record.frames, sizeof(NErrorFrame), index, &pFrame));
		return RecordTextToDst(select(*static_cast<const NErrorFrame *>(pFrame)), szValue, valueSize);
	});
}

template <typename TChar>
NResult ReadDefaultMessage(NResult code, TChar *szValue, NInt valueSize) noexcept
{
	return Guarded([&]() noexcept -> NResult {
		// Zero and positive codes are refused here, although NErrorDefaultMessageOf would give
		// them an empty text. An unknown negative code still succeeds, with the general text.
		if (code >= 0) return NSetError(N_E_ARGUMENT, "code is invalid", "code");
		return RecordTextToDst(NErrorDefaultMessageOf(code), szValue, valueSize);
	});
}

// The value of a getter, or fallback when it fails.
template <typename TValue, typename TGetter>
TValue ValueOr(TValue fallback, TGetter getter) noexcept
{
	// Has no initial value, so it may be read only after the getter succeeded.
	TValue value;
	return N_SUCCEEDED(getter(&value)) ? value : fallback;
}

// These selectors return pointers into the record without copying. RecordTextToDst copies the text
// out while the guard is still held.
const NChar *MessageOf(const NErrorRecord &record) noexcept { return record.szMessage; }
const NChar *ParamOf(const NErrorRecord &record) noexcept { return record.szParam; }
const NChar *CallStackOf(const NErrorRecord &record) noexcept { return record.szCallStack; }
const NChar *FunctionOf(const NErrorFrame &frame) noexcept { return frame.szFunction; }
const NChar *FileOf(const NErrorFrame &frame) noexcept { return frame.szFile; }

}

NResult NErrorGetCode(HNError hError, NResult *pValue) noexcept
{
	return ReadValue(hError, pValue, "pValue", [](const NErrorRecord &record) noexcept { return record.code; });
}

NResult NErrorGetExternalError(HNError hError, NInt *pValue) noexcept
{
	return ReadValue(hError, pValue, "pValue", [](const NErrorRecord &record) noexcept { return record.externalError; });
}

NResult NErrorGetFrameCount(HNError hError, NInt *pValue) noexcept
{
	return ReadValue(hError, pValue, "pValue", [](const NErrorRecord &record) noexcept { return record.frames.count; });
}

NResult NErrorGetInnerError(HNError hError, HNError *phValue) noexcept
{
	// The handle is handed out as it is stored and stays owned by the outer record, so the caller
	// must not free it or use it after that record is gone.
	return ReadValue(hError, phValue, "phValue", [](const NErrorRecord &record) noexcept { return record.hInnerError; });
}

NResult NErrorGetFrameLine(HNError hError, NInt index, NInt *pValue) noexcept
{
	return ReadRecord(hError, [&](NErrorRecord &record) noexcept -> NResult {
		void *pFrame;
		// The index is checked before pValue, so a bad index is reported even when pValue is null.
		N_CHECK(NListGet(&record.frames, sizeof(NErrorFrame), index, &pFrame));
		N_CHECK_NULL(pValue);
		*pValue = static_cast<const NErrorFrame *>(pFrame)->line;
		return N_OK;
	});
}

NResult NErrorGetMessageA(HNError hError, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, MessageOf);
}

NResult NErrorGetMessageW(HNError hError, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, MessageOf);
}

NResult NErrorGetParamA(HNError hError, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, ParamOf);
}

NResult NErrorGetParamW(HNError hError, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, ParamOf);
}

NResult NErrorGetCallStackA(HNError hError, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, CallStackOf);
}

NResult NErrorGetCallStackW(HNError hError, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadText(hError, szValue, valueSize, CallStackOf);
}

NResult NErrorGetFrameFunctionA(HNError hError, NInt index, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadFrameText(hError, index, szValue, valueSize, FunctionOf);
}

NResult NErrorGetFrameFunctionW(HNError hError, NInt index, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadFrameText(hError, index, szValue, valueSize, FunctionOf);
}

NResult NErrorGetFrameFileA(HNError hError, NInt index, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadFrameText(hError, index, szValue, valueSize, FileOf);
}

NResult NErrorGetFrameFileW(HNError hError, NInt index, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadFrameText(hError, index, szValue, valueSize, FileOf);
}

NResult NErrorGetDefaultMessageA(NResult code, NAChar *szValue, NInt valueSize) noexcept
{
	return ReadDefaultMessage(code, szValue, valueSize);
}

NResult NErrorGetDefaultMessageW(NResult code, NWChar *szValue, NInt valueSize) noexcept
{
	return ReadDefaultMessage(code, szValue, valueSize);
}

// Gives 0 when the read fails, for instance while the guard is set. Callers who must tell that
// from a stored 0 need NErrorGetCode.
NResult NErrorCode(HNError hError) noexcept
{
	return ValueOr<NResult>(0, [&](NResult *pValue) noexcept { return NErrorGetCode(hError, pValue); });
}

NInt NErrorExternalError(HNError hError) noexcept
{
	return ValueOr<NInt>(0, [&](NInt *pValue) noexcept { return NErrorGetExternalError(hError, pValue); });
}

// A failed read counts as 0 frames, so a loop over the frames simply does not run.
NInt NErrorFrameCount(HNError hError) noexcept
{
	return ValueOr<NInt>(0, [&](NInt *pValue) noexcept { return NErrorGetFrameCount(hError, pValue); });
}

NInt NErrorFrameLine(HNError hError, NInt index) noexcept
{
	return ValueOr<NInt>(-1, [&](NInt *pValue) noexcept { return NErrorGetFrameLine(hError, index, pValue); });
}

// Null means either that there is no inner error or that the read failed; NErrorGetInnerError
// tells the two apart.
HNError NErrorInnerError(HNError hError) noexcept
{
	return ValueOr<HNError>(nullptr, [&](HNError *phValue) noexcept { return NErrorGetInnerError(hError, phValue); });
}
