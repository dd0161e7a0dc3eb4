/*
 * Checks the grouping of lit pixels into 8-connected components. LabelEdgeComponents scans an
 * image, grows a component from each lit pixel it meets and clears the image as it goes;
 * GrowRegion8 supplies the neighbours of one pixel. Hand-made images fix the connectivity, the
 * order of the points and the repeated entries, and a last test compares the pixel sets with those
 * of OpenCV.
 */
#include "tracking/EdgeComponents.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace EdgeComponentsCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

using PixelSet = std::set<std::pair<int, int>>;

// Drops the order and the repeated entries of a component, so that components can be compared by
// the pixels they cover.
PixelSet Pixels(const EdgeComponent &component)
{
	PixelSet set;
	for (const cv::Point &p : component) set.insert({p.x, p.y});
	return set;
}

// Points are x, y while the size is rows, columns, so in a 5 by 6 image the last pixel is (5, 4).
cv::Mat Image(int rows, int cols, std::initializer_list<cv::Point> on)
{
	cv::Mat image = cv::Mat::zeros(rows, cols, CV_8UC1);
	for (const cv::Point &p : on) image.at<uchar>(p) = 255;
	return image;
}

TEST(EdgeComponents, EmptyImageGivesNothing)
{
	cv::Mat image = cv::Mat::zeros(5, 7, CV_8UC1);
	std::vector<EdgeComponent> components;
	LabelEdgeComponents(image, components);
	EXPECT_TRUE(components.empty());
	EXPECT_EQ(cv::countNonZero(image), 0);
}

TEST(EdgeComponents, ConnectivityTable)
{
	struct Case
	{
		const char *name;
		std::initializer_list<cv::Point> pixels;
		size_t components;
	};
	const Case cases[] = {
		{"single pixel", {{2, 2}}, 1},
		{"touching at a corner", {{1, 1}, {2, 2}}, 1},
		{"anti-diagonal corner", {{3, 1}, {2, 2}}, 1},
		{"two apart", {{1, 1}, {3, 1}}, 2},
		{"two apart diagonally", {{1, 1}, {3, 3}}, 2},
		{"at the image corners", {{0, 0}, {5, 4}}, 2},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		cv::Mat image = Image(5, 6, c.pixels);
		std::vector<EdgeComponent> components;
		LabelEdgeComponents(image, components);
		EXPECT_EQ(components.size(), c.components);
		// Labelling uses up its input: a pixel that stayed lit would have been left out of the
		// components.
		EXPECT_EQ(cv::countNonZero(image), 0);
		PixelSet all;
		for (const EdgeComponent &component : components)
			for (const auto &p : Pixels(component)) all.insert(p);
		// The union must have as many pixels as were lit, so none is lost and none invented.
		EXPECT_EQ(all.size(), c.pixels.size());
	}
}

TEST(EdgeComponents, SinglePixelIsOnePoint)
{
	cv::Mat image = Image(3, 3, {{1, 1}});
	std::vector<EdgeComponent> components;
	LabelEdgeComponents(image, components);
	ASSERT_EQ(components.size(), 1u);
	EXPECT_EQ(components[0], (EdgeComponent{{1, 1}}));
}

