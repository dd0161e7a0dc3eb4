#include "engine/RecognitionWorkers.h"
#include "engine/ResultRules.h"
#include "engine/TextureDistance.h"

#include <FloatImage.hpp>
#include <KeypointDetector.hpp>

#include <KitTest.h>
#include <NErrors.h>
#include <NExceptions.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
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

// Records which thread ran each part of runs.
struct PartLog
{
	std::mutex lock;
	std::vector<std::pair<NInt32, std::thread::id>> ran;

	std::function<void(NInt32)> Recorder()
	{
		return [this](NInt32 i) {
			std::lock_guard<std::mutex> guard(lock);
			ran.emplace_back(i, std::this_thread::get_id());
		};
	}
	std::vector<NInt32> Parts()
	{
		std::vector<NInt32> parts;
		for (const auto &entry : ran) parts.push_back(entry.first);
		std::sort(parts.begin(), parts.end());
		return parts;
	}
	std::set<std::thread::id> Threads() const
	{
		std::set<std::thread::id> threads;
		for (const auto &entry : ran) threads.insert(entry.second);
		return threads;
	}
};

std::vector<NInt32> Indices(NInt32 count)
{
	std::vector<NInt32> indices(static_cast<size_t>(count));
	for (NInt32 i = 0; i < count; i++) indices[static_cast<size_t>(i)] = i;
	return indices;
}

// The caller is one of the workers: a run of workerCount parts that all
// wait for one another ends only if the caller and the pool's threads run
// them at the same time.
TEST(RecognitionWorkersTest, TheCallerAndWorkerCountMinusOneThreadsRunThePartsTogether)
{
	RecognitionWorkerPool pool;
	pool.workerCount = 5;
	for (int run = 0; run < 3; run++)
	{
		std::atomic<NInt32> arrived{0};
		PartLog log;
		const auto record = log.Recorder();
		pool.Run(5, [&](NInt32 i) {
			record(i);
			arrived++;
			// Generous: only a run that never brings the five together
			// waits it out.
			for (int wait = 0; wait < 60000 && arrived.load() < 5; wait++) NThreadSleep(1);
		});
		EXPECT_EQ(arrived.load(), 5);
		EXPECT_EQ(log.Parts(), Indices(5));
		const auto threads = log.Threads();
		EXPECT_EQ(threads.size(), 5u);
		EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
		EXPECT_EQ(pool.GetThreadCount(), 4);
	}
}

// Any number of parts runs, each once, on no more threads than workers;
// the threads are kept from run to run and added when a run needs more.
TEST(RecognitionWorkersTest, EveryPartRunsOnceOnThreadsKeptFromRunToRun)
{
	RecognitionWorkerPool pool;
	pool.workerCount = 3;
	PartLog first;
	pool.Run(40, first.Recorder());
	EXPECT_EQ(first.Parts(), Indices(40));
	EXPECT_LE(first.Threads().size(), 3u);
	EXPECT_EQ(pool.GetThreadCount(), 2);

	PartLog second;
	pool.Run(7, second.Recorder());
	EXPECT_EQ(second.Parts(), Indices(7));
	EXPECT_EQ(pool.GetThreadCount(), 2);

	// One worker: the caller alone.
	pool.workerCount = 1;
	PartLog alone;
	pool.Run(4, alone.Recorder());
	EXPECT_EQ(alone.Parts(), Indices(4));
	EXPECT_EQ(alone.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});

	pool.workerCount = 8;
	pool.Run(8, [](NInt32) {});
	EXPECT_EQ(pool.GetThreadCount(), 7);
}

