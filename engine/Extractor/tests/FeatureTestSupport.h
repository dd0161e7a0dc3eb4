#ifndef FEATURE_TEST_SUPPORT_H_INCLUDED
#define FEATURE_TEST_SUPPORT_H_INCLUDED

// Sample images as float images, and random images, for the feature tests.

#include <FloatImage.hpp>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace FeatureTest
{

using Tessivar::Lumivane::Internal::FloatImage;

struct FloatImageDeleter
{
	void operator()(FloatImage *p) const noexcept { Tessivar::Lumivane::Internal::ReleaseFloatImage(p); }
};
using FloatImagePtr = std::unique_ptr<FloatImage, FloatImageDeleter>;

inline FloatImagePtr MakeFloatImage(int rows, int cols)
{
	return FloatImagePtr(Tessivar::Lumivane::Internal::CreateFloatImage(rows, cols));
}

inline std::string SamplePath(const char *name)
{
	return std::string("/usr/share/doc/opencv-doc/examples/data/") + name;
}

// A grey sample image; fails the test when it is missing.
inline cv::Mat LoadGrey(const char *name)
{
	cv::Mat image = cv::imread(SamplePath(name), cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(image.empty()) << "cannot read " << SamplePath(name);
	return image;
}

// The float image of a grey 8-bit or 32-bit float matrix, times scale.
inline FloatImagePtr ToFloatImage(const cv::Mat &grey, float scale)
{
	cv::Mat values;
	grey.convertTo(values, CV_32F, scale);
	FloatImagePtr image = MakeFloatImage(values.rows, values.cols);
	for (int y = 0; y < values.rows; y++)
		std::memcpy(image->Row(y), values.ptr<float>(y), sizeof(float) * static_cast<size_t>(values.cols));
	return image;
}

// A cv::Mat header over the image's values (no copy).
inline cv::Mat AsMat(const FloatImage &image)
{
	return cv::Mat(image.rows, image.cols, CV_32F, image.block, sizeof(float) * static_cast<size_t>(image.paddedCols));
}

inline FloatImagePtr RandomFloatImage(int rows, int cols, float low, float high, unsigned seed)
{
	std::mt19937 generator(seed);
	std::uniform_real_distribution<float> distribution(low, high);
	FloatImagePtr image = MakeFloatImage(rows, cols);
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++) image->At(y, x) = distribution(generator);
	return image;
}

// Whether the rows × cols values of two images are equal bit for bit.
inline ::testing::AssertionResult BitEqual(const FloatImage &a, const FloatImage &b)
{
	for (int y = 0; y < a.rows; y++)
		if (std::memcmp(a.Row(y), b.Row(y), sizeof(float) * static_cast<size_t>(a.cols)) != 0)
			return ::testing::AssertionFailure() << "row " << y << " differs";
	return ::testing::AssertionSuccess();
}

}

#endif
