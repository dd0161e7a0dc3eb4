// Converting a 1920x1080 RGB image to 8-bit gray and back through prepared
// pixel-format conversions (one row per call, as images do), next to
// OpenCV's cvtColor on the same pixels, with its default threads (/0) and
// with one thread (/1) as the kit converts.

#include <NCore.h>
#include <NPixelFormatConversion.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <vector>

namespace
{

constexpr int width = 1920;
constexpr int height = 1080;

// Declared first in the kit benchmarks, so it is destroyed last, after the buffers declared below
// it.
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

// Filled once, on the first call, and then shared, so the benchmarks read the same random pixels.
// The reference stays valid until the program exits.
const std::vector<NByte> &RgbPixels()
{
	static const std::vector<NByte> pixels = [] {
		std::vector<NByte> bytes(static_cast<size_t>(width) * height * 3);
		// A view over the vector's memory: randu writes straight into bytes.
		cv::Mat mat(height, width, CV_8UC3, bytes.data());
		cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(256));
		return bytes;
	}();
	return pixels;
}

// A conversion of whole images: rows of width pixels, packed strides.
HNPixelFormatConversion Prepare(NPixelFormat dstFormat, void *pDst, NSSizeType dstStride, NPixelFormat srcFormat,
	const void *pSrc, NSSizeType srcStride)
{
	// Each side has a single plane, so the plane lists hold one pointer.
	void *const dstPlanes[1] = {pDst};
	const void *const srcPlanes[1] = {pSrc};
	HNPixelFormatConversion hConversion = nullptr;
	if (NPixelFormatConversionCreate(dstFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstPlanes, 1, dstStride, NFalse,
		NFalse, srcFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcPlanes, 1, srcStride, NFalse, NFalse, width,
		NFalse, &hConversion) < 0)
		throw std::runtime_error("conversion refused");
	// The caller owns the conversion and frees it with NObjectFree.
	return hConversion;
}

// Each Convert call handles one row and moves on to the next, so 1080 calls cover the image. The
// conversion is spent after that, and a new one is made for every image; preparing and freeing it
// are therefore part of the measured time.
void ConvertImage(NPixelFormat dstFormat, void *pDst, NSSizeType dstStride, NPixelFormat srcFormat, const void *pSrc,
	NSSizeType srcStride)
{
	HNPixelFormatConversion hConversion = Prepare(dstFormat, pDst, dstStride, srcFormat, pSrc, srcStride);
	for (int y = 0; y < height; y++) NPixelFormatConversionConvert(hConversion);
	NObjectFree(hConversion);
}

void KitRgbToGray(benchmark::State &state)
{
	CoreScope core;
	const std::vector<NByte> &rgb = RgbPixels();
	std::vector<NByte> gray(static_cast<size_t>(width) * height);
	for (auto _ : state)
	{
		// Strides are in bytes: 1920 for gray and 1920 * 3 = 5760 for RGB.
		ConvertImage(npfGrayscale, gray.data(), width, npfRgb, rgb.data(), width * 3);
		benchmark::DoNotOptimize(gray.data());
	}
}

void KitGrayToRgb(benchmark::State &state)
{
	CoreScope core;
	std::vector<NByte> gray(static_cast<size_t>(width) * height);
	cv::Mat grayMat(height, width, CV_8UC1, gray.data());
	// grayMat already has the right size and type, so cvtColor keeps its buffer and the result
	// lands in gray. The const_cast is there because a matrix takes a plain pointer; the source is
	// only read.
	cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<NByte *>(RgbPixels().data())), grayMat, cv::COLOR_RGB2GRAY);
	std::vector<NByte> rgb(static_cast<size_t>(width) * height * 3);
	for (auto _ : state)
	{
		ConvertImage(npfRgb, rgb.data(), width * 3, npfGrayscale, gray.data(), width);
		benchmark::DoNotOptimize(rgb.data());
	}
}

// OpenCV with its default threads (argument 0) or with one thread, as the
// kit converts.
struct OpenCvThreads
{
	// The old thread count is saved before the body changes it, and the destructor puts it back,
	// so one benchmark's setting does not leak into the next.
	explicit OpenCvThreads(const benchmark::State &state) : saved_(cv::getNumThreads())
	{
		if (state.range(0) == 1) cv::setNumThreads(1);
	}
	~OpenCvThreads()
	{
		cv::setNumThreads(saved_);
	}

private:
	int saved_;
};

void OpenCvRgbToGray(benchmark::State &state)
{
	// Must be a named object: a temporary would restore the thread count before the loop starts.
	OpenCvThreads threads(state);
	cv::Mat rgb(height, width, CV_8UC3, const_cast<NByte *>(RgbPixels().data()));
	// Allocated up front and reused by cvtColor, so the loop times the conversion and not the
	// allocation.
	cv::Mat gray(height, width, CV_8UC1);
	for (auto _ : state)
	{
		cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
		benchmark::DoNotOptimize(gray.data);
	}
}

void OpenCvGrayToRgb(benchmark::State &state)
{
	OpenCvThreads threads(state);
	cv::Mat gray(height, width, CV_8UC1);
	// The gray source is prepared outside the timed loop, by the same OpenCV call as in
	// KitGrayToRgb.
	cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<NByte *>(RgbPixels().data())), gray, cv::COLOR_RGB2GRAY);
	cv::Mat rgb(height, width, CV_8UC3);
	for (auto _ : state)
	{
		cv::cvtColor(gray, rgb, cv::COLOR_GRAY2RGB);
		benchmark::DoNotOptimize(rgb.data);
	}
}

}

BENCHMARK(KitRgbToGray)->Unit(benchmark::kMillisecond);
// OpenCvThreads reads range(0), so the OpenCV benchmarks need an argument; the kit ones take none.
BENCHMARK(OpenCvRgbToGray)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KitGrayToRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvGrayToRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
