// Keypoints with descriptors in a 640 × 480 grey image, next to OpenCV's
// SIFT detect-and-compute on the same image in the same run.  SIFT runs once
// with OpenCV's own threads and once on one thread, as the detector does.
#include <KeypointDetector.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <cstring>

using namespace Tessivar::Lumivane::Internal;

namespace
{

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

void LoadInto(const cv::Mat &grey, FloatImage *pImage)
{
	for (int y = 0; y < grey.rows; y++)
	{
		const unsigned char *pRow = grey.ptr<unsigned char>(y);
		float *pOut = pImage->Row(y);
		for (int x = 0; x < grey.cols; x++) pOut[x] = pRow[x] * (1.0f / 255);
	}
}

void BM_KeypointDetector(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	FloatImage *pImage = CreateFloatImage(grey.rows, grey.cols);
	KeypointDetector detector;
	detector.simdLevel = static_cast<NInt32>(state.range(0));
	size_t keypoints = 0;
	for (auto _ : state)
	{
		// Detect scales its input in place: every round starts from [0, 1].
		LoadInto(grey, pImage);
		keypoints = 0;
		for (const Keypoint *p = detector.Detect(pImage); p; p = p->previous) keypoints++;
		benchmark::DoNotOptimize(keypoints);
	}
	state.counters["keypoints"] = static_cast<double>(keypoints);
	ReleaseFloatImage(pImage);
}
BENCHMARK(BM_KeypointDetector)->Arg(SimdLevelPlain)->Arg(SimdLevelSse2)->Unit(benchmark::kMillisecond);

void BM_OpenCvSift(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	const int threads = cv::getNumThreads();
	cv::setNumThreads(static_cast<int>(state.range(0)));
	cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
	std::vector<cv::KeyPoint> keypoints;
	cv::Mat descriptors;
	for (auto _ : state)
	{
		keypoints.clear();
		sift->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
		benchmark::DoNotOptimize(descriptors.data);
	}
	state.counters["keypoints"] = static_cast<double>(keypoints.size());
	state.counters["threads"] = cv::getNumThreads();
	cv::setNumThreads(threads);
}
// -1: OpenCV's default thread count.
BENCHMARK(BM_OpenCvSift)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

}
