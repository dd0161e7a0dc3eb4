// Edge-pair features of a 640 × 480 grey image, next to OpenCV's Canny edge
// detector on the same image in the same run.
#include <FtrExtractorNEF.hpp>
#include <NefFeatures.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace Tessivar::Lumivane::Internal;

namespace
{

// Reads and resizes the file on the first call only; a failed read is kept too, as an empty image
// that callers must test for. The returned cv::Mat shares its pixels with the static one, so
// callers must not write to them.
cv::Mat SampleImage()
{
	static const cv::Mat image = [] {
		cv::Mat grey = cv::imread("/usr/share/doc/opencv-doc/examples/data/graf1.png", cv::IMREAD_GRAYSCALE);
		if (grey.empty()) return grey;
		cv::Mat sized;
		cv::resize(grey, sized, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
		return sized;
	}();
	return image;
}

void BM_NefExtraction(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	// OpenCV's thread count is global to the process, so it is saved here and put back after the
	// loop; otherwise the benchmarks that run later would inherit it.
	const int threads = cv::getNumThreads();
	cv::setNumThreads(static_cast<int>(state.range(0)));
	// Lives outside the loop so that the images it keeps between calls of one size are reused, as
	// in a run over many frames.
	FtrExtractorNEF extractor;
	NInt32 features = 0;
	for (auto _ : state)
	{
		// A new template per iteration, so that shape templates from earlier passes do not pile up
		// in it.
		FtrTemplateNEF nefTemplate;
		NInt32 extracted = 0;
		extractor.ExtractFromImage(grey, nullptr, &nefTemplate, &extracted);
		features = nefTemplate.GetTemplateCount() > 0 ? nefTemplate.GetTemplate(0).Count() : 0;
		benchmark::DoNotOptimize(extracted);
	}
	state.counters["features"] = features;
	// Reports the count in effect, since the argument may be -1; it has to be read before the old
	// setting is restored.
	state.counters["threads"] = cv::getNumThreads();
	cv::setNumThreads(threads);
}
// -1: OpenCV's default thread count.
BENCHMARK(BM_NefExtraction)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_OpenCvCanny(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	// Canny allocates this on the first pass and reuses it afterwards, because size and type stay
	// the same.
	cv::Mat edges;
	for (auto _ : state)
	{
		cv::Canny(grey, edges, 50, 150);
		benchmark::DoNotOptimize(edges.data);
	}
}
BENCHMARK(BM_OpenCvCanny)->Unit(benchmark::kMillisecond);

// The stages of the edge maps on their own, to see where a frame's time goes.
struct EdgeStageInput
{
	cv::Mat src;
	EdgeExtractor extractor;
	NefParameters parameters;

	// Must succeed before a stage is timed. The single Extract at the end fills the level 0 edges,
	// magnitude and orientation that the later stages take as input, so its cost stays out of
	// their loops.
	bool Prepare()
	{
		const cv::Mat grey = SampleImage();
		if (grey.empty()) return false;
		// The factor is about 1/255, which maps grey values 0 to 255 onto 0 to 1.
		grey.convertTo(src, CV_32F, 0.003921568859368563);
		extractor.Init(grey.size(), parameters.minImageSize, 1.0, parameters.edgeThreshold,
			parameters.inhibitionWeight, parameters.dogMode, parameters.adaptiveThreshold);
		extractor.Extract(src, 1);
		return true;
	}
};

void BM_EdgeMaps(benchmark::State &state)
{
	EdgeStageInput input;
	if (!input.Prepare())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	for (auto _ : state)
	{
		input.extractor.Extract(input.src, 1);
		benchmark::DoNotOptimize(input.extractor.GetEdges(0).data);
	}
}
BENCHMARK(BM_EdgeMaps)->Unit(benchmark::kMillisecond);

void BM_EdgeGradient(benchmark::State &state)
{
	EdgeStageInput input;
	if (!input.Prepare())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat magnitude, orientation;
	for (auto _ : state)
	{
		ComputeEdgeGradient(input.src, magnitude, orientation);
		benchmark::DoNotOptimize(magnitude.data);
	}
}
BENCHMARK(BM_EdgeGradient)->Unit(benchmark::kMillisecond);

void BM_NonMaximumSuppression(benchmark::State &state)
{
	EdgeStageInput input;
	if (!input.Prepare())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat suppressed;
	for (auto _ : state)
	{
		// Reads the maps left by Prepare and writes to a separate image, so each pass gets the
		// same input.
		SuppressNonMaxima(input.extractor.GetMagnitude(0), input.extractor.GetOrientation(0), 50, suppressed);
		benchmark::DoNotOptimize(suppressed.data);
	}
}
BENCHMARK(BM_NonMaximumSuppression)->Unit(benchmark::kMillisecond);

void BM_StrongComponents(benchmark::State &state)
{
	EdgeStageInput input;
	if (!input.Prepare())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat binary, edges;
	for (auto _ : state)
	{
		// Copied anew on each pass so that every call starts from the same edge map, whatever it
		// does to binary. The copy is part of the measured time.
		input.extractor.GetEdges(0).copyTo(binary);
		KeepStrongComponents(binary, input.extractor.GetMagnitude(0), input.extractor.GetOrientation(0), 10.0f, edges);
		benchmark::DoNotOptimize(edges.data);
	}
}
BENCHMARK(BM_StrongComponents)->Unit(benchmark::kMillisecond);

void BM_EdgeChains(benchmark::State &state)
{
	EdgeStageInput input;
	if (!input.Prepare())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat map;
	for (auto _ : state)
	{
		// Scales an edge value of 1.0 to 255 for the 8-bit map; this conversion is timed together
		// with the chain extraction.
		input.extractor.GetEdges(0).convertTo(map, CV_8U, 255.0);
		// Starts empty on each pass, so the list cannot grow from one iteration to the next.
		EdgeChainList chains;
		ExtractChains(map, input.parameters.minChainLength, chains);
		benchmark::DoNotOptimize(chains.size());
	}
}
BENCHMARK(BM_EdgeChains)->Unit(benchmark::kMillisecond);

}
