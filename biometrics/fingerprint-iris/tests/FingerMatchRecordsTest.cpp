/*
 * Checks the comparison of stored finger and palm records from the outside: each record is built
 * as bytes, given to an Engine as probe or gallery, and judged by result codes, score and paired
 * minutiae. An Engine holds its own parameter group and match data; Load prepares the probe, and
 * each later Match overwrites the same details that Score and Slot read. A value needed after the
 * next Match therefore has to be copied first. Two tests go below that level, to the two
 * similarity functions and to the work block that holds scratch memory. Random sets come from
 * fixed seeds, so a failure can be repeated.
 */
#include <KitTest.h>
#include <NFMatchingDetails.h>

#include "FingerMatchSupport.h"
#include "fingerprint/FingerMatchData.h"

#include <algorithm>
#include <random>
#include <vector>

namespace FingerMatchRecordsCases
{

using namespace Biometrics;
using namespace FingerMatchSupport;

namespace
{

// Fills only the main sub-record and keeps the plan's defaults for the rest. An empty result means
// that a building step failed, which is why callers assert on it before matching.
std::vector<NByte> FingerBytes(const std::vector<NFMinutia> &minutiae)
{
	RecordPlan plan;
	plan.subRecords[0] = minutiae;
	return StoredRecord(plan);
}

enum class Method
{
	Indexed,
	Plain
};

// Changes only the engine's parameter group. Load and Match each read that group when called, so a
// probe already loaded stays as it was prepared.
void Choose(Engine &engine, Method method)
{
	engine.Params().UseOld = method == Method::Plain ? NTrue : NFalse;
}

} // namespace

TEST(FingerMatchRecords, TurnedAndMovedSetPairsEveryMinutia)
{
	std::mt19937 random(1670);
	const std::vector<NFMinutia> gallery = RandomMinutiae(random, 40, 90, 410);
	const std::vector<NByte> galleryBytes = FingerBytes(gallery);
	// A turn of 16 is 16/256 of a circle, 22.5 degrees, taken about the set's centroid. With the
	// centroid near 250, a corner 160 away on both axes swings to about 160 * (0.924 + 0.383) =
	// 209 from it, so even after the move the set stays inside the default 500 by 560 record.
	const std::vector<NByte> probeBytes = FingerBytes(Turned(gallery, 16, 30, -20));
	// The generator has moved on since the gallery was drawn, so this set is unrelated to it
	// though equal in size and spread.
	const std::vector<NByte> otherBytes = FingerBytes(RandomMinutiae(random, 40, 90, 410));
	ASSERT_FALSE(galleryBytes.empty());
	ASSERT_FALSE(probeBytes.empty());
	for (Method method : {Method::Indexed, Method::Plain})
	{
		SCOPED_TRACE(method == Method::Indexed ? "indexed" : "plain");
		Engine engine(false);
		Choose(engine, method);
		ASSERT_EQ(engine.Load(probeBytes), N_OK);
		ASSERT_EQ(engine.Match(galleryBytes), N_OK);
		const NFSubMatchingDetailsData &main = engine.Slot(0);
		EXPECT_EQ(main.matchedCount, 40);
		// Equal indexes alone would also hold if one pair were listed 40 times; counting the
		// distinct gallery indexes rules that out.
		std::vector<bool> seen(40);
		for (NInt32 i = 0; i < main.matchedCount; ++i)
		{
			// The probe was made minutia by minutia from the gallery.
			EXPECT_EQ(main.pPairs[i].ProbeIndex, main.pPairs[i].GalleryIndex);
			seen[static_cast<size_t>(main.pPairs[i].GalleryIndex)] = true;
		}
		EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 40);
		// Directions were shifted by a whole 16, so the rotation must be exact. Coordinates were
		// rounded after turning, hence the tolerance of 1 on the translation.
		EXPECT_EQ(main.rotation, 16);
		EXPECT_NEAR(main.translationX, 30, 1);
		EXPECT_NEAR(main.translationY, -20, 1);
		const NInt32 genuine = engine.Score();
		EXPECT_GT(genuine, 48);

		ASSERT_EQ(engine.Match(otherBytes), N_OK);
		// The unrelated set must stay under a tenth of the genuine score: for a genuine 100, at
		// most 9.
		EXPECT_LT(engine.Score() * 10, genuine);

		// The same comparison with the plain form of the similarity.
		engine.Data()->pSimilarity = MinutiaSimilarity;
		// The probe is not loaded again, so both similarity forms work from the same prepared
		// probe and must give the identical score.
		ASSERT_EQ(engine.Match(galleryBytes), N_OK);
		EXPECT_EQ(engine.Score(), genuine);
	}
}

