/*
 * Makes new grayscale images from an existing one: an outline rasterised into a mask, and a warped
 * grey copy. Both functions keep the unfinished image in an NHalfMadeObject, let OpenCV write
 * through a matrix header laid over its pixels, and give the handle to the caller through HandOver
 * only as the last step.
 */
#include "geometry/ImageHelpers.h"

#include <NExceptions.hpp>
#include <NObjectClass.hpp>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "media/CvImageHeaders.h"

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

// Half away from zero, then truncation, saturated to the int range.
int RoundCoordinate(double value) noexcept
{
	// 2.5 becomes 3 and -2.5 becomes -3.
	const double rounded = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5);
	constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
	// The negated comparison also takes NaN, which fails every comparison, so NaN gives the lowest
	// int instead of reaching the cast.
	if (!(rounded > low)) return std::numeric_limits<int>::min();
	if (rounded > high) return std::numeric_limits<int>::max();
	return static_cast<int>(rounded);
}

HNImage NewGrayImage(HNImage hImage, NHalfMadeObject *pImage)
{
	NUInt32 width = 0, height = 0;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	Check(NImageCreate(npfGrayscale, width, height, 0, 0, reinterpret_cast<HNImage *>(pImage->Out())));
	return static_cast<HNImage>(pImage->Get());
}

HNImage HandOver(NHalfMadeObject &image)
{
	HNObject hResult = nullptr;
	image.Release(&hResult);
	return static_cast<HNImage>(hResult);
}

}

HNImage ShapeToMask(HNImage hImage, const LVShape &outline, double scale)
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	NHalfMadeObject mask;
	cv::Mat pixels;
	NImageToCvMat(NewGrayImage(hImage, &mask), &pixels);
	// fillPoly writes only the polygon, so the background has to be set first; an outline without
	// points leaves the mask all 0.
	pixels.setTo(0);
	std::vector<cv::Point> polygon;
	polygon.reserve(outline.Points().size());
	for (const NPointD &point : outline.Points())
		polygon.emplace_back(RoundCoordinate(scale * point.X), RoundCoordinate(scale * point.Y));
	if (!polygon.empty())
	{
		const cv::Point *pPoints = polygon.data();
		const int count = static_cast<int>(polygon.size());
		cv::fillPoly(pixels, &pPoints, &count, 1, cv::Scalar(255), cv::LINE_8, 0);
	}
	return HandOver(mask);
}

HNImage WarpToGray(HNImage hImage, const cv::Mat &affine)
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	NHalfMadeObject gray, warped;
	Check(NImageCreateFromImage(npfGrayscale, 0, hImage, 0, reinterpret_cast<HNImage *>(gray.Out())));
	// The clone already has the size and type warpAffine produces, so OpenCV writes into this
	// image's pixels instead of allocating another buffer.
	Check(NImageClone(gray.Get(), warped.Out()));
	cv::Mat source, destination;
	NImageToCvMat(static_cast<HNImage>(gray.Get()), &source);
	NImageToCvMat(static_cast<HNImage>(warped.Get()), &destination);
	cv::warpAffine(source, destination, affine, destination.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
		cv::Scalar(0));
	return HandOver(warped);
}

}
