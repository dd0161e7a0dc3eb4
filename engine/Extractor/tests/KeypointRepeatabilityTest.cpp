// How often the detector finds the same scene point again in a transformed
// image, measured next to OpenCV's SIFT on the same pairs: a point counts
// when its image under the known transform lies within 2.5 pixels of a
// point found in the other image, over the points that both images can see.
#include "FeatureTestSupport.h"
#include <KeypointDetector.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <cstdio>
#include <vector>

namespace KeypointRepeatabilityCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

std::vector<cv::Point2f> UniquePoints(std::vector<cv::Point2f> points)
{
	// Sorting by x and then y brings equal points together, as std::unique drops only neighbours.
	// Without this, a position reported several times, as SIFT does for several orientations,
	// would count several times in the repeatability.
	std::sort(points.begin(), points.end(), [](const cv::Point2f &a, const cv::Point2f &b) {
		return a.x < b.x || (a.x == b.x && a.y < b.y);
	});
	points.erase(std::unique(points.begin(), points.end()), points.end());
	return points;
}

std::vector<cv::Point2f> OurPoints(const cv::Mat &grey)
{
	auto image = FeatureTest::ToFloatImage(grey, 1.0f / 255);
	KeypointDetector detector;
	std::vector<cv::Point2f> points;
	// The detector returns one end of a linked list and previous leads to the next entry; a null
	// pointer means no keypoints. The coordinates are copied out while the detector still exists.
	for (const Keypoint *p = detector.Detect(image.get()); p; p = p->previous) points.emplace_back(p->x, p->y);
	return UniquePoints(points);
}

std::vector<cv::Point2f> SiftPoints(const cv::Mat &grey)
{
	std::vector<cv::KeyPoint> keypoints;
	cv::SIFT::create()->detect(grey, keypoints);
	std::vector<cv::Point2f> points;
	for (const cv::KeyPoint &k : keypoints) points.push_back(k.pt);
	return UniquePoints(points);
}

std::vector<cv::Point2f> Visible(const std::vector<cv::Point2f> &points, const cv::Matx33d &transform, cv::Size other,
	std::vector<cv::Point2f> *pMapped)
{
	// Kept and mapped points stay in step: entry i of both belongs to the same input point.
	// pMapped is appended to, not cleared, and stays untouched when there are no points.
	std::vector<cv::Point2f> kept, mapped;
	if (points.empty()) return kept;
	cv::perspectiveTransform(points, mapped, cv::Mat(transform));
	// The bounds are half open: in an image 640 wide, x = 639.9 counts as visible and x = 640 does
	// not.
	for (size_t i = 0; i < points.size(); i++)
		if (mapped[i].x >= 0 && mapped[i].y >= 0 && mapped[i].x < other.width && mapped[i].y < other.height)
		{
			kept.push_back(points[i]);
			if (pMapped) pMapped->push_back(mapped[i]);
		}
	return kept;
}

double Repeatability(const std::vector<cv::Point2f> &first, const std::vector<cv::Point2f> &second,
	const cv::Matx33d &firstToSecond, cv::Size firstSize, cv::Size secondSize)
{
	std::vector<cv::Point2f> mapped;
	// Both sets end up in the second image's coordinates. The first points are carried there by
	// the transform, while the second points keep their own positions and use the inverse only to
	// test whether the first image can see them.
	Visible(first, firstToSecond, secondSize, &mapped);
	const std::vector<cv::Point2f> seen = Visible(second, firstToSecond.inv(), firstSize, nullptr);
	// Also keeps the division below from having a zero denominator.
	if (mapped.empty() || seen.empty()) return 0.0;
	size_t repeated = 0;
	for (const cv::Point2f &p : mapped)
		for (const cv::Point2f &q : seen)
			if (cv::norm(p - q) <= 2.5)
			{
				repeated++;
				// One neighbour is enough, so a first point counts once however many second points
				// lie close to it.
				break;
			}
	// Dividing by the smaller set keeps a detector from being marked down for finding more points
	// in one image. With 100 mapped points, 80 seen and 60 repeated, the result is 60 / 80 = 0.75.
	return static_cast<double>(repeated) / static_cast<double>(std::min(mapped.size(), seen.size()));
}

void ExpectRepeatabilityLikeSift(const char *name, const cv::Mat &first, const cv::Mat &second,
	const cv::Matx33d &firstToSecond)
{
	const auto ourFirst = OurPoints(first), ourSecond = OurPoints(second);
	const auto siftFirst = SiftPoints(first), siftSecond = SiftPoints(second);
	// Both detectors are measured with the same transform and sizes, so only their points differ.
	const double ours = Repeatability(ourFirst, ourSecond, firstToSecond, first.size(), second.size());
	const double sift = Repeatability(siftFirst, siftSecond, firstToSecond, first.size(), second.size());
	// The counts printed are the unique points of each whole image, before the visibility test, so
	// they are not the denominators of the percentages.
	std::printf("%s: repeatability %.1f %% (%zu / %zu points), OpenCV SIFT %.1f %% (%zu / %zu points)\n", name,
		100 * ours, ourFirst.size(), ourSecond.size(), 100 * sift, siftFirst.size(), siftSecond.size());
	::testing::Test::RecordProperty(std::string(name) + "_repeatability", std::to_string(ours));
	::testing::Test::RecordProperty(std::string(name) + "_sift_repeatability", std::to_string(sift));
	// The bound is relative, because a hard image pair lowers both figures. If SIFT reaches 60 %,
	// more than 30 % is needed; the comparison is strict, so zero against zero fails.
	EXPECT_GT(ours, 0.5 * sift);
}

TEST(KeypointRepeatabilityTest, SimilarityWarpOfBox)
{
	const cv::Mat box = FeatureTest::LoadGrey("box.png");
	ASSERT_FALSE(box.empty());
	const cv::Mat affine =
		cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), 30.0, 0.8);
	cv::Mat warped;
	// The canvas keeps the box's size, so rotated corners may be cut off; points that land there
	// are left out by Visible.
	cv::warpAffine(box, warped, affine, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
	// The warp has two rows, but the inverse and the perspective mapping need a square matrix.
	// Starting from the identity supplies the last row 0, 0, 1.
	cv::Matx33d transform = cv::Matx33d::eye();
	for (int r = 0; r < 2; r++)
		for (int c = 0; c < 3; c++) transform(r, c) = affine.at<double>(r, c);
	ExpectRepeatabilityLikeSift("box_30deg_0.8", box, warped, transform);
}

TEST(KeypointRepeatabilityTest, GraffitiViewpointChange)
{
	const cv::Mat first = FeatureTest::LoadGrey("graf1.png"), third = FeatureTest::LoadGrey("graf3.png");
	ASSERT_FALSE(first.empty());
	ASSERT_FALSE(third.empty());
	cv::FileStorage storage(FeatureTest::SamplePath("H1to3p.xml"), cv::FileStorage::READ);
	ASSERT_TRUE(storage.isOpened());
	cv::Mat homography;
	// Takes the first entry of the file whatever its name. The size check below must come before
	// the conversion to a fixed 3 by 3 matrix.
	storage.getFirstTopLevelNode() >> homography;
	ASSERT_EQ(homography.size(), cv::Size(3, 3));
	ExpectRepeatabilityLikeSift("graf1_graf3", first, third, cv::Matx33d(homography));
}

}

} // namespace KeypointRepeatabilityCases
