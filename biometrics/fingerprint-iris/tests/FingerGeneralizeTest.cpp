/*
 * Exercises the merge of several stored fingerprint records into one generalised record. A square
 * matrix of pairwise matching details says which minutiae correspond, and the merge turns those
 * pairs into clusters across records. Most tests write the matrix by hand, so scores, pairs and
 * alignment are exact and the averages can be checked by arithmetic; the last one fills it with a
 * real matcher. Records are built first, then the matrix, then the merge runs, and its result
 * code, base index and merged handle are read together.
 */
#include <KitTest.h>
#include <NFMatchingDetails.h>

#include "FingerMatchSupport.h"
#include "fingerprint/FingerGeneralize.h"

#include <utility>
#include <vector>

namespace FingerGeneralizeCases
{

using namespace Biometrics;
using namespace FingerMatchSupport;

namespace
{

using Pairs = std::vector<std::pair<int, int>>;

// The merge of stored records through a row-by-row details matrix.
NResult Generalize(const std::vector<std::vector<NByte>> &records, std::vector<KitTest::OwnedHandle> &details,
	KitTest::OwnedHandle &merged, NInt32 *pBase)
{
	// These arrays only borrow the record bytes and detail handles, so both arguments must stay
	// alive and unresized until the call returns.
	std::vector<const void *> buffers;
	std::vector<NSizeType> sizes;
	std::vector<HNFMatchingDetails> handles;
	for (const std::vector<NByte> &record : records)
	{
		buffers.push_back(record.data());
		sizes.push_back(record.size());
	}
	for (KitTest::OwnedHandle &handle : details) handles.push_back(handle);
	return FingerGeneralizeRecords(static_cast<NInt32>(records.size()), buffers.data(), sizes.data(), handles.data(),
		merged.out(), pBase);
}

// Records and the matrix of their details, every comparison without any
// turn or move unless set.
class Merge
{
public:
	explicit Merge(const std::vector<RecordPlan> &plans) : count_(static_cast<NInt32>(plans.size()))
	{
		for (const RecordPlan &plan : plans)
		{
			buffers_.push_back(StoredRecord(plan));
			EXPECT_FALSE(buffers_.back().empty());
		}
		// Diagonal slots stay empty handles, since no record is compared with itself. The other
		// slots start with score 10 and no pairs, so a test states only what differs.
		details_.resize(static_cast<size_t>(count_ * count_));
		for (NInt32 i = 0; i < count_; ++i)
			for (NInt32 j = 0; j < count_; ++j)
				if (i != j) Set(i, j, 10, {});
	}

	// Record i as probe against record j: the score and the main slot's
	// pairs (minutia of i, minutia of j).
	NFSubMatchingDetailsData &Set(NInt32 i, NInt32 j, NInt32 score, const Pairs &pairs)
	{
		// The slot is row-major with the probe as row: of four records, probe 3 against 1 is slot
		// 13. The returned reference points into that slot's details, so use it before setting the
		// same slot again.
		KitTest::OwnedHandle &handle = details_[static_cast<size_t>(i * count_ + j)];
		EXPECT_EQ(NFMatchingDetailsCreate(NFalse, 255, 255, 255, 255, 255, 255, handle.out()), N_OK);
		DetailsOf<NMatchingDetailsBaseData>(handle).score = score;
		NFSubMatchingDetailsData &main = DetailsOf<NFMatchingDetailsData>(handle).subDetails[0];
		main.matchedCount = static_cast<NInt32>(pairs.size());
		for (size_t k = 0; k < pairs.size(); ++k) main.pPairs[k] = {pairs[k].first, pairs[k].second};
		return main;
	}
	// Both ways.
	void Link(NInt32 i, NInt32 j, const Pairs &pairs)
	{
		Set(i, j, 10, pairs);
		Pairs reversed;
		for (const auto &[a, b] : pairs) reversed.push_back({b, a});
		Set(j, i, 10, reversed);
	}

