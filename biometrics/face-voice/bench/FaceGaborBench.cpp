// Gabor magnitudes of a 151 x 226 face at the extractor's dense grid (27 x
// 42 = 1134 points, 9 scales x 16 orientations), next to OpenCV's
// getGaborKernel kernels of the same sizes, wave numbers and widths applied
// densely by filter2D and read at the same points, in the same run (the
// aim: 5 times faster).

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NImage.h>
#include "face/FaceGabor.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Biometrics;

// Both benchmarks below read these constants, so the kit's bank and the OpenCV kernels cover the
// same 9 x 16 = 144 filters on the same image size.
constexpr int width = 151, height = 226, scales = 9, orientations = 16;
constexpr double pi = 3.141592653589793;

struct Face
{
	// The fixed seed gives the same noise image on each run. The grid stays 10 pixels inside the
	// left and top edges: x runs from 10 to 140 and y from 10 to 215, both within 151 x 226.
	Face() : pixels(width * height)
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
		std::mt19937 random(151);
		for (NByte &p : pixels) p = static_cast<NByte>(random());
		for (int x = 10; x <= 140; x += 5) xs.push_back(x);
		for (int y = 10; y <= 215; y += 5) ys.push_back(y);
	}
	std::vector<NByte> pixels;
	std::vector<NInt32> xs, ys;
};

Face &TheFace()
{
	// Built on the first call, which also starts the core, so Kit calls this before it touches the
	// library.
	static Face face;
	return face;
}

void Kit(benchmark::State &state)
{
	Face &face = TheFace();
	FaceFilterBank *pBank = nullptr;
	if (FaceFilterBankCreate(0, scales, orientations, &pBank) < 0 ||
		FaceFilterBankSelect(pBank, face.xs.data(), static_cast<NInt32>(face.xs.size()), face.ys.data(),
			static_cast<NInt32>(face.ys.size()), width, height) < 0)
		throw std::runtime_error("bank");
	HNImage hImage = nullptr;
	if (NImageCreateWrapper(npfGrayscale, width, height, width, face.pixels.data(), face.pixels.size(), NFalse, 0, &hImage) < 0)
		throw std::runtime_error("image");
	// One slot per point more than the 144 filters: 1134 x 145 = 164430 doubles.
	std::vector<double> responses(face.xs.size() * face.ys.size() * (1 + scales * orientations));
	for (auto _ : state)
	{
		if (FaceFilterBankGetResponses(hImage, pBank, responses.data()) < 0) throw std::runtime_error("responses");
		benchmark::DoNotOptimize(responses.data());
	}
	NObjectFree(hImage);
	FaceFilterBankFree(pBank);
}

void OpenCv(benchmark::State &state)
{
	cv::setNumThreads(1);
	Face &face = TheFace();
	cv::Mat image;
	// The inner Mat only wraps the pixels; convertTo makes the double copy, outside the timed
	// loop.
	cv::Mat(height, width, CV_8U, face.pixels.data()).convertTo(image, CV_64F);
	// Same support, wave length and Gaussian width as the kit's kernels.
	std::vector<cv::Mat> real, imaginary;
	for (int s = 0; s < scales; ++s)
	{
		// At s = 0, k is pi / 2, so the wave length 2 pi / k is 4 pixels and the size 2 x 8 + 1 =
		// 17; at s = 8 they are 16 and 65. The size is odd, so each kernel has a centre pixel.
		const double k = pi * std::pow(2.0, -(s / 4.0 + 1)), size = 2 * std::ceil(4 * pi / k) + 1;
		for (int o = 0; o < orientations; ++o)
		{
			const double theta = o * pi / orientations;
			real.push_back(cv::getGaborKernel(cv::Size(size, size), 2 * pi / k, theta, 2 * pi / k, 1, 0, CV_64F));
			// A phase of pi / 2 gives the sine part up to its sign, which the magnitude ignores.
			imaginary.push_back(cv::getGaborKernel(cv::Size(size, size), 2 * pi / k, theta, 2 * pi / k, 1, pi / 2, CV_64F));
		}
	}
	std::vector<double> magnitudes(face.xs.size() * face.ys.size() * scales * orientations);
	cv::Mat re, im;
	for (auto _ : state)
	{
		size_t at = 0;
		for (size_t f = 0; f < real.size(); ++f)
		{
			// The larger kernels reach past the image at the outer grid points; the constant
			// border counts those pixels as zero.
			cv::filter2D(image, re, CV_64F, real[f], cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
			cv::filter2D(image, im, CV_64F, imaginary[f], cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
			for (int y : face.ys)
				for (int x : face.xs) magnitudes[at++] = std::hypot(re.at<double>(y, x), im.at<double>(y, x));
		}
		benchmark::DoNotOptimize(magnitudes.data());
	}
}

} // namespace

BENCHMARK(Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv)->Unit(benchmark::kMillisecond);
