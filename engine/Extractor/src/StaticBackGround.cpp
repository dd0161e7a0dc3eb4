/*
 * Keeps a float image of the still background and compares 8-bit colour frames with it. SetSize
 * creates and clears the model and has to come first; SetBackground replaces it and Update blends
 * frames in. DifferenceOf writes a one-channel difference and fills histogram, which OtsuThreshold
 * and GapMiddle read, so GapMiddle refers to the latest such difference. Classify turns a
 * difference and a threshold into masks, and Compose paints over the part of a frame that a mask
 * leaves out.
 */
#include <StaticBackGround.hpp>
#include "ColorImages.h"
#include <NExceptions.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// trunc(value) for any float: a shifted background may drift outside
// 0..255, and the conversion must stay defined.
inline int TruncToInt(float value)
{
	// The negated test also catches NaN. Either limit still gives a difference far above 255,
	// which is then clamped.
	if (!(value > -1.0e6f)) return -1000000;
	if (value > 1.0e6f) return 1000000;
	return static_cast<int>(value);
}

inline NByte ClampByte(int value)
{
	return static_cast<NByte>(std::min(value, 255));
}

}

template <typename T>
NInt32 StaticBackGrounds<T>::DifferenceOf(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold,
	bool squared)
{
	const cv::Size size = background.size();
	RequireImage(image, size, CV_8UC3, "image");
	RequireImage(difference, size, CV_8UC1, "difference");
	std::fill(histogram, histogram + 256, 0);
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pImage = image.ptr<NByte>(y);
		const T *pBackground = background.ptr<T>(y);
		NByte *pDifference = difference.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			int largest = 0;
			for (int c = 0; c < 3; c++)
			{
				int d = std::abs(pImage[3 * x + c] - TruncToInt(static_cast<float>(pBackground[3 * x + c])));
				// Clamping first keeps the square within int. Squares saturate the byte early: a
				// difference of 15 gives 225, but 16 gives 256 and is stored as 255.
				if (squared) d = std::min(d, 255) * std::min(d, 255);
				largest = std::max(largest, d);
			}
			const NByte value = ClampByte(largest);
			pDifference[x] = value;
			histogram[value]++;
		}
	}
	const NInt32 threshold = OtsuThreshold();
	if (pThreshold) *pThreshold = threshold;
	return threshold;
}

template <typename T>
NInt32 StaticBackGrounds<T>::DifferenceSquared(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold)
{
	return DifferenceOf(image, difference, pThreshold, true);
}

template <typename T>
NInt32 StaticBackGrounds<T>::DifferenceAbs(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold)
{
	return DifferenceOf(image, difference, pThreshold, false);
}

template <typename T>
NInt32 StaticBackGrounds<T>::Difference(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold)
{
	return DifferenceOf(image, difference, pThreshold, false);
}

template <typename T>
NInt32 StaticBackGrounds<T>::DifferenceMax(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold)
{
	return DifferenceOf(image, difference, pThreshold, false);
}

template <typename T>
NInt32 StaticBackGrounds<T>::OtsuThreshold() const
{
	long double total = 0, moment = 0;
	for (int i = 0; i < 256; i++)
	{
		total += histogram[i];
		moment += static_cast<long double>(i) * histogram[i];
	}
	if (total == 0) return 0;
	const long double mean = moment / total;
	long double omega = 0, mu = 0, best = 0;
	NInt32 threshold = 0;
	bool found = false;
	for (int t = 0; t < 256; t++)
	{
		omega += histogram[t];
		mu += static_cast<long double>(t) * histogram[t];
		if (omega == 0 || omega == total) continue;
		// The score is the variance between the values up to t and those above. With 6 pixels at
		// 10 and 2 at 50 the mean is 20, and t = 10 scores 60 * 60 / (6 * 2) = 300. Values of t up
		// to 49 only tie, so the lowest is kept. A histogram with a single value leaves the
		// threshold at 0.
		const long double between = omega * mean - mu;
		const long double score = between * between / (omega * (total - omega));
		if (!found || score > best)
		{
			best = score;
			threshold = t;
			found = true;
		}
	}
	return threshold;
}

// Moves the threshold to the middle of the empty stretch above it: with pixels only at 10 and 50,
// 10 becomes 30. With nothing above, it stays.
template <typename T>
NInt32 StaticBackGrounds<T>::GapMiddle(NInt32 threshold) const
{
	if (threshold < 0 || threshold >= 255) return threshold;
	NInt32 next = threshold + 1;
	while (next < 256 && histogram[next] == 0) next++;
	return next < 256 ? (threshold + next) / 2 : threshold;
}

template <typename T>
void StaticBackGrounds<T>::Classify(const cv::Mat &difference, cv::Mat &backgroundMask, cv::Mat &objectMask,
	NInt32 enable, NInt32 threshold, NInt32 *pObjectFound)
{
	if (!pObjectFound) ThrowArgumentNullException(u"pObjectFound");
	const cv::Size size = difference.size();
	RequireImage(difference, size, CV_8UC1, "difference");
	RequireImage(backgroundMask, size, CV_8UC1, "backgroundMask");
	RequireImage(objectMask, size, CV_8UC1, "objectMask");
	*pObjectFound = 0;
	const bool objects = enable && threshold > 15;
	// This lower limit lets the masks overlap: for threshold 20 it is 16, so a value of 18 is 255
	// in both. A threshold of 15 or less gives no objects, but the background mask is still split.
	const int objectLimit = (8 * threshold) / 10;
	bool found = false;
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pDifference = difference.ptr<NByte>(y);
		NByte *pBackground = backgroundMask.ptr<NByte>(y), *pObject = objectMask.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			const int v = pDifference[x];
			const bool object = objects && v > objectLimit;
			found |= object;
			pObject[x] = object ? 255 : 0;
			pBackground[x] = enable && v > threshold ? 0 : 255;
		}
	}
	if (found) *pObjectFound = 1;
}

