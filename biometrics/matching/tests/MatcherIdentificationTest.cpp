/*
 * Runs the matcher's identification and verification calls and checks the scores, matched indexes
 * and error codes that come back. In most tests a ScoreSeam replaces the comparisons with queued
 * scores, so the expected totals follow from the queued numbers and from settings written straight
 * through MatcherOf. Templates are built in memory and go through Identify, or through the start,
 * next and end calls where the order of calls is itself under test. The voice take and face tests
 * near the end queue no scores and depend on real comparisons.
 */
#include "MatcherTestData.h"

#include <NParameters.h>

#include <string>

namespace MatcherIdentificationCases
{

using namespace Biometrics;
using namespace MatcherTestData;

namespace
{

// The getter is passed in, so one helper serves every integer score. It uses EXPECT because
// gtest's ASSERT macros return without a value and cannot stand in a function that returns one.
NInt32 Get(NResult (*getter)(HNMatchingDetails, NInt32 *), HNObject hDetails)
{
	// No case expects -100, so a getter that reports success without writing its result is still
	// caught. Starting from -1 would hide that, since -1 is the index for a probe record with no
	// match.
	NInt32 value = -100;
	EXPECT_EQ(getter(hDetails, &value), N_OK);
	return value;
}

// Works in two steps: the element getter gives the handle for the probe record at the index, and
// that element then tells which gallery record it was paired with. The result is a position in the
// gallery template, not in the probe.
NInt32 MatchedIndex(NResult (*element)(HNMatchingDetails, NInt, HNObject *), HNObject hDetails, NInt index)
{
	HNObject hElement = nullptr;
	EXPECT_EQ(element(hDetails, index, &hElement), N_OK);
	NInt32 value = -100;
	EXPECT_EQ(NXMatchingDetailsGetMatchedIndex(hElement, &value), N_OK);
	return value;
}

} // namespace

// Checks how per-finger bests become one score. Each probe finger is compared with the gallery
// records whose position is compatible, its best score is kept with the gallery index, and the
// bests are then summed, with or without normalisation.
TEST(MatcherIdentification, FingerScoresCombineOverCompatiblePositions)
{
	struct Case
	{
		const char *name;
		std::vector<NFPosition> probe, gallery;
		// Only pairs that are really compared take a score from the queue. A change in which
		// positions are compatible, or in the order of the loops, therefore hands the same numbers
		// to different pairs.
		std::deque<NInt32> scores;
		int calls;
		NInt32 minMatchedCount;
		bool normalize;
		NInt32 score;
		// One entry for each probe finger, holding the gallery index of its best match or -1 when
		// it was never matched.
		std::vector<NInt32> matchedIndexes;
	};
	// In the first case the right index finger skips the thumb, takes 30 against the index finger
	// and 50 against the unknown position, so the best is 50 at gallery index 2. In the second and
	// third the bests are 40 and 60: their plain sum is 100, and normalisation brings it down to
	// 67.
	const Case cases[] = {
		{"one probe finger at 2 against 1, 2, 0", {nfpRightIndex}, {nfpRightThumb, nfpRightIndex, nfpUnknown},
			{30, 50}, 2, 255, true, 50, {2}},
		{"two probe fingers, best 40 and 60", {nfpRightThumb, nfpRightIndex},
			{nfpRightThumb, nfpRightIndex}, {40, 60}, 2, 255, true, 67, {0, 1}},
		{"plain sum without normalisation", {nfpRightThumb, nfpRightIndex},
			{nfpRightThumb, nfpRightIndex}, {40, 60}, 2, 255, false, 100, {0, 1}},
		{"equal best scores keep the earlier record", {nfpUnknown}, {nfpRightThumb, nfpRightIndex}, {70, 70}, 2,
			255, true, 70, {0}},
		{"early check at the first finger ends the loop", {nfpRightThumb, nfpRightIndex},
			{nfpRightThumb, nfpRightIndex}, {20, 90}, 1, 1, true, 0, {0, -1}},
		{"no compatible gallery record", {nfpRightThumb}, {nfpLeftThumb}, {}, 0, 255, true, 0, {-1}},
	};
	for (const Case &c : cases)
	{
		// The seam and matcher are made anew for each case, so call counts and scores left in a
		// queue do not reach the next one.
		ScoreSeam seam;
		seam.scores.fingers = c.scores;
		OwnedHandle matcher = NewMatcher();
		NMatcherData &data = MatcherOf(matcher);
		data.MatchingThreshold = 0;
		data.fingers.MinMatchedCount = c.minMatchedCount;
		// This matters in the case where MinMatchedCount is 1. The first finger's 20 is under 24,
		// so the loop stops there: the 90 stays in the queue, the second finger keeps index -1 and
		// the total is 0.
		data.fingers.MinMatchedCountThreshold = 24;
		data.fingers.Params.NormalizeScore = c.normalize;
		std::vector<Bytes> probe, gallery;
		for (NFPosition p : c.probe) probe.push_back(FingerRecord(p));
		for (NFPosition p : c.gallery) gallery.push_back(FingerRecord(p));
		const Outcome outcome = Identify(matcher, FingerTemplate(probe), FingerTemplate(gallery));
		ASSERT_EQ(outcome.result, N_OK) << c.name << ": " << KitTest::ErrorMessage(NErrorGetLast());
		// The call count separates a pair that scored low from one that was skipped, which the
		// score alone cannot do.
		EXPECT_EQ(seam.scores.fingerCalls, c.calls) << c.name;
		EXPECT_EQ(outcome.score, c.score) << c.name;
		EXPECT_EQ(Get(NMatchingDetailsGetFingerScore, outcome.details), c.score) << c.name;
		for (size_t j = 0; j < c.matchedIndexes.size(); ++j)
			EXPECT_EQ(MatchedIndex(NMatchingDetailsGetFinger, outcome.details, static_cast<NInt>(j)),
				c.matchedIndexes[j])
				<< c.name << " probe " << j;
	}
}

// Checks which palm positions may be compared. One probe palm meets one gallery palm, so the
// number of comparisons is 1 for a compatible pair and 0 for any other.
TEST(MatcherIdentification, PalmPositionsFollowTheCompatibilityTable)
{
	struct Case
	{
		NFPosition probe, gallery;
		int calls;
	};
	// Compatibility is wider than equality: 25 is compared with the unknown palm and with 33, but
	// not with 22, and 36 is compared with 28 but not with 21.
	const Case cases[] = {
		{nfpRightWritersPalm, nfpRightWritersPalm, 1},
		{static_cast<NFPosition>(25), static_cast<NFPosition>(22), 0},
		{static_cast<NFPosition>(25), nfpUnknownPalm, 1},
		{static_cast<NFPosition>(25), static_cast<NFPosition>(33), 1},
		{static_cast<NFPosition>(36), static_cast<NFPosition>(28), 1},
		{static_cast<NFPosition>(36), static_cast<NFPosition>(21), 0},
	};
	for (const Case &c : cases)
	{
		ScoreSeam seam;
		seam.scores.fingers = {60};
		OwnedHandle matcher = NewMatcher();
		const Outcome outcome = Identify(matcher, FingerTemplate({FingerRecord(c.probe, true)}, true),
			FingerTemplate({FingerRecord(c.gallery, true)}, true));
		ASSERT_EQ(outcome.result, N_OK) << c.probe << " " << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_EQ(seam.scores.fingerCalls, c.calls) << c.probe << " against " << c.gallery;
		// The queued 60 is above the default matching threshold of 48, so a 0 here can only come
		// from a pair that was not compared.
		EXPECT_EQ(Get(NMatchingDetailsGetPalmScore, outcome.details), c.calls ? 60 : 0);
	}
}

// Checks that a best score is lowered when it was picked from several comparisons, then that
// irises combine, respect the eye position and stop early. One matcher serves all the steps, so
// each setting changed on the way still holds in those that follow.
TEST(MatcherIdentification, FaceAndIrisScoresAreCorrectedForTheirComparisons)
{
	ScoreSeam seam;
	OwnedHandle matcher = NewMatcher();
	NMatcherData &data = MatcherOf(matcher);
	// With the default threshold of 48 the 47 expected further down would come out as 0, so the
	// threshold is taken away to show the corrected values.
	data.MatchingThreshold = 0;

	// Three comparisons give a best of 70, first reached at gallery index 1; the equal score at
	// index 2 does not replace it. The correction for three comparisons then lowers 70 to 65.
	seam.scores.faces = {20, 70, 70};
	Outcome faces = Identify(matcher, FaceTemplate({FaceRecord()}),
		FaceTemplate({FaceRecord(), FaceRecord(), FaceRecord()}));
	ASSERT_EQ(faces.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(faces.score, 65);
	EXPECT_EQ(Get(NMatchingDetailsGetFaceScore, faces.details), 65);
	EXPECT_EQ(MatchedIndex(NMatchingDetailsGetFace, faces.details, 0), 1);
	EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, faces.details), 0);