TEST(FingerMatchRecords, BothSimilarityFormsAgree)
{
	std::mt19937 random(1671);
	auto lane = [&](int low, int high) { return static_cast<NInt16>(std::uniform_int_distribution<int>(low, high)(random)); };
	// Known flags are 0 or -1, and -1 has all sixteen bits set, so a flag can serve directly as a
	// lane mask. known(80) is set for draws 0 to 79 out of 0 to 99.
	auto known = [&](int percent) { return static_cast<NInt16>(lane(0, 99) < percent ? -1 : 0); };
	FingerMatchParams params = DefaultGroup(false).Params;
	// Neighbours that differ a little, so that every rule decides some slots.
	auto describe = [&](const MinutiaDescriptor *pNear) {
		MinutiaDescriptor d{};
		d.type = lane(0, 3);
		d.typeKnown = d.type != 0 ? -1 : 0;
		d.curvature = pNear ? static_cast<NInt16>(pNear->curvature + lane(-10, 10)) : lane(0, 254);
		d.curvatureKnown = known(80);
		d.g = pNear ? static_cast<NInt16>(pNear->g + lane(-10, 10)) : lane(0, 254);
		d.gKnown = known(80);
		for (int s = 0; s < minutiaDescriptorSlots; ++s)
		{
			d.neighborType[s] = lane(0, 3);
			d.neighborTypeKnown[s] = d.neighborType[s] != 0 ? -1 : 0;
			d.ridgeCountKnown[s] = known(70);
			// An unknown count is stored as -1. If the gallery's count is -1 but the probe's is
			// known, the probe gets max(0, -1 + change), which is 0 or 1.
			d.ridgeCount[s] = d.ridgeCountKnown[s] ? (pNear ? static_cast<NInt16>(std::max(0, pNear->ridgeCount[s] + lane(-2, 2))) : lane(0, 20)) : -1;
			// About one slot in ten gets distance -1, the mark of no distance. Where the gallery
			// has that mark, the probe has nothing to vary and draws a fresh distance.
			d.distance[s] = lane(0, 9) == 0 ? -1 : (pNear && pNear->distance[s] >= 0 ? static_cast<NInt16>(std::clamp(pNear->distance[s] + lane(-20, 20), 0, 254)) : lane(0, 254));
			// Angles are 256ths of a turn and wrap: 250 + 10 becomes 4, and 5 - 10 becomes 251.
			d.angle[s] = pNear ? static_cast<NInt16>((pNear->angle[s] + lane(-15, 15)) & 0xFF) : lane(0, 255);
		}
		return d;
	};
	int positive = 0;
	for (int round = 0; round < 1000; ++round)
	{
		// Declarators are initialised from left to right, so the gallery is complete when the
		// probe is derived from it.
		const MinutiaDescriptor gallery = describe(nullptr), probe = describe(&gallery);
		const bool typesKnown = gallery.typeKnown && probe.typeKnown;
		const bool sameType = typesKnown && gallery.type == probe.type;
		const int slots = round % 3 == 0 ? 4 : 8;
		// The change stays in force for the remaining rounds, so both functions are compared under
		// two distance limits.
		if (round == 500) params.MaxNeighborDistDiff = 40;
		const NInt32 plain = MinutiaSimilarity(gallery, probe, typesKnown, sameType, slots, params);
		EXPECT_EQ(MinutiaSimilaritySse2(gallery, probe, typesKnown, sameType, slots, params), plain) << round;
		positive += plain > 0;
	}
	// Two functions that returned 0 throughout would agree as well; this demands that enough
	// rounds reach a real score.
	EXPECT_GT(positive, 300);
}