// Back-to-back runs find their workers still watching; a run after a pause
// has to wake them.  Either way each part runs exactly once per run, and a
// run returns only after its parts have.
TEST(RecognitionWorkersTest, QuickAndDelayedRunsEachRunEveryPartOnce)
{
	RecognitionWorkerPool pool;
	pool.workerCount = 8;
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
	pool.workerCount = 4;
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

// The caller and the two threads that started run the first three parts;
// the fourth, whose thread is missing, does not run.
TEST(RecognitionWorkersTest, AFailedStartReportsOnlyAfterTheStartedWorkersEnded)
{
	startsLeft = 2;
	RecognitionWorkerPool pool(StartTwoThenFail);
	pool.workerCount = 4;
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
	EXPECT_EQ(finished.load(), 3);
	EXPECT_EQ(running.load(), 0);
	const auto chain = EngineTest::LastErrorChain();
	ASSERT_FALSE(chain.empty());
	EXPECT_EQ(chain[0].message, "no thread");
	NErrorClear();
	EXPECT_EQ(pool.GetThreadCount(), 2);
}

// A 640 x 480 scene of values in [0, 1] full of blobs of many sizes, made
// here (no library thread that the thread checker cannot see).
std::vector<float> BlobScene()
{
	constexpr int Width = 640, Height = 480;
	std::vector<float> scene(Width * Height, 0.5f);
	NUInt32 seed = 7;
	const auto next = [&](int limit) {
		seed = seed * 1664525u + 1013904223u;
		return static_cast<int>((seed >> 8) % static_cast<NUInt32>(limit));
	};
	for (int blob = 0; blob < 400; blob++)
	{
		const int cx = next(Width), cy = next(Height), sigma = 2 + next(12);
		const float amplitude = (next(2) ? 0.25f : -0.25f) * (0.5f + next(100) / 200.0f);
		for (int y = std::max(0, cy - 3 * sigma); y < std::min(Height, cy + 3 * sigma); y++)
			for (int x = std::max(0, cx - 3 * sigma); x < std::min(Width, cx + 3 * sigma); x++)
			{
				const float d2 = static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy));
				scene[static_cast<size_t>(y * Width + x)] +=
					amplitude * std::exp(-d2 / (2.0f * static_cast<float>(sigma * sigma)));
			}
	}
	for (float &v : scene) v = std::clamp(v, 0.0f, 1.0f);
	return scene;
}

// The keypoints of the scene, every value to the bit, in the detector's
// order.
std::vector<std::vector<NUInt32>> DetectKeypoints(const std::vector<float> &scene, LVParallelRunner *pRunner,
	int passes)
{
	KeypointDetector detector;
	detector.pRunner = pRunner;
	std::vector<std::vector<NUInt32>> found;
	// Later passes reuse the detector's buffers, as the engine's passes do.
	for (int pass = 0; pass < passes; pass++)
	{
		FloatImage *pImage = CreateFloatImage(480, 640);
		for (int y = 0; y < 480; y++) std::memcpy(pImage->Row(y), scene.data() + y * 640, 640 * sizeof(float));
		found.clear();
		for (const Keypoint *p = detector.Detect(pImage); p; p = p->previous)
		{
			std::vector<NUInt32> values{std::bit_cast<NUInt32>(p->y), std::bit_cast<NUInt32>(p->x),
				std::bit_cast<NUInt32>(p->scale), std::bit_cast<NUInt32>(p->angle),
				std::bit_cast<NUInt32>(p->response), std::bit_cast<NUInt32>(p->edgeMeasure),
				static_cast<NUInt32>(p->angleUnits)};
			for (NInt32 i = 0; i < detector.gridSize * detector.gridSize * 8; i++) values.push_back(p->descriptor[i]);
			found.push_back(std::move(values));
		}
		ReleaseFloatImage(pImage);
	}
	return found;
}

// The detector's bands on the pool's threads, the caller among them, share
// their buffers only where the bands meet: the same keypoints as one thread
// finds, in the same order, and (under the thread checker) no race.
TEST(RecognitionWorkersTest, TheKeypointDetectorOnEightWorkersFindsWhatOneThreadFinds)
{
	const std::vector<float> scene = BlobScene();
	const auto expected = DetectKeypoints(scene, nullptr, 1);
	ASSERT_GT(expected.size(), 100u);
	RecognitionWorkerPool pool;
	for (NInt32 workers : {3, 8})
	{
		pool.workerCount = workers;
		EXPECT_TRUE(DetectKeypoints(scene, &pool, 2) == expected) << workers << " workers";
	}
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