	NResult Run(KitTest::OwnedHandle &merged, NInt32 *pBase) { return Generalize(buffers_, details_, merged, pBase); }

private:
	NInt32 count_;
	std::vector<std::vector<NByte>> buffers_;
	std::vector<KitTest::OwnedHandle> details_;
};

RecordPlan Finger(const std::vector<NFMinutia> &minutiae)
{
	RecordPlan plan;
	plan.subRecords[0] = minutiae;
	return plan;
}

std::vector<NFMinutia> MainMinutiae(HNFRecord hRecord)
{
	std::vector<NFMinutia> minutiae(NFR_MAX_FINGER_MINUTIA_COUNT);
	// A negative error code from the getter becomes an empty list, so a failed read shows up as a
	// wrong count in the calling test.
	minutiae.resize(static_cast<size_t>(std::max(0, NFRecordGetMinutiae(hRecord, minutiae.data(), 255))));
	return minutiae;
}

} // namespace

// Two of three records suffice here. Positions are averaged, as X 100 and 102 give 101. Directions
// wrap at 256, so 250 and 6 average to 0, where a plain mean would give 128.
TEST(FingerGeneralize, ClustersSeenInTwoThirdsAreKept)
{
	// Minutia 0 in records 0 and 1 (directions 250 and 6), minutia 1 in
	// records 0 and 1, minutia 2 in records 0 and 2; record 2's second
	// minutia matched nothing.
	Merge three({Finger({Minutia(100, 100, 250), Minutia(200, 200, 40), Minutia(300, 120, 90, nfmtBifurcation)}),
		Finger({Minutia(102, 100, 6), Minutia(200, 204, 40)}),
		Finger({Minutia(300, 122, 90, nfmtBifurcation), Minutia(400, 400, 0)})});
	three.Link(0, 1, {{0, 0}, {1, 1}});
	three.Link(0, 2, {{2, 0}});
	KitTest::OwnedHandle merged;
	NInt32 base = -2;
	ASSERT_EQ(three.Run(merged, &base), N_OK);
	EXPECT_EQ(base, 0);
	const std::vector<NFMinutia> minutiae = MainMinutiae(merged);
	ASSERT_EQ(minutiae.size(), 3u);
	EXPECT_EQ(minutiae[0].X, 101);
	EXPECT_EQ(minutiae[0].Direction, 0);
	EXPECT_EQ(minutiae[1].Y, 202);
	EXPECT_EQ(minutiae[1].Direction, 40);
	EXPECT_EQ(minutiae[2].Y, 121);
	EXPECT_EQ(minutiae[2].Type, nfmtBifurcation);

	// Of four records, two are too few and three enough.
	std::vector<RecordPlan> plans(4, Finger({Minutia(100, 100, 10), Minutia(250, 250, 70)}));
	// Minutia 0 is paired in two of four records, below two thirds, and is dropped. Minutia 1
	// reaches three records through record 0, although records 1 and 2 are never paired directly.
	// X 250 shows which one survived.
	Merge four(plans);
	four.Link(0, 1, {{0, 0}, {1, 1}});
	four.Link(0, 2, {{1, 1}});
	ASSERT_EQ(four.Run(merged, &base), N_OK);
	const std::vector<NFMinutia> kept = MainMinutiae(merged);
	ASSERT_EQ(kept.size(), 1u);
	EXPECT_EQ(kept[0].X, 250);

	// A pair with score 0: no record.
	four.Set(3, 1, 0, {});
	// The call still succeeds, so callers must look at the base index or the handle to learn that
	// nothing was merged. The handle from the previous run is passed in again and must end up
	// null.
	ASSERT_EQ(four.Run(merged, &base), N_OK);
	EXPECT_EQ(base, -1);
	EXPECT_EQ(static_cast<HNObject>(merged), nullptr);
}

TEST(FingerGeneralize, RidgeCountVotesAndGeometry)
{
	std::vector<RecordPlan> plans;
	// The votes tie at two for 3 and two for 4; the expected result, 3, is also the count in the
	// base record.
	for (int count : {3, 4, 4, 3})
	{
		RecordPlan plan = Finger({Minutia(100, 100, 0), Minutia(140, 100, 0)});
		plan.ridgeCounts = {{0, 1, count}};
		plans.push_back(plan);
	}
	Merge votes(plans);
	// The score depends on the probe alone, so the rows sum to 30, 33, 36 and 39, and record 3
	// leads.
	for (NInt32 i = 0; i < 4; ++i)
		for (NInt32 j = 0; j < 4; ++j)
			if (i != j) votes.Set(i, j, 10 + i, {{0, 0}, {1, 1}});
	KitTest::OwnedHandle merged;
	NInt32 base = -2;
	ASSERT_EQ(votes.Run(merged, &base), N_OK);
	EXPECT_EQ(base, 3); // record 3 scored highest as probe
	NFMinutiaNeighbor slots[NF_MAX_MINUTIA_NEIGHBOR_COUNT];
	const NInt count = NFRecordGetMinutiaNeighbors(merged, 0, slots, NF_MAX_MINUTIA_NEIGHBOR_COUNT);
	bool found = false;
	// The neighbour is looked up by its index because its slot position is not part of what is
	// tested.
	for (NInt j = 0; j < count; ++j)
		if (slots[j].Index == 1)
		{
			EXPECT_EQ(slots[j].RidgeCount, 3);
			found = true;
		}
	EXPECT_TRUE(found);

	// A record turned by a quarter and moved comes back into the base frame.
	Merge turned({Finger({Minutia(200, 200, 10), Minutia(260, 200, 20)}),
		Finger({Minutia(200, 200, 10), Minutia(260, 200, 20)}), Finger({Minutia(230, 230, 74), Minutia(230, 290, 84)})});
	turned.Link(0, 1, {{0, 0}, {1, 1}});
	// Worked through for minutia (230, 230): relative to the centre it is (0, -30), the turn makes
	// it (-30, 0), and adding centre and translation gives (200, 200). Its direction is 74 + 192 =
	// 266, which wraps to 10. The position checks allow one pixel for rounding.
	NFSubMatchingDetailsData &toTurned = turned.Set(0, 2, 10, {{0, 0}, {1, 1}});
	toTurned.centerX = 230;
	toTurned.centerY = 260;
	toTurned.rotation = 192; // the probe is the gallery turned back a quarter
	toTurned.translationX = 0;
	toTurned.translationY = -60;
	ASSERT_EQ(turned.Run(merged, &base), N_OK);
	const std::vector<NFMinutia> minutiae = MainMinutiae(merged);
	ASSERT_EQ(minutiae.size(), 2u);
	EXPECT_NEAR(minutiae[0].X, 200, 1);
	EXPECT_NEAR(minutiae[0].Y, 200, 1);
	EXPECT_NEAR(minutiae[1].X, 260, 1);
	EXPECT_EQ(minutiae[0].Direction, 10);
}

TEST(FingerGeneralize, PairIndexesBeyondTheSubRecordAreRefused)
{
	Merge merge({Finger({Minutia(100, 100, 0)}), Finger({Minutia(100, 100, 0)}), Finger({Minutia(100, 100, 0)})});
	// Each record has one minutia, so 0 is the only valid index. The bad pair lies between records
	// 1 and 2, so checking only the first row would miss it. On failure the base index keeps its
	// initial -2.
	merge.Set(1, 2, 10, {{0, 5}});
	KitTest::OwnedHandle merged;
	NInt32 base = -2;
	EXPECT_EQ(merge.Run(merged, &base), N_E_ARGUMENT);
	EXPECT_EQ(base, -2);
	EXPECT_EQ(static_cast<HNObject>(merged), nullptr);
}

TEST(FingerGeneralize, ImpressionsMergeIntoOneRecord)
{
	// Three impressions of a generator finger, matched every way by the
	// engine, merge into a record that matches each of them.
	const std::vector<std::vector<NByte>> impressions =
		ImpressionRecords(FingerSynth::MakeFinger(7100), 40, 3, 10, 20, 3);
	std::vector<KitTest::OwnedHandle> details(9);
	Engine engine(false);
	for (size_t i = 0; i < 3; ++i)
		for (size_t j = 0; j < 3; ++j)
		{
			// The diagonal stays empty, as in the handmade matrices. Elsewhere impression i is
			// loaded and j matched against it, filling row i; the result is copied out before the
			// engine goes on to the next match.
			if (i == j) continue;
			ASSERT_EQ(engine.Load(impressions[i], details[i * 3 + j].out()), N_OK);
			ASSERT_EQ(engine.Match(impressions[j]), N_OK);
			ASSERT_EQ(NMatchingDetailsBaseCopyFrom(details[i * 3 + j], engine.Data()->hDetails), N_OK);
		}
	KitTest::OwnedHandle merged;
	NInt32 base = -1;
	ASSERT_EQ(Generalize(impressions, details, merged, &base), N_OK);
	// A successful result alone does not prove that a record exists, so the base index is checked
	// before the handle is used.
	ASSERT_GE(base, 0);
	const std::vector<NFMinutia> minutiae = MainMinutiae(merged);
	EXPECT_GE(minutiae.size(), 10u);
	NSizeType size = 0;
	ASSERT_EQ(NFRecordGetSize(merged, 0, &size), N_OK);
	// The size is queried first because the buffer must be allocated before saving. The merged
	// record then goes through its stored form, so this also checks that it can be serialised and
	// loaded again.
	std::vector<NByte> mergedBytes(size);
	ASSERT_EQ(NFRecordSaveToMemory(merged, mergedBytes.data(), size, 0, &size), N_OK);
	ASSERT_EQ(engine.Load(mergedBytes), N_OK);
	for (const std::vector<NByte> &impression : impressions)
	{
		ASSERT_EQ(engine.Match(impression), N_OK);
		EXPECT_GT(engine.Score(), 48);
	}
}

} // namespace FingerGeneralizeCases
