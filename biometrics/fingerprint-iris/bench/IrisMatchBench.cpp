// Iris matching of records made from generated eyes, next to the plain
// Hamming distance of the full codes over 23 shifts (made once per probe,
// as the matcher makes its shifted copies) in the same run; the ratio of
// the pair is what to read.  IrisEer scores every pair of 40 eyes with 3
// impressions each and reports the equal error rate of both measures.

#include <benchmark/benchmark.h>
#include <EyeSynth.h>
#include <NCore.h>

#include "../tests/IrisRecordMaker.h"
#include "iris/IrisMatching.h"
#include "matching/MatcherData.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace
{

struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

using Records = std::vector<std::vector<NByte>>;

// Impression i of eye e at index impressions * e + i; impressions are turned
// by up to 5 degrees from their eye's first.
Records MakeRecords(int eyes, int impressions)
{
	Records records;
	for (int e = 0; e < eyes; ++e)
	{
		EyeSynth::Scene base = EyeSynth::RandomScene(500 + e, false);
		base.noiseSigma = 4;
		const EyeSynth::Eye eye = EyeSynth::MakeEye(500 + e);
		for (int i = 0; i < impressions; ++i)
		{
			const EyeSynth::Scene scene = i == 0 ? base : EyeSynth::Impression(base, 7000 * e + i, 5);
			records.push_back(IrisTest::StoredRecordOf(EyeSynth::Render(eye, scene), scene));
			if (records.back().empty()) throw std::runtime_error("record making failed");
		}
	}
	return records;
}

Biometrics::IrisMatchParams Defaults()
{
	Biometrics::IrisGroup group = {};
	Biometrics::NMatcherSetIrisDefaults(&group);
	return group.Params;
}

struct MatchData
{
	Biometrics::IrisMatchData *p = nullptr;
	MatchData()
	{
		if (Biometrics::IrisMatchDataCreate(&p) < 0) throw std::runtime_error("match data");
	}
	~MatchData() { Biometrics::IrisMatchDataFree(p); }
	NInt32 Score() const
	{
		NInt32 score = 0;
		NMatchingDetailsBaseGetScore(Biometrics::IrisMatchDataDetails(p), &score);
		return score;
	}
};

void IrisMatchPair(benchmark::State &state)
{
	CoreScope core;
	const Records records = MakeRecords(8, 3);
	const Biometrics::IrisMatchParams params = Defaults();
	MatchData data;
	if (Biometrics::IrisMatchDataLoadProbe(data.p, records[0].data(), records[0].size(), &params, nullptr) < 0)
		throw std::runtime_error("probe");
	size_t g = 1;
	for (auto _ : state)
	{
		if (Biometrics::IrisMatchRecords(data.p, records[g].data(), records[g].size(), &params) < 0)
			throw std::runtime_error("match");
		benchmark::DoNotOptimize(data.Score());
		g = g + 1 == records.size() ? 1 : g + 1;
	}
	state.SetItemsProcessed(state.iterations());
}

void HammingPair(benchmark::State &state)
{
	const Records records = MakeRecords(8, 3);
	const IrisTest::HammingReference reference(IrisTest::FullCodeOf(records[0]), 11);
	size_t g = 1;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(reference.Distance(IrisTest::FullCodeOf(records[g])));
		g = g + 1 == records.size() ? 1 : g + 1;
	}
	state.SetItemsProcessed(state.iterations());
}

// The rate at the threshold where false accepts and false rejects are
// closest; higher is a better match.
double EqualErrorRate(std::vector<double> genuine, std::vector<double> impostor)
{
	std::vector<double> thresholds = genuine;
	thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
	thresholds.push_back(1e300);
	double best = 1;
	for (double t : thresholds)
	{
		const double far = static_cast<double>(std::count_if(impostor.begin(), impostor.end(), [t](double s) { return s >= t; })) / impostor.size();
		const double frr = static_cast<double>(std::count_if(genuine.begin(), genuine.end(), [t](double s) { return s < t; })) / genuine.size();
		best = std::min(best, std::max(far, frr));
	}
	return best;
}

void IrisEer(benchmark::State &state)
{
	CoreScope core;
	constexpr int eyes = 40, impressions = 3;
	const Records records = MakeRecords(eyes, impressions);
	const Biometrics::IrisMatchParams params = Defaults();
	for (auto _ : state)
	{
		std::vector<double> genuine, impostor, genuineHd, impostorHd;
		MatchData data;
		for (size_t p = 0; p < records.size(); ++p)
		{
			if (Biometrics::IrisMatchDataLoadProbe(data.p, records[p].data(), records[p].size(), &params, nullptr) < 0)
				throw std::runtime_error("probe");
			const IrisTest::HammingReference reference(IrisTest::FullCodeOf(records[p]), 11);
			for (size_t g = 0; g < records.size(); ++g)
			{
				if (g == p) continue;
				if (Biometrics::IrisMatchRecords(data.p, records[g].data(), records[g].size(), &params) < 0)
					throw std::runtime_error("match");
				const bool same = p / impressions == g / impressions;
				(same ? genuine : impostor).push_back(data.Score());
				(same ? genuineHd : impostorHd).push_back(-reference.Distance(IrisTest::FullCodeOf(records[g])));
			}
		}
		state.counters["EER"] = EqualErrorRate(genuine, impostor);
		state.counters["HammingEER"] = EqualErrorRate(genuineHd, impostorHd);
		state.counters["LowestGenuine"] = *std::min_element(genuine.begin(), genuine.end());
		state.counters["HighestImpostor"] = *std::max_element(impostor.begin(), impostor.end());
		state.counters["ImpostorsAt0"] =
			static_cast<double>(std::count(impostor.begin(), impostor.end(), 0.0)) / impostor.size();
	}
}

}

BENCHMARK(IrisMatchPair)->MinTime(2);
BENCHMARK(HammingPair)->MinTime(2);
BENCHMARK(IrisEer)->Iterations(1)->Unit(benchmark::kMillisecond);
