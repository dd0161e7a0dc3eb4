// Finger matching on 50 generator fingers of 4 impressions each: the error
// rates of every probe against every other impression (EER, and FNMR and
// FMR at the matcher's default threshold 48), once on the features the
// extractor finds in the impression images and once on the generator's own
// minutiae; and record pairs per second with the SSE2 and the plain
// neighbourhood similarity in the same run.

#include <benchmark/benchmark.h>
#include <FingerSynth.h>
#include <NCore.h>
#include <NFRecord.h>
#include <NMatcher.h>
#include <NObject.h>

#include "details/MatchingDetailsData.h"
#include "fingerprint/FingerExtraction.h"
#include "fingerprint/FingerMatchData.h"
#include "fingerprint/ModeDefaults.h"
#include "matching/MatcherData.h"
#include "subrecord/SubRecordData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Biometrics;

// Records lie finger by finger, so impression i of finger f has index 4 * f + i, and index /
// impressionCount gives the finger back.
constexpr int fingerCount = 50, impressionCount = 4, width = 416, height = 560;
constexpr NInt32 defaultThreshold = 48;

// A constructor that throws never gets its destructor run, so the clean-up follows only a start-up
// that succeeded.
struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

// Asks the record for its size first, then saves into a buffer of that size; a failure of either
// call throws.
std::vector<NByte> Stored(HNFRecord hRecord)
{
	NSizeType size = 0;
	if (NFRecordGetSize(hRecord, 0, &size) < 0) throw std::runtime_error("record size failed");
	std::vector<NByte> bytes(size);
	if (NFRecordSaveToMemory(hRecord, bytes.data(), size, 0, &size) < 0) throw std::runtime_error("save failed");
	return bytes;
}

// Extracted and Known both start from this record, so the two collections share size, resolution,
// minutia format and ridge count type. The caller frees it.
HNFRecord NewRecord()
{
	HNFRecord hRecord = nullptr;
	if (NFRecordCreate(width, height, 500, 500, 0, &hRecord) < 0) throw std::runtime_error("record failed");
	NFRecordSetMinutiaFormat(hRecord, NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G);
	NFRecordSetRidgeCountsType(hRecord, nfrctEightNeighborsWithIndexes);
	return hRecord;
}

std::vector<NByte> Extracted(const FingerSynth::Impression &impression)
{
	NFExtractorBlocks::Params params{};
	NFExtractorBlocks::LightParams light{};
	NByte crop;
	NFExtractorBlocks::SetCreationDefaults(params, light);
	NFExtractorBlocks::SetParamsDefaults(0, params, crop);
	FingerImage image = nullptr;
	if (FingerAllocImage(width, height, &image) < 0) throw std::runtime_error("allocation failed");
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) image[y][x] = impression.pixels[static_cast<size_t>(y) * width + x];
	HNFRecord hRecord = NewRecord();
	// The extraction runs with the type without indexes, written straight into the record's data.
	// Once it has succeeded, the setter changes the type back to the one with indexes before the
	// record is stored.
	RecordOf(hRecord).ridgeCountsType = nfrctEightNeighbors;
	const NResult result = FingerExtractFeatures(width, height, image, NFalse, hRecord, NFalse, NTrue, 1000, 2, 2, 2,
		params, width - 1, height - 1, 0);
	// Freed before the result is looked at, so a failed extraction releases the image too.
	FingerFreeImage(image);
	std::vector<NByte> bytes;
	// On failure the bytes stay empty and are still returned. The caller stores them as a
	// placeholder, which keeps the later records at their index.
	if (result >= 0 && NFRecordSetRidgeCountsType(hRecord, nfrctEightNeighborsWithIndexes) >= 0) bytes = Stored(hRecord);
	NObjectFree(hRecord);
	return bytes;
}