TEST(FingerMatchRecords, RecordKindsAndParameterChecks)
{
	std::mt19937 random(1672);
	const std::vector<NFMinutia> minutiae = RandomMinutiae(random, 20, 90, 410);
	RecordPlan palmPlan;
	palmPlan.palm = true;
	palmPlan.subRecords[0] = minutiae;
	// Both records hold the same minutiae, so a refusal below can come only from the record kind.
	const std::vector<NByte> palm = StoredRecord(palmPlan), finger = FingerBytes(minutiae);
	ASSERT_FALSE(palm.empty());

	const char *kindMessage = "Passed finger NFRecord to palm NFMatcher or vice versa";
	for (bool palmEngine : {false, true})
	{
		const std::vector<NByte> &own = palmEngine ? palm : finger, &other = palmEngine ? finger : palm;
		Engine engine(palmEngine);
		EXPECT_EQ(engine.Load(other), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, kindMessage, nullptr);
		ASSERT_EQ(engine.Load(own), N_OK);
		ASSERT_EQ(engine.Match(own), N_OK);
		EXPECT_GT(engine.Score(), 0);
		// A failed gallery leaves no score behind.
		EXPECT_EQ(engine.Match(other), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, kindMessage, nullptr);
		EXPECT_EQ(engine.Score(), 0);
		// Ten bytes are too few for a record. Only a negative result is required, not a particular
		// code.
		const std::vector<NByte> cut(own.begin(), own.begin() + 10);
		EXPECT_LT(engine.Match(cut), 0);
		EXPECT_EQ(engine.Score(), 0);
		// The loaded probe outlives failed galleries and needs no second Load.
		ASSERT_EQ(engine.Match(own), N_OK);
		EXPECT_GT(engine.Score(), 0);
	}
	{
		Engine engine(true);
		engine.Params().UseOld = NTrue;
		EXPECT_EQ(engine.Load(palm), N_E_NOT_SUPPORTED);
		EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Parameter combination is not supported for palmprint matching", nullptr);
		// UseOld is put back first, so that the second refusal is due to UsePro alone.
		engine.Params().UseOld = NFalse;
		engine.Params().UsePro = NFalse;
		EXPECT_EQ(engine.Load(palm), N_E_NOT_SUPPORTED);
		// Matching without a probe is refused, not a comparison with stale data.
		EXPECT_EQ(engine.Match(palm), N_E_INVALID_OPERATION);
	}

	// A probe prepared for one method compared under the other's parameters.
	for (Method loaded : {Method::Indexed, Method::Plain})
	{
		Engine engine(false);
		Choose(engine, loaded);
		ASSERT_EQ(engine.Load(finger), N_OK);
		Choose(engine, loaded == Method::Plain ? Method::Indexed : Method::Plain);
		ASSERT_EQ(engine.Match(finger), N_OK);
		EXPECT_EQ(engine.Slot(0).matchedCount, 20);
		for (NInt32 i = 0; i < engine.Slot(0).matchedCount; ++i)
			EXPECT_EQ(engine.Slot(0).pPairs[i].ProbeIndex, engine.Slot(0).pPairs[i].GalleryIndex);
	}

	// Divisors of the comparison are refused when the probe is loaded.
	struct Zero
	{
		void (*apply)(FingerMatchParams &);
	};
	const Zero zeros[] = {
		{[](FingerMatchParams &p) { p.K = 0; }},
		{[](FingerMatchParams &p) { p.MinutiaCurvatureDiffMax = 0; }},
		{[](FingerMatchParams &p) { p.MinutiaGDiffMax = 0; }},
		{[](FingerMatchParams &p) { p.MinutiaePartRadius = 0; }},
	};
	for (const Zero &zero : zeros)
	{
		// A fresh engine for each case keeps an earlier zero from causing the next refusal.
		Engine engine(false);
		zero.apply(engine.Params());
		EXPECT_EQ(engine.Load(finger), N_E_ARGUMENT);
	}

	// Nothing compared: no weight, score 0.
	Engine engine(false);
	engine.Params().UseSubRecord = NFalse;
	engine.Params().UsedSubRecords = 0;
	ASSERT_EQ(engine.Load(finger), N_OK);
	ASSERT_EQ(engine.Match(finger), N_OK);
	EXPECT_EQ(engine.Score(), 0);
	// A count of -1 marks a slot that was not compared, unlike 0, which would mean compared
	// without pairs.
	EXPECT_EQ(engine.Slot(0).matchedCount, -1);

	// The caller's details have room for the probe's pairs.
	Engine withDetails(false);
	KitTest::OwnedHandle details;
	ASSERT_EQ(withDetails.Load(finger, details.out()), N_OK);
	NInt32 score = -1;
	ASSERT_EQ(NMatchingDetailsBaseGetScore(details, &score), N_OK);
	EXPECT_EQ(DetailsOf<NFMatchingDetailsData>(details).subDetails[0].pairCapacity, 20);
	EXPECT_EQ(DetailsOf<NFMatchingDetailsData>(details).subDetails[1].pairCapacity, 0);
}

