// Slap segmentation of a 1600 x 1500 four-finger slap, and one frame of
// finger presence detection on a frame of the same size with ridge texture.

#include <benchmark/benchmark.h>
#include <NFDetector.h>
#include <NFSegment.h>
#include <NMemory.h>
#include <NParameters.h>

#include "BenchCoreScope.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{

constexpr NInt32 width = 1600, height = 1500;

// Four fingers of 180 x 900 pixels; textured ones have ridges of period 9.
HNImage Slap(bool textured)
{
	// White background; the fingers are drawn darker on it.
	std::vector<NByte> pixels(static_cast<std::size_t>(width) * height, 255);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			for (int k = 0; k < 4; ++k)
			{
				// Finger k is an ellipse centred at x = 350 + 300 * k, so at 350, 650, 950 and
				// 1250, with half axes 90 and 450. Neighbours are 120 pixels apart at their
				// widest: the first ends at 440, the second starts at 560. Textured pixels run
				// from 28 to 228.
				const double u = (x - 350.0 - 300 * k) / 90, v = (y - 700.0) / 450;
				if (u * u + v * v > 1) continue;
				pixels[static_cast<std::size_t>(y) * width + x] =
					textured ? static_cast<NByte>(128 + 100 * std::sin(2 * 3.14159265 * (x + y) / 9.0)) : 0;
			}
		}
	}
	HNImage hImage = nullptr;
	if (NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0, &hImage) < 0)
		throw std::runtime_error("image");
	return hImage;
}

void SegmentSlap(benchmark::State &state)
{
	BenchCoreScope core;
	HNImage hImage = Slap(false);
	for (auto _ : state)
	{
		HNFSegment *arhSegments = nullptr;
		NInt count = 0;
		if (NFSegmentCreateFromImage(hImage, nfpPlainRightFourFingers, &arhSegments, &count) < 0 || count != 4)
			state.SkipWithError("segmentation failed");
		// Frees the segments and their array in each pass, within the time measured.
		NObjectFreeArray(arhSegments, count);
	}
	NObjectFree(hImage);
}
BENCHMARK(SegmentSlap)->Unit(benchmark::kMillisecond);

void DetectFingersInFrame(benchmark::State &state)
{
	BenchCoreScope core;
	HNImage hImage = Slap(true);
	HNFDetector hDetector = nullptr;
	const NBool off = NFalse;
	// The parameter is set before the detector starts. Every detection sees the same frame, with
	// no empty one in between.
	if (NFDetectorCreate(&hDetector) < 0 ||
		NObjectSetParameterW(hDetector, NFD_PARAMETER_CHECK_OBJECTS_CLEARED, nptBoolean, &off, 4) < 0 ||
		NFDetectorStart(hDetector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1) < 0)
		state.SkipWithError("detector start failed");
	for (auto _ : state)
	{
		// Preset to a value other than 0, so a status the call leaves unwritten is not taken for a
		// good frame.
		NBiometricStatus status = -1;
		// The first good frame of a detection leaves it running.
		if (NFDetectorNext(hDetector, hImage, nullptr, &status, nullptr, nullptr) < 0 || status != 0)
			state.SkipWithError("detection failed");
		// Ending and restarting happen off the clock, so every pass times the first frame of a new
		// detection. The start arguments must match those used before the loop, or later passes
		// would measure something else.
		state.PauseTiming();
		NFDetectorEnd(hDetector, nullptr, nullptr, nullptr, nullptr);
		NFDetectorStart(hDetector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1);
		state.ResumeTiming();
	}
	NObjectFree(hDetector);
	NObjectFree(hImage);
}
BENCHMARK(DetectFingersInFrame)->Unit(benchmark::kMillisecond);

}
