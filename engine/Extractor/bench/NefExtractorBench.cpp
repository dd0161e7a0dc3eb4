// Edge-pair features of a 640 × 480 grey image, next to OpenCV's Canny edge
// detector on the same image in the same run.
#include <FtrExtractorNEF.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace Tessivar::Lumivane::Internal;

namespace
{

// The image is read and scaled once, on the first call. Later calls return a matrix header that
// shares the same pixels, so callers must not write to them. An empty result is passed on before
// cv::resize, which would throw on it.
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
	FtrExtractorNEF extractor;
	NInt32 features = 0;
	for (auto _ : state)
	{
		// A fresh template each round keeps features from piling up across rounds; its
		// construction and destruction are part of the measured time.
		FtrTemplateNEF nefTemplate;
		NInt32 extracted = 0;
		extractor.ExtractFromImage(grey, nullptr, &nefTemplate, &extracted);
		// The count is checked first, so GetTemplate(0) is not called on an empty result and the
		// counter shows 0 instead.
		features = nefTemplate.GetTemplateCount() > 0 ? nefTemplate.GetTemplate(0).Count() : 0;
		benchmark::DoNotOptimize(extracted);
	}
	state.counters["features"] = features;
}
BENCHMARK(BM_NefExtraction)->Unit(benchmark::kMillisecond);

void BM_OpenCvCanny(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat edges;
	for (auto _ : state)
	{
		cv::Canny(grey, edges, 50, 150);
		benchmark::DoNotOptimize(edges.data);
	}
}
BENCHMARK(BM_OpenCvCanny)->Unit(benchmark::kMillisecond);

}