std::vector<NByte> Known(const FingerSynth::Impression &impression)
{
	HNFRecord hRecord = NewRecord();
	for (const FingerSynth::Minutia &m : impression.minutiae)
	{
		NFMinutia minutia{};
		const long x = std::lround(m.x), y = std::lround(m.y);
		// Rounding can push a minutia off the image: x = 415.6 becomes 416, which equals the width
		// and is dropped. The test also comes before the casts, as a negative value would wrap to
		// a large unsigned one.
		if (x < 0 || y < 0 || x >= width || y >= height) continue;
		minutia.X = static_cast<NUInt16>(x);
		minutia.Y = static_cast<NUInt16>(y);
		// The mask wraps the direction into one byte, so 256 becomes 0 and -1 becomes 255.
		minutia.Direction = static_cast<NByte>(m.direction & 0xFF);
		minutia.Type = static_cast<NFMinutiaType>(m.type);
		minutia.Curvature = minutia.G = 255;
		NFRecordAddMinutia(hRecord, &minutia);
	}
	std::vector<NByte> bytes = Stored(hRecord);
	NObjectFree(hRecord);
	return bytes;
}

struct Collection
{
	std::vector<std::vector<NByte>> extracted; // fingerCount x impressionCount, empty when extraction failed
	std::vector<std::vector<NByte>> known;
};

// Built on the first call and kept for the whole program, so the benchmarks share one set of 200
// impressions. It holds stored bytes and no handles, so it stays usable after the CoreScope of the
// benchmark that built it has ended.
const Collection &Records()
{
	static const Collection collection = [] {
		Collection made;
		FingerSynth::ImpressionSettings settings;
		settings.noiseSigma = 8;
		for (int finger = 0; finger < fingerCount; ++finger)
		{
			const FingerSynth::Finger made_finger = FingerSynth::MakeFinger(50000 + finger, width, height);
			for (int impression = 0; impression < impressionCount; ++impression)
			{
				// The number differs for every impression of the set, as there are fewer than 1000
				// per finger: finger 2, impression 3 gets 2003.
				const FingerSynth::Impression print =
					FingerSynth::MakeImpression(made_finger, 1000 * finger + impression, settings);
				made.extracted.push_back(Extracted(print));
				made.known.push_back(Known(print));
			}
		}
		return made;
	}();
	return collection;
}

// Takes the finger settings from a newly created matcher, so the benchmarks run on its defaults.
// The group is copied out before the matcher is freed.
FingerGroup FingerDefaults()
{
	HNMatcher hMatcher = nullptr;
	if (NMatcherCreate(&hMatcher) < 0) throw std::runtime_error("matcher failed");
	const FingerGroup group = MatcherOf(hMatcher).fingers;
	NObjectFree(hMatcher);
	return group;
}

// The score sits in the details that belong to the match data, so read it after a match and before
// the next one on the same data.
NInt32 ScoreOf(const FingerMatchData *pData)
{
	return DetailsOf<NMatchingDetailsBaseData>(pData->hDetails).score;
}

