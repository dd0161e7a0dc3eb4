/*
 * Checks how stored voice records are grouped into phrases and how two phrases are compared, by
 * the correlation of their covariances and by their binary words. Records come either from
 * synthesized speech run through an extractor or from HandRecord, which fills in chosen numbers so
 * that results can be worked out by hand. They reach a phrase set as bytes, where the probe side
 * is loaded in one call and the gallery side is added record by record and then prepared. Both
 * similarities read phrases of that set, so loading has to come first.
 */
#include <KitTest.h>
#include <NCheck.h>
#include <NMemory.h>

#include "features/NSRecordData.h"
#include "voice/VoicePhrases.h"
#include "VoiceSpeech.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace VoiceMatchingCases
{

using namespace Biometrics;
using namespace VoiceSpeech;

namespace
{

// The loops below run to a literal 4 voices and 3 texts, so changing either list means changing
// them too.
const char *const voices[] = {"en-us+m3", "en+f2", "en-gb-scotland+m1", "en+f4"};
const char *const texts[] = {"My voice is my password, please let me in.",
	"Open the blue door at the end of the hall.", "Seven hundred and twenty one apples fell today."};

// Owns one phrase set for the length of a test. Pass it by reference, as the helpers do, because a
// copy would free the same pointer a second time.
struct PhraseSet
{
	PhraseSet() { EXPECT_EQ(VoicePhraseSetCreate(&p), N_OK); }
	~PhraseSet() { VoicePhraseSetFree(p); }
	VoicePhraseSet *p = nullptr;
};

// Speaks, extracts and serializes one take. Without a record the test is marked as failed and an
// empty vector is returned, so the caller can go on.
std::vector<uint8_t> StoredTake(HNSExtractor hExtractor, const Take &take, NInt32 phraseId)
{
	Extraction extraction = Extract(hExtractor, phraseId, Speak(take), take.rate);
	EXPECT_EQ(extraction.status, NSE_STATUS_RECORD) << take.voice << " " << take.text;
	if (!extraction.record) return {};
	return Stored(extraction.record.get());
}

NResult LoadProbe(PhraseSet &set, const std::vector<std::vector<uint8_t>> &records)
{
	// Only pointers into the caller's vectors are gathered here. Callers often pass a temporary
	// list, so the set must not need these bytes once the call is over.
	std::vector<const void *> buffers;
	std::vector<NSizeType> sizes;
	for (const auto &record : records)
	{
		buffers.push_back(record.data());
		sizes.push_back(record.size());
	}
	return VoicePhraseSetLoadProbe(set.p, buffers.data(), sizes.data(), static_cast<NInt>(records.size()));
}

// The gallery side refilled with one template's records, each prepared.
NResult LoadGallery(PhraseSet &set, const std::vector<std::vector<uint8_t>> &records)
{
	// Resetting the count makes the next record go to the first slot again, so the set can be used
	// for many comparisons.
	set.p->galleryUseCount = 0;
	for (size_t i = 0; i < records.size(); ++i)
		N_CHECK(VoicePhraseSetAddRecord(set.p, records[i].data(), records[i].size(), static_cast<NInt>(i), NFalse));
	// Preparation starts only when all records are in. N_CHECK hands the first failure to the
	// caller, possibly with the gallery half filled.
	for (NInt i = 0; i < set.p->galleryUseCount; ++i)
		N_CHECK(VoicePhrasePrepare(PhraseAt(set.p->gallery, i), &set.p->pWrk, &set.p->pWrk1,
			&set.p->wrkLengthAllocated));
	return N_OK;
}

struct Similarities
{
	double correl = 0;
	double binary = 0;
};

// Loads one record on each side and takes both similarities. The argument orders differ: the
// correlation takes the probe first, the binary similarity the gallery first. The work buffer
// belongs to the set and is passed by address with its capacity, so it can grow and serve the next
// comparison.
Similarities Compare(PhraseSet &set, const std::vector<uint8_t> &probe, const std::vector<uint8_t> &gallery)
{
	Similarities s;
	EXPECT_EQ(LoadProbe(set, {probe}), N_OK);
	EXPECT_EQ(LoadGallery(set, {gallery}), N_OK);
	const VoicePhrase &p = *PhraseAt(set.p->probe, 0), &g = *PhraseAt(set.p->gallery, 0);
	EXPECT_EQ(VoiceCorrelSim(&p, &g, &s.correl), N_OK);
	EXPECT_EQ(VoiceBinSim(PhraseRecord(g, 0), PhraseRecord(p, 0), 1, &set.p->pBinSimWrk,
				  &set.p->binSimWrkLengthAllocated, &s.binary),
		N_OK);
	return s;
}

// A record made by hand: two items of the given covariances, words given.
std::vector<uint8_t> HandRecord(NInt32 phraseId, NUInt32 m, const std::vector<double> &features,
	const std::vector<NUInt64> &words, NInt items = 2)
{
	KitTest::OwnedHandle record;
	EXPECT_EQ(NSRecordCreate(0, record.out()), N_OK);
	NSRecordData &data = VoiceRecordOf(record.get());
	data.phraseId = phraseId;
	data.featureDimension = m;
	data.featureCount = m * (m + 1) / 2;
	data.rowCount = static_cast<NUInt32>(words.size());
	// The list gets its size first, since the loop writes straight into its entries.
	EXPECT_EQ(NListSetCount(&data.subrecords, sizeof(NSSubrecord), items), N_OK);
	for (NInt item = 0; item < items; ++item)
	{
		NSSubrecord &entry = SubrecordsOf(data)[item];
		void *p = nullptr;
		// These blocks are not freed here. They pass to the record, which is destroyed with its
		// handle at the end.
		EXPECT_EQ(NCAlloc(sizeof(double) * data.featureCount, &p), N_OK);
		entry.pFeatures = static_cast<double *>(p);
		std::memcpy(entry.pFeatures, features.data(), sizeof(double) * data.featureCount);
		// The extra 8 bytes keep the request above zero when no words are given.
		EXPECT_EQ(NCAlloc(8 * words.size() + 8, &p), N_OK);
		entry.pRows = static_cast<NUInt64 *>(p);
		// The data pointer of an empty vector may be null, and memcpy must not be given a null
		// pointer even for zero bytes.
		if (!words.empty()) std::memcpy(entry.pRows, words.data(), 8 * words.size());
		EXPECT_EQ(NCAlloc(8 * words.size() + 8, &p), N_OK);
		entry.pBits = static_cast<NByte *>(p);
	}
	return Stored(record.get());
}

// The identity scaled, packed.
std::vector<double> Diagonal(NUInt32 m, double value)
{
	// For m = 24 this makes 300 values, with the diagonal at 0, 2, 5 and so on up to 299.
	std::vector<double> packed(m * (m + 1) / 2, 0.0);
	for (NUInt32 r = 0; r < m; ++r) packed[r * (r + 3) / 2] = value;
	return packed;
}

} // namespace

// Compares changed second takes with the first takes of all four voices, text by text. The voice's
// own first take must win strictly on both similarities, so a tie fails as well.
TEST(VoiceMatching, SecondTakesAreClosestToTheirOwnVoice)
{
	KitTest::OwnedHandle extractor;
	ASSERT_EQ(NSExtractorCreate(extractor.out()), N_OK);
	PhraseSet set;
	for (NInt32 t = 0; t < 3; ++t)
	{
		std::vector<std::vector<uint8_t>> first, second;
		for (const char *voice : voices)
		{
			// Phrase ids start at 1, because records with id 0 count as having an unknown phrase
			// and cannot be matched.
			first.push_back(StoredTake(extractor, {voice, texts[t]}, t + 1));
			// Faster, higher and noisy.
			second.push_back(StoredTake(extractor, {voice, texts[t], 176, 55, true}, t + 1));
		}
		for (size_t v = 0; v < 4; ++v)
		{
			std::vector<Similarities> s;
			for (size_t w = 0; w < 4; ++w) s.push_back(Compare(set, second[v], first[w]));
			for (size_t w = 0; w < 4; ++w)
			{
				if (w == v) continue;
				EXPECT_GT(s[v].correl, s[w].correl) << texts[t] << ": " << voices[v] << " vs " << voices[w];
				EXPECT_GT(s[v].binary, s[w].binary) << texts[t] << ": " << voices[v] << " vs " << voices[w];
			}
		}
	}
}

// Works with hand-made records whose covariances are multiples of the identity, so means, inverses
// and roots can be checked by eye. It then goes through the records that loading refuses and those
// that load but cannot be compared.
TEST(VoiceMatching, PhrasesGroupByIdAndRefuseWhatCannotBeCompared)
{
	PhraseSet set;
	const std::vector<uint8_t> a = HandRecord(4, 24, Diagonal(24, 2.0), {});
	const std::vector<uint8_t> b = HandRecord(4, 24, Diagonal(24, 4.0), {});
	const std::vector<uint8_t> unknown = HandRecord(0, 24, Diagonal(24, 2.0), {});
	// Probe records of one id share a phrase with their mean covariance;
	// a record of an unknown phrase stands alone.
	ASSERT_EQ(LoadProbe(set, {a, unknown, b}), N_OK);
	// Three records make two phrases: the two with id 4 are joined although the unknown one stands
	// between them.
	ASSERT_EQ(set.p->probeUseCount, 2);
	const VoicePhrase &shared = *PhraseAt(set.p->probe, 0);
	EXPECT_EQ(shared.recordsInUse, 2);
	// The index is the record's place in the loaded list, where b is third, and not its place
	// within the phrase.
	EXPECT_EQ(static_cast<const NInt *>(shared.recordIndexes.items)[1], 2);
	// The mean of 2 and 4 is 3, and a diagonal matrix is inverted and rooted element by element,
	// which gives 1/3 and the root of 3.
	EXPECT_EQ(static_cast<const double *>(shared.mean.items)[0], 3.0);
	EXPECT_DOUBLE_EQ(static_cast<const double *>(shared.inverse.items)[0], 1.0 / 3);
	EXPECT_DOUBLE_EQ(static_cast<const double *>(shared.roots.items)[0], std::sqrt(3.0));
	// A slot that has not been matched yet is marked by -1, as partner and as score.
	EXPECT_EQ(shared.slots[0].partnerPhrase, -1);
	EXPECT_EQ(shared.slots[3].score, -1.0);
	// Gallery records each have their own phrase, and an unknown phrase
	// cannot be matched.
	ASSERT_EQ(LoadGallery(set, {a, b}), N_OK);
	// Both records have id 4, yet the gallery does not join them as the probe side does.
	EXPECT_EQ(set.p->galleryUseCount, 2);
	EXPECT_EQ(LoadGallery(set, {a, unknown}), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Cannot match with template containing record with unknown phrase id",
		nullptr);

	// Opposite covariances average to nothing: the first record stands in.
	std::vector<double> negative = Diagonal(24, -2.0);
	ASSERT_EQ(LoadProbe(set, {a, HandRecord(4, 24, negative, {})}), N_OK);
	// 2 and -2 average to 0, which has no inverse, so the mean falls back to the 2.0 of the first
	// record.
	EXPECT_EQ(static_cast<const double *>(PhraseAt(set.p->probe, 0)->mean.items)[0], 2.0);
	// Alone, the negative covariance is itself the first record, so there is nothing usable to
	// fall back on.
	EXPECT_EQ(LoadProbe(set, {HandRecord(4, 24, negative, {})}), N_E_NOT_SUPPORTED);

	// Records of another dimension or item count are refused.
	EXPECT_EQ(LoadProbe(set, {HandRecord(5, 20, Diagonal(20, 1.0), {})}), N_E_INVALID_OPERATION);
	EXPECT_EQ(LoadProbe(set, {a, HandRecord(4, 24, Diagonal(24, 1.0), {}, 3)}), N_E_INVALID_OPERATION);

	// One item: no correlation similarity and no binary one.
	const std::vector<uint8_t> single = HandRecord(6, 24, Diagonal(24, 1.0), {1, 2, 3}, 1);
	// Loading accepts a record with a single item, and only the comparisons refuse it.
	ASSERT_EQ(LoadProbe(set, {single}), N_OK);
	ASSERT_EQ(LoadGallery(set, {single}), N_OK);
	double sim = 0;
	const VoicePhrase *p = PhraseAt(set.p->probe, 0), *g = PhraseAt(set.p->gallery, 0);
	EXPECT_EQ(VoiceCorrelSim(p, g, &sim), N_E_NOT_SUPPORTED);
	EXPECT_EQ(VoiceBinSim(PhraseRecord(*g, 0), PhraseRecord(*p, 0), 1, &set.p->pBinSimWrk,
				  &set.p->binSimWrkLengthAllocated, &sim),
		N_E_ARGUMENT_OUT_OF_RANGE);
	// The binary similarity asks for an item beyond the only one, so the error comes from the
	// list's index check and names no parameter.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);
	EXPECT_EQ(VoiceCorrelSim(nullptr, g, &sim), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pProbePhrase is NULL", "pProbePhrase");
	EXPECT_EQ(VoiceBinSim(PhraseRecord(*g, 0), PhraseRecord(*p, 0), 1, nullptr, &set.p->binSimWrkLengthAllocated,
				  &sim),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppBinSimWrk is NULL", "ppBinSimWrk");
	EXPECT_EQ(VoicePhraseSetCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppData is NULL", "ppData");
}

TEST(VoiceMatching, BinarySimilarityOfKnownWords)
{
	// The sign table: +1 per coefficient significant in both with equal
	// signs, -1 with opposite signs.
	const NSByte *table = VoiceSignTable();
	// The upper byte of the index marks the coefficients significant in both words and the lower
	// byte the signs that differ. 0xFF00 is eight agreements, 0xFFFF eight contradictions.
	EXPECT_EQ(table[0xFF00], 8);
	EXPECT_EQ(table[0xFFFF], -8);
	// Four significant coefficients, two of them with differing signs: two agreements less two
	// contradictions give 0.
	EXPECT_EQ(table[0x0F03], 2 - 2);
	EXPECT_EQ(table[0x00FF], 0);

	// Bits 24 to 47 set: all 24 coefficients significant, with every sign bit clear.
	const NUInt64 significant = 0xFFFFFFull << 24;
	const std::vector<double> covariance = Diagonal(24, 1.0);
	struct Case
	{
		std::vector<NUInt64> gallery, probe;
		// A negative value is no score but a marker, meaning that the similarity must come out
		// above 1.
		double expected;
	};
	const std::vector<NUInt64> plain(12, significant), silent(12, 0);
	std::vector<NUInt64> flipped(12, significant | 0xFFFFFF);
	// A rising then falling run matches itself better forwards than read
	// backwards.
	std::vector<NUInt64> pattern;
	// Word i has its lowest 2i sign bits set, from none in the first word to 22 in the last, so
	// reversing the order changes the sequence.
	for (int i = 0; i < 12; ++i) pattern.push_back(significant | ((NUInt64{1} << (2 * i)) - 1));
	const Case cases[] = {
		{silent, silent, 1.0},
		{plain, silent, 1.0},
		// A gallery of fewer than 2h + 1 words has no frame.
		{std::vector<NUInt64>(2, significant), plain, 1.0},
		// Equal words score the same both ways.
		{plain, plain, 1.0},
		{pattern, pattern, -1.0},
	};
	PhraseSet set;
	for (const Case &c : cases)
	{
		const std::vector<uint8_t> g = HandRecord(1, 24, covariance, c.gallery), p = HandRecord(1, 24, covariance, c.probe);
		ASSERT_EQ(LoadProbe(set, {p}), N_OK);
		ASSERT_EQ(LoadGallery(set, {g}), N_OK);
		// No case expects -5, so a call that succeeds without writing its result still fails the
		// check.
		double sim = -5;
		ASSERT_EQ(VoiceBinSim(PhraseRecord(*PhraseAt(set.p->gallery, 0), 0), PhraseRecord(*PhraseAt(set.p->probe, 0), 0),
					  1, &set.p->pBinSimWrk, &set.p->binSimWrkLengthAllocated, &sim),
			N_OK);
		if (c.expected >= 0)
			EXPECT_EQ(sim, c.expected);
		else
			EXPECT_GT(sim, 1.0);
	}
}

// Puts the same bytes on both sides, which should give close to the best similarity real speech
// can reach.
TEST(VoiceMatching, APhraseComparedWithItself)
{
	KitTest::OwnedHandle extractor;
	ASSERT_EQ(NSExtractorCreate(extractor.out()), N_OK);
	const std::vector<uint8_t> record = StoredTake(extractor, {voices[0], texts[0]}, 1);
	PhraseSet set;
	const Similarities self = Compare(set, record, record);
	// Sphericity just below 1, the profile 0.5 (2 + X / (M0 + M1)) >= 1.
	EXPECT_GT(self.correl, 0.99);
	// The upper bound catches a profile term that runs away, which a lower bound alone would let
	// pass.
	EXPECT_LT(self.correl, 1.5);
	EXPECT_TRUE(std::isfinite(self.correl));
	// Speech does not read the same backwards, so its words must match better forwards, as the
	// hand-made pattern does.
	EXPECT_GT(self.binary, 1.0);
}

} // namespace VoiceMatchingCases
