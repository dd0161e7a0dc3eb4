// Iris matching on records of generated eyes: genuine pairs (the eye turned,
// dilated, moved, with new noise) score above 0 and impostors 0, as a plain
// Hamming distance over the same shifts separates them; the rotation range,
// block counts, record generations and score scale.

#include "IrisRecordMaker.h"
#include <KitOwned.h>
#include <NMatcher.h>
#include <NTemplate.h>

#include <KitTest.h>

#include "details/MatchingDetailsData.h"
#include "iris/IrisMatching.h"
#include "matching/MatcherData.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace IrisMatchingCases
{

using namespace Biometrics;
using IrisTest::HammingReference;
using IrisTest::StoredRecordOf;

namespace
{

IrisMatchParams Defaults()
{
	IrisGroup group = {};
	NMatcherSetIrisDefaults(&group);
	return group.Params;
}

class Matcher
{
public:
	Matcher() { EXPECT_EQ(IrisMatchDataCreate(&data_), N_OK); }
	~Matcher() { IrisMatchDataFree(data_); }
	Matcher(const Matcher &) = delete;
	Matcher &operator=(const Matcher &) = delete;

	NResult Load(const std::vector<NByte> &probe, const IrisMatchParams &params)
	{
		return IrisMatchDataLoadProbe(data_, probe.data(), probe.size(), &params, nullptr);
	}
	// The score, or the failure's code.
	NInt32 Match(const std::vector<NByte> &gallery, const IrisMatchParams &params, NInt32 *pRaw = nullptr)
	{
		const NResult result = IrisMatchRecords(data_, gallery.data(), gallery.size(), &params);
		if (N_FAILED(result)) return result;
		const NMatchingDetailsBaseData &details = DetailsOf<NMatchingDetailsBaseData>(IrisMatchDataDetails(data_));
		if (pRaw) *pRaw = details.rawScore;
		return details.score;
	}
	IrisMatchData *Get() const { return data_; }

private:
	IrisMatchData *data_ = nullptr;
};

// Impressions turned by up to 5 degrees from their eye's first, so that
// any two are at most 10 degrees apart.
struct Impressions
{
	std::vector<std::vector<NByte>> records; // eye e, impression i at 3e + i
};

constexpr int eyeCount = 5, impressionCount = 3;

const Impressions &Generated()
{
	static const Impressions made = [] {
		Impressions all;
		for (int e = 0; e < eyeCount; ++e)
		{
			EyeSynth::Scene base = EyeSynth::RandomScene(100 + e, false);
			base.noiseSigma = 4;
			const EyeSynth::Eye eye = EyeSynth::MakeEye(100 + e);
			for (int i = 0; i < impressionCount; ++i)
			{
				const EyeSynth::Scene scene = i == 0 ? base : EyeSynth::Impression(base, 1000 * e + i, 5);
				all.records.push_back(StoredRecordOf(EyeSynth::Render(eye, scene), scene));
			}
		}
		return all;
	}();
	return made;
}

// One random iris code: a large and a small block.
struct Code
{
	std::vector<NByte> large = std::vector<NByte>(2048), small = std::vector<NByte>(256);
};

Code RandomCode(uint32_t seed)
{
	std::mt19937 random(seed);
	Code code;
	for (NByte &b : code.large) b = static_cast<NByte>(random());
	for (NByte &b : code.small) b = static_cast<NByte>(random());
	return code;
}

// The record of a code with the eye turned by columns of the small block
// (1 bit there, 4 of the large block) and a share of its bits flipped.
std::vector<NByte> TurnedRecord(const Code &code, NInt32 columns, double flipped, uint32_t seed)
{
	std::vector<NByte> stored = Generated().records[0];
	NByte *large = stored.data() + 16 + 4, *small = large + 2048 + 4;
	IrisTest::TurnRows(code.large.data(), 32, 64, 4 * columns, large);
	IrisTest::TurnRows(code.small.data(), 16, 16, columns, small);
	std::mt19937 random(seed);
	std::bernoulli_distribution flip(flipped);
	for (NByte *block : {large, small})
	{
		const int bytes = block == large ? 2048 : 256;
		for (int i = 0; i < bytes * 8; ++i)
			if (flip(random)) block[i / 8] ^= static_cast<NByte>(0x80 >> (i % 8));
	}
	return stored;
}

// A stored record with its header changed.
std::vector<NByte> WithProductType(std::vector<NByte> stored, NUInt16 productType)
{
	stored[13] = static_cast<NByte>(productType);
	stored[14] = static_cast<NByte>(productType >> 8);
	return stored;
}

} // namespace

TEST(IrisMatching, GenuinePairsScoreAndImpostorsDoNot)
{
	const Impressions &made = Generated();
	for (const std::vector<NByte> &record : made.records) ASSERT_EQ(record.size(), 2328u);
	const IrisMatchParams params = Defaults();
	Matcher matcher;
	double worstGenuine = 0, bestImpostor = 1;
	NInt32 lowestGenuine = 0x7FFFFFFF, highestImpostor = 0, impostorZeros = 0, impostors = 0;
	for (int p = 0; p < eyeCount * impressionCount; ++p)
	{
		ASSERT_EQ(matcher.Load(made.records[p], params), N_OK);
		HammingReference reference(IrisTest::FullCodeOf(made.records[p]), 11);
		for (int g = 0; g < eyeCount * impressionCount; ++g)
		{
			if (g == p) continue;
			const NInt32 score = matcher.Match(made.records[g], params);
			const double distance = reference.Distance(IrisTest::FullCodeOf(made.records[g]));
			if (g / impressionCount == p / impressionCount)
			{
				EXPECT_GT(score, 0) << p << " " << g;
				lowestGenuine = std::min(lowestGenuine, score);
				worstGenuine = std::max(worstGenuine, distance);
			}
			else
			{
				highestImpostor = std::max(highestImpostor, score);
				impostorZeros += score == 0;
				++impostors;
				bestImpostor = std::min(bestImpostor, distance);
			}
		}
	}
	// The filters' bits are correlated over neighbouring cells, so impostors'
	// raw scores pass the coarse threshold now and then and reach the low end
	// of the scale; they stay below the matcher's iris threshold (24), far
	// below every genuine pair, as the plain distances say too.
	EXPECT_LT(highestImpostor, 24);
	EXPECT_GT(impostorZeros, impostors / 4);
	EXPECT_GT(lowestGenuine, 10 * 24);
	EXPECT_LT(worstGenuine, bestImpostor);
	RecordProperty("LowestGenuineScore", lowestGenuine);
	RecordProperty("HighestImpostorScore", highestImpostor);
	RecordProperty("WorstGenuineDistance", std::to_string(worstGenuine));
	RecordProperty("BestImpostorDistance", std::to_string(bestImpostor));

	// A record against itself, at every speed, and without the vertical
	// paths: the largest score there is.
	for (NInt32 speed : {0, 128, 256})
	{
		IrisGroup group = {};
		NMatcherSetIrisDefaults(&group);
		NMatcherSetIrisMatchingSpeed(&group, speed);
		ASSERT_EQ(matcher.Load(made.records[0], group.Params), N_OK);
		NInt32 raw = 0;
		const NInt32 self = matcher.Match(made.records[0], group.Params, &raw);
		EXPECT_EQ(self, IrisNormalizeScore(raw));
		EXPECT_GT(self, matcher.Match(made.records[1], group.Params)) << speed;
		group.Params.NormalizeScore = NFalse;
		EXPECT_EQ(matcher.Match(made.records[0], group.Params), raw);
	}
}

// The multi-modal matcher reaches the iris comparison through its iris
// engine: an eye is identified among other eyes' templates.
TEST(IrisMatching, TheMatcherIdentifiesAnEyeThroughItsIrisEngine)
{
	const Impressions &made = Generated();
	const auto templateOf = [](const std::vector<NByte> &record) {
		const void *pRecord = record.data();
		const NSizeType recordSize = record.size();
		NSizeType irisSize = 0;
		EXPECT_EQ(NETemplateCalculateSize(1, &recordSize, &irisSize), N_OK);
		std::vector<NByte> irises(irisSize);
		EXPECT_EQ(NETemplateSaveFromRecords(1, &pRecord, &recordSize, irises.data(), irisSize, &irisSize), N_OK);
		NSizeType size = 0;
		EXPECT_EQ(NTemplateCalculateSize(0, 0, irises.size(), 0, 0, &size), N_OK);
		std::vector<NByte> bytes(size);
		EXPECT_EQ(NTemplateSaveFromTemplates(nullptr, 0, nullptr, 0, irises.data(), irises.size(), nullptr, 0, nullptr, 0,
					  bytes.data(), size, &size),
			N_OK);
		return bytes;
	};
	KitTest::OwnedHandle matcher;
	ASSERT_EQ(NMatcherCreate(matcher.out()), N_OK);
	const std::vector<NByte> probe = templateOf(made.records[0]);
	HNMatchingDetails hDetails = nullptr;
	ASSERT_EQ(NMIdentifyStartEx(matcher, probe.data(), probe.size(), &hDetails), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast());
	KitTest::OwnedHandle details(hDetails);
	std::vector<NInt32> scores;
	for (int g : {1, 2, impressionCount, 2 * impressionCount})
	{
		const std::vector<NByte> gallery = templateOf(made.records[g]);
		NInt32 score = -1;
		ASSERT_EQ(NMIdentifyNextEx(matcher, gallery.data(), gallery.size(), hDetails, &score), N_OK)
			<< KitTest::ErrorMessage(NErrorGetLast());
		scores.push_back(score);
	}
	EXPECT_EQ(NMIdentifyEnd(matcher), N_OK);
	EXPECT_GE(scores[0], 48) << "the same eye";
	EXPECT_GE(scores[1], 48) << "the same eye";
	EXPECT_EQ(scores[2], 0) << "another eye";
	EXPECT_EQ(scores[3], 0) << "another eye";
}

TEST(IrisMatching, RotationRangeAndBlocks)
{
	const Impressions &made = Generated();
	IrisMatchParams params = Defaults();
	Matcher matcher;
	// No rotation range: no shift is tried.
	for (NByte rotation : {0, 1})
	{
		params.MaximalRotation = rotation;
		ASSERT_EQ(matcher.Load(made.records[0], params), N_OK);
		NInt32 raw = -1;
		EXPECT_EQ(matcher.Match(made.records[0], params, &raw), 0);
		EXPECT_EQ(raw, 0);
	}
	// A wider range is set at the next load and still matches.
	params.MaximalRotation = 40;
	ASSERT_EQ(matcher.Load(made.records[0], params), N_OK);
	EXPECT_GT(matcher.Match(made.records[1], params), 0);

	// A gallery record without blocks scores 0; one with a single block
	// cannot be read at all.
	params = Defaults();
	ASSERT_EQ(matcher.Load(made.records[0], params), N_OK);
	KitTest::OwnedHandle empty;
	ASSERT_EQ(NERecordCreate(640, 480, 0, empty.out()), N_OK);
	ASSERT_EQ(NERecordSetCbeffProductType(empty, 0x0100), N_OK);
	std::vector<NByte> bare(16);
	NSizeType size = 0;
	ASSERT_EQ(NERecordSaveToMemory(empty, bare.data(), bare.size(), 0, &size), N_OK);
	EXPECT_EQ(matcher.Match(bare, params), 0);
	std::vector<NByte> single(made.records[0].begin(), made.records[0].begin() + 16 + 4 + 2048);
	single[15] = 1;
	single[4] = static_cast<NByte>(single.size());
	single[5] = static_cast<NByte>(single.size() >> 8);
	EXPECT_EQ(matcher.Match(single, params), N_E_FILE_FORMAT);
	// A probe without blocks scores 0 against complete records.
	ASSERT_EQ(matcher.Load(bare, params), N_OK);
	EXPECT_EQ(matcher.Match(made.records[0], params), 0);
	EXPECT_EQ(matcher.Match(bare, params), 0);
}

// Two records of one random code, each turned by some columns of the small
// block and with 8 % of their bits flipped.  The coarse search tries the
// shifts up to MaximalRotation div 2 - 1 columns either way (4 at the
// default 11); a pair turned further apart never reaches the fine search.
TEST(IrisMatching, ShiftSearchCoversTheRotationRange)
{
	const struct
	{
		NInt32 probe, gallery;
		NByte rotation;
		bool found;
	} cases[] = {{0, 0, 11, true}, {3, -1, 11, true}, {-1, 3, 11, true}, {3, -2, 11, false}, {-2, 3, 11, false},
		{3, -2, 12, true}, {-2, 3, 12, true}, {3, -3, 12, false}, {5, -5, 22, true}, {-5, 5, 22, true},
		{6, -5, 22, false}};
	Matcher matcher;
	for (uint32_t seed : {1u, 2u, 3u})
	{
		const Code code = RandomCode(seed);
		for (const auto &c : cases)
		{
			for (NInt32 speed : {0, 256})
			{
				SCOPED_TRACE(testing::Message() << "seed " << seed << ", turned " << c.probe << " and " << c.gallery
												<< ", rotation " << int(c.rotation) << ", speed " << speed);
				IrisGroup group = {};
				NMatcherSetIrisDefaults(&group);
				NMatcherSetIrisMatchingSpeed(&group, speed);
				group.Params.MaximalRotation = c.rotation;
				ASSERT_EQ(matcher.Load(TurnedRecord(code, c.probe, 0.08, 10 * seed + 1), group.Params), N_OK);
				NInt32 raw = 0;
				const NInt32 score = matcher.Match(TurnedRecord(code, c.gallery, 0.08, 10 * seed + 2), group.Params, &raw);
				if (c.found)
				{
					EXPECT_GT(score, 1000);
				}
				else
				{
					EXPECT_EQ(score, 0);
					EXPECT_LE(raw, group.Params.ThresholdAfterSmall) << "the fine search ran";
				}
			}
		}
	}
}

TEST(IrisMatching, SpeedsSetTheirValuesOnly)
{
	IrisGroup group = {};
	NMatcherSetIrisDefaults(&group);
	EXPECT_EQ(group.MatchingSpeed, 0);
	EXPECT_EQ(group.Params.MaximalRotation, 11);
	EXPECT_TRUE(group.Params.UseVShifts);
	NMatcherSetIrisMatchingSpeed(&group, 256);
	EXPECT_FALSE(group.Params.UseVShifts);
	EXPECT_EQ(group.Params.ThresholdAfterSmall, 1536);
	group.Params.ThresholdAfterHShifts = 5;
	NMatcherSetIrisMatchingSpeed(&group, 64);
	EXPECT_EQ(group.MatchingSpeed, 64);
	EXPECT_FALSE(group.Params.UseVShifts);
	EXPECT_EQ(group.Params.ThresholdAfterSmall, 1536);
	EXPECT_EQ(group.Params.ThresholdAfterHShifts, 5);
}

TEST(IrisMatching, RecordGenerations)
{
	const Impressions &made = Generated();
	IrisMatchParams params = Defaults();
	Matcher matcher;
	const std::vector<NByte> old0 = WithProductType(made.records[0], 0x0042),
							 old1 = WithProductType(made.records[1], 0x0017);
	// Two old records match each other.
	ASSERT_EQ(matcher.Load(old0, params), N_OK);
	EXPECT_GT(matcher.Match(old1, params), 0);
	// Old against new fails unless allowed.
	EXPECT_EQ(matcher.Match(made.records[1], params), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, "Cannot match with template which was generated by Glastor 2.0", nullptr);
	ASSERT_EQ(matcher.Load(made.records[0], params), N_OK);
	EXPECT_EQ(matcher.Match(old1, params), N_E_FAILED);
	// Two new generations of other high bytes are no mismatch.
	EXPECT_GT(matcher.Match(WithProductType(made.records[1], 0x0300), params), 0);
	params.MatchWithGlastor20Records = NTrue;
	EXPECT_GT(matcher.Match(old1, params), 0);

	// The data's details are cleared before each comparison.
	params = Defaults();
	EXPECT_GT(matcher.Match(made.records[1], params), 0);
	EXPECT_EQ(matcher.Match(made.records[3], params), 0);
	EXPECT_EQ(DetailsOf<NMatchingDetailsBaseData>(IrisMatchDataDetails(matcher.Get())).rawScore < 42656, true);
}

TEST(IrisMatching, DataAndDetails)
{
	EXPECT_EQ(IrisMatchDataCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppData is NULL", "ppData");
	IrisMatchDataFree(nullptr);

	const Impressions &made = Generated();
	IrisMatchParams params = Defaults();
	Matcher matcher;
	// Nothing to compare with before a probe is loaded.
	EXPECT_EQ(matcher.Match(made.records[0], params), N_E_INVALID_OPERATION);
	HNObject hDetails = nullptr;
	ASSERT_EQ(IrisMatchDataLoadProbe(matcher.Get(), made.records[0].data(), made.records[0].size(), &params, &hDetails),
		N_OK);
	KitTest::OwnedHandle owned(hDetails);
	NBool isIris = NFalse;
	ASSERT_EQ(NTypeIsInstance(NEMatchingDetailsTypeOf(), hDetails, &isIris), N_OK);
	EXPECT_TRUE(isIris);
	EXPECT_NE(hDetails, IrisMatchDataDetails(matcher.Get()));
	// A damaged probe fails as the record reader says, and leaves nothing
	// loaded.
	std::vector<NByte> damaged = made.records[0];
	damaged[0] = 'X';
	EXPECT_EQ(matcher.Load(damaged, params), N_E_FILE_FORMAT);
	EXPECT_EQ(matcher.Match(made.records[0], params), N_E_INVALID_OPERATION);

	// The score scale: 0 below 42656 and until the polynomial reaches 0.5.
	EXPECT_EQ(IrisNormalizeScore(42655), 0);
	EXPECT_EQ(IrisNormalizeScore(42656), 0);
	EXPECT_EQ(IrisNormalizeScore(0), 0);
	EXPECT_EQ(IrisNormalizeScore(1000000), static_cast<NInt32>(1e6 * (1e6 * 8.246115e-10 + 0.0004140629) - 19.16202 + 0.5));
	EXPECT_EQ(IrisNormalizeScore(0x7FFFFFFF), 0x7FFFFFFF);

	// Below 0 the coarse threshold counts as 0: matching still works.
	ASSERT_EQ(matcher.Load(made.records[0], params), N_OK);
	params.ThresholdAfterSmall = -5;
	EXPECT_GT(matcher.Match(made.records[1], params), 0);
	EXPECT_EQ(matcher.Match(made.records[4], params), 0);
}

}