	// Here the two comparisons come from two probe faces against one gallery face. The best of 50
	// drops only to 47, and the details also name the probe face, index 1.
	seam.scores.faces = {50, 30};
	faces = Identify(matcher, FaceTemplate({FaceRecord(), FaceRecord()}), FaceTemplate({FaceRecord()}));
	EXPECT_EQ(faces.score, 47);
	EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, faces.details), 1);

	// The queue is the same as in the first step, but with this switch off the 70 comes back
	// untouched, so the drop to 65 belongs to the normalisation.
	data.faces.Params.Normalization.Use = NFalse;
	seam.scores.faces = {20, 70, 70};
	faces = Identify(matcher, FaceTemplate({FaceRecord()}), FaceTemplate({FaceRecord(), FaceRecord(), FaceRecord()}));
	EXPECT_EQ(faces.score, 70);

	// Right meets right and left meets left, so four records need only two comparisons. Their 40
	// and 60 give 86 after normalisation, where the finger case with the same two scores gave 67:
	// the two modalities do not share one result.
	data.irises.Params.NormalizeScore = NTrue;
	data.irises.MinMatchedCount = 255;
	seam.scores.irises = {40, 60};
	Outcome irises = Identify(matcher, IrisTemplate({IrisRecord(nepRight), IrisRecord(nepLeft)}),
		IrisTemplate({IrisRecord(nepRight), IrisRecord(nepLeft)}));
	ASSERT_EQ(irises.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(seam.scores.irisCalls, 2);
	EXPECT_EQ(irises.score, 86);
	EXPECT_EQ(Get(NMatchingDetailsGetIrisScore, irises.details), 86);
	EXPECT_EQ(MatchedIndex(NMatchingDetailsGetIris, irises.details, 1), 1);

	// Only the gallery iris of unknown eye is compared with a right eye.
	seam.scores.irisCalls = 0;
	seam.scores.irises = {55};
	irises = Identify(matcher, IrisTemplate({IrisRecord(nepRight)}),
		IrisTemplate({IrisRecord(nepLeft), IrisRecord(nepUnknown)}));
	EXPECT_EQ(seam.scores.irisCalls, 1);
	EXPECT_EQ(irises.score, 55);
	EXPECT_EQ(MatchedIndex(NMatchingDetailsGetIris, irises.details, 0), 1);

	// The early check at the first iris.
	data.irises.MinMatchedCount = 1;
	data.irises.MinMatchedCountThreshold = 24;
	// The first iris scores 20, under the 24 just set, so the total is 0 and the 90 queued for the
	// second iris cannot rescue it.
	seam.scores.irises = {20, 90};
	irises = Identify(matcher, IrisTemplate({IrisRecord(nepRight), IrisRecord(nepLeft)}),
		IrisTemplate({IrisRecord(nepRight), IrisRecord(nepLeft)}));
	EXPECT_EQ(irises.score, 0);
}

