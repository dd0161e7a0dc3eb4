/*
 * Converts between masks and outlines: tests a mask for set bytes, smooths it, takes its convex
 * hull, and derives an outline or a clamped rectangle from an image's size. The emptiness test and
 * the hull read raw rows through MaskBytes, while EnhanceMask works with OpenCV on a clone, so the
 * caller's mask stays as it was. Outlines are replaced in one Assign after their points are
 * complete.
 */
#include "geometry/MaskOutline.h"

#include <NExceptions.hpp>
#include <NObjectClass.hpp>
#include <NScoped.hpp>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "media/CvImageHeaders.h"

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

// The pixel bytes of an 8-bit mask as the handle API gives them.
struct MaskBytes
{
	const NByte *pPixels = nullptr;
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;

	explicit MaskBytes(HNImage hMask)
	{
		void *pData = nullptr;
		Check(NImageGetWidth(hMask, &width));
		Check(NImageGetHeight(hMask, &height));
		Check(NImageGetStride(hMask, &stride));
		Check(NImageGetPixels(hMask, &pData));
		pPixels = static_cast<const NByte *>(pData);
	}

	// Rows are stride bytes apart, so a scan must stop at width and not run on to the next row.
	const NByte *Row(NUInt32 y) const noexcept { return pPixels + y * stride; }
};

}

void MaskIsEmpty(HNImage hMask, bool *pIsEmpty)
{
	if (!pIsEmpty) ThrowArgumentNullException(u"pIsEmpty");
	*pIsEmpty = true;
	if (!hMask) return;
	const MaskBytes mask(hMask);
	for (NUInt32 y = 0; y < mask.height; y++)
	{
		const NByte *pRow = mask.Row(y);
		if (std::any_of(pRow, pRow + mask.width, [](NByte value) { return value != 0; }))
		{
			*pIsEmpty = false;
			return;
		}
	}
}

HNImage EnhanceMask(HNImage hMask)
{
	if (!hMask) ThrowArgumentNullException(u"hMask");
	NHalfMadeObject copy;
	Check(NImageClone(hMask, copy.Out()));
	cv::Mat pixels;
	NImageToCvMat(static_cast<HNImage>(copy.Get()), &pixels);
	// Every set byte gets the same weight in the blur, so a mask of ones gives the same result as
	// a mask of 255s.
	cv::threshold(pixels, pixels, 0, 255, cv::THRESH_BINARY);
	// The border the smoothing of the older image-header interface used.
	cv::GaussianBlur(pixels, pixels, cv::Size(35, 35), 0, 0, cv::BORDER_REPLICATE);
	// With the deviation OpenCV derives for a 35-pixel kernel (5.6), a straight edge blurs to
	// about half of 255, so cutting at 35 moves it roughly six pixels outwards; a lone set pixel
	// peaks near 1 and disappears.
	cv::threshold(pixels, pixels, 35, 255, cv::THRESH_BINARY);
	std::vector<std::vector<cv::Point>> contours;
	cv::findContours(pixels, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
	if (!contours.empty())
	{
		std::vector<std::vector<cv::Point>> polygons(contours.size());
		for (size_t i = 0; i < contours.size(); i++) cv::approxPolyDP(contours[i], polygons[i], 60.0, true);
		// The polygons are drawn over the cut mask without clearing it, so this step can only add
		// set pixels.
		cv::drawContours(pixels, polygons, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 100);
	}
	// findContours leaves its input alone, so the bytes are 0 or 255 here
	// already: no second cut is needed.
	HNObject hResult = nullptr;
	copy.Release(&hResult);
	return static_cast<HNImage>(hResult);
}

void OutlineFromMaskHull(HNImage hMask, LVShape *pOutline, bool *pResult)
{
	if (!pOutline) ThrowArgumentNullException(u"pOutline");
	if (!pResult) ThrowArgumentNullException(u"pResult");
	*pResult = false;
	// Resetting before the mask is checked means that a null mask or a failing image call leaves
	// no old points behind.
	pOutline->Reset();
	if (!hMask) ThrowArgumentNullException(u"hMask");
	const MaskBytes mask(hMask);
	// Only the first and last set byte of each row can be a corner of the
	// hull, so the hull of those is the hull of every set byte.
	std::vector<cv::Point> candidates;
	for (NUInt32 y = 0; y < mask.height; y++)
	{
		const NByte *pRow = mask.Row(y), *pEnd = pRow + mask.width;
		const NByte *pFirst = std::find_if(pRow, pEnd, [](NByte value) { return value != 0; });
		if (pFirst == pEnd) continue;
		// The backward scan needs no bound: it stops at pFirst at the latest, which is known to be
		// set.
		const NByte *pLast = pEnd - 1;
		while (*pLast == 0) pLast--;
		candidates.emplace_back(static_cast<int>(pFirst - pRow), static_cast<int>(y));
		// A row with bytes 3 to 7 set gives two candidates, x = 3 and x = 7; a row with one set
		// byte gives a single candidate, not a duplicate.
		if (pLast != pFirst) candidates.emplace_back(static_cast<int>(pLast - pRow), static_cast<int>(y));
	}
	if (candidates.empty()) return;
	std::vector<int> hull;
	// The last argument asks for indices into candidates instead of points.
	cv::convexHull(candidates, hull, true, false);
	std::vector<NPointD> points;
	points.reserve(hull.size());
	for (int index : hull) points.push_back({double(candidates[size_t(index)].x), double(candidates[size_t(index)].y)});
	pOutline->Assign(std::move(points), LVShape::InitialHeading);
	*pResult = !hull.empty();
}

void OutlineFromImage(HNImage hImage, LVShape *pOutline)
{
	if (!pOutline) ThrowArgumentNullException(u"pOutline");
	NUInt32 width = 0, height = 0;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	// Converted before subtracting, so a size of 0 gives -1 and does not wrap around as unsigned.
	const double right = double(width) - 1.0, bottom = double(height) - 1.0;
	pOutline->Assign({{0.0, 0.0}, {right, 0.0}, {right, bottom}, {0.0, bottom}}, LVShape::InitialHeading);
}

cv::Rect OutlineBoundsInImage(HNImage hImage, const LVShape &outline)
{
	NUInt32 width = 0, height = 0;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	if (outline.Points().empty()) return {0, 0, 0, 0};
	// Kept in doubles until clamped, so far-away points cannot overflow.
	double minX = 2147483647.0, minY = 2147483647.0, maxX = 0.0, maxY = 0.0;
	for (const NPointD &point : outline.Points())
	{
		const double x = std::round(point.X), y = std::round(point.Y);
		if (x < minX) minX = x;
		if (x > maxX) maxX = x;
		if (y < minY) minY = y;
		if (y > maxY) maxY = y;
	}
	const double w = width, h = height;
	minX = std::clamp(minX, 0.0, w);
	minY = std::clamp(minY, 0.0, h);
	// The lower limit is the clamped minimum, so a side is never negative. In an image 640 wide, x
	// from -5 to 20 gives 0 to 20, and x from 700 to 800 gives 640 to 640, width 0.
	maxX = std::clamp(maxX, minX, w);
	maxY = std::clamp(maxY, minY, h);
	return {int(minX), int(minY), int(maxX - minX), int(maxY - minY)};
}

}
