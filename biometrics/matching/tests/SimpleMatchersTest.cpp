/*
 * These tests drive the finger, palm, face and iris matchers through their C entry points with
 * small templates and records built in memory. An identification runs as start, next and end on
 * one handle, while verify does the whole round in one call and leaves the handle idle. Scores are
 * fed in through a seam, so the tests check how a known raw score reaches the caller and the
 * details record, not how it is computed. Each refused call is followed by a check of its result
 * code, of the last error, or of the state it leaves behind.
 */
#include <NParameters.h>
#include <NSimpleMatchers.h>

#include "MatcherTestData.h"

namespace SimpleMatchersCases
{

using namespace MatcherTestData;

namespace
{

// Builds an otherwise empty 200 by 200 record with the given impression type and returns its saved
// bytes, so the kind check can be tried on the impression type alone.
Bytes ImpressionRecord(NFImpressionType impression, bool palm)
{
	OwnedHandle record;
	EXPECT_EQ(NFRecordCreateEx(palm, 200, 200, 500, 500, 0, record.out()), N_OK);
	EXPECT_EQ(NFRecordSetImpressionType(record, impression), N_OK);
	return Stored<NFRecordGetSize, NFRecordSaveToMemory>(record);
}

// The getter returns the number of bytes it wrote, so T must have the size of the type that typeId
// names: NDouble with nptDouble, NInt32 with nptInt32. A failed read marks the test as failed but
// does not stop it, and hands back whatever value holds, which starts at zero.
template <typename T>
T Read(HNObject hObject, NInt part, NUInt32 id, NInt typeId)
{
	T value{};
	EXPECT_EQ(NObjectGetParameterWithPartA(hObject, part, id, typeId, &value, sizeof(value)),
		static_cast<NInt>(sizeof(value)))
		<< "id " << id << " part " << part << ": " << KitTest::ErrorMessage(NErrorGetLast());
	return value;
}

// Returns the result code instead of checking it, because some callers expect the write to be
// refused.
NResult WriteInt(HNObject hObject, NInt part, NUInt32 id, NInt32 value)
{
	return NObjectSetParameterWithPartA(hObject, part, id, nptInt32, &value, sizeof(value));
}

} // namespace

TEST(SimpleMatchers, FingerAndPalmKindsRefuseTheOtherKind)
{
	OwnedHandle palmMatcher, fingerMatcher;
	ASSERT_EQ(NfsMatcherCreateEx(5, palmMatcher.out()), N_OK);
	ASSERT_EQ(NfsMatcherCreate(fingerMatcher.out()), N_OK);
	NBool isPalm = NFalse;
	EXPECT_EQ(NfsMatcherIsPalm(palmMatcher, &isPalm), N_OK);
	// The flag comes back as it was given, 5 and not NTrue, so callers must test it for non-zero
	// rather than compare it with NTrue.
	EXPECT_EQ(isPalm, 5);
	EXPECT_EQ(NfsMatcherIsPalm(palmMatcher, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue"));

	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	const Bytes palms = FingerTemplate({FingerRecord(nfpRightFullPalm, true)}, true);
	NfsMatcherMatchDetails *pDetails = nullptr;
	NInt32 score = 0;
	// Each matcher is paired with a template of the opposite kind, so the refusal is checked in
	// both directions.
	for (auto [hMatcher, buffer] : {std::pair{palmMatcher.get(), &fingers}, std::pair{fingerMatcher.get(), &palms}})
	{
		EXPECT_EQ(NfsMatcherIdentifyStart(hMatcher, buffer->data(), buffer->size(), &pDetails), N_E_ARGUMENT);
		EXPECT_TRUE(
			KitTest::LastErrorIs(N_E_ARGUMENT, "Passed finger NFTemplate to palm NfsMatcher or vice versa", nullptr));
		// A refused start must hand out no details record, since the caller would have nothing to
		// end or free.
		EXPECT_EQ(pDetails, nullptr);
	}
	// This start succeeds on a matcher that has just refused one, which shows that the refusal
	// left no identification open.
	ASSERT_EQ(NfsMatcherIdentifyStart(fingerMatcher, fingers.data(), fingers.size(), nullptr), N_OK);
	EXPECT_EQ(NfsMatcherIdentifyNext(fingerMatcher, palms.data(), palms.size(), nullptr, &score), N_E_ARGUMENT);
	EXPECT_TRUE(
		KitTest::LastErrorIs(N_E_ARGUMENT, "Passed finger NFTemplate to palm NfsMatcher or vice versa", nullptr));
	// The refused candidate did not close the identification: it still has to be ended, and ending
	// it succeeds.
	EXPECT_EQ(NfsMatcherIdentifyEnd(fingerMatcher), N_OK);

	// Impression type 28 is both a finger and a palm impression.
	OwnedHandle palmRecords, fingerRecords;
	ASSERT_EQ(NFMatcherCreateEx(NTrue, palmRecords.out()), N_OK);
	ASSERT_EQ(NFMatcherCreate(fingerRecords.out()), N_OK);
	// The record is made as a palm record, yet the finger matcher below accepts it too, because
	// its impression type suits both kinds.
	const Bytes other = ImpressionRecord(nfitOther, true);
	const Bytes rolled = ImpressionRecord(nfitLiveScanRolled, false);
	for (HNObject hMatcher : {palmRecords.get(), fingerRecords.get()})
	{
		EXPECT_EQ(NFMatcherIdentifyStart(hMatcher, other.data(), other.size(), nullptr), N_OK);
		EXPECT_EQ(NFMatcherIdentifyEnd(hMatcher), N_OK);
	}
	EXPECT_EQ(NFMatcherIdentifyStart(palmRecords, rolled.data(), rolled.size(), nullptr), N_E_ARGUMENT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT, "Passed finger NFRecord to palm NFMatcher or vice versa", nullptr));

	// The destination comes first. Parameters do not cross from a palm matcher to a finger
	// matcher, while two finger matchers may share them.
	EXPECT_EQ(NObjectCopyParameters(fingerRecords, palmRecords), N_E_ARGUMENT);
	OwnedHandle otherFingers;
	ASSERT_EQ(NFMatcherCreate(otherFingers.out()), N_OK);
	EXPECT_EQ(NObjectCopyParameters(otherFingers, fingerRecords), N_OK);
}

TEST(SimpleMatchers, ScoresAndDetailsRecordsComeFromTheInnerMatcher)
{
	ScoreSeam seam;
	const Bytes faces = FaceTemplate({FaceRecord()});
	const Bytes faceRecord = FaceRecord();
	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	const Bytes irisRecord = IrisRecord(nepRight);

	OwnedHandle nls;
	ASSERT_EQ(NlsMatcherCreate(nls.out()), N_OK);
	NlsMatcherMatchDetails *pFaceDetails = nullptr;
	ASSERT_EQ(NlsMatcherIdentifyStart(nls, faces.data(), faces.size(), &pFaceDetails), N_OK);
	ASSERT_NE(pFaceDetails, nullptr);
	NDouble similarity = 0;
	// The seam gives out one score per comparison, in order: 48 to the first call and 200 to the
	// second.
	seam.scores.faces = {48, 200};
	EXPECT_EQ(NlsMatcherIdentifyNext(nls, faces.data(), faces.size(), pFaceDetails, &similarity), N_OK);
	// The similarity follows 0.55 + score / 400: 48 gives 0.67, 200 gives 1.05 and 0 gives 0.55.
	// It can therefore exceed 1 and does not start at zero.
	EXPECT_DOUBLE_EQ(similarity, 0.67);
	// The record keeps the raw score.
	EXPECT_EQ(pFaceDetails->Score, 48);
	EXPECT_EQ(NlsMatcherIdentifyNext(nls, faces.data(), faces.size(), pFaceDetails, &similarity), N_OK);
	EXPECT_DOUBLE_EQ(similarity, 1.05);
	const Bytes garbage(24, 0x33);
	// Both the buffer and the score pointer are bad here. The error names pScore, so the pointer
	// is checked before the buffer is parsed.
	EXPECT_EQ(NlsMatcherIdentifyNext(nls, garbage.data(), garbage.size(), nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "pScore is NULL", "pScore"));
	EXPECT_EQ(NlsMatcherIdentifyEnd(nls), N_OK);
	// The details record outlives the identification and is released by the caller.
	NlsMatcherMatchDetailsFree(pFaceDetails);

	OwnedHandle nl;
	ASSERT_EQ(NLMatcherCreate(nl.out()), N_OK);
	seam.scores.faces = {0};
	EXPECT_EQ(NLMatcherVerify(nl, faceRecord.data(), faceRecord.size(), faceRecord.data(), faceRecord.size(),
				  &similarity),
		N_OK);
	EXPECT_DOUBLE_EQ(similarity, 0.55);
	EXPECT_EQ(NLMatcherVerify(nl, faces.data(), faces.size(), faceRecord.data(), faceRecord.size(), &similarity),
		N_E_FILE_FORMAT)
		<< "a face template is not a face record";

	OwnedHandle nfs;
	ASSERT_EQ(NfsMatcherCreate(nfs.out()), N_OK);
	seam.scores.fingers = {91};
	NfsMatcherMatchDetails *pFingerDetails = nullptr;
	NInt32 score = 0;
	ASSERT_EQ(NfsMatcherVerify(nfs, fingers.data(), fingers.size(), fingers.data(), fingers.size(), &pFingerDetails,
				  &score),
		N_OK);
	// Finger scores are integers and reach the caller unscaled, unlike the face similarity above.
	EXPECT_EQ(score, 91);
	ASSERT_NE(pFingerDetails, nullptr);
	EXPECT_EQ(pFingerDetails->Score, 91);
	NfsMatcherMatchDetailsFree(pFingerDetails);
	// A second buffer of the wrong kind: no record, and the matcher idle.
	pFingerDetails = nullptr;
	EXPECT_LT(NfsMatcherVerify(nfs, fingers.data(), fingers.size(), faces.data(), faces.size(), &pFingerDetails, &score),
		0);
	EXPECT_EQ(pFingerDetails, nullptr);
	// Verify closes the identification it opened even when the second buffer fails, so there is
	// nothing left to end.
	EXPECT_EQ(NfsMatcherIdentifyEnd(nfs), N_E_INVALID_OPERATION);

	OwnedHandle ne;
	ASSERT_EQ(NEMatcherCreate(ne.out()), N_OK);
	seam.scores.irises = {52};
	NEMatcherMatchDetails *pIrisDetails = nullptr;
	ASSERT_EQ(NEMatcherVerify(ne, irisRecord.data(), irisRecord.size(), irisRecord.data(), irisRecord.size(),
				  &pIrisDetails, &score),
		N_OK);
	EXPECT_EQ(score, 52);
	ASSERT_NE(pIrisDetails, nullptr);
	EXPECT_EQ(pIrisDetails->Score, 52);
	NEMatcherMatchDetailsFree(pIrisDetails);
}

TEST(SimpleMatchers, ParametersAreTheInnerMatchersSlices)
{
	OwnedHandle nls, nl, nfs, nf, nes, ne;
	ASSERT_EQ(NlsMatcherCreate(nls.out()), N_OK);
	ASSERT_EQ(NLMatcherCreate(nl.out()), N_OK);
	ASSERT_EQ(NfsMatcherCreate(nfs.out()), N_OK);
	ASSERT_EQ(NFMatcherCreate(nf.out()), N_OK);
	ASSERT_EQ(NesMatcherCreate(nes.out()), N_OK);
	ASSERT_EQ(NEMatcherCreate(ne.out()), N_OK);

	// All six fresh matchers show the same default of 48, each under its own part and id. The face
	// matchers give it on the similarity scale, 0.55 + 48 / 400 = 0.67, hence the NDouble reads.
	EXPECT_NEAR(Read<NDouble>(nls, 1, 100, nptDouble), 0.67, 1e-12);
	EXPECT_NEAR(Read<NDouble>(nl, 0, 10000, nptDouble), 0.67, 1e-12);
	EXPECT_EQ(Read<NInt32>(nfs, 0, 100, nptInt32), 48);
	EXPECT_EQ(Read<NInt32>(nf, 0, 200, nptInt32), 48);
	EXPECT_EQ(Read<NInt32>(nes, 1, 100, nptInt32), 48);
	EXPECT_EQ(Read<NInt32>(ne, 0, 10000, nptInt32), 48);

	// A write reaches the inner matcher and reads back through another id.
	ASSERT_EQ(WriteInt(nfs, 0, 100, 60), N_OK);
	EXPECT_EQ(Read<NInt32>(nfs, 1, 100, nptInt32), 60);
	OwnedHandle copy;
	ASSERT_EQ(NfsMatcherCreate(copy.out()), N_OK);
	ASSERT_EQ(NObjectCopyParameters(copy, nfs), N_OK);
	EXPECT_EQ(Read<NInt32>(copy, 0, 100, nptInt32), 60);
	// Resetting drops the copied 60 and brings back the default of 48.
	ASSERT_EQ(NObjectResetParameters(copy), N_OK);
	EXPECT_EQ(Read<NInt32>(copy, 0, 100, nptInt32), 48);

	// No writes while an identification runs.
	const Bytes fingers = FingerTemplate({FingerRecord(nfpRightThumb)});
	ASSERT_EQ(NfsMatcherIdentifyStart(nfs, fingers.data(), fingers.size(), nullptr), N_OK);
	EXPECT_EQ(WriteInt(nfs, 0, 100, 30), N_E_INVALID_OPERATION);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_INVALID_OPERATION, "Cannot change parameters during identification", nullptr));
	EXPECT_EQ(NfsMatcherIdentifyEnd(nfs), N_OK);
	// The same write that was refused a moment ago passes once the identification has ended.
	EXPECT_EQ(WriteInt(nfs, 0, 100, 30), N_OK);

	EXPECT_EQ(NfsMatcherIdentifyStart(nullptr, fingers.data(), fingers.size(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "hMatcher is NULL", "hMatcher"));
	// The face matcher is idle, yet the error is about its type and not its state, so the handle
	// type is checked first.
	EXPECT_EQ(NfsMatcherIdentifyEnd(nls), N_E_ARGUMENT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT, "hMatcher type is not the one that is expected", "hMatcher"));
}

} // namespace SimpleMatchersCases