// Checks the step from the raw voice values to an integer score, with the correlation and binary
// values supplied by the seam in place of a real comparison.
TEST(MatcherIdentification, VoiceScoresFollowTheCalibrationCurves)
{
	struct Case
	{
		bool unique;
		bool normalize;
		double correlation, binary;
		NInt32 score;
	};
	// Without normalisation the value is scaled by 1000 and rounded, so 1.2345 becomes 1234.5 and
	// then 1235. With normalisation a curve applies instead: 1.0 gives 0, 1.5 gives 284, and 1.03
	// gives -2, so a voice score can be negative.
	const Case cases[] = {
		{true, true, 0, 1.5, 284},
		{false, true, 0.9, 1.2, 39},
		{true, true, 0, 1.0, 0},
		{true, true, 0, 1.03, -2},
		{true, false, 0, 1.2345, 1235},
	};
	const Bytes probe = VoiceTemplate({VoiceRecord(7)});
	// The record made with the probe's 7 stands second, so a matched index of 1 shows that the
	// first record was not chosen.
	const Bytes gallery = VoiceTemplate({VoiceRecord(9), VoiceRecord(7)});
	for (const Case &c : cases)
	{
		ScoreSeam seam;
		seam.scores.correlation = c.correlation;
		seam.scores.binary = c.binary;
		OwnedHandle matcher = NewMatcher();
		NMatcherData &data = MatcherOf(matcher);
		data.voices.UniquePhrasesOnly = c.unique;
		data.voices.NormalizeScore = c.normalize;
		// Both weights are set to 1 so that the values in the table reach the curve unscaled.
		data.voices.CorrelFeaturesWeight = 1;
		data.voices.BinaryFeaturesWeight = 1;
		const Outcome outcome = Identify(matcher, probe, gallery);
		ASSERT_EQ(outcome.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		// The details keep the score from before the matching threshold, so 39 and -2 are visible
		// here while the total score for both is 0.
		EXPECT_EQ(Get(NMatchingDetailsGetVoiceScore, outcome.details), c.score) << c.binary;
		EXPECT_EQ(MatchedIndex(NMatchingDetailsGetVoice, outcome.details, 0), 1);
		// Below the matching threshold, negative scores included.
		EXPECT_EQ(outcome.score, c.score >= 48 ? c.score : 0);
	}
}

// Checks that the fusion type decides which modalities are compared. Type 0 fuses whatever both
// templates have, type 1 lets the face decide first and type 2 the iris; the sum is then corrected
// for the number of modalities in it.
TEST(MatcherIdentification, FusionTypesChooseWhatRunsAndTheSumIsCorrected)
{
	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	const Bytes faces = FaceTemplate({FaceRecord()});
	const Bytes irises = IrisTemplate({IrisRecord(nepRight)});
	const Bytes fingersAndFace = Combined(fingers, faces, {}, {}, {});
	const Bytes everything = Combined(fingers, faces, irises, {}, {});
	struct Case
	{
		const char *name;
		NInt32 fusion;
		// These are references to the templates built above, not copies, so those templates have
		// to outlive the table.
		const Bytes &probe, &gallery;
		std::deque<NInt32> fingerScores, faceScores, irisScores;
		int fingerCalls;
		NInt32 score;
	};
	// With 50 for the finger and 70 for the face the sum is 120, corrected for two modalities. A
	// face of 20 under type 1, or an iris of 10 under type 2, ends the match before any finger is
	// compared, however high the 90 that waits. A probe without an iris cannot be selected by it,
	// so type 2 then fuses the rest.
	const Case cases[] = {
		{"fuse always", 0, fingersAndFace, fingersAndFace, {50}, {70}, {}, 1, ScoreCorrectForCount(2, 120)},
		{"fused sum below the threshold", 0, fingersAndFace, fingersAndFace, {20}, {30}, {}, 1, 0},
		{"face below its threshold stops", 1, fingersAndFace, fingersAndFace, {90}, {20}, {}, 0, 0},
		{"face above its threshold fuses", 1, fingersAndFace, fingersAndFace, {50}, {70}, {}, 1,
			ScoreCorrectForCount(2, 120)},
		{"iris below its threshold stops", 2, everything, everything, {90}, {90}, {10}, 0, 0},
		{"no probe iris fuses the others", 2, fingersAndFace, fingersAndFace, {50}, {70}, {}, 1,
			ScoreCorrectForCount(2, 120)},
		{"gallery without the selecting face", 1, fingersAndFace, fingers, {90}, {}, {}, 0, 0},
		{"gallery without the probe's modalities", 0, fingersAndFace, irises, {}, {}, {}, 0, 0},
		{"one modality is left as it is", 0, fingers, fingersAndFace, {57}, {}, {}, 1, 57},
	};
	for (const Case &c : cases)
	{
		ScoreSeam seam;
		seam.scores.fingers = c.fingerScores;
		seam.scores.faces = c.faceScores;
		seam.scores.irises = c.irisScores;
		OwnedHandle matcher = NewMatcher();
		MatcherOf(matcher).FusionType = c.fusion;
		const Outcome outcome = Identify(matcher, c.probe, c.gallery);
		ASSERT_EQ(outcome.result, N_OK) << c.name << ": " << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_EQ(outcome.score, c.score) << c.name;
		EXPECT_EQ(Get(NMatchingDetailsBaseGetScore, outcome.details), c.score) << c.name;
		// Two cases can both score 0 for different reasons: a fused sum under the threshold has
		// compared the finger once, while a failed selection has not compared it at all.
		EXPECT_EQ(seam.scores.fingerCalls, c.fingerCalls) << c.name;
	}
}

// Checks that thresholds set through the public parameter names reach the same fields that the
// other tests write directly, for each modality in turn.
TEST(MatcherIdentification, NamedThresholdsLetRawScoresThrough)
{
	// Part 0 addresses the parameter by its own id, with no mapping for a single modality.
	auto setInt32 = [](HNObject hMatcher, NUInt32 id, NInt32 value) {
		return NObjectSetParameterWithPartA(hMatcher, 0, id, nptInt32, &value, sizeof(value));
	};
	struct Case
	{
		const char *modality;
		Bytes probe, gallery;
		NInt32 fingerScore, faceScore, irisScore;
		double binary;
		// Reads the score of the modality from the details, where it is kept even when the total
		// has been cut to 0 by the threshold.
		NInt32 (*score)(HNObject);
	};
	const Bytes voices = VoiceTemplate({VoiceRecord(7)});
	const Case cases[] = {
		{"finger", FingerTemplate({FingerRecord(nfpRightThumb)}), FingerTemplate({FingerRecord(nfpRightThumb)}), 30, 0, 0,
			0, [](HNObject h) { return Get(NMatchingDetailsGetFingerScore, h); }},
		{"palm", FingerTemplate({FingerRecord(nfpRightWritersPalm, true)}, true),
			FingerTemplate({FingerRecord(nfpRightWritersPalm, true)}, true), 30, 0, 0, 0,
			[](HNObject h) { return Get(NMatchingDetailsGetPalmScore, h); }},
		{"face", FaceTemplate({FaceRecord()}), FaceTemplate({FaceRecord()}), 0, 30, 0, 0,
			[](HNObject h) { return Get(NMatchingDetailsGetFaceScore, h); }},
		{"iris", IrisTemplate({IrisRecord(nepRight)}), IrisTemplate({IrisRecord(nepRight)}), 0, 0, 30, 0,
			[](HNObject h) { return Get(NMatchingDetailsGetIrisScore, h); }},
		{"voice", voices, voices, 0, 0, 0, 0.03, [](HNObject h) { return Get(NMatchingDetailsGetVoiceScore, h); }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.modality);
		// The -1 is not a threshold but a mark to leave the default in place; only 0 is written to
		// the matcher.
		for (NInt32 threshold : {-1, 0})
		{
			ScoreSeam seam;
			seam.scores.fingers = {c.fingerScore};
			seam.scores.faces = {c.faceScore};
			seam.scores.irises = {c.irisScore};
			seam.scores.binary = c.binary;
			OwnedHandle matcher = NewMatcher();
			// The calibration curve can give a negative score for a low value, which would break
			// the check for a raw score above 0. Without it 0.03 stays a small positive number.
			MatcherOf(matcher).voices.NormalizeScore = NFalse;
			if (threshold >= 0)
			{
				ASSERT_EQ(setInt32(matcher, NMP_MATCHING_THRESHOLD, threshold), N_OK);
			}
			const Outcome outcome = Identify(matcher, c.probe, c.gallery);
			ASSERT_EQ(outcome.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			const NInt32 raw = c.score(outcome.details);
			EXPECT_GT(raw, 0);
			// A new matcher supplies the default threshold, so the check keeps its meaning if that
			// default changes. The temporary lives until the whole expression has been evaluated.
			EXPECT_LT(raw, MatcherOf(NewMatcher()).MatchingThreshold);
			// The default threshold hides every low score; 0 hands it out raw.
			EXPECT_EQ(outcome.score, threshold < 0 ? 0 : raw) << threshold;
		}
	}

	// The face threshold of the face-selecting fusion, and the iris rotation,
	// by their names.
	ScoreSeam seam;
	OwnedHandle matcher = NewMatcher();
	ASSERT_EQ(setInt32(matcher, NMP_FUSION_TYPE, NMP_SELECT_BY_FACE_THEN_FUSE), N_OK);
	// With the general threshold at 0 only the face threshold can hide the score. The queued 20 is
	// cut to 0 by a face threshold of 24 and passes one of 10.
	ASSERT_EQ(setInt32(matcher, NMP_MATCHING_THRESHOLD, 0), N_OK);
	const Bytes faces = FaceTemplate({FaceRecord()});
	for (NInt32 faceThreshold : {24, 10})
	{
		ASSERT_EQ(setInt32(matcher, NMP_FACES_MATCHING_THRESHOLD, faceThreshold), N_OK);
		seam.scores.faces = {20};
		EXPECT_EQ(Identify(matcher, faces, faces).score, faceThreshold > 20 ? 0 : 20) << faceThreshold;
	}
	const NByte rotation = 40;
	ASSERT_EQ(NObjectSetParameterWithPartA(matcher, 0, NMP_IRISES_MAXIMAL_ROTATION, nptUInt8, &rotation, 1), N_OK);
	EXPECT_EQ(MatcherOf(matcher).irises.Params.MaximalRotation, rotation);
	// The macro turns the finger parameter's name into the palm one. The palm rotation becomes 40
	// while the finger rotation keeps its default of 128, so the two groups are stored apart.
	ASSERT_EQ(NObjectSetParameterWithPartA(matcher, 0, NMP_PALMS(NMP_FINGERS_MAXIMAL_ROTATION), nptUInt8, &rotation, 1),
		N_OK);
	EXPECT_EQ(MatcherOf(matcher).palms.MaximalRotation, rotation);
	EXPECT_EQ(MatcherOf(matcher).fingers.MaximalRotation, 128);
}

// Walks one matcher through wrong calls in a fixed order and checks after each whether an
// identification is still running. The steps build on each other, so moving one changes what the
// next should see.
TEST(MatcherIdentification, StartsNextsAndEndsRefuseWhatDoesNotFit)
{
	ScoreSeam seam;
	OwnedHandle matcher = NewMatcher();
	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	const Bytes palms = FingerTemplate({FingerRecord(nfpRightFullPalm, true)}, true);
	const Bytes faces = FaceTemplate({FaceRecord()});
	NInt32 score = 0;
	// A next call is used to probe the state, because it is refused without changing anything when
	// no identification is running.
	const auto expectIdle = [&] {
		EXPECT_EQ(NMIdentifyNextEx(matcher, fingers.data(), fingers.size(), nullptr, &score), N_E_INVALID_OPERATION);
		EXPECT_TRUE(KitTest::LastErrorIs(N_E_INVALID_OPERATION,
			"Identification is not started, use NMIdentifyStartEx() to initialize identification", nullptr));
	};

	EXPECT_EQ(NMIdentifyEnd(matcher), N_E_INVALID_OPERATION);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_INVALID_OPERATION, "Identification is not started", nullptr));

	// Palms may be matched alone but not together with another modality. The refusal comes at the
	// start call, and it leaves neither details nor a running identification.
	const Bytes fingersAndPalms = Combined(fingers, {}, {}, palms, {});
	OwnedHandle details;
	EXPECT_EQ(NMIdentifyStartEx(matcher, fingersAndPalms.data(), fingersAndPalms.size(), details.out()),
		N_E_NOT_SUPPORTED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_NOT_SUPPORTED, "Palm fusion with other modalities is not supported", nullptr));
	EXPECT_EQ(details, nullptr);
	expectIdle();

	ASSERT_EQ(NMIdentifyStartEx(matcher, fingers.data(), fingers.size(), nullptr), N_OK);
	// A second start is refused and also ends the identification that was running, as the idle
	// check below shows. A caller has to start again after this error.
	EXPECT_EQ(NMIdentifyStartEx(matcher, faces.data(), faces.size(), details.out()), N_E_INVALID_OPERATION);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_INVALID_OPERATION, "Identification is already started", nullptr));
	EXPECT_EQ(details, nullptr);
	expectIdle();

	ASSERT_EQ(NMIdentifyStartEx(matcher, fingers.data(), fingers.size(), details.out()), N_OK);
	// This start returned a details handle, so the next call must be given that same handle; null
	// is accepted only when the start was made without one.
	EXPECT_EQ(NMIdentifyNextEx(matcher, fingers.data(), fingers.size(), nullptr, &score), N_E_ARGUMENT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT,
		"Matching details handle is not the same as returned by the last call to NMIdentifyStartEx()",
		"hMatchingDetails"));
	EXPECT_EQ(NMIdentifyNextEx(matcher, fingers.data(), fingers.size(), details, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "pScore is NULL", "pScore"));
	// Forty equal bytes are no template. As a gallery they fail only that one call, while as a
	// probe they fail the start and leave the matcher idle.
	const Bytes garbage(40, 0x5a);
	EXPECT_LT(NMIdentifyNextEx(matcher, garbage.data(), garbage.size(), details, &score), 0);
	// A failing next leaves the identification running.
	EXPECT_EQ(NMIdentifyNextEx(matcher, fingers.data(), fingers.size(), details, &score), N_OK);
	EXPECT_EQ(NMIdentifyEnd(matcher), N_OK);

	EXPECT_EQ(NMIdentifyStartEx(matcher, garbage.data(), garbage.size(), details.out()), N_E_FILE_FORMAT);
	EXPECT_EQ(details, nullptr);
	expectIdle();

	OwnedHandle other;
	ASSERT_EQ(NMatchingDetailsCreate(other.out()), N_OK);
	EXPECT_EQ(NMIdentifyStartEx(other, fingers.data(), fingers.size(), nullptr), N_E_ARGUMENT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT, "hMatcher type is not the one that is expected", "hMatcher"));
}

