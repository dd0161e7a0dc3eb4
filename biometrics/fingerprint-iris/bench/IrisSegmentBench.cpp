// Segmentation (IrisSegmentImage with its circle search), boundary
// localisation (IrisFindBoundaries) and whole extraction of one generated
// 640 x 480 eye, next to OpenCV's Canny edge map and Hough circle search on
// the same eye in the same run.  The ratios of the pairs are what to read.

#include <benchmark/benchmark.h>
#include <EyeSynth.h>
#include <NCore.h>
#include <NERecord.h>
#include <NPixelFormat.h>

#include "../tests/IrisSegmentType.h"
#include "iris/IrisBoundaries.h"
#include "iris/IrisSegmentation.h"

#include <NEExtractor.h>

#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <vector>

namespace
{

// Declared ahead of Eye in the benchmarks that use both, so it is destroyed after it: the image is
// freed before the core shuts down.
struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

// The same generator numbers are used each time, so every benchmark here works on the same eye.
// Members are initialised in the order declared, so scene must stay before pixels, which is
// rendered from it, and both are ready when the constructor wraps the pixels in an image.
struct Eye
{
	EyeSynth::Scene scene = EyeSynth::RandomScene(3, true);
	std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(3), scene);
	HNImage hImage = nullptr;
	Eye()
	{
		if (NImageCreateFromDataEx(npfGrayscale, 640, 480, 640, 640, pixels.data(), pixels.size(), 0, &hImage) < 0)
			throw std::runtime_error("image creation failed");
	}
	~Eye() { NObjectFree(hImage); }
};

void SegmentImage(benchmark::State &state)
{
	CoreScope core;
	Eye eye;
	// Made once ahead of the loop, so the time measured is that of the segmentation and not of
	// building its parameters.
	HNObject hParameters = IrisTest::NewSegmentObject(IrisTest::DefaultSegment());
	if (!hParameters) throw std::runtime_error("parameters");
	for (auto _ : state)
	{
		float score, edgeWidth;
		Biometrics::IrisCircles circles;
		Biometrics::IrisSegmentationScores scores;
		if (Biometrics::IrisSegmentImage(hParameters, eye.hImage, &score, &edgeWidth, &circles, &scores) < 0)
			throw std::runtime_error("segmentation failed");
		benchmark::DoNotOptimize(scores);
	}
	NObjectFree(hParameters);
}

void FindBoundaries(benchmark::State &state)
{
	CoreScope core;
	Eye eye;
	IrisTest::IrisSegmentParameters segment = IrisTest::DefaultSegment();
	// Deinterlacing is switched off in this local copy of the defaults, so it is no part of the
	// boundary search timed here. ExtractIris runs the extractor with its own settings.
	segment.Deinterlace = NFalse;
	// One record serves all iterations, while the details start from zero in each.
	HNERecord hRecord = nullptr;
	if (NERecordCreate(640, 480, 0, &hRecord) < 0) throw std::runtime_error("record creation failed");
	for (auto _ : state)
	{
		Biometrics::NEExtractionDetails details = {};
		if (Biometrics::IrisFindBoundaries(eye.hImage, nullptr, &details, hRecord, &segment) < 0)
			throw std::runtime_error("boundaries failed");
		benchmark::DoNotOptimize(details);
	}
	NObjectFree(hRecord);
}

// The whole extraction: deinterlacing, reduction, boundaries, contours,
// unwrapping and code.
void ExtractIris(benchmark::State &state)
{
	CoreScope core;
	Eye eye;
	HNEExtractor hExtractor = nullptr;
	if (NEExtractorCreate(&hExtractor) < 0) throw std::runtime_error("extractor");
	for (auto _ : state)
	{
		NESegmentationDetails details;
		NEExtractionStatus status;
		HNERecord hRecord = nullptr;
		if (NEExtractorExtract(hExtractor, eye.hImage, nullptr, nepUnknown, &details, &status, &hRecord) < 0)
			throw std::runtime_error("extraction failed");
		// Each extraction returns a new record. Freeing it inside the loop adds a little to the
		// time but keeps memory from growing with the iteration count.
		NObjectFree(hRecord);
	}
	NObjectFree(hExtractor);
}

void OpenCvCanny(benchmark::State &state)
{
	Eye eye;
	// The matrix is only a header over the eye's pixels, so eye must outlive it. The output
	// matrices are declared outside the loop so that OpenCV reuses their memory after the first
	// pass.
	cv::Mat image(480, 640, CV_8UC1, eye.pixels.data()), smoothed, edges;
	for (auto _ : state)
	{
		// With a size of 0 x 0, OpenCV derives the kernel size from the sigma of 2.
		cv::GaussianBlur(image, smoothed, cv::Size(0, 0), 2);
		// Gradients above 40 start an edge; those between 20 and 40 count only where they connect
		// to one.
		cv::Canny(smoothed, edges, 20, 40);
		benchmark::DoNotOptimize(edges.data);
	}
}

void OpenCvHoughCircles(benchmark::State &state)
{
	Eye eye;
	cv::Mat image(480, 640, CV_8UC1, eye.pixels.data()), smoothed;
	for (auto _ : state)
	{
		std::vector<cv::Vec3f> pupils, irises;
		cv::medianBlur(image, smoothed, 5);
		// Two searches, as the radius ranges differ: 20 to 80 pixels for pupils and 70 to 170 for
		// irises. In both, centres lie at least 10 pixels apart.
		cv::HoughCircles(smoothed, pupils, cv::HOUGH_GRADIENT, 1, 10, 60, 20, 20, 80);
		cv::HoughCircles(smoothed, irises, cv::HOUGH_GRADIENT, 1, 10, 60, 20, 70, 170);
		benchmark::DoNotOptimize(irises.data());
	}
}

}

BENCHMARK(SegmentImage)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvCanny)->Unit(benchmark::kMillisecond);
BENCHMARK(FindBoundaries)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ExtractIris)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(OpenCvHoughCircles)->Unit(benchmark::kMillisecond)->MinTime(2);
