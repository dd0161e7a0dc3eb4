// Masks and outlines of learning.  The enhanced mask is checked against the
// steps it is defined by, run through OpenCV's older image-header
// interface (threshold, 35 x 35 smoothing, threshold, contour list,
// Douglas-Peucker polygons, filled drawing, threshold); the hull outline
// against cv::convexHull over every set pixel.

#include <KitClassTest.h>
#include <NImage.h>
#include <NPixelFormat.h>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>
#include <random>

#include "EngineTestSupport.h"
#include "geometry/MaskOutline.h"
#include "media/ImageMedia.h"

namespace MaskOutlineCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using EngineTest::Handle;

namespace
{

// The Handle owns the image; the returned pointer is only borrowed from it. With stride 0 the
// library picks the row size, which is why the stride is read back before the pixels are cleared.
HNImage NewMask(Handle &mask, NUInt32 width, NUInt32 height, NSizeType stride = 0)
{
	EXPECT_GE(NImageCreate(npfGrayscale, width, height, stride, 0, reinterpret_cast<HNImage *>(mask.out())), 0);
	HNImage hMask = static_cast<HNImage>(mask.get());
	void *pPixels = nullptr;
	NSizeType rowBytes = 0;
	NImageGetPixels(hMask, &pPixels);
	NImageGetStride(hMask, &rowBytes);
	// Whole rows are cleared, padding included, so a byte found there later was put there by the
	// test.
	std::fill_n(static_cast<NByte *>(pPixels), rowBytes * height, NByte(0));
	return hMask;
}

// The header shares the image's pixels. Painting through it changes the mask itself, a snapshot
// needs clone(), and the header must not outlive the image.
cv::Mat View(HNImage hImage)
{
	cv::Mat header;
	NImageToCvMat(hImage, &header);
	return header;
}

// Blobs, a thin stroke and speckle, all well inside a 160 x 120 mask.
void PaintBlobs(cv::Mat pixels)
{
	cv::ellipse(pixels, {50, 45}, {22, 14}, 30, 0, 360, 200, cv::FILLED);
	cv::rectangle(pixels, {95, 60}, {125, 90}, 1, cv::FILLED);
	// Zero cuts a hole in the square, which the enhanced mask is expected to fill. The other
	// shapes use 200, 1, 90 and 17 so that any non-zero value has to count as set.
	cv::circle(pixels, {110, 75}, 6, 0, cv::FILLED);
	cv::line(pixels, {40, 85}, {75, 95}, 90, 3);
	std::mt19937 random(3);
	std::uniform_int_distribution<int> x(30, 130), y(25, 95);
	// The seed is fixed, and at() takes the row first, hence y before x.
	for (int i = 0; i < 40; i++) pixels.at<uchar>(y(random), x(random)) = 17;
}

cv::Mat EnhanceThroughOlderInterface(const cv::Mat &mask)
{
	cv::Mat work = mask.clone();
	// The IplImage is a header over the pixels of work, so the in-place steps below end up in the
	// returned matrix.
	IplImage image = cvIplImage(work);
	// Raising set pixels to 255 first gives a mask value of 1 the same weight in the smoothing as
	// 200.
	cvThreshold(&image, &image, 0, 255, CV_THRESH_BINARY);
	cvSmooth(&image, &image, CV_GAUSSIAN, 35, 35, 0, 0);
	// The comparison is strict: a smoothed 35 becomes 0 and 36 becomes 255.
	cvThreshold(&image, &image, 35, 255, CV_THRESH_BINARY);
	CvMemStorage *pStorage = cvCreateMemStorage(0);
	CvSeq *pContours = nullptr;
	cvFindContours(&image, pStorage, &pContours, sizeof(CvContour), CV_RETR_LIST, CV_CHAIN_APPROX_SIMPLE);
	// The pointer stays null when no contour is found, as for an all-zero mask. The sequences live
	// in pStorage, which therefore has to last until the drawing is done.
	if (pContours)
	{
		// The last argument extends the simplification to the whole contour list, not just its
		// first entry.
		CvSeq *pPolygons = cvApproxPoly(pContours, sizeof(CvContour), pStorage, CV_POLY_APPROX_DP, 60.0, 1);
		if (pPolygons) cvDrawContours(&image, pPolygons, cvScalarAll(255), cvScalarAll(255), 100, CV_FILLED, 8);
	}
	// Tracing contours through this interface can rewrite pixels of its input, so non-zero values
	// are brought back to 255.
	cvThreshold(&image, &image, 0, 255, CV_THRESH_BINARY);
	cvReleaseMemStorage(&pStorage);
	return work;
}

TEST(MaskOutline, EmptyMasks)
{
	bool empty = false;
	// The flag starts as false, so a true result shows that the call wrote it.
	MaskIsEmpty(nullptr, &empty);
	EXPECT_TRUE(empty);
	IsMaskEmpty(nullptr, &empty);
	EXPECT_TRUE(empty);

	// Only the padding past the width is set.
	Handle padded;
	HNImage hMask = NewMask(padded, 5, 4, 8);
	void *pPixels = nullptr;
	NImageGetPixels(hMask, &pPixels);
	// Row 2, column 6: the mask is 5 wide, so columns 5 to 7 are padding and must be ignored.
	static_cast<NByte *>(pPixels)[8 * 2 + 6] = 255;
	MaskIsEmpty(hMask, &empty);
	EXPECT_TRUE(empty);
	// Row 3, column 4 is the very last pixel, and 1 the smallest non-zero value, so a scan that
	// stops early would miss it.
	static_cast<NByte *>(pPixels)[8 * 3 + 4] = 1;
	MaskIsEmpty(hMask, &empty);
	EXPECT_FALSE(empty);
}

TEST(MaskOutline, EnhancedMaskFollowsTheOlderInterfaceSteps)
{
	Handle mask;
	HNImage hMask = NewMask(mask, 160, 120);
	PaintBlobs(View(hMask));
	const cv::Mat before = View(hMask).clone();
	Handle enhanced(EnhanceMask(hMask));
	const cv::Mat ours = View(static_cast<HNImage>(enhanced.get()));
	const cv::Mat oracle = EnhanceThroughOlderInterface(before);
	EXPECT_EQ(cv::countNonZero(ours), cv::countNonZero(oracle));
	EXPECT_EQ(cv::countNonZero(ours != oracle), 0);
	EXPECT_EQ(cv::countNonZero((ours != 0) & (ours != 255)), 0);
	// The hole of the square is filled and the given mask is left alone.
	EXPECT_EQ(ours.at<uchar>(75, 110), 255);
	EXPECT_EQ(cv::countNonZero(View(hMask) != before), 0);
}

TEST(MaskOutline, EnhancedMaskNeedsTheStrideOpenCvGivesItsWidth)
{
	Handle mask;
	// Ten one-byte pixels in 16-byte rows leave six bytes of padding, a layout EnhanceMask must
	// refuse.
	HNImage hMask = NewMask(mask, 10, 10, 16);
	EXPECT_THROW_N(EnhanceMask(hMask), NArgumentException, N_E_ARGUMENT);
}

TEST(MaskOutline, HullOutlineMatchesOpenCvOverEverySetPixel)
{
	Handle mask;
	HNImage hMask = NewMask(mask, 160, 120);
	PaintBlobs(View(hMask));
	auto shape = std::make_unique<LVShape>();
	LVShape &outline = *shape;
	bool made = false;
	OutlineFromMaskHull(hMask, &outline, &made);
	ASSERT_TRUE(made);
	std::vector<cv::Point> all;
	cv::findNonZero(View(hMask), all);
	std::vector<int> hull;
	// The last two arguments ask for clockwise order and for indices into all instead of points.
	// Comparing entry by entry then fixes the starting point and direction as well as the set of
	// corners.
	cv::convexHull(all, hull, true, false);
	ASSERT_EQ(outline.Points().size(), hull.size());
	for (size_t i = 0; i < hull.size(); i++)
	{
		EXPECT_EQ(outline.Points()[i].X, all[size_t(hull[i])].x) << i;
		EXPECT_EQ(outline.Points()[i].Y, all[size_t(hull[i])].y) << i;
	}
	double heading = 0;
	outline.GetHeading(&heading);
	EXPECT_EQ(heading, LVShape::InitialHeading);

	// One set pixel gives a one-point outline; none gives no outline.
	cv::Mat pixels = View(hMask);
	pixels.setTo(0);
	// Row 5, column 3, so the outline point is X 3, Y 5.
	pixels.at<uchar>(5, 3) = 9;
	OutlineFromMask(hMask, &outline, &made);
	ASSERT_TRUE(made);
	ASSERT_EQ(outline.Points().size(), 1u);
	EXPECT_EQ(outline.Points()[0].X, 3.0);
	EXPECT_EQ(outline.Points()[0].Y, 5.0);
	pixels.setTo(0);
	// The outline still holds the point from the previous call, so this also shows that an empty
	// mask clears it.
	OutlineFromMaskHull(hMask, &outline, &made);
	EXPECT_FALSE(made);
	EXPECT_TRUE(outline.Points().empty());
}

TEST(MaskOutline, ImageOutlineAndItsBounds)
{
	Handle image;
	ASSERT_GE(NImageCreate(npfRgb, 640, 480, 0, 0, reinterpret_cast<HNImage *>(image.out())), 0);
	const HNImage hImage = static_cast<HNImage>(image.get());
	auto shape = std::make_unique<LVShape>();
	LVShape &outline = *shape;
	// A stale point and heading are set first, to show that OutlineFromImage replaces both.
	outline.Assign({{1, 1}}, 0.5);
	OutlineFromImage(hImage, &outline);
	const std::vector<NPointD> corners{{0, 0}, {639, 0}, {639, 479}, {0, 479}};
	ASSERT_EQ(outline.Points().size(), 4u);
	for (size_t i = 0; i < 4; i++)
	{
		EXPECT_EQ(outline.Points()[i].X, corners[i].X);
		EXPECT_EQ(outline.Points()[i].Y, corners[i].Y);
	}
	double heading = 0;
	outline.GetHeading(&heading);
	EXPECT_EQ(heading, 4.71238898038469);
	// Width is right minus left, 639 - 0, not a count of pixels.
	EXPECT_EQ(OutlineBoundsInImage(hImage, outline), cv::Rect(0, 0, 639, 479));

	// Coordinates are rounded, then clamped to 0..640 and 0..480. In the first case 100.4 gives
	// 100 and 700 gives 640, so the width is 540; 50.5 gives 51 and -5 gives 0, so the height is
	// 51. An outline wholly outside collapses to zero size on the edge it lies beyond.
	const struct
	{
		const char *name;
		std::vector<NPointD> points;
		cv::Rect expected;
	} cases[] = {
		{"past the right and top", {{100.4, 50.5}, {700, -5}}, {100, 0, 540, 51}},
		{"halves away from zero", {{-0.5, 2.5}, {10.5, 20.49}}, {0, 3, 11, 17}},
		{"no points", {}, {0, 0, 0, 0}},
		{"wholly right of the image", {{700, 10}, {800, 20}}, {640, 10, 0, 10}},
		{"wholly above the image", {{10, -70}, {20, -20}}, {10, 0, 10, 0}},
	};
	for (const auto &c : cases)
	{
		outline.Assign(c.points, 0.0);
		EXPECT_EQ(OutlineBoundsInImage(hImage, outline), c.expected) << c.name;
		EXPECT_EQ(OutlineBoundingRect(hImage, outline), c.expected) << c.name;
	}
}

}

} // namespace MaskOutlineCases