TEST(FingerMatchRecords, GenerationsChooseTheSlots)
{
	std::mt19937 random(1673);
	const std::vector<NFMinutia> main = RandomMinutiae(random, 30, 90, 410);
	const std::vector<NFMinutia> light = RandomMinutiae(random, 20, 90, 410);
	// A first-generation record keeps in slots 4 and 5 what a second keeps
	// in its main sub-record and sub-record 1.
	RecordPlan first;
	first.cbeffProductType = 0x0100;
	// The lowest bit stands for sub-record 1: 31 declares sub-records 1 to 5, while the 1 used
	// below declares only the first.
	first.presence = 31;
	for (int k = 0; k < 4; ++k) first.subRecords[k] = RandomMinutiae(random, 10, 90, 410);
	first.subRecords[4] = main;
	first.subRecords[5] = light;
	RecordPlan second;
	second.cbeffProductType = 0x0200;
	second.presence = 1;
	second.subRecords[0] = main;
	second.subRecords[1] = light;
	const std::vector<NByte> firstBytes = StoredRecord(first), secondBytes = StoredRecord(second);
	ASSERT_FALSE(firstBytes.empty());
	ASSERT_FALSE(secondBytes.empty());

	Engine engine(false);
	ASSERT_EQ(engine.Load(firstBytes), N_OK);
	ASSERT_EQ(engine.Match(secondBytes), N_OK);
	EXPECT_EQ(engine.Slot(0).matchedCount, -1);
	// Results are filed under the probe's slot numbers. Here the probe's slot 4 meets the
	// gallery's main sub-record; with the roles exchanged below, the same pairing appears in slot
	// 0.
	EXPECT_EQ(engine.Slot(4).matchedCount, 30);
	EXPECT_GT(engine.Slot(4).base.score, 0);
	EXPECT_GT(engine.Score(), 0);

	Engine reverse(false);
	ASSERT_EQ(reverse.Load(secondBytes), N_OK);
	ASSERT_EQ(reverse.Match(firstBytes), N_OK);
	EXPECT_EQ(reverse.Slot(0).matchedCount, 30);
	EXPECT_EQ(reverse.Slot(4).matchedCount, -1);

	// A main score above the band decides alone: the record score is that
	// score before normalisation.
	Engine decided(false);
	decided.Params().NormalizeScore = NFalse;
	// With the limit at 0, a positive main score is enough to skip sub-record 1, whose count then
	// stays -1.
	decided.Params().SubRecordUseMaxScore = 0;
	ASSERT_EQ(decided.Load(secondBytes), N_OK);
	ASSERT_EQ(decided.Match(secondBytes), N_OK);
	EXPECT_EQ(decided.Slot(1).matchedCount, -1);
	EXPECT_EQ(decided.Score(), decided.Slot(0).base.score);

	// Unknown qualities leave the total as it is.
	Engine quality(false);
	// Both records keep the plan's default quality of 255, the unknown value.
	quality.Params().UseQuality = NTrue;
	ASSERT_EQ(quality.Load(secondBytes), N_OK);
	ASSERT_EQ(quality.Match(secondBytes), N_OK);
	ASSERT_EQ(engine.Load(secondBytes), N_OK);
	ASSERT_EQ(engine.Match(secondBytes), N_OK);
	EXPECT_EQ(quality.Score(), engine.Score());
}