template <typename T>
void StaticBackGrounds<T>::Compose(const cv::Mat &mask, const cv::Mat &image, cv::Mat &output, double fill0,
	double fill1, double fill2, NInt32)
{
	const cv::Size size = mask.size();
	RequireImage(mask, size, CV_8UC1, "mask");
	RequireImage(image, size, CV_8UC3, "image");
	RequireImage(output, size, CV_8UC3, "output");
	// Going through int drops the fraction and then wraps to a byte, so 300.7 becomes 44.
	const NByte fill[3] = {static_cast<NByte>(static_cast<int>(fill0)), static_cast<NByte>(static_cast<int>(fill1)),
		static_cast<NByte>(static_cast<int>(fill2))};
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pMask = mask.ptr<NByte>(y), *pImage = image.ptr<NByte>(y);
		NByte *pOutput = output.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
			for (int c = 0; c < 3; c++) pOutput[3 * x + c] = pMask[x] == 255 ? pImage[3 * x + c] : fill[c];
	}
}

template <typename T>
void StaticBackGrounds<T>::Shift(double delta0, double delta1, double delta2)
{
	// Nothing is clamped here, so the model may leave 0..255; the conversions that read it limit
	// the values.
	background += cv::Scalar(delta0, delta1, delta2);
}

template <typename T>
void StaticBackGrounds<T>::GetBackground8U(cv::Mat &output) const
{
	RequireImage(output, background.size(), CV_8UC3, "output");
	// This rounds and saturates, while DifferenceOf truncates: 99.7 is 100 here and 99 there.
	background.convertTo(output, CV_8U);
}

template <typename T>
void StaticBackGrounds<T>::HsvDifference(const cv::Mat &hsvImage, cv::Mat &difference)
{
	const cv::Size size = background.size();
	RequireImage(hsvImage, size, CV_8UC3, "hsvImage");
	RequireImage(difference, size, CV_8UC1, "difference");
	cv::Mat background8, backgroundHsv;
	background.convertTo(background8, CV_8U);
	cv::cvtColor(background8, backgroundHsv, cv::COLOR_BGR2HSV);
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pIn = hsvImage.ptr<NByte>(y), *pBackground = backgroundHsv.ptr<NByte>(y);
		NByte *pOut = difference.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			int dH = std::abs(pIn[3 * x] - pBackground[3 * x]);
			// 8-bit hues lie in 0..179; anything else is not an HSV frame.
			if (dH > 180) ThrowArgumentException(u"hsvImage");
			// Hue is a circle: 170 and 5 differ by 165 one way and 15 the other.
			if (dH > 90) dH = 180 - dH;
			const int dS = pBackground[3 * x + 1] - pIn[3 * x + 1];
			const int k = dH + std::abs(dS);
			const int dV = pBackground[3 * x + 2] - pIn[3 * x + 2];
			// Equal hue and saturation give 255 whatever the brightness, which also avoids
			// dividing by 0. Otherwise dH = 10, dS = 30 and dV = 25 give 5 * 512 / 40 = 64.
			pOut[x] = k == 0 ? 255 : ClampByte(std::abs(dV - dS) * 512 / k);
		}
	}
}

template <typename T>
void StaticBackGrounds<T>::FillRegions(cv::Mat &mask)
{
	RequireImage(mask, mask.size(), CV_8UC1, "mask");
	// Blurring and then keeping what exceeds 35 spreads large regions outwards and closes narrow
	// gaps. Repeating the border pixels stops regions from fading at the image edge.
	cv::GaussianBlur(mask, mask, cv::Size(35, 35), 0, 0, cv::BORDER_REPLICATE);
	cv::threshold(mask, mask, 35, 255, cv::THRESH_BINARY);
	std::vector<std::vector<cv::Point>> contours;
	cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
	std::vector<std::vector<cv::Point>> polygons(contours.size());
	for (std::size_t i = 0; i < contours.size(); i++) cv::approxPolyDP(contours[i], polygons[i], 60, true);
	cv::drawContours(mask, polygons, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
	cv::threshold(mask, mask, 0, 255, cv::THRESH_BINARY);
}

// The template bodies are in this file, so another element type needs its own line here.
template class StaticBackGrounds<float>;

void StaticBackGround::SetSize(NInt32 width, NInt32 height, NInt32)
{
	// The same size keeps the memory, but the model is cleared either way.
	if (!background.empty() && (background.cols != width || background.rows != height)) background.release();
	if (background.empty()) CreateImage(background, width, height, CV_32FC3);
	background.setTo(0);
}

void StaticBackGround::SetBackground(const cv::Mat &image)
{
	if (image.empty())
	{
		background.setTo(0);
		return;
	}
	RequireImage(image, background.size(), CV_8UC3, "image");
	// A weight of 1 replaces the old model entirely and converts the frame to float.
	cv::accumulateWeighted(image, background, 1.0);
}

void StaticBackGround::Update(const cv::Mat &image, const cv::Mat &mask)
{
	RequireImage(image, background.size(), CV_8UC3, "image");
	if (!mask.empty()) RequireImage(mask, background.size(), CV_8UC1, "mask");
	// A pixel becomes (1 - rate) * old + rate * new: with rate 0.1, 100 and 200 give 110. A mask
	// limits this to its nonzero pixels.
	if (mask.empty())
		cv::accumulateWeighted(image, background, rate);
	else
		cv::accumulateWeighted(image, background, rate, mask);
}

}
