// The local percentile filter and the Fourier transform at 1024x1024 next to
// OpenCV's medianBlur and dft on the same pixels, in one run, OpenCV limited
// to one thread as the kit computes.

#include <NCore.h>
#include <NGrayscaleImageFft.h>
#include <NGrayscaleImageFilters.h>
#include <NObject.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <stdexcept>
#include <vector>

namespace
{

constexpr int side = 1024;

struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
		cv::setNumThreads(1);
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

std::vector<uint8_t> Pixels()
{
	std::mt19937 random(1);
	std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
	for (auto &p : pixels) p = static_cast<uint8_t>(random());
	return pixels;
}

void KitMedian(benchmark::State &state)
{
	CoreScope core;
	std::vector<uint8_t> src = Pixels(), dst(src.size());
	const NInt32 window = static_cast<NInt32>(state.range(0));
	for (auto _ : state)
		NGrayscaleImageLocalLowerPercentileRaw(side, side, src.data(), side, dst.data(), side, window, 50);
}

void OpenCvMedianBlur(benchmark::State &state)
{
	CoreScope core;
	std::vector<uint8_t> pixels = Pixels();
	cv::Mat src(side, side, CV_8U, pixels.data()), dst;
	for (auto _ : state) cv::medianBlur(src, dst, 2 * static_cast<int>(state.range(0)) + 1);
}

void KitFft(benchmark::State &state)
{
	CoreScope core;
	std::vector<uint8_t> pixels = Pixels();
	HNImage hImage = nullptr;
	if (NImageCreateWrapper(0x301001, side, side, side, pixels.data(), pixels.size(), NFalse, 0, &hImage) < 0)
		throw std::runtime_error("image creation failed");
	for (auto _ : state)
	{
		HNImage hReal = nullptr, hImaginary = nullptr;
		NGrayscaleImageFft(hImage, &hReal, &hImaginary);
		NObjectFree(hReal);
		NObjectFree(hImaginary);
	}
	NObjectFree(hImage);
}

void OpenCvDft(benchmark::State &state)
{
	CoreScope core;
	std::vector<uint8_t> pixels = Pixels();
	cv::Mat src(side, side, CV_8U, pixels.data()), input, output;
	for (auto _ : state)
	{
		src.convertTo(input, CV_64F, 1.0 / 255);
		cv::dft(input, output, cv::DFT_INVERSE | cv::DFT_COMPLEX_OUTPUT);
	}
}

} // namespace

BENCHMARK(KitMedian)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvMedianBlur)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(KitFft)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvDft)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