TEST(FingerMatchRecords, WorkBlocksStopAtTheLimit)
{
	FingerWorkBlock block{};
	// The 64-bit first operand keeps the product from overflowing in int before the function sees
	// it.
	EXPECT_EQ(FingerWorkBlockReserve(block, NUInt64{65535} * 65535, sizeof(NInt32)), N_E_OVERFLOW);
	EXPECT_EQ(FingerWorkBlockReserve(block, fingerWorkBlockLimit / 4 + 1, sizeof(NInt32)), N_E_OVERFLOW);
	EXPECT_EQ(FingerWorkBlockReserve(block, ~NUInt64{0}, sizeof(NInt32)), N_E_OVERFLOW);
	EXPECT_EQ(block.pBlock, nullptr);
	EXPECT_EQ(FingerWorkBlockReserve(block, 1000, sizeof(NInt32)), N_OK);
	void *pFirst = block.pBlock;
	// A smaller request must keep the existing block, as the unchanged pointer shows.
	EXPECT_EQ(FingerWorkBlockReserve(block, 10, sizeof(NInt32)), N_OK);
	EXPECT_EQ(block.pBlock, pFirst);
	FingerWorkBlockFree(block);

	// Two palm sets whose matrix would pass the limit: refused, and the
	// data compares the next record as before.
	RecordPlan large;
	large.palm = true;
	large.ridgeCountsType = nfrctNone;
	large.width = large.height = 3200;
	// The grid is 100 wide with steps of 30, so x ends at 2990 and y at 2480, within 3200.
	// Comparing the set with itself needs 8300 * 8300 = 68,890,000 entries.
	for (int i = 0; i < 8300; ++i)
		large.subRecords[0].push_back(Minutia(20 + i % 100 * 30, 20 + i / 100 * 30, i * 37 % 256));
	const std::vector<NByte> largeBytes = StoredRecord(large);
	RecordPlan small;
	small.palm = true;
	std::mt19937 random(1674);
	small.subRecords[0] = RandomMinutiae(random, 30, 90, 410);
	const std::vector<NByte> smallBytes = StoredRecord(small);
	ASSERT_FALSE(largeBytes.empty());
	Engine palm(true);
	ASSERT_EQ(palm.Load(largeBytes), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(palm.Match(largeBytes), N_E_OVERFLOW);
	EXPECT_EQ(palm.Score(), 0);
	// The large probe is still loaded here; only the gallery is small.
	ASSERT_EQ(palm.Match(smallBytes), N_OK);
	ASSERT_EQ(palm.Load(smallBytes), N_OK);
	ASSERT_EQ(palm.Match(smallBytes), N_OK);
	EXPECT_EQ(palm.Slot(0).matchedCount, 30);

	// A non-null start value, never dereferenced, shows that a failed create resets the output to
	// null.
	FingerMatchData *pData = reinterpret_cast<FingerMatchData *>(1);
	EXPECT_EQ(FingerMatchDataCreate(NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppData is NULL", "ppData");
	{
		auto failure = KitTest::AllocationFailure::After(3);
		EXPECT_LT(FingerMatchDataCreate(NFalse, &pData), 0);
	}
	EXPECT_EQ(pData, nullptr);
	FingerMatchDataFree(nullptr);
}

TEST(FingerMatchRecords, GeneratorFingersSeparate)
{
	std::vector<std::vector<NByte>> records;
	for (int finger = 0; finger < 4; ++finger)
	{
		const std::vector<std::vector<NByte>> impressions =
			ImpressionRecords(FingerSynth::MakeFinger(7000 + finger), 100 * finger, 3, 15, 30, 4);
		records.insert(records.end(), impressions.begin(), impressions.end());
	}
	for (const std::vector<NByte> &record : records) ASSERT_FALSE(record.empty());
	NInt32 lowestGenuine = N_INT32_MAX, highestImpostor = 0;
	Engine engine(false);
	for (size_t probe = 0; probe < records.size(); ++probe)
	{
		ASSERT_EQ(engine.Load(records[probe]), N_OK);
		for (size_t gallery = 0; gallery < records.size(); ++gallery)
		{
			if (gallery == probe) continue;
			ASSERT_EQ(engine.Match(records[gallery]), N_OK);
			// Each finger adds three records in a row, so index / 3 names the finger: records 3 to
			// 5 all give 1.
			if (probe / 3 == gallery / 3)
				lowestGenuine = std::min(lowestGenuine, engine.Score());
			else
				highestImpostor = std::max(highestImpostor, engine.Score());
		}
	}
	// The weakest of the 24 same-finger comparisons must beat the strongest of the 108 others,
	// with 48 lying between them.
	EXPECT_GT(lowestGenuine, highestImpostor);
	EXPECT_GT(lowestGenuine, 48);
	EXPECT_LT(highestImpostor, 48);
}

} // namespace FingerMatchRecordsCases
