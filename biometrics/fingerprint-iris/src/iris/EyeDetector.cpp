/*
 * Runs an eye detection session whose whole state sits in one DetectionSequence inside the
 * detector object. Start validates its arguments, creates the attributes for the requested eyes
 * and marks the sequence started; Next then settles the outcome and reports it, and End closes the
 * session through the shared detection code. Status, finished flag and attributes are read from
 * that same sequence. Next refuses to run before Start, and Start refuses to run twice in one
 * session.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NEDetector.h>
#include <NParameters.h>
#include <NTypeDefinition.h>

#include "detection/DetectionSequence.h"

// The iris detection sequence: only the bookkeeping of expected and missing
// eyes, since eyes are not detected in frames.

using namespace Biometrics;

namespace
{

struct NEDetectorData
{
	// Must stay the first member: handles are cast straight to NEDetectorData, so object header
	// and data have to share one address.
	NObject header;
	DetectionSequence sequence;
	// Counts the Next calls that found the sequence unfinished; Start resets it, and only its
	// being zero affects the outcome.
	NInt32 frameCount;

	static HNType TypeOf() noexcept { return NEDetectorTypeOf(); }
};

NType eyeDetectorTypeRecord;
HNType hNEDetectorType;

// The type keeps one read-only, static text parameter and nothing to set.
const NChar *const dummyValue = u"Dummy";
// The descriptor keeps the address of dummyValue, not a copy of the text, so that variable needs
// static storage.
NParameterDescriptor DummyParameter() noexcept
{
	NParameterDescriptor parameter = NParameterValue(1, nptString, u"L\"Dummy\"", 0);
	parameter.isStatic = NTrue;
	parameter.isReadOnly = NTrue;
	parameter.pStaticValue = const_cast<const NChar **>(&dummyValue);
	return parameter;
}
const NParameterDescriptor eyeDetectorParameters[] = {DummyParameter()};
const NParameterDescriptor eyeDetectorParameterRoot = NParameterRoot(eyeDetectorParameters);

void ResetParameters(HNObject) {}

// Refuses parameter changes while a detection is started. A null object passes because there is no
// sequence to disturb; the type must match exactly, so an object of a derived type is rejected
// too.
NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	if (!hObject) return N_OK;
	if (hObject->hType != NEDetectorTypeOf()) return NSetErrorArgType("hObject");
	if (SequenceOf<NEDetectorData>(hObject).started) return NSetError(N_E_INVALID_OPERATION);
	return N_OK;
}

const NTypeParameters eyeDetectorTypeParameters = {&eyeDetectorParameterRoot, ResetParameters, CheckBeforeSet,
	nullptr, nullptr, nullptr, nullptr, nullptr};

NResult CreateEye(NInt32, NInt32 position, HNObject *phAttributes) noexcept
{
	return NEAttributesCreate(static_cast<NEPosition>(position), phAttributes);
}

NResult GetEyePosition(HNObject hAttributes, NInt32 *pValue) noexcept
{
	// The cast relies on NEPosition having the size of NInt32.
	return NEAttributesGetPosition(hAttributes, reinterpret_cast<NEPosition *>(pValue));
}

// Only a single eye can be reported missing, so nepBoth fails here although Start accepts it as
// the position to detect.
bool IsMissingEyeValid(NInt32 position) noexcept
{
	return position == nepRight || position == nepLeft;
}

const DetectionKind eyeKind = {CreateEye, GetEyePosition, NEAttributesSetIndex, IsMissingEyeValid};

} // namespace

HNType NEDetectorTypeOf(void) noexcept
{
	return NTypeDefine<NEDetectorData>(eyeDetectorTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NEDetector",
			.pSetSlots = [](NType &type) noexcept {
				type.pDispose = DetectorDispose<NEDetectorData>;
				type.pParameters = &eyeDetectorTypeParameters;
			},
			.phGlobal = &hNEDetectorType});
}

NResult NEDetectorCreate(HNEDetector *phDetector) noexcept
{
	N_CHECK_NULL(phDetector);
	return NCreateVerified(NEDetectorTypeOf(), phDetector, [](HNObject) noexcept { return N_OK; });
}

NResult NEDetectorStart(HNEDetector hDetector, NEPosition position, const NEPosition *arMissingPositions,
	NInt missingPositionCount, NInt timeout) noexcept
{
	N_CHECK_TYPE(hDetector, NEDetectorTypeOf);
	NEDetectorData &detector = *reinterpret_cast<NEDetectorData *>(hDetector);
	if (detector.sequence.started) return NSetError(N_E_INVALID_OPERATION, "Detection already started");
	if (!NEPositionIsValidEx(position))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position");
	N_CHECK(DetectionCheckMissing(arMissingPositions, missingPositionCount));
	// nepBoth becomes two expected entries, right before left; another valid position gives one
	// entry, so nepLeft yields just {0, nepLeft}.
	const ExpectedAttribute both[] = {{0, nepRight}, {0, nepLeft}};
	const ExpectedAttribute one[] = {{0, position}};
	const bool isBoth = position == nepBoth;
	N_CHECK(DetectionCreateAttributes(detector.sequence, eyeKind, isBoth ? both : one, isBoth ? 2 : 1,
		reinterpret_cast<const NInt32 *>(arMissingPositions), missingPositionCount));
	detector.frameCount = 0;
	// Comes last so that a failure in the checks or in creating the attributes returns before the
	// detector is marked started.
	return DetectionMarkStarted(detector.sequence, timeout);
}

NResult NEDetectorNext(HNEDetector hDetector, HNImage hImage, HNObject *phResultObject, NBiometricStatus *pStatus,
	HNEAttributes **parhAttributes, NInt *pAttributesCount) noexcept
{
	N_CHECK_TYPE(hDetector, NEDetectorTypeOf);
	if (hImage) return NSetError(N_E_NOT_SUPPORTED, "Irises detection is not supported.");
	NEDetectorData &detector = *reinterpret_cast<NEDetectorData *>(hDetector);
	DetectionSequence &sequence = detector.sequence;
	if (!sequence.started) return NSetError(N_E_INVALID_OPERATION, "Detection not started yet");
	if (!sequence.finished)
	{
		// With no frames to examine, the first call ends a sequence still in progress as not
		// cleared. The two checks below may then ask for success, when no eye is expected, or for
		// a timeout. Later calls on a finished sequence skip this block and report the stored
		// result again.
		if (detector.frameCount == 0 && sequence.status == detectionInProgress)
		{
			sequence.finished = NTrue;
			sequence.status = detectionNotCleared;
		}
		if (sequence.expectedCount == 0) N_CHECK(DetectionSetStatus(sequence, detectionSuccess));
		bool timedOut;
		N_CHECK(DetectionIsTimedOut(sequence, &timedOut));
		if (timedOut) N_CHECK(DetectionSetStatus(sequence, detectionTimeout));
		++detector.frameCount;
	}
	DetectionReport(sequence, phResultObject, pStatus, parhAttributes, pAttributesCount);
	return N_OK;
}

NResult NEDetectorEnd(HNEDetector hDetector, NBiometricStatus *pStatus, HNEAttributes **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) noexcept
{
	N_CHECK_TYPE(hDetector, NEDetectorTypeOf);
	DetectionEnd(SequenceOf<NEDetectorData>(hDetector), pStatus, parhAttributes, pAttributesCount, phResultObject);
	return N_OK;
}

// A status set between Start and the first Next matters: once it is no longer detectionInProgress,
// Next does not replace it with detectionNotCleared.
NResult NEDetectorSetStatus(HNEDetector hDetector, NBiometricStatus status) noexcept
{
	N_CHECK_TYPE(hDetector, NEDetectorTypeOf);
	return DetectionSetStatus(SequenceOf<NEDetectorData>(hDetector), status);
}

NResult NEDetectorGetStatus(HNEDetector hDetector, NBiometricStatus *pValue) noexcept
{
	return DetectorQuery<NEDetectorData>(hDetector, pValue, &DetectionSequence::status);
}

NResult NEDetectorIsFinished(HNEDetector hDetector, NBool *pValue) noexcept
{
	return DetectorQuery<NEDetectorData>(hDetector, pValue, &DetectionSequence::finished);
}

NResult NEDetectorGetAttributesCount(HNEDetector hDetector, NInt *pValue) noexcept
{
	return DetectorQuery<NEDetectorData>(hDetector, pValue, &DetectionSequence::attributesCount);
}

NResult NEDetectorGetAttributes(HNEDetector hDetector, NInt index, HNEAttributes *phValue) noexcept
{
	N_CHECK_TYPE(hDetector, NEDetectorTypeOf);
	return DetectionGetAttributes(SequenceOf<NEDetectorData>(hDetector), index, phValue);
}
