/*
 * Splits an object mask into connected regions and marks those that are too small or too close in
 * colour to the background. SetSize fixes the size of the label image, and Filter then requires
 * that size of its images. Filter measures the brightness spread, calls Label, gathers pixel
 * counts and colour distances per region, and rewrites the mask from them. The label image and the
 * region table stay in the object between calls.
 */
#include <ColorHistHSF.hpp>
#include "ColorImages.h"
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Ends because a parent is never larger than its child and a root is its own parent.
NInt32 FindRoot(const NInt32 *pParent, NInt32 label)
{
	while (pParent[label] != label) label = pParent[label];
	return label;
}

// The brightness below which (and above which) 5 % of the pixels lie.
void BrightnessPercentiles(const cv::Mat &hsv8, NInt32 *pLow, NInt32 *pHigh)
{
	NSizeType counts[256] = {};
	for (int y = 0; y < hsv8.rows; y++)
	{
		const NByte *p = hsv8.ptr<NByte>(y);
		for (int x = 0; x < hsv8.cols; x++) counts[p[3 * x + 2]]++;
	}
	const double pixelCount = static_cast<double>(hsv8.rows) * hsv8.cols;
	// For 640 x 480 pixels k is 15360. At least one pixel is asked for, so that an empty bin
	// cannot satisfy the test in a tiny image.
	const NSizeType k = std::max<NSizeType>(1, static_cast<NSizeType>(std::lround(pixelCount * 0.05)));
	NSizeType sum = 0;
	*pLow = 255;
	for (int v = 0; v < 256; v++)
		if ((sum += counts[v]) >= k)
		{
			*pLow = v;
			break;
		}
	sum = 0;
	*pHigh = 0;
	for (int v = 255; v >= 0; v--)
		if ((sum += counts[v]) >= k)
		{
			*pHigh = v;
			break;
		}
}

}

void ForegroundRegionFilter::SetSize(NInt32 width, NInt32 height)
{
	// An image of the right size is kept; its old labels do no harm, as Label writes every pixel.
	if (!labels.empty() && labels.cols == width && labels.rows == height) return;
	labels.release();
	CreateImage(labels, width, height, CV_32SC1);
}

void ForegroundRegionFilter::Release() noexcept
{
	labels.release();
}

NInt32 ForegroundRegionFilter::Label(const cv::Mat &mask)
{
	RequireImage(mask, labels.size(), CV_8UC1, "objectMask");
	// Equivalence table: entry i is the parent of provisional label i (0 is
	// the background); every union keeps the smaller label as root, so a
	// class's root is the label of its first pixel.
	equivalences_.Resize(std::max(mask.cols + mask.rows, 2));
	NInt32 next = 1;
	equivalences_[0] = 0;
	for (int y = 0; y < mask.rows; y++)
	{
		const NByte *pMask = mask.ptr<NByte>(y);
		NInt32 *pLabel = labels.ptr<NInt32>(y);
		const NInt32 *pAbove = y > 0 ? labels.ptr<NInt32>(y - 1) : nullptr;
		for (int x = 0; x < mask.cols; x++)
		{
			if (!pMask[x])
			{
				pLabel[x] = 0;
				continue;
			}
			// Only the left and upper neighbours are looked at, so pixels that touch at a corner
			// alone do not join.
			const NInt32 left = x > 0 ? pLabel[x - 1] : 0;
			const NInt32 up = pAbove ? pAbove[x] : 0;
			if (!left && !up)
			{
				// The table starts with at least two entries, so doubling makes it larger.
				if (next >= equivalences_.count)
					equivalences_.Resize(equivalences_.count * 2);
				equivalences_[next] = next;
				pLabel[x] = next++;
			}
			else if (left && up)
			{
				// The roots are joined, not the labels themselves; otherwise earlier unions of
				// either label would be lost.
				const NInt32 a = FindRoot(equivalences_.data, left), b = FindRoot(equivalences_.data, up);
				if (a < b)
					equivalences_[b] = a;
				else if (b < a)
					equivalences_[a] = b;
				pLabel[x] = std::min(a, b);
			}
			else
				pLabel[x] = left ? left : up;
		}
	}
	// Final labels 1..count in the order in which the classes first appear.
	NInt32 count = 0;
	// A parent is always smaller than its child, so it already holds its
	// final label (negated) when the child is reached.
	for (NInt32 i = 1; i < next; i++)
		equivalences_[i] = equivalences_[i] == i ? -(++count) : equivalences_[equivalences_[i]];
	// With parents 1, 1, 3 for labels 1, 2, 3 the table now holds -1, -1, -2, so pixels labelled 3
	// become 2.
	for (int y = 0; y < mask.rows; y++)
	{
		NInt32 *pLabel = labels.ptr<NInt32>(y);
		for (int x = 0; x < mask.cols; x++)
			if (pLabel[x]) pLabel[x] = -equivalences_[pLabel[x]];
	}
	return count;
}

