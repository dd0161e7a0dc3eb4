/*
 * Supplies the fixtures with sample images, learned models and single recognition passes, and with
 * a reference placement computed by OpenCV alone. Pixels travel as cv::Mat and are copied into an
 * engine image by ToImage just before learning or recognising. Failed checks in these helpers are
 * mostly recorded without stopping, so a helper still returns and its caller may get an empty
 * matrix or list.
 */
#ifndef RECOGNITION_TEST_SUPPORT_H_INCLUDED
#define RECOGNITION_TEST_SUPPORT_H_INCLUDED

// Images, learned models and the OpenCV reference placement for the
// learning and recognition tests.

#include <KitOwned.h>
#include <NImage.h>
#include <NPixelFormat.h>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestEngine.h"

namespace RecognitionTest
{

using EngineTest::EnginePtr;
using EngineTest::NewEngine;
using EngineTest::ModelPtr;
using Tessivar::Lumivane::Internal::LVEngine;
using Tessivar::Lumivane::Internal::LVModel;
using Tessivar::Lumivane::Internal::LVShape;

using ImagePtr = KitTest::OwnedHandle;

inline std::string SamplePath(const std::string &name)
{
	return "/usr/share/doc/opencv-doc/examples/data/" + name;
}

// A sample image, 8-bit grey or BGR; fails the test when it is missing.
inline cv::Mat Sample(const std::string &name, bool colour = false)
{
	cv::Mat image = cv::imread(SamplePath(name), colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(image.empty()) << "cannot read " << SamplePath(name);
	return image;
}

// A new image of the matrix's pixels: 8-bit grey, or BGR turned into RGB.
inline ImagePtr ToImage(const cv::Mat &pixels)
{
	const bool grey = pixels.channels() == 1;
	cv::Mat rows;
	// Grey pixels are shared with the input without a copy; colour goes into a new matrix with its
	// channels reordered.
	if (grey)
		rows = pixels;
	else
		cv::cvtColor(pixels, rows, cv::COLOR_BGR2RGB);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(grey ? npfGrayscale : npfRgb, static_cast<NUInt32>(rows.cols),
				  static_cast<NUInt32>(rows.rows), 0, 0, &hImage),
		N_OK);
	// Takes over the handle, which is then released with the returned object.
	ImagePtr image(hImage);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), N_OK);
	EXPECT_EQ(NImageGetStride(hImage, &stride), N_OK);
	// Copied row by row, because the image's stride and the matrix's row step may both include
	// padding and need not agree. The length copied is that of the pixels alone.
	for (int y = 0; y < rows.rows; y++)
		std::memcpy(static_cast<NByte *>(pPixels) + static_cast<NSizeType>(y) * stride, rows.ptr(y),
			rows.elemSize() * static_cast<size_t>(rows.cols));
	return image;
}

inline std::vector<cv::Point2d> PointsOf(const LVShape &shape)
{
	std::vector<cv::Point2d> points;
	for (const NPointD &p : shape.Points()) points.emplace_back(p.X, p.Y);
	return points;
}

inline cv::Point2d Centre(const std::vector<cv::Point2d> &points)
{
	cv::Point2d sum(0, 0);
	for (const cv::Point2d &p : points) sum += p;
	// An empty list gives the origin instead of a division by zero.
	return points.empty() ? sum : sum / static_cast<double>(points.size());
}

inline double Area(const std::vector<cv::Point2d> &points)
{
	// contourArea accepts integer or float points but not doubles, hence the conversion. It
	// returns the area without a sign, so the direction of the outline does not matter.
	std::vector<cv::Point2f> polygon(points.begin(), points.end());
	return cv::contourArea(polygon);
}

// Where OpenCV puts the object's corners in the scene: SIFT features,
// brute-force matching with the ratio test, a RANSAC homography.
inline std::vector<cv::Point2d> SiftPlacement(const cv::Mat &object, const cv::Mat &scene)
{
	auto sift = cv::SIFT::create();
	std::vector<cv::KeyPoint> objectPoints, scenePoints;
	cv::Mat objectDescriptors, sceneDescriptors;
	sift->detectAndCompute(object, cv::noArray(), objectPoints, objectDescriptors);
	sift->detectAndCompute(scene, cv::noArray(), scenePoints, sceneDescriptors);
	cv::BFMatcher matcher(cv::NORM_L2);
	std::vector<std::vector<cv::DMatch>> matches;
	// Two neighbours for each object descriptor, since the ratio test below needs the second best
	// as well.
	matcher.knnMatch(objectDescriptors, sceneDescriptors, matches, 2);
	std::vector<cv::Point2f> from, to;
	// Keeps a match that is clearly better than the runner-up: distances 60 and 100 pass, as 60 <
	// 75, while 80 and 100 do not.
	for (const auto &pair : matches)
		if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance)
		{
			from.push_back(objectPoints[static_cast<size_t>(pair[0].queryIdx)].pt);
			to.push_back(scenePoints[static_cast<size_t>(pair[0].trainIdx)].pt);
		}
	EXPECT_GE(from.size(), 10u);
	// Maps object to scene. RANSAC counts a pair as fitting when it lands within 3 pixels.
	const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0);
	EXPECT_FALSE(homography.empty());
	const double w = object.cols - 1, h = object.rows - 1;
	std::vector<cv::Point2d> corners{{0, 0}, {w, 0}, {w, h}, {0, h}}, placed;
	// Without a homography the list stays empty, which callers can tell from its size.
	if (!homography.empty()) cv::perspectiveTransform(corners, placed, homography);
	return placed;
}

// A model learned from the whole image and generalised.
inline ModelPtr LearnWhole(LVEngine &engine, const cv::Mat &pixels)
{
	ModelPtr model(engine.CreateModel());
	const ImagePtr image = ToImage(pixels);
	// A filler value for the output; nothing here reads it afterwards.
	NUInt32 refId = 99;
	NInt32 status = 0;
	engine.UpdateModel(*model, image.get(), 1, nullptr, nullptr, &refId, &status);
	EXPECT_EQ(status, LVEngine::LearnedStatus);
	// Needed before the model can join a set: AddModel answers ModelNotGeneralized otherwise.
	engine.GeneralizeModel(*model, &status);
	EXPECT_EQ(status, 1);
	return model;
}

// One pass over the pixels; the recognised flag.
inline bool Recognize(LVEngine &engine, const cv::Mat &pixels)
{
	const ImagePtr image = ToImage(pixels);
	NBool recognized = NFalse;
	engine.Recognize(image.get(), nullptr, &recognized);
	return recognized != NFalse;
}

}

#endif
