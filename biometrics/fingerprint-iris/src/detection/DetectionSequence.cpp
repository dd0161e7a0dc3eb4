/*
 * Keeps the state of one detection run, whatever is being detected: the attributes expected, how
 * many of them are not missing, the overall status and the deadline. DetectionCreateAttributes
 * builds the attributes through the callbacks of a DetectionKind, DetectionMarkStarted sets the
 * clock, and DetectionSetStatus then moves the run along until a final status. DetectionReport
 * only lends the results, while DetectionEnd hands them over or frees them. All state lives in the
 * caller's DetectionSequence and nothing here locks it.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "detection/DetectionSequence.h"

namespace Biometrics
{

// Takes an untyped pointer because only its presence matters here. Null with count 0 is valid; the
// positions themselves are checked later, in CreateAndFlag.
NResult DetectionCheckMissing(const void *arMissingPositions, NInt missingPositionCount) noexcept
{
	if (missingPositionCount < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "missingPositionCount is less than zero", "missingPositionCount");
	if (!arMissingPositions && missingPositionCount > 0) return NSetErrorArgNull("arMissingPositions");
	return N_OK;
}

// Frees just the first attributesCount entries, then resets the fields, so a second call finds
// nothing to free.
void DetectionFreeAttributes(DetectionSequence &sequence) noexcept
{
	if (sequence.arhAttributes)
	{
		for (NInt32 i = 0; i < sequence.attributesCount; ++i) NObjectFree(sequence.arhAttributes[i]);
		NFree(sequence.arhAttributes);
	}
	sequence.arhAttributes = nullptr;
	sequence.attributesCount = 0;
	sequence.expectedCount = 0;
}

// Missing attributes keep their status, whatever the others are set to. The first failure ends the
// loop, with earlier attributes already changed.
NResult DetectionSetAttributeStatuses(const DetectionSequence &sequence, NBiometricStatus value) noexcept
{
	for (NInt32 i = 0; i < sequence.attributesCount; ++i)
	{
		NBiometricStatus status;
		N_CHECK(NBiometricAttributesGetStatus(sequence.arhAttributes[i], &status));
		if (status != detectionMissing) N_CHECK(NBiometricAttributesSetStatus(sequence.arhAttributes[i], value));
	}
	return N_OK;
}

static NResult CreateAndFlag(DetectionSequence &sequence, const DetectionKind &kind,
	const ExpectedAttribute *arExpected, NInt expectedCount, const NInt32 *arMissingPositions,
	NInt missingPositionCount) noexcept
{
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(expectedCount), sizeof(HNObject),
		reinterpret_cast<void **>(&sequence.arhAttributes)));
	for (NInt i = 0; i < expectedCount; ++i)
	{
		N_CHECK(kind.create(arExpected[i].impressionType, arExpected[i].position, &sequence.arhAttributes[i]));
		// Counted only once created, so that cleanup frees exactly what exists: if the third
		// create fails, the count is 2.
		++sequence.attributesCount;
		N_CHECK(NBiometricAttributesSetStatus(sequence.arhAttributes[i], detectionNotDetected));
		N_CHECK(kind.setIndex(sequence.arhAttributes[i], 0));
	}
	NInt32 missingCount = 0;
	for (NInt k = 0; k < missingPositionCount; ++k)
	{
		const NInt32 missing = arMissingPositions[k];
		// On an invalid position the attributes already exist; DetectionCreateAttributes frees
		// them.
		if (!kind.isMissingPositionValid(missing))
			return NSetError(N_E_ARGUMENT, "One of arMissingPositions items is invalid");
		for (NInt32 i = 0; i < sequence.attributesCount; ++i)
		{
			NInt32 position;
			NBiometricStatus status;
			N_CHECK(kind.getPosition(sequence.arhAttributes[i], &position));
			N_CHECK(NBiometricAttributesGetStatus(sequence.arhAttributes[i], &status));
			if (position != missing) continue;
			// Only the first attribute of that position is missing; naming
			// it twice changes nothing more.
			if (status != detectionMissing)
			{
				N_CHECK(NBiometricAttributesSetStatus(sequence.arhAttributes[i], detectionMissing));
				++missingCount;
			}
			break;
		}
	}
	// Four attributes with two flagged missing leave 2 expected.
	sequence.expectedCount = sequence.attributesCount - missingCount;
	// Must come before DetectionSetStatus, which would otherwise ignore the new status if the
	// previous run had finished without success.
	sequence.finished = NFalse;
	return DetectionSetStatus(sequence, detectionTooFew);
}

NResult DetectionCreateAttributes(DetectionSequence &sequence, const DetectionKind &kind,
	const ExpectedAttribute *arExpected, NInt expectedCount, const NInt32 *arMissingPositions,
	NInt missingPositionCount) noexcept
{
	// The old set goes first, so a failure leaves the sequence empty rather than with its former
	// attributes.
	DetectionFreeAttributes(sequence);
	const NResult result =
		CreateAndFlag(sequence, kind, arExpected, expectedCount, arMissingPositions, missingPositionCount);
	if (N_FAILED(result)) DetectionFreeAttributes(sequence);
	return result;
}

NResult DetectionMarkStarted(DetectionSequence &sequence, NInt timeout) noexcept
{
	// 0 stands for no deadline, which a negative timeout keeps. A timeout of 0 gives a deadline of
	// now, so the next check already reports it as passed.
	sequence.deadline = 0;
	if (timeout >= 0)
	{
		NDateTime now;
		N_CHECK(NDateTimeGetNow(&now));
		N_CHECK(NDateTimeAddMilliseconds(now, timeout, &sequence.deadline));
	}
	sequence.started = NTrue;
	return N_OK;
}

NResult DetectionSetStatus(DetectionSequence &sequence, NBiometricStatus value) noexcept
{
	// A finished run keeps its status, and later calls succeed without effect; only success can
	// still be replaced. After a time-out, for example, a new status is ignored.
	if (sequence.finished && sequence.status != detectionSuccess) return N_OK;
	sequence.finished = NFalse;
	sequence.status = value;
	switch (value)
	{
	// These concern the run as a whole, so the single attributes keep their statuses.
	case 2:
	case detectionTimeout:
	case detectionNotCleared:
	case detectionTooMany: break;
	case detectionTooFew:
		// The general "too few" is narrowed by the number expected: with 0 nothing is left to wait
		// for and the run succeeds, with 1 the single one is not detected, and from 2 up the value
		// stands.
		if (sequence.expectedCount == 0)
			sequence.status = detectionSuccess;
		else if (sequence.expectedCount == 1)
			sequence.status = detectionNotDetected;
		N_CHECK(DetectionSetAttributeStatuses(sequence, detectionNotDetected));
		break;
	case detectionMissing: return NSetError(N_E_ARGUMENT, "value is invalid", "value");
	// Any other value is also given to every attribute that is not missing.
	default: N_CHECK(DetectionSetAttributeStatuses(sequence, value)); break;
	}
	// Tests the stored status, not value, because the "too few" case may have replaced it.
	sequence.finished = NBiometricStatusIsFinal(sequence.status);
	return N_OK;
}

NResult DetectionIsTimedOut(const DetectionSequence &sequence, bool *pValue) noexcept
{
	*pValue = false;
	if (sequence.deadline == 0) return N_OK;
	NDateTime now;
	N_CHECK(NDateTimeGetNow(&now));
	*pValue = now >= sequence.deadline;
	return N_OK;
}

// Hands out the sequence's own pointers, not copies; ownership does not move. Each out pointer may
// be null.
void DetectionReport(const DetectionSequence &sequence, HNObject *phResultObject, NBiometricStatus *pStatus,
	HNObject **parhAttributes, NInt *pAttributesCount) noexcept
{
	if (phResultObject) *phResultObject = sequence.hResult;
	if (pStatus) *pStatus = sequence.status;
	if (parhAttributes) *parhAttributes = sequence.arhAttributes;
	if (pAttributesCount) *pAttributesCount = sequence.attributesCount;
}

void DetectionEnd(DetectionSequence &sequence, NBiometricStatus *pStatus, HNObject **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) noexcept
{
	DetectionReport(sequence, phResultObject, pStatus, parhAttributes, pAttributesCount);
	// The caller now owns the array, so it is detached before DetectionFreeAttributes runs, which
	// then only resets the counts.
	if (parhAttributes)
	{
		sequence.arhAttributes = nullptr;
		sequence.attributesCount = 0;
	}
	DetectionFreeAttributes(sequence);
	// The result object follows the same rule: freed unless the caller took it.
	if (!phResultObject) NObjectFree(sequence.hResult);
	sequence.hResult = nullptr;
	sequence.started = NFalse;
}

NResult DetectionGetAttributes(const DetectionSequence &sequence, NInt index, HNObject *phValue) noexcept
{
	N_CHECK_NULL(phValue);
	// An empty sequence refuses every index, including 0.
	if (index < 0 || index >= sequence.attributesCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
	*phValue = sequence.arhAttributes[index];
	return N_OK;
}

}
