/*
 * Judges live scanner frames for the presence of expected fingers and reports an overall status
 * plus one status per expected finger. Start turns a position into a list of fingers. Next counts
 * the fingers in a frame through FrameFindMountains, spreads the result over the attributes, then
 * applies the cleared-scanner rule and the time-out, and End hands the results over. The calls
 * share the DetectionSequence inside the detector object, to which this code adds a good-frame
 * counter and a cleared flag. Next fails before Start, and a second Start fails while a detection
 * is started.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NErrorBoundary.hpp>
#include <NFDetector.h>
#include <NParameters.h>
#include <NTypeDefinition.h>

#include "attributes/FingerPositionCheck.h"
#include "detection/DetectionSequence.h"
#include "finger/FrameFingers.h"

#include <cstddef>
#include <limits>

// The finger presence detection sequence: the expected fingers of a
// position, and per frame the count of fingers seen; three good frames in a
// row end the detection.

using namespace Biometrics;
using Tessivar::NErrorBoundary;

namespace
{

// The header must stay first: DetectorOf casts a handle straight to this struct. The member name
// sequence and the static TypeOf are required by the shared templates SequenceOf and
// DetectorQuery.
struct NFDetectorData
{
	NObject header;
	DetectionSequence sequence;
	NInt32 cleared; // the scanner was seen without fingers
	// Good frames seen in a row so far; a frame with the wrong finger count or an uncleared
	// scanner sets it back to 0.
	NInt32 goodFrames;
	NInt32 NormalizationThresholdHigh;
	NBool CheckObjectsCleared;

	static HNType TypeOf() noexcept { return NFDetectorTypeOf(); }
};

NFDetectorData &DetectorOf(HNObject hDetector) noexcept
{
	return *reinterpret_cast<NFDetectorData *>(hDetector);
}

NType fingerDetectorTypeRecord;
HNType hNFDetectorType;

NParameterDescriptor ThresholdParameter() noexcept
{
	NParameterDescriptor parameter = NParameterValue(NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32,
		u"NormalizationThresholdHigh", offsetof(NFDetectorData, NormalizationThresholdHigh));
	// The limits keep 100 minus the threshold within 0 to 100, which FrameFindMountains relies on
	// when it turns that difference into an unsigned pixel count.
	parameter.pGetMinValue = NParameterLimit<NInt32, 0>;
	parameter.pGetMaxValue = NParameterLimit<NInt32, 100>;
	return parameter;
}

const NParameterDescriptor fingerDetectorParameters[] = {ThresholdParameter(),
	NParameterValue(NFD_PARAMETER_CHECK_OBJECTS_CLEARED, nptBoolean, u"CheckObjectsCleared",
		offsetof(NFDetectorData, CheckObjectsCleared))};
const NParameterDescriptor fingerDetectorParameterRoot = NParameterRoot(fingerDetectorParameters);

void ResetParameters(HNObject hObject)
{
	if (!hObject) return;
	DetectorOf(hObject).NormalizationThresholdHigh = 0;
	DetectorOf(hObject).CheckObjectsCleared = NTrue;
}

// Parameters are frozen while a detection is started, so that all its frames are judged by the
// same settings. A null object passes, since there is no running detection to protect.
NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	if (!hObject) return N_OK;
	if (hObject->hType != NFDetectorTypeOf()) return NSetErrorArgType("hObject");
	if (DetectorOf(hObject).sequence.started) return NSetError(N_E_INVALID_OPERATION);
	return N_OK;
}

const NTypeParameters fingerDetectorTypeParameters = {&fingerDetectorParameterRoot, ResetParameters, CheckBeforeSet,
	nullptr, nullptr, nullptr, nullptr, nullptr};

NResult DetectorInit(HNObject hObject)
{
	ResetParameters(hObject);
	return N_OK;
}

NResult CreateFinger(NInt32 impressionType, NInt32 position, HNObject *phAttributes) noexcept
{
	return NFAttributesCreate(static_cast<NFImpressionType>(impressionType), static_cast<NFPosition>(position),
		phAttributes);
}

// The cast writes an NFPosition through an NInt32 pointer, so the two types must keep the same
// size.
NResult GetFingerPosition(HNObject hAttributes, NInt32 *pValue) noexcept
{
	return NFAttributesGetPosition(hAttributes, reinterpret_cast<NFPosition *>(pValue));
}

// Only single fingers can be flagged missing; an unknown position, a finger group or a palm is
// refused.
bool IsMissingFingerValid(NInt32 position) noexcept
{
	return position >= nfpRightThumb && position <= nfpLeftLittle;
}

const DetectionKind fingerKind = {CreateFinger, GetFingerPosition, NFAttributesSetIndex, IsMissingFingerValid};

// The fingers a position stands for, in the order they are expected; a
// palm with fingers lists them with the finger impression type, then the
// palm region itself.
struct ExpectedList
{
	// Six is the largest list: five fingers and the palm region, as for position 21. A longer
	// group needs a bigger array, since Add does not check the bound.
	ExpectedAttribute items[6];
	NInt count = 0;
	void Add(NInt32 impressionType, NInt32 position) { items[count++] = {impressionType, position}; }
};

// Fills the list for a position and returns false when the position stands for nothing known here,
// which Start reports as not implemented. The list must come in empty.
bool ExpectedOf(NInt32 impressionType, NInt32 position, ExpectedList &list) noexcept
{
	struct Group
	{
		NInt32 position;
		NInt32 fingers[5];
		NInt32 palm; // 0: none
	};
	// The finger order matters: AssignMountains expects entry j in the j-th equal strip of the
	// image from the left. Position 14 therefore lists 10, 9, 8, 7 and not 7 to 10. Unused finger
	// slots are 0 and get skipped.
	static constexpr Group groups[] = {{11, {1}, 0}, {12, {6}, 0}, {13, {2, 3, 4, 5}, 0}, {14, {10, 9, 8, 7}, 0},
		{15, {6, 1}, 0}, {40, {2, 3}, 0}, {41, {3, 4}, 0}, {42, {4, 5}, 0}, {43, {8, 7}, 0}, {44, {9, 8}, 0},
		{45, {10, 9}, 0}, {46, {7, 2}, 0}, {47, {2, 3, 4}, 0}, {48, {3, 4, 5}, 0}, {49, {9, 8, 7}, 0},
		{50, {10, 9, 8}, 0}, {21, {1, 2, 3, 4, 5}, 29}, {26, {2, 3, 4, 5}, 29}, {23, {10, 9, 8, 7, 6}, 30},
		{28, {10, 9, 8, 7}, 30}};
	if ((position >= 0 && position <= 10) || NFPositionIsPalm(static_cast<NFPosition>(position)))
		list.Add(impressionType, position);
	// Negative positions ask for a number of fingers without naming them: -3 gives three entries
	// with position 0.
	if (position <= -2 && position >= -4)
	{
		for (NInt32 i = 0; i < -position; ++i) list.Add(impressionType, 0);
	}
	for (const Group &group : groups)
	{
		if (group.position != position) continue;
		// A palm that has a group was already added as a plain palm above; the list restarts so
		// that it is not counted twice. Position 26 ends up as fingers 2, 3, 4, 5 followed by palm
		// 29.
		list.count = 0;
		const NInt32 fingerType = group.palm ? NFImpressionTypeToFinger(static_cast<NFImpressionType>(impressionType))
											 : impressionType;
		for (const NInt32 finger : group.fingers)
		{
			if (finger) list.Add(fingerType, finger);
		}
		if (group.palm) list.Add(impressionType, group.palm);
	}
	return list.count > 0;
}

// The largest of the products over all mountains of the distances (plus
// one) to a column, saturating in 64 bits.
NUInt64 DistanceProduct(const std::vector<FrameMountain> &mountains, NInt64 column) noexcept
{
	NUInt64 product = 1;
	for (const FrameMountain &mountain : mountains)
	{
		// The added one keeps a factor from being 0, so a finger exactly on the column does not
		// wipe out the other distances and the division below is always defined.
		const NUInt64 factor = static_cast<NUInt64>(std::min<NInt64>(std::abs(mountain.position - column) + 1, 536870911));
		if (product > std::numeric_limits<NUInt64>::max() / factor)
			product = std::numeric_limits<NUInt64>::max();
		else
			product *= factor;
	}
	return product;
}

NResult AttributeStatus(const DetectionSequence &sequence, NInt32 i, NBiometricStatus *pStatus) noexcept
{
	return NBiometricAttributesGetStatus(sequence.arhAttributes[i], pStatus);
}

// Gives the overall status and the attribute statuses for the mountains
// seen in a frame of reduced width `width`.
NResult AssignMountains(DetectionSequence &sequence, const std::vector<FrameMountain> &mountains, NInt32 width) noexcept
{
	const NInt32 expected = sequence.expectedCount;
	const NInt32 found = static_cast<NInt32>(mountains.size());
	if (found < expected)
	{
		// A single expected finger that is absent is reported as not detected; with several
		// expected fingers the overall status says too few.
		sequence.status = expected == 1 ? detectionNotDetected : detectionTooFew;
		if (found == 0) return DetectionSetAttributeStatuses(sequence, detectionNotDetected);
		// Back to in progress, which marks the attributes still open for a decision; the loops
		// below skip those with another status, such as the missing ones.
		N_CHECK(DetectionSetAttributeStatuses(sequence, detectionInProgress));
		// The attributes furthest from every finger seen are the ones not seen.
		for (NInt32 k = 0; k < expected - found; ++k)
		{
			NInt32 furthest = -1;
			NUInt64 furthestProduct = 0;
			for (NInt32 j = 0; j < sequence.attributesCount; ++j)
			{
				NBiometricStatus status;
				N_CHECK(AttributeStatus(sequence, j, &status));
				if (status != detectionInProgress) continue;
				// The middle of strip j when the width is split evenly over all attributes,
				// missing ones included, because an absent finger still takes up its place. Width
				// 200 and four attributes give columns 25, 75, 125 and 175. With fingers seen at
				// 30, 80 and 120 the products are 32256, 12696, 26496 and 784896, so the fourth
				// attribute is marked not detected.
				const NInt64 column = (static_cast<NInt64>(width) / 2 + static_cast<NInt64>(j) * width) /
					sequence.attributesCount;
				const NUInt64 product = DistanceProduct(mountains, column);
				if (furthest < 0 || product > furthestProduct)
				{
					furthest = j;
					furthestProduct = product;
				}
			}
			if (furthest < 0) break;
			N_CHECK(NBiometricAttributesSetStatus(sequence.arhAttributes[furthest], detectionNotDetected));
		}
	}
	else
		sequence.status = found > expected ? detectionTooMany : detectionSuccess;
	// After too few fingers, exactly as many attributes are still in progress as fingers were
	// found, so each of them becomes a success.
	NInt32 given = 0;
	for (NInt32 j = 0; j < sequence.attributesCount; ++j)
	{
		NBiometricStatus status;
		N_CHECK(AttributeStatus(sequence, j, &status));
		if (status != detectionInProgress) continue;
		N_CHECK(NBiometricAttributesSetStatus(sequence.arhAttributes[j],
			given++ < found ? detectionSuccess : detectionNotDetected));
	}
	return N_OK;
}

NResult DetectFrame(NFDetectorData &detector, HNImage hImage) noexcept
{
	DetectionSequence &sequence = detector.sequence;
	// The vector may throw while this function is noexcept, so the exception has to be turned into
	// a result here; escaping, it would end the process.
	N_CHECK(NErrorBoundary([&]() -> NResult {
		std::vector<FrameMountain> mountains;
		NInt32 width;
		// One finger more than expected is asked for, since otherwise a surplus finger would be
		// cut off and too many could never be reported.
		N_CHECK(FrameFindMountains(hImage, detector.NormalizationThresholdHigh, sequence.expectedCount + 1, mountains,
			&width));
		return AssignMountains(sequence, mountains, width);
	}));
	if (sequence.status == detectionSuccess)
	{
		// The counter is compared before it grows: the first two good frames see 0 and 1, and the
		// third sees 2 and ends the detection. Until then the caller is shown in progress, not
		// success.
		if (detector.goodFrames++ >= 2) return DetectionSetStatus(sequence, detectionSuccess);
		sequence.status = detectionInProgress;
		return DetectionSetAttributeStatuses(sequence, detectionInProgress);
	}
	detector.goodFrames = 0;
	return N_OK;
}

// Fingers that lie on the scanner before it was seen empty do not count.
NResult CheckCleared(NFDetectorData &detector) noexcept
{
	DetectionSequence &sequence = detector.sequence;
	// Once the scanner has been seen empty, the rule stays satisfied until the next Start.
	if (!detector.CheckObjectsCleared || detector.cleared) return N_OK;
	for (NInt32 i = 0; i < sequence.attributesCount; ++i)
	{
		NBiometricStatus status;
		N_CHECK(AttributeStatus(sequence, i, &status));
		if (status == detectionNotDetected || status == detectionMissing) continue;
		N_CHECK(DetectionSetStatus(sequence, detectionNotCleared));
		// Without this reset, frames taken before the scanner was empty would count towards the
		// three good ones.
		detector.goodFrames = 0;
		// The status rule may have kept another status, and then the attributes stay as they are.
		// Otherwise they are set here, because the rule does not pass status 20 on to them.
		if (sequence.status != detectionNotCleared) return N_OK;
		return DetectionSetAttributeStatuses(sequence, detectionNotCleared);
	}
	detector.cleared = NTrue;
	return N_OK;
}

NResult NextFrame(NFDetectorData &detector, HNImage hImage) noexcept
{
	DetectionSequence &sequence = detector.sequence;
	if (!sequence.started) return NSetError(N_E_INVALID_OPERATION, "Detection not started yet");
	if (sequence.finished) return N_OK;
	// The image is optional: without one the statuses of the last frame stand, and the cleared
	// rule and the time-out still run.
	if (hImage) N_CHECK(DetectFrame(detector, hImage));
	// With every finger flagged missing there is nothing to wait for, so the first call succeeds,
	// even without an image.
	if (sequence.expectedCount == 0) N_CHECK(DetectionSetStatus(sequence, detectionSuccess));
	// This has to follow DetectFrame, because it reads the attribute statuses that the frame has
	// just set.
	N_CHECK(CheckCleared(detector));
	bool timedOut;
	N_CHECK(DetectionIsTimedOut(sequence, &timedOut));
	if (timedOut) N_CHECK(DetectionSetStatus(sequence, detectionTimeout));
	return N_OK;
}

} // namespace

HNType NFDetectorTypeOf(void) noexcept
{
	return NTypeDefine<NFDetectorData>(fingerDetectorTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NFDetector",
			.pSetSlots = [](NType &type) noexcept {
				type.pInit = DetectorInit;
				// Disposing runs DetectionEnd with null out pointers, so a detector dropped in
				// mid-detection still frees its attributes.
				type.pDispose = DetectorDispose<NFDetectorData>;
				type.pParameters = &fingerDetectorTypeParameters;
			},
			.phGlobal = &hNFDetectorType});
}

NResult NFDetectorCreate(HNFDetector *phDetector) noexcept
{
	N_CHECK_NULL(phDetector);
	// The callback has nothing to add, as DetectorInit already sets the parameter defaults.
	return NCreateVerified(NFDetectorTypeOf(), phDetector, [](HNObject) noexcept { return N_OK; });
}

NResult NFDetectorStart(HNFDetector hDetector, NFImpressionType impressionType, NFPosition position,
	const NFPosition *arMissingPositions, NInt missingPositionCount, NInt timeout) noexcept
{
	N_CHECK_TYPE(hDetector, NFDetectorTypeOf);
	NFDetectorData &detector = DetectorOf(hDetector);
	if (detector.sequence.started) return NSetError(N_E_INVALID_OPERATION, "Detection already started");
	N_CHECK(FingerCheckImpressionAndPosition(impressionType, position));
	N_CHECK(DetectionCheckMissing(arMissingPositions, missingPositionCount));
	ExpectedList expected;
	if (!ExpectedOf(impressionType, position, expected)) return NSetError(N_E_NOT_IMPLEMENTED);
	N_CHECK(DetectionCreateAttributes(detector.sequence, fingerKind, expected.items, expected.count,
		reinterpret_cast<const NInt32 *>(arMissingPositions), missingPositionCount));
	// These two live outside the shared sequence, so DetectionEnd does not reset them; a reused
	// detector would otherwise start with the counts of its last run.
	detector.cleared = NFalse;
	detector.goodFrames = 0;
	return DetectionMarkStarted(detector.sequence, timeout);
}

NResult NFDetectorNext(HNFDetector hDetector, HNImage hImage, HNObject *phResultObject, NBiometricStatus *pStatus,
	HNFAttributes **parhAttributes, NInt *pAttributesCount) noexcept
{
	// A failure leaves every given out argument 0.
	DetectionReport(DetectionSequence{}, phResultObject, pStatus, parhAttributes, pAttributesCount);
	N_CHECK_TYPE(hDetector, NFDetectorTypeOf);
	NFDetectorData &detector = DetectorOf(hDetector);
	N_CHECK(NextFrame(detector, hImage));
	// Reached only on success, also for a finished detection, whose frames are no longer examined
	// but whose results can still be read.
	DetectionReport(detector.sequence, phResultObject, pStatus, parhAttributes, pAttributesCount);
	return N_OK;
}

NResult NFDetectorEnd(HNFDetector hDetector, NBiometricStatus *pStatus, HNFAttributes **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) noexcept
{
	N_CHECK_TYPE(hDetector, NFDetectorTypeOf);
	// A result whose out pointer is null is freed and not handed over. Note that the result object
	// comes last here but first in NFDetectorNext.
	DetectionEnd(DetectorOf(hDetector).sequence, pStatus, parhAttributes, pAttributesCount, phResultObject);
	return N_OK;
}

NResult NFDetectorSetStatus(HNFDetector hDetector, NBiometricStatus status) noexcept
{
	N_CHECK_TYPE(hDetector, NFDetectorTypeOf);
	// The caller's value goes through the shared status rule, so the status read back can differ
	// from the one given, for example when 23 is passed.
	return DetectionSetStatus(DetectorOf(hDetector).sequence, status);
}

NResult NFDetectorGetStatus(HNFDetector hDetector, NBiometricStatus *pValue) noexcept
{
	return DetectorQuery<NFDetectorData>(hDetector, pValue, &DetectionSequence::status);
}

NResult NFDetectorIsFinished(HNFDetector hDetector, NBool *pValue) noexcept
{
	return DetectorQuery<NFDetectorData>(hDetector, pValue, &DetectionSequence::finished);
}

NResult NFDetectorGetAttributesCount(HNFDetector hDetector, NInt *pValue) noexcept
{
	return DetectorQuery<NFDetectorData>(hDetector, pValue, &DetectionSequence::attributesCount);
}

NResult NFDetectorGetAttributes(HNFDetector hDetector, NInt index, HNFAttributes *phValue) noexcept
{
	N_CHECK_TYPE(hDetector, NFDetectorTypeOf);
	return DetectionGetAttributes(DetectorOf(hDetector).sequence, index, phValue);
}