// Every record as probe against every other: error rates as counters.
void ErrorRates(benchmark::State &state, bool extracted)
{
	CoreScope core;
	// Fetched ahead of the loop, so making the images and extracting their features is not timed.
	// The core has to be up by then, as the first call creates records.
	const std::vector<std::vector<NByte>> &records = extracted ? Records().extracted : Records().known;
	const FingerGroup group = FingerDefaults();
	std::vector<NInt32> genuine, impostor;
	int unusable = 0;
	for (auto _ : state)
	{
		genuine.clear();
		impostor.clear();
		FingerMatchData *pData = nullptr;
		if (FingerMatchDataCreate(NFalse, &pData) < 0) throw std::runtime_error("data failed");
		for (size_t probe = 0; probe < records.size(); ++probe)
		{
			if (records[probe].empty())
			{
				++unusable;
				continue;
			}
			// The probe is loaded once and then matched against all the others. With every record
			// usable that gives 200 * 3 = 600 genuine and 200 * 196 = 39200 impostor scores, each
			// pair being scored in both directions.
			if (FingerMatchDataLoadProbe(pData, NFalse, records[probe].data(), records[probe].size(), group.Params,
					nullptr) < 0)
				throw std::runtime_error("probe failed");
			for (size_t gallery = 0; gallery < records.size(); ++gallery)
			{
				if (gallery == probe || records[gallery].empty()) continue;
				// Whole-number division sorts the scores: records 5 and 7 are both finger 1 and
				// count as genuine, 3 and 4 are fingers 0 and 1 and count as impostors.
				if (FingerMatchRecords(pData, NFalse, records[gallery].data(), records[gallery].size(), group.Params,
						group.MaximalRotation, NFalse) < 0)
					throw std::runtime_error("match failed");
				(probe / impressionCount == gallery / impressionCount ? genuine : impostor).push_back(ScoreOf(pData));
			}
		}
		FingerMatchDataFree(pData);
	}
	// The rates below find their counts by binary search, and the highest impostor is read from
	// the end, so both lists must be sorted first.
	std::sort(genuine.begin(), genuine.end());
	std::sort(impostor.begin(), impostor.end());
	// Share of genuine scores below t. A score equal to t is accepted: with scores 10, 48 and 90,
	// a threshold of 48 rejects one of three.
	auto fnmr = [&](NInt32 t) {
		return static_cast<double>(std::lower_bound(genuine.begin(), genuine.end(), t) - genuine.begin()) / genuine.size();
	};
	// Share of impostor scores at or above t, the same accept rule seen from the other side.
	auto fmr = [&](NInt32 t) {
		return static_cast<double>(impostor.end() - std::lower_bound(impostor.begin(), impostor.end(), t)) / impostor.size();
	};
	double eer = 1;
	// The larger of the two rates can reach its minimum only at a genuine score or just above an
	// impostor score, so these thresholds are enough. With genuine 30 and 60 and impostors 10 and
	// 20, t = 20 + 1 gives 0 for both rates.
	for (NInt32 t : genuine) eer = std::min(eer, std::max(fnmr(t), fmr(t)));
	for (NInt32 t : impostor) eer = std::min(eer, std::max(fnmr(t + 1), fmr(t + 1)));
	state.counters["EER_percent"] = 100 * eer;
	state.counters["FNMR48_percent"] = 100 * fnmr(defaultThreshold);
	state.counters["FMR48_percent"] = 100 * fmr(defaultThreshold);
	state.counters["impostors_at_48"] = static_cast<double>(impostor.end()
		- std::lower_bound(impostor.begin(), impostor.end(), defaultThreshold));
	state.counters["highest_impostor"] = impostor.empty() ? 0 : impostor.back();
	state.counters["records_unusable"] = unusable;
}

void ExtractedFeatures(benchmark::State &state)
{
	ErrorRates(state, true);
}

void GeneratorMinutiae(benchmark::State &state)
{
	ErrorRates(state, false);
}

// One probe against the extracted records of the other fingers.
void Pairs(benchmark::State &state, bool sse2)
{
	CoreScope core;
	const std::vector<std::vector<NByte>> &records = Records().extracted;
	const FingerGroup group = FingerDefaults();
	FingerMatchData *pData = nullptr;
	if (FingerMatchDataCreate(NFalse, &pData) < 0) throw std::runtime_error("data failed");
	// The plain function replaces the one the data was created with before the probe is loaded, so
	// the probe and all its matches run under the same setting.
	if (!sse2) pData->pSimilarity = MinutiaSimilarity;
	// Either choice is an impression of finger 0. The gallery starts at index 4, the first record
	// of finger 1, so every pair timed is an impostor pair.
	const std::vector<NByte> &probe = records[0].empty() ? records[1] : records[0];
	if (FingerMatchDataLoadProbe(pData, NFalse, probe.data(), probe.size(), group.Params, nullptr) < 0)
		throw std::runtime_error("probe failed");
	int64_t pairs = 0;
	for (auto _ : state)
	{
		for (size_t gallery = impressionCount; gallery < records.size(); ++gallery)
		{
			// Skipped records are not counted, so the items per second reported are matches really
			// made.
			if (records[gallery].empty()) continue;
			FingerMatchRecords(pData, NFalse, records[gallery].data(), records[gallery].size(), group.Params,
				group.MaximalRotation, NFalse);
			benchmark::DoNotOptimize(ScoreOf(pData));
			++pairs;
		}
	}
	state.SetItemsProcessed(pairs);
	FingerMatchDataFree(pData);
}

void PairsSse2(benchmark::State &state)
{
	Pairs(state, true);
}

void PairsScalar(benchmark::State &state)
{
	Pairs(state, false);
}

}

// One pass already scores the whole collection, so a single iteration gives the full error rates.
BENCHMARK(ExtractedFeatures)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(GeneratorMinutiae)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PairsSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(PairsScalar)->Unit(benchmark::kMillisecond);