// Checks that a missing iris comparison is reported at the start call, before any gallery is seen.
TEST(MatcherIdentification, IrisesNeedAComparison)
{
	// Passing false leaves the matcher without an iris comparison, which is the condition under
	// test.
	ScoreSeam seam(false);
	OwnedHandle matcher = NewMatcher();
	const Bytes irises = IrisTemplate({IrisRecord(nepRight)});
	EXPECT_EQ(NMIdentifyStartEx(matcher, irises.data(), irises.size(), nullptr), N_E_NOT_SUPPORTED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_NOT_SUPPORTED, "Iris matching is not available", nullptr));
	NInt32 score = 0;
	EXPECT_EQ(NMIdentifyNextEx(matcher, irises.data(), irises.size(), nullptr, &score), N_E_INVALID_OPERATION);
}

// Checks that a verification ends the identification it runs, whether it succeeds or fails, and
// then that the plain record calls give the same kind of scores.
TEST(MatcherIdentification, VerificationLeavesTheMatcherIdle)
{
	ScoreSeam seam;
	OwnedHandle matcher = NewMatcher();
	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	const Bytes faces = FaceTemplate({FaceRecord()});
	const Bytes garbage(40, 0x5a);
	NInt32 score = 0;

	seam.scores.fingers = {77};
	OwnedHandle details;
	ASSERT_EQ(NMVerifyEx(matcher, fingers.data(), fingers.size(), fingers.data(), fingers.size(), details.out(), &score),
		N_OK);
	EXPECT_EQ(score, 77);
	EXPECT_EQ(Get(NMatchingDetailsGetFingerScore, details), 77);
	// An end call is refused only when nothing is running, so this shows that the verification has
	// closed after itself.
	EXPECT_EQ(NMIdentifyEnd(matcher), N_E_INVALID_OPERATION);

	EXPECT_LT(NMVerifyEx(matcher, fingers.data(), fingers.size(), garbage.data(), garbage.size(), details.out(), &score),
		0);
	EXPECT_EQ(details, nullptr);
	EXPECT_EQ(NMIdentifyEnd(matcher), N_E_INVALID_OPERATION);

	// The plain record forms.
	seam.scores.fingers = {66, 88};
	// The two queued scores are used up in order: the verification takes 66 and the first
	// identification step takes 88.
	NMatcherMatchDetails *pRecord = nullptr;
	ASSERT_EQ(NMVerify(matcher, fingers.data(), fingers.size(), fingers.data(), fingers.size(), &pRecord, &score), N_OK);
	ASSERT_NE(pRecord, nullptr);
	EXPECT_EQ(score, 66);
	EXPECT_EQ(pRecord->Score, 66);
	NMatcherMatchDetailsFree(pRecord);

	// Cleared so that the check after the start cannot pass on the pointer that was just freed.
	pRecord = nullptr;
	ASSERT_EQ(NMIdentifyStart(matcher, fingers.data(), fingers.size(), &pRecord), N_OK);
	ASSERT_NE(pRecord, nullptr);
	EXPECT_EQ(NMIdentifyNext(matcher, fingers.data(), fingers.size(), pRecord, &score), N_OK);
	EXPECT_EQ(pRecord->Score, 88);
	// A face gallery shares nothing with the finger probe. That is a success with score 0, not an
	// error, and the 0 overwrites the 88 already in the record.
	EXPECT_EQ(NMIdentifyNext(matcher, faces.data(), faces.size(), pRecord, &score), N_OK);
	EXPECT_EQ(pRecord->Score, 0);
	EXPECT_EQ(NMIdentifyEnd(matcher), N_OK);
	NMatcherMatchDetailsFree(pRecord);
}

