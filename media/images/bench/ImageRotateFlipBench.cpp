// Turning and mirroring a 1920x1080 image of 8-bit gray and of 24-bit RGB
// into a new image, next to OpenCV's rotate and flip on the same pixels.

#include <NCore.h>
#include <NImage.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <stdexcept>

namespace
{

constexpr int width = 1920;
constexpr int height = 1080;

// Keeps the core up for one benchmark run. The handles made in that run must be freed before the
// scope ends.
struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope()
	{
		NCoreUninit(NFalse);
	}
};

// The same pixel layout named for both libraries. The two must agree, because RandomImage lays an
// OpenCV matrix over the image's own memory.
struct Format
{
	NPixelFormat pixelFormat;
	int cvType;
};

Format FormatOf(const benchmark::State &state)
{
	return state.range(0) == 1 ? Format{npfGrayscale, CV_8UC1} : Format{npfRgb, CV_8UC3};
}

// The caller frees the returned image with NObjectFree.
HNImage RandomImage(const Format &format)
{
	HNImage hImage = nullptr;
	if (NImageCreate(format.pixelFormat, width, height, 0, 0, &hImage) < 0)
		throw std::runtime_error("image refused");
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	// The matrix borrows the image's pixels, so filling it fills the image. The upper bound of
	// randu is exclusive, hence 256 for bytes up to 255.
	cv::Mat mat(height, width, format.cvType, pPixels, stride);
	cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(256));
	return hImage;
}

// range(0): bytes per pixel; range(1): the rotate-flip type.
void KitRotateFlip(benchmark::State &state)
{
	CoreScope core;
	HNImage hSource = RandomImage(FormatOf(state));
	for (auto _ : state)
	{
		HNImage hResult = nullptr;
		if (NImageRotateFlip(hSource, static_cast<NInt>(state.range(1)), &hResult) < 0)
			throw std::runtime_error("rotate-flip failed");
		// Freed within the timed loop, so each iteration pays for making and releasing a result,
		// as the OpenCV loop does with its local matrix.
		NObjectFree(hResult);
	}
	NObjectFree(hSource);
}

void OpenCvRotateFlip(benchmark::State &state)
{
	const Format format = FormatOf(state);
	cv::Mat source(height, width, format.cvType);
	cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(256));
	// Holds OpenCV to one thread; the setting is process-wide.
	cv::setNumThreads(1);
	for (auto _ : state)
	{
		cv::Mat result;
		// The numbers are NImageRotateFlip types: 1 is a quarter turn clockwise, 4 a left-right
		// flip (OpenCV code 1), and 8, through default, a top-bottom flip (code 0).
		switch (state.range(1))
		{
		case 1: cv::rotate(source, result, cv::ROTATE_90_CLOCKWISE); break;
		case 4: cv::flip(source, result, 1); break;
		default: cv::flip(source, result, 0); break;
		}
		benchmark::DoNotOptimize(result.data);
	}
}

// Six pairs, the same for both benchmarks so that their rows can be compared. A new type also
// needs its own case in OpenCvRotateFlip, or default treats it as a top-bottom flip.
void Arguments(benchmark::internal::Benchmark *pBenchmark)
{
	for (int bytes : {1, 3})
		for (int type : {1, 4, 8}) pBenchmark->Args({bytes, type});
}

} // namespace

BENCHMARK(KitRotateFlip)->Apply(Arguments)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvRotateFlip)->Apply(Arguments)->Unit(benchmark::kMillisecond);
