#ifndef DETECTION_SEQUENCE_H_INCLUDED
#define DETECTION_SEQUENCE_H_INCLUDED

// The bookkeeping that the finger and the iris detection sequences share:
// the attributes of the expected fingers or eyes, the overall status and
// its rule, the time-out, and the hand-over of the results.  The sequence
// lives inside the detector object; the detector's type handles the rest.

#include <NBiometricAttributes.h>
#include <NCheck.h>
#include <NTime.h>

namespace Biometrics
{

struct DetectionSequence
{
	NInt32 started;
	HNObject *arhAttributes;
	NInt32 attributesCount;
	NInt32 expectedCount; // attributes not flagged missing
	NInt32 status;
	HNObject hResult; // nothing fills it; reported and freed all the same
	NDateTime deadline; // 0: no time limit
	NInt32 finished;
};

// Attribute statuses and overall statuses the sequences use.
inline constexpr NBiometricStatus detectionInProgress = 0;
inline constexpr NBiometricStatus detectionSuccess = 1;
inline constexpr NBiometricStatus detectionTimeout = 3;
inline constexpr NBiometricStatus detectionNotCleared = 20;
inline constexpr NBiometricStatus detectionMissing = 21;
inline constexpr NBiometricStatus detectionNotDetected = 22;
inline constexpr NBiometricStatus detectionTooFew = 23;
inline constexpr NBiometricStatus detectionTooMany = 24;

// What differs between fingers and eyes when a detection starts.
struct DetectionKind
{
	NResult (*create)(NInt32 impressionType, NInt32 position, HNObject *phAttributes) noexcept;
	NResult (*getPosition)(HNObject hAttributes, NInt32 *pValue) noexcept;
	NResult (*setIndex)(HNObject hAttributes, NInt32 value) noexcept;
	bool (*isMissingPositionValid)(NInt32 position) noexcept;
};

struct ExpectedAttribute
{
	NInt32 impressionType;
	NInt32 position;
};

// Checks the missing-position arguments (count, then array).
NResult DetectionCheckMissing(const void *arMissingPositions, NInt missingPositionCount) noexcept;
// Creates the expected attributes (status 22, index 0), flags the missing
// ones (21) and applies the start rule; on failure nothing is kept.  The
// caller has checked that no detection runs and marks it started after.
NResult DetectionCreateAttributes(DetectionSequence &sequence, const DetectionKind &kind,
	const ExpectedAttribute *arExpected, NInt expectedCount, const NInt32 *arMissingPositions,
	NInt missingPositionCount) noexcept;
// Marks the detection started with its deadline (negative timeout: none).
NResult DetectionMarkStarted(DetectionSequence &sequence, NInt timeout) noexcept;
// The status rule: a finished detection keeps any status but 1; 23 turns
// into 1, 22 or 23 by the expected count; values other than 2, 3, 20 and 24
// go to every attribute not flagged missing.
NResult DetectionSetStatus(DetectionSequence &sequence, NBiometricStatus value) noexcept;
NResult DetectionSetAttributeStatuses(const DetectionSequence &sequence, NBiometricStatus value) noexcept;
// Whether a deadline is set and has passed.
NResult DetectionIsTimedOut(const DetectionSequence &sequence, bool *pValue) noexcept;
void DetectionReport(const DetectionSequence &sequence, HNObject *phResultObject, NBiometricStatus *pStatus,
	HNObject **parhAttributes, NInt *pAttributesCount) noexcept;
// Hands over what the out pointers take, frees the rest and leaves the
// sequence idle.
void DetectionEnd(DetectionSequence &sequence, NBiometricStatus *pStatus, HNObject **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) noexcept;
void DetectionFreeAttributes(DetectionSequence &sequence) noexcept;
NResult DetectionGetAttributes(const DetectionSequence &sequence, NInt index, HNObject *phValue) noexcept;

// The status queries and the dispose procedure of a detector type whose
// instance holds the sequence at TDetector::sequence.
template <typename TDetector>
DetectionSequence &SequenceOf(HNObject hDetector) noexcept
{
	return reinterpret_cast<TDetector *>(hDetector)->sequence;
}

// A status query: the handle checked against TDetector::TypeOf, then the
// out pointer.
template <typename TDetector, typename TValue, typename TField>
NResult DetectorQuery(HNObject hDetector, TValue *pValue, TField DetectionSequence::*field) noexcept
{
	N_CHECK_TYPE(hDetector, TDetector::TypeOf);
	N_CHECK_NULL(pValue);
	*pValue = static_cast<TValue>(SequenceOf<TDetector>(hDetector).*field);
	return N_OK;
}

template <typename TDetector>
void DetectorDispose(HNObject hDetector) noexcept
{
	DetectionEnd(SequenceOf<TDetector>(hDetector), nullptr, nullptr, nullptr, nullptr);
}

}

#endif