// Speaks two sentences in four voices, twice each, and checks that each second take scores highest
// against the first take of its own voice. No scores are queued, so extraction and comparison both
// run for real.
TEST(MatcherIdentification, SecondTakesScoreTheirOwnVoiceHighest)
{
	const char *const voices[] = {"en-us+m3", "en+f2", "en-gb-scotland+m1", "en+f4"};
	const char *const texts[] = {"My voice is my password, please let me in.",
		"Open the blue door at the end of the hall."};
	OwnedHandle extractor;
	ASSERT_EQ(NSExtractorCreate(extractor.out()), N_OK);
	OwnedHandle matcher = NewMatcher();
	// The calibrated voice scores themselves, below the matching threshold too.
	MatcherOf(matcher).MatchingThreshold = 0;
	const auto stored = [&](const VoiceSpeech::Take &take, NInt32 phraseId) {
		VoiceSpeech::Extraction extraction = VoiceSpeech::Extract(extractor, phraseId, VoiceSpeech::Speak(take), take.rate);
		EXPECT_EQ(extraction.status, NSE_STATUS_RECORD) << take.voice;
		// If extraction gave no record, the failure is already noted and an empty one is stored,
		// which avoids reading through a null pointer.
		const std::vector<uint8_t> bytes = extraction.record ? VoiceSpeech::Stored(extraction.record.get())
															 : std::vector<uint8_t>{};
		return VoiceTemplate({Bytes(bytes.begin(), bytes.end())});
	};
	for (NInt32 t = 0; t < 2; ++t)
	{
		std::vector<Bytes> first, second;
		for (const char *voice : voices)
		{
			// All voices saying a sentence share its phrase id, so the phrase cannot tell them
			// apart and the ranking has to come from the voice.
			first.push_back(stored({voice, texts[t]}, t + 1));
			second.push_back(stored({voice, texts[t], 176, 55, true}, t + 1));
		}
		for (size_t v = 0; v < 4; ++v)
		{
			ASSERT_EQ(NMIdentifyStartEx(matcher, second[v].data(), second[v].size(), nullptr), N_OK);
			std::vector<NInt32> scores(4);
			for (size_t w = 0; w < 4; ++w)
				ASSERT_EQ(NMIdentifyNextEx(matcher, first[w].data(), first[w].size(), nullptr, &scores[w]), N_OK)
					<< KitTest::ErrorMessage(NErrorGetLast());
			ASSERT_EQ(NMIdentifyEnd(matcher), N_OK);
			for (size_t w = 0; w < 4; ++w)
			{
				// The comparison is strict, so a tie with another voice fails too.
				if (w != v) { EXPECT_GT(scores[v], scores[w]) << texts[t] << ": " << voices[v] << " vs " << voices[w]; }
			}
		}
	}
}

