// Matching the keypoint template of box_in_scene.png against the template of
// box.png, next to OpenCV's brute-force matcher on the SIFT descriptors of
// the same pair in the same run (one thread, as a matcher runs on one
// worker).  Our match includes the hypothesis voting; the codeword
// restriction is measured on and off.
#include <FtrExtractorNMSF.hpp>
#include <FtrMatcherNMSF.hpp>
#include <LVQuantizer.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

using namespace Tessivar::Lumivane::Internal;

namespace
{

// An unreadable file gives an empty matrix instead of an exception, so callers test empty() before
// using the result.
cv::Mat Sample(const char *name)
{
	return cv::imread(std::string("/usr/share/doc/opencv-doc/examples/data/") + name, cv::IMREAD_GRAYSCALE);
}

// Holds both templates together with the quantizer they were extracted with. The extractor is
// local to the constructor and gets only a pointer to the quantizer, which as a member outlives
// it. ready stays false when an image can't be read or either extraction reports 0, and the
// benchmark must test it before using the templates.
struct Templates
{
	LVQuantizer quantizer;
	FtrTemplateNMSF scene, box;
	bool ready = false;

	Templates()
	{
		const cv::Mat scenePixels = Sample("box_in_scene.png"), boxPixels = Sample("box.png");
		if (scenePixels.empty() || boxPixels.empty()) return;
		FtrExtractorNMSF extractor;
		extractor.SetQuantizer(&quantizer);
		NInt32 extracted = 0, extractedToo = 0;
		extractor.ExtractFromImage(scenePixels, nullptr, &scene, &extracted);
		extractor.ExtractFromImage(boxPixels, nullptr, &box, &extractedToo);
		ready = extracted && extractedToo;
	}
};

// The static is built on the first call and shared by every argument pair, so extraction happens
// once and outside the timed loops. A failed load is kept as well: later runs see ready as false
// and skip too.
Templates &Pair()
{
	static Templates templates;
	return templates;
}

void BM_KeypointMatcher(benchmark::State &state)
{
	Templates &templates = Pair();
	if (!templates.ready)
	{
		state.SkipWithError("box.png or box_in_scene.png is missing");
		return;
	}
	FtrMatcherNMSF matcher;
	// The two arguments come from Args in this order: {2, 1} means simdLevel 2 with
	// sameCodewordOnly on. The scene is set as test template before the loop, so only Match
	// against the box is timed.
	matcher.simdLevel = static_cast<NInt32>(state.range(0));
	matcher.sameCodewordOnly = static_cast<NByte>(state.range(1));
	matcher.weightedScore = 1;
	matcher.SetTestTemplate(&templates.scene);
	IMatchingDetails *pDetails = nullptr;
	for (auto _ : state)
	{
		matcher.Match(&templates.box, &pDetails);
		benchmark::DoNotOptimize(pDetails);
	}
	state.counters["test"] = templates.scene.GetKeypointCount();
	state.counters["model"] = templates.box.GetKeypointCount();
}
// simdLevel, sameCodewordOnly
BENCHMARK(BM_KeypointMatcher)
	->Args({0, 0})
	->Args({1, 0})
	->Args({2, 0})
	->Args({0, 1})
	->Args({2, 1})
	->Unit(benchmark::kMicrosecond);

// Detection and description run before the loop, so only descriptor matching is timed. The scene
// is the query side and the box the train side, mirroring test and model in BM_KeypointMatcher.
void BM_OpenCvBruteForceSift(benchmark::State &state)
{
	const cv::Mat scene = Sample("box_in_scene.png"), box = Sample("box.png");
	if (scene.empty() || box.empty())
	{
		state.SkipWithError("box.png or box_in_scene.png is missing");
		return;
	}
	// The thread count is global to OpenCV, so the old value is saved here and put back at the
	// end; otherwise later benchmarks would run on one thread too. The early return above comes
	// before the change and needs no restore.
	const int threads = cv::getNumThreads();
	cv::setNumThreads(1);
	auto sift = cv::SIFT::create();
	std::vector<cv::KeyPoint> sceneKeypoints, boxKeypoints;
	cv::Mat sceneDescriptors, boxDescriptors;
	sift->detectAndCompute(scene, cv::noArray(), sceneKeypoints, sceneDescriptors);
	sift->detectAndCompute(box, cv::noArray(), boxKeypoints, boxDescriptors);
	cv::BFMatcher matcher(cv::NORM_L2);
	std::vector<cv::DMatch> matches;
	for (auto _ : state)
	{
		// Each scene descriptor is compared with every box descriptor and yields its nearest one,
		// so the work grows with the product of the two counters reported below.
		matcher.match(sceneDescriptors, boxDescriptors, matches);
		benchmark::DoNotOptimize(matches.data());
	}
	state.counters["test"] = sceneDescriptors.rows;
	state.counters["model"] = boxDescriptors.rows;
	cv::setNumThreads(threads);
}
BENCHMARK(BM_OpenCvBruteForceSift)->Unit(benchmark::kMicrosecond);

}
