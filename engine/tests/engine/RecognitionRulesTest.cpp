#include "engine/RecognitionWorkers.h"
#include "engine/ResultRules.h"
#include "engine/TextureDistance.h"

#include <KitTest.h>
#include <NErrors.h>
#include <NExceptions.hpp>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "../EngineTestSupport.h"
#include "api/LVApiFrame.h"

namespace RecognitionRulesCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

std::vector<std::vector<NInt32>> Split(NInt32 workers, NInt32 models)
{
	std::vector<std::vector<NInt32>> split(static_cast<size_t>(workers));
	for (NInt32 w = 0; w < workers; w++)
		ForEachModelOfWorker(w, workers, models, [&](NInt32 m) { split[static_cast<size_t>(w)].push_back(m); });
	return split;
}

TEST(WorkerSplitTest, ModelsAreDealtInBlocksWithTheRemainderToTheFirstWorkers)
{
	using Lists = std::vector<std::vector<NInt32>>;
	EXPECT_EQ(Split(2, 3), (Lists{{0, 2}, {1}}));
	EXPECT_EQ(Split(8, 5), (Lists{{0}, {1}, {2}, {3}, {4}, {}, {}, {}}));
	EXPECT_EQ(Split(3, 8), (Lists{{0, 1, 6}, {2, 3, 7}, {4, 5}}));
	EXPECT_EQ(Split(1, 4), (Lists{{0, 1, 2, 3}}));
	EXPECT_EQ(Split(4, 0), (Lists{{}, {}, {}, {}}));
	// Every model goes to exactly one worker.
	for (NInt32 workers = 1; workers <= 8; workers++)
		for (NInt32 models = 0; models <= 60; models++)
		{
			std::vector<NInt32> seen(static_cast<size_t>(models), 0);
			for (const auto &list : Split(workers, models))
				for (NInt32 m : list) seen[static_cast<size_t>(m)]++;
			for (NInt32 count : seen) ASSERT_EQ(count, 1) << workers << " workers, " << models << " models";
		}
}

TEST(RecognitionWorkersTest, EveryPartRunsOnceOnItsWorkersThreadKeptFromRunToRun)
{
	RecognitionWorkerPool pool;
	std::mutex lock;
	std::vector<std::pair<NInt32, std::thread::id>> ran;
	const auto record = [&](NInt32 i) {
		std::lock_guard<std::mutex> guard(lock);
		ran.emplace_back(i, std::this_thread::get_id());
	};
	pool.Run(5, record);
	std::sort(ran.begin(), ran.end());
	const auto first = ran;
	ASSERT_EQ(first.size(), 5u);
	for (NInt32 i = 0; i < 5; i++)
	{
		EXPECT_EQ(first[static_cast<size_t>(i)].first, i);
		EXPECT_NE(first[static_cast<size_t>(i)].second, std::this_thread::get_id());
	}
	// A smaller run uses the first workers; a larger one adds threads.
	ran.clear();
	pool.Run(3, record);
	std::sort(ran.begin(), ran.end());
	EXPECT_EQ(ran, std::vector(first.begin(), first.begin() + 3));
	ran.clear();
	pool.Run(5, record);
	std::sort(ran.begin(), ran.end());
	EXPECT_EQ(ran, first);
	EXPECT_EQ(pool.GetThreadCount(), 5);
	pool.Run(7, [](NInt32) {});
	EXPECT_EQ(pool.GetThreadCount(), 7);
}

// Back-to-back runs find their workers still watching; a run after a pause
// has to wake them.  Either way each part runs exactly once per run, and a
// run returns only after its parts have.
TEST(RecognitionWorkersTest, QuickAndDelayedRunsEachRunEveryPartOnce)
{
	RecognitionWorkerPool pool;
	std::array<std::atomic<NInt32>, 8> counts{};
	NInt32 expected[8] = {};
	for (NInt32 run = 0; run < 600; run++)
	{
		const NInt32 parts = 1 + (run * 5) % 8;
		pool.Run(parts, [&](NInt32 i) { counts[static_cast<size_t>(i)]++; });
		for (NInt32 i = 0; i < parts; i++) expected[i]++;
		for (NInt32 i = 0; i < 8; i++) ASSERT_EQ(counts[static_cast<size_t>(i)].load(), expected[i]) << "run " << run;
		if (run % 150 == 149) NThreadSleep(20);
	}
}

NResult CallCode(const std::function<void()> &call)
{
	return LVCatchAll(call);
}

TEST(RecognitionWorkersTest, TheFirstFailureInIndexOrderReachesTheCallerWithItsMessage)
{
	RecognitionWorkerPool pool;
	for (int run = 0; run < 2; run++)
	{
		std::atomic<NInt32> finished{0};
		const NResult result = CallCode([&] {
			pool.Run(4, [&](NInt32 i) {
				finished++;
				if (i == 3) Tessivar::ThrowInvalidOperationException(u"worker three");
				if (i == 1) Tessivar::ThrowArgumentException(u"worker one");
			});
		});
		EXPECT_EQ(result, N_E_ARGUMENT);
		EXPECT_EQ(finished.load(), 4);
		const auto chain = EngineTest::LastErrorChain();
		ASSERT_FALSE(chain.empty());
		EXPECT_EQ(chain[0].message, "worker one");
		NErrorClear();
	}
	// The workers go on after a failure.
	std::atomic<NInt32> finished{0};
	EXPECT_EQ(CallCode([&] { pool.Run(4, [&](NInt32) { finished++; }); }), N_OK);
	EXPECT_EQ(finished.load(), 4);
}

