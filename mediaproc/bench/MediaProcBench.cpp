// The local percentile filter and the Fourier transform at 1024x1024 next to
// OpenCV's medianBlur and dft and FFTW on the same pixels, in one run,
// OpenCV limited to one thread as the kit computes.  The baselines include
// what the kit's call does besides transforming: converting the pixels in
// and the spectrum out (FFTW's complex-to-complex transform, as the kit's).

#include <NCore.h>
#include <NGrayscaleImageFft.h>
#include <NGrayscaleImageFilters.h>
#include <NObject.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>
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
		// glibc otherwise returns the transform's 8 MB work block and the
		// spectrum images to the kernel after each call and maps them afresh
		// on the next, and the run measures page faults (costly on a virtual
		// machine) rather than the transform.
		mallopt(M_MMAP_THRESHOLD, 64 << 20);
		mallopt(M_TRIM_THRESHOLD, 128 << 20);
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

void Fftw(benchmark::State &state)
{
	const std::vector<uint8_t> pixels = Pixels();
	const size_t count = pixels.size();
	fftw_complex *data = fftw_alloc_complex(count);
	std::vector<float> real(count), imaginary(count);
	// The kit's forward transform has the positive exponent: FFTW's backward.
	const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
	fftw_plan plan = fftw_plan_dft_2d(side, side, data, data, FFTW_BACKWARD, flags);
	for (auto _ : state)
	{
		for (size_t i = 0; i < count; ++i)
		{
			data[i][0] = pixels[i] / 255.0;
			data[i][1] = 0.0;
		}
		fftw_execute(plan);
		for (size_t i = 0; i < count; ++i)
		{
			real[i] = static_cast<float>(data[i][0]);
			imaginary[i] = static_cast<float>(data[i][1]);
		}
		benchmark::DoNotOptimize(real.data());
		benchmark::DoNotOptimize(imaginary.data());
	}
	fftw_destroy_plan(plan);
	fftw_free(data);
}

} // namespace

BENCHMARK(KitMedian)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvMedianBlur)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(KitFft)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvDft)->Unit(benchmark::kMillisecond);
// 0: a plan estimated at once; 1: a plan chosen by measuring.
BENCHMARK(Fftw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
