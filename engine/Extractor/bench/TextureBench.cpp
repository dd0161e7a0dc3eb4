// The texture feature of one region: the filter bank on 112 x 112 pixels
// with the plain and the vector filter steps, next to OpenCV's own Gabor
// filtering of the same image (6 orientations x 16 wavelengths by
// getGaborKernel + filter2D), the direct way of getting such responses.
#include <FtrTemplateTexture.hpp>
#include <SimdLevel.hpp>
#include <TextureFilterBank.hpp>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <vector>

using namespace Tessivar::Lumivane::Internal;

namespace
{

// Loaded once and kept for both benchmarks. The 112 x 112 size must agree with the dimensions
// passed to Initialize and Apply below.
cv::Mat SampleImage()
{
	static const cv::Mat image = [] {
		cv::Mat grey = cv::imread("/usr/share/doc/opencv-doc/examples/data/graf1.png", cv::IMREAD_GRAYSCALE);
		if (grey.empty()) return grey;
		cv::Mat sized;
		cv::resize(grey, sized, cv::Size(112, 112), 0, 0, cv::INTER_LINEAR);
		return sized;
	}();
	return image;
}

void BM_TextureFilterBank(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat values;
	// Apply takes a bare NInt32 pointer plus the dimensions, so the 8-bit pixels are widened
	// first. The new matrix has no gaps between rows and can be read as one flat array.
	grey.convertTo(values, CV_32S);
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	bank.SetSimdLevel(static_cast<NInt32>(state.range(0)));
	float result = 0;
	for (auto _ : state)
	{
		bank.Apply(values.ptr<NInt32>(), 112, 112);
		for (NInt32 s = 0; s < 16; s++)
			for (NInt32 o = 0; o < 6; o++)
			{
				// This equals 2^(2 + s/4) cut to an integer, the same series as lambda in
				// BM_OpenCvGaborBank: s = 0 gives 4, s = 4 gives 8, and s = 15 gives 53 from 53.8.
				const NInt32 window = static_cast<NInt32>(2.0 / std::pow(2.0, -(s * 0.25 + 1.0)));
				bank.GetResult(o, s, window, window, &result);
			}
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_TextureFilterBank)->Arg(SimdLevelPlain)->Arg(SimdLevelSse2)->Unit(benchmark::kMillisecond);

// The 96 kernels are built before the loop, so a round times only the filtering.
void BM_OpenCvGaborBank(benchmark::State &state)
{
	const cv::Mat grey = SampleImage();
	if (grey.empty())
	{
		state.SkipWithError("graf1.png is missing");
		return;
	}
	cv::Mat image, response;
	grey.convertTo(image, CV_32F);
	std::vector<cv::Mat> kernels;
	for (int s = 0; s < 16; s++)
		for (int o = 0; o < 6; o++)
		{
			const double lambda = std::pow(2.0, 2 + s / 4.0);
			// Sigma is lambda / 2, so a half width of 2 * lambda reaches four sigma. The odd size
			// 2 * half + 1 gives the kernel a centre pixel: lambda 4 makes it 17 wide, and the
			// largest lambda, about 53.8, makes it 217.
			const int half = static_cast<int>(std::ceil(2 * lambda));
			kernels.push_back(cv::getGaborKernel(cv::Size(2 * half + 1, 2 * half + 1), lambda / 2, o * CV_PI / 6, lambda,
				1.0, 0, CV_32F));
		}
	for (auto _ : state)
		for (const cv::Mat &kernel : kernels)
		{
			cv::filter2D(image, response, CV_32F, kernel);
			benchmark::DoNotOptimize(response.data);
		}
}
BENCHMARK(BM_OpenCvGaborBank)->Unit(benchmark::kMillisecond);

}