TEST(MatcherIdentification, TheSameFaceScoresHighestThroughFaceMatching)
{
	OwnedHandle matcher = NewMatcher();
	const Bytes probe = FaceTemplate({RandomFaceRecord(1, 1)});
	ASSERT_EQ(NMIdentifyStartEx(matcher, probe.data(), probe.size(), nullptr), N_OK);
	std::vector<NInt32> scores;
	// The matching seed stands in the middle, so a score carried over from one gallery to the next
	// would show up in the results. With the default threshold in force, the other two faces have
	// to come out as exactly 0.
	for (unsigned seed : {2u, 1u, 3u})
	{
		const Bytes gallery = Combined({}, FaceTemplate({RandomFaceRecord(seed, 1)}), {}, {}, {});
		NInt32 score = -1;
		ASSERT_EQ(NMIdentifyNextEx(matcher, gallery.data(), gallery.size(), nullptr, &score), N_OK);
		scores.push_back(score);
	}
	EXPECT_EQ(NMIdentifyEnd(matcher), N_OK);
	EXPECT_EQ(scores[0], 0);
	EXPECT_GE(scores[1], 48);
	EXPECT_EQ(scores[2], 0);
}

// Checks that preparing a template converts the ridge counts of all its finger records to the kind
// the finger settings ask for.
TEST(MatcherIdentification, PreparedTemplatesTakeTheGroupsRidgeCounts)
{
	OwnedHandle matcher = NewMatcher();
	OwnedHandle nTemplate;
	ASSERT_EQ(NTemplateCreate(nTemplate.out()), N_OK);
	HNFTemplate hFingers = nullptr;
	ASSERT_EQ(NTemplateAddFingers(nTemplate, &hFingers), N_OK);
	HNFRecord hFirst = nullptr, hSecond = nullptr;
	ASSERT_EQ(NFTemplateAddNewRecord(hFingers, 200, 200, 500, 500, 0, &hFirst), N_OK);
	ASSERT_EQ(NFTemplateAddNewRecord(hFingers, 200, 200, 500, 500, 0, &hSecond), N_OK);
	const auto ridgeCounts = [](HNFRecord hRecord) {
		NFRidgeCountsType type{};
		EXPECT_EQ(NFRecordGetRidgeCountsType(hRecord, &type), N_OK);
		return type;
	};
	// The second pass meets records already converted to four neighbours, so it also checks that
	// they are converted again. The record handles taken earlier see the change, because the
	// template is prepared in place.
	for (const bool four : {true, false})
	{
		MatcherOf(matcher).fingers.Params.UseFourNeighbors = four;
		ASSERT_EQ(NMPrepareTemplate(matcher, nTemplate), N_OK);
		const NFRidgeCountsType expected = four ? nfrctFourNeighborsWithIndexes : nfrctEightNeighborsWithIndexes;
		EXPECT_EQ(ridgeCounts(hFirst), expected);
		EXPECT_EQ(ridgeCounts(hSecond), expected);
	}
	EXPECT_EQ(NMPrepareTemplate(nTemplate, nTemplate), N_E_ARGUMENT);
}

} // namespace MatcherIdentificationCases