TEST(EdgeComponents, BlockKeepsItsRepeatedPoints)
{
	cv::Mat image = Image(4, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}});
	std::vector<EdgeComponent> components;
	LabelEdgeComponents(image, components);
	ASSERT_EQ(components.size(), 1u);
	// (2, 1) and (1, 2) are neighbours of both (1, 1) and (2, 2), so they can be entered a second
	// time before they are taken. Code that counts the points of a component must not treat the
	// count as a number of pixels.
	EXPECT_GT(components[0].size(), 4u);
	EXPECT_EQ(Pixels(components[0]), (PixelSet{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
	// The scan starts at the top left; its neighbours in order are pushed,
	// and the last pushed, (2, 2), is taken first.
	EXPECT_EQ(components[0][0], cv::Point(1, 1));
	EXPECT_EQ(components[0][1], cv::Point(2, 2));
}

TEST(EdgeComponents, ComponentsInScanOrderOfTheirFirstPixel)
{
	// Listed as a row by row scan meets them: row 0, row 2, then row 5 from left to right. None
	// touch, so each starts a component of its own.
	cv::Mat image = Image(6, 8, {{6, 0}, {1, 2}, {0, 5}, {7, 5}});
	std::vector<EdgeComponent> components;
	LabelEdgeComponents(image, components);
	ASSERT_EQ(components.size(), 4u);
	EXPECT_EQ(components[0][0], cv::Point(6, 0));
	EXPECT_EQ(components[1][0], cv::Point(1, 2));
	EXPECT_EQ(components[2][0], cv::Point(0, 5));
	EXPECT_EQ(components[3][0], cv::Point(7, 5));
}

TEST(EdgeComponents, GrowRegionUsesTheNeighbourOrderAndThreshold)
{
	cv::Mat image = cv::Mat::zeros(3, 3, CV_8UC1);
	image.setTo(200);
	image.at<uchar>(0, 2) = 100;
	std::vector<cv::Point> stack;
	// The start pixel is not pushed, and (2, 0) with its 100 fails the threshold of 150. The order
	// runs left, upper left, right, below, lower right, above, lower left; it decides which pixel
	// a caller takes next, so changing it changes the order of the points.
	GrowRegion8(image, {1, 1}, stack, 150);
	EXPECT_EQ(stack, (std::vector<cv::Point>{{0, 1}, {0, 0}, {2, 1}, {1, 2}, {2, 2}, {1, 0}, {0, 2}}));
	stack.clear();
	// From the corner only three neighbours lie inside the image, and they keep the same relative
	// order.
	GrowRegion8(image, {0, 0}, stack, 0);
	EXPECT_EQ(stack, (std::vector<cv::Point>{{1, 0}, {0, 1}, {1, 1}}));
}

// The same pixel sets as OpenCV's own 8-connected labelling, on random
// sparse images and on the edges of a sample image.
TEST(EdgeComponents, SamePixelSetsAsOpenCV)
{
	// The fixed seed gives the same images in each run, so a failure can be repeated.
	std::mt19937 random(7);
	std::vector<cv::Mat> images;
	for (int density : {10, 25, 45})
	{
		cv::Mat image(61, 83, CV_8UC1);
		for (int y = 0; y < image.rows; ++y)
			for (int x = 0; x < image.cols; ++x)
				image.at<uchar>(y, x) = static_cast<int>(random() % 100) < density ? 255 : 0;
		images.push_back(image);
	}
	cv::Mat edges(120, 160, CV_8UC1, cv::Scalar(0));
	cv::circle(edges, {60, 60}, 40, cv::Scalar(255), 1);
	cv::rectangle(edges, cv::Rect(100, 10, 50, 90), cv::Scalar(255), 1);
	// The line cuts through the circle and the rectangle and joins all three into one component.
	cv::line(edges, {0, 119}, {159, 0}, cv::Scalar(255), 1);
	images.push_back(edges);

	for (const cv::Mat &original : images)
	{
		cv::Mat labels;
		// The count includes label 0, the background. Its set stays empty in the loop and is
		// removed afterwards.
		const int count = cv::connectedComponents(original, labels, 8, CV_32S);
		std::vector<PixelSet> expected(static_cast<size_t>(count));
		for (int y = 0; y < labels.rows; ++y)
			for (int x = 0; x < labels.cols; ++x)
				if (const int label = labels.at<int>(y, x)) expected[static_cast<size_t>(label)].insert({x, y});
		expected.erase(expected.begin()); // the background

		// Labelling clears the image it is given, so it gets a copy.
		cv::Mat image = original.clone();
		std::vector<EdgeComponent> components;
		LabelEdgeComponents(image, components);
		std::vector<PixelSet> found;
		for (const EdgeComponent &component : components) found.push_back(Pixels(component));
		// The two labellings may number their components differently, so both lists are sorted
		// before they are compared.
		std::sort(expected.begin(), expected.end());
		std::sort(found.begin(), found.end());
		EXPECT_EQ(found, expected);
	}
}

}

} // namespace EdgeComponentsCases