void ForegroundRegionFilter::Filter(const cv::Mat &image, const ColorPlaneSet &planes, cv::Mat &objectMask,
	const cv::Mat &, cv::Mat &backgroundMask, const cv::Mat &background, NInt32 minRegionSize, NInt32, double)
{
	const cv::Size size = labels.size();
	RequireImage(image, size, CV_8UC3, "image");
	RequireImage(background, size, CV_8UC3, "background");
	RequireImage(backgroundMask, size, CV_8UC1, "backgroundMask");
	RequireImage(planes.hsv8, size, CV_8UC3, "planes");
	BrightnessPercentiles(planes.hsv8, &lowBrightness, &highBrightness);

	const NInt32 count = Label(objectMask);
	regions.Resize(count);
	for (NInt32 i = 0; i < count; i++) regions[i] = Region{i + 1, 0, 0};
	distanceSums_.Resize(count);
	for (NInt32 i = 0; i < count; i++) distanceSums_[i] = 0;
	for (int y = 0; y < size.height; y++)
	{
		const NInt32 *pLabel = labels.ptr<NInt32>(y);
		const NByte *pImage = image.ptr<NByte>(y), *pBackground = background.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			if (!pLabel[x]) continue;
			// Each difference lies within -255..255, so the sum of squares is at most 195075. The
			// root is cut to an integer: differences 3, 4, 5 add 7.
			const int d0 = pImage[3 * x] - pBackground[3 * x], d1 = pImage[3 * x + 1] - pBackground[3 * x + 1],
					  d2 = pImage[3 * x + 2] - pBackground[3 * x + 2];
			const NInt32 index = pLabel[x] - 1;
			regions[index].pixelCount++;
			distanceSums_[index] += static_cast<NInt32>(std::sqrt(static_cast<double>(d0 * d0 + d1 * d1 + d2 * d2)));
		}
	}
	// The limit follows the contrast of the picture: percentiles 60 and 200 give 140 * 56 / 200 =
	// 39. Multiplying first keeps the precision.
	const NInt32 colourLimit = (highBrightness - lowBrightness) * 56 / 200;
	// No count is zero here, since each final label comes from at least one pixel.
	for (NInt32 i = 0; i < count; i++)
		regions[i].meanColourDistance = static_cast<NInt32>(distanceSums_[i] / regions[i].pixelCount);
	for (int y = 0; y < size.height; y++)
	{
		const NInt32 *pLabel = labels.ptr<NInt32>(y);
		NByte *pMask = objectMask.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			if (!pLabel[x]) continue;
			const Region &region = regions[pLabel[x] - 1];
			// Rejected pixels get 100 rather than 0, so they remain non-zero but can be told from
			// other mask values.
			if (region.pixelCount < minRegionSize || region.meanColourDistance < colourLimit) pMask[x] = 100;
		}
	}
	// The empty kernel means 3 x 3, so three passes shrink the non-zero areas by three pixels on
	// each side facing zeros.
	cv::erode(backgroundMask, backgroundMask, cv::Mat(), cv::Point(-1, -1), 3);
}

}
