// One frame of colour segmentation at camera size (640 x 480) in object mode,
// against the camera's frame budget of 33 ms.  The steps it is made of are
// OpenCV's HSV conversion, histogram, back-projection, median and running
// average, so OpenCV's own sequence of those calls runs alongside.
#include <ObjectColorModel.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace Tessivar::Lumivane::Internal;

namespace
{

// Both benchmarks take their image and buffer sizes from these two constants, so they work on
// frames of the same size.
constexpr int Width = 640, Height = 480;

// The generator is seeded with 5 on every call, so two calls give the same noise and the two
// scenes differ only inside the rectangle. It is drawn after the blur, which keeps its edges
// sharp.
cv::Mat Scene(bool withObject)
{
	cv::Mat noise(Height, Width, CV_8UC3);
	cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 40, 200);
	cv::Mat scene;
	cv::GaussianBlur(noise, scene, cv::Size(7, 7), 2.0);
	if (withObject) cv::rectangle(scene, cv::Rect(200, 150, 200, 150), cv::Scalar(220, 90, 10), cv::FILLED);
	return scene;
}

void BM_ObjectColorModelSegment(benchmark::State &state)
{
	ObjectColorModel model;
	NInt32 colourCount = 0, greyCount = 0, foreground = 0, more = 0;
	model.SetImageSize(Width, Height, &colourCount, &greyCount);
	cv::Mat colour[3], grey[6];
	for (cv::Mat &image : colour) image.create(Height, Width, CV_8UC3);
	for (cv::Mat &image : grey) image.create(Height, Width, CV_8UC1);
	const cv::Mat background = Scene(false), frame = Scene(true);
	model.InitBackground(background);
	// One pass over the plain background runs before the mode switch and one after it. Both stay
	// outside the timed loop, so first-use work in either mode is not counted.
	model.Segment(background, colour, 3, grey, 6, &foreground, 0, &more, 0);
	model.SetMode(1);
	model.Segment(background, colour, 3, grey, 6, &foreground, 0, &more, 0);
	// The benchmark argument becomes the last parameter of Segment: Arg(0) times the call with 0,
	// Arg(1) with 1. One model serves all rounds of a run.
	const bool adapting = state.range(0) != 0;
	for (auto _ : state)
	{
		model.Segment(frame, colour, 3, grey, 6, &foreground, 0, &more, adapting ? 1 : 0);
		benchmark::DoNotOptimize(foreground);
	}
}
BENCHMARK(BM_ObjectColorModelSegment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenCvColourSteps(benchmark::State &state)
{
	const cv::Mat frame = Scene(true);
	cv::Mat hsv, hist, projected, mask(Height, Width, CV_8UC1, cv::Scalar(255)), median;
	cv::Mat background(Height, Width, CV_32FC3, cv::Scalar::all(0));
	const int channels[2] = {0, 1}, sizes[2] = {181, 255};
	// Hue in 8-bit HSV runs from 0 to 179 and the upper bound of a range is exclusive, so [0, 180)
	// takes in every hue.
	const float hue[2] = {0, 180}, saturation[2] = {0, 255};
	const float *ranges[2] = {hue, saturation};
	for (auto _ : state)
	{
		cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
		cv::calcHist(&hsv, 1, channels, mask, hist, 2, sizes, ranges);
		for (int i = 0; i < 3; i++) cv::calcBackProject(&hsv, 1, channels, hist, projected, ranges);
		cv::medianBlur(mask, median, 3);
		// The running average needs a floating-point accumulator with the frame's channel count,
		// hence CV_32FC3. Each round keeps 0.995 of the old value: a channel at 200 goes from 0 to
		// 1.0, then to 1.995.
		cv::accumulateWeighted(frame, background, 0.005);
		benchmark::DoNotOptimize(background.data);
	}
}
BENCHMARK(BM_OpenCvColourSteps)->Unit(benchmark::kMillisecond);

}