// Starts the first two threads, then refuses.
std::atomic<NInt32> startsLeft{0};
NResult StartTwoThenFail(NThreadStartProc proc, void *pParam, HNThread *phThread)
{
	if (startsLeft-- <= 0)
		return NErrorSetLastW(N_E_OUT_OF_MEMORY, u"no thread", nullptr, 0, nullptr, NFalse);
	return NThreadCreate(proc, pParam, phThread);
}

TEST(RecognitionWorkersTest, AFailedStartReportsOnlyAfterTheStartedWorkersEnded)
{
	startsLeft = 2;
	RecognitionWorkerPool pool(StartTwoThenFail);
	std::atomic<NInt32> running{0}, finished{0};
	const NResult result = CallCode([&] {
		pool.Run(4, [&](NInt32) {
			running++;
			NThreadSleep(50);
			finished++;
			running--;
		});
	});
	EXPECT_EQ(result, N_E_OUT_OF_MEMORY);
	EXPECT_EQ(finished.load(), 2);
	EXPECT_EQ(running.load(), 0);
	const auto chain = EngineTest::LastErrorChain();
	ASSERT_FALSE(chain.empty());
	EXPECT_EQ(chain[0].message, "no thread");
	NErrorClear();
	EXPECT_EQ(pool.GetThreadCount(), 2);
}

// Single precision of the fitted constants is part of the formula.
TEST(ResultScoreTest, TheThreeFormsOfTheScore)
{
	const double base = 14295.8798828125;
	EXPECT_EQ(ResultScore(true, 500.0, false, 0.0, 0.0f),
		static_cast<float>((500.0 - 41.290000915527344) * 232.05140686035156 + base));
	EXPECT_EQ(ResultScore(false, 0.0, true, 700.0, 0.0f),
		static_cast<float>((700.0 - 615.22998046875) * 33.935951232910156 + base));
	EXPECT_EQ(ResultScore(true, 400.0, true, 900.0, 3.5f),
		static_cast<float>(((3.5 * 400.0 * 0.25 + 900.0) / 10.0 - 463.4200134277344) * 60.865638732910156 + base));
	EXPECT_EQ(ResultScore(false, 0.0, false, 0.0, 0.0f), 0.0f);
	// Where the default threshold lies for a keypoint match.
	EXPECT_LT(ResultScore(true, 410.0, false, 0.0, 0.0f), 100000.0f);
	EXPECT_GT(ResultScore(true, 411.0, false, 0.0, 0.0f), 100000.0f);
}

TEST(ResultRulesTest, PerspectivePlacementNeedsTheSettingPairsScoreAndARoundSpread)
{
	struct Case
	{
		NInt32 type, pairs;
		float score;
		bool allowed;
	} cases[] = {{0, 10, 10000.0f, true}, {1, 50, 20000.0f, true}, {2, 50, 20000.0f, false},
		{3, 50, 20000.0f, false}, {0, 9, 20000.0f, false}, {1, 10, 9999.99f, false}};
	for (const Case &c : cases)
		EXPECT_EQ(MayPlaceWithPerspective(c.type, c.pairs, c.score), c.allowed)
			<< c.type << " " << c.pairs << " " << c.score;
	EXPECT_TRUE(IsRoundEnoughForPerspective(100.0, 70.0));
	EXPECT_TRUE(IsRoundEnoughForPerspective(70.0, 100.0));
	EXPECT_FALSE(IsRoundEnoughForPerspective(150.0, 100.0));
	EXPECT_FALSE(IsRoundEnoughForPerspective(100.0, 0.0));
	EXPECT_FALSE(IsRoundEnoughForPerspective(std::nan(""), 10.0));
}

TEST(ResultRulesTest, TextureVoteAndScore)
{
	EXPECT_EQ(TextureVote(950000.0f), 500000.0f);
	EXPECT_EQ(TextureVote(850000.0f), -500000.0f);
	EXPECT_EQ(ScoreWithTexture(0.0f, 200000.0f), 100000.0f);
	EXPECT_EQ(ScoreWithTexture(500000.0f, 200000.0f), 350000.0f);
}

TEST(TextureDistanceTest, RelativeDifferencesWithTheirAdjustments)
{
	std::vector<float> probe(96, 100.0f), same(96, 100.0f), other(96, 300.0f), weak(96, 0.0f), zeros(96, 0.0f);
	EXPECT_EQ(TextureDifference(probe.data(), same.data()), 0.0f);
	// 1000 * 200 / 400 = 500 per value.
	EXPECT_FLOAT_EQ(TextureDifference(probe.data(), other.data()), 96 * 500.0f);
	// Against 0: a value of 100 is not weak, so lo stays 0: 1000 per value.
	EXPECT_FLOAT_EQ(TextureDifference(probe.data(), weak.data()), 96 * 1000.0f);
	// A weak value (below 100) next to 0: lo = 0.9 hi.
	std::vector<float> faint(96, 50.0f);
	EXPECT_NEAR(TextureDifference(faint.data(), zeros.data()), 96 * (1000.0f * 5.0f / 95.0f), 0.05);
	EXPECT_EQ(TextureDifference(zeros.data(), zeros.data()), 0.0f);

	const float *nodes[] = {other.data(), nullptr, same.data()};
	EXPECT_EQ(TextureDistanceScore(probe.data(), nodes), 1000000.0f);
	const float *onlyOther[] = {nullptr, other.data()};
	EXPECT_FLOAT_EQ(TextureDistanceScore(probe.data(), onlyOther), 1000000.0f - 96 * 500.0f);
	const float *none[] = {nullptr};
	EXPECT_EQ(TextureDistanceScore(probe.data(), none), 0.0f);
	EXPECT_EQ(TextureDistanceScore(probe.data(), {}), 0.0f);
}

}

} // namespace RecognitionRulesCases
