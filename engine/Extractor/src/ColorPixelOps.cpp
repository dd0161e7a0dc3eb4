/*
 * Works pixel by pixel on 8-bit and float images: averages, clamped differences, thresholds, mask
 * arithmetic, smoothing, mean colour offsets and resizing. The functions keep no state and write
 * into images the caller has already allocated. Where several images meet, sizes and types are
 * checked before the first pixel is touched, because the loops index rows through raw pointers.
 */
#include <ColorPixelOps.hpp>
#include "ColorImages.h"
#include <NExceptions.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

void AddFloatToByteImage(const cv::Mat &bytes, const cv::Mat &floats, cv::Mat &out)
{
	const cv::Size size = bytes.size();
	RequireImage(bytes, size, CV_8UC1, "bytes");
	RequireImage(floats, size, CV_32FC1, "floats");
	RequireImage(out, size, CV_8UC1, "out");
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pBytes = bytes.ptr<NByte>(y);
		const float *pFloats = floats.ptr<float>(y);
		NByte *pOut = out.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			// Anything at or beyond 512 saturates, so the conversion only has
			// to be exact below that (and defined above it).
			const float value = pFloats[x];
			// The cast drops the fraction, and the comparison is written so that NaN also takes
			// the 1024 branch. With 10.7 and a byte of 21, whole is 10, sum is 31 and the output
			// 15.
			const int whole = value < 1024.0f ? static_cast<int>(value) : 1024;
			const int sum = whole + pBytes[x];
			pOut[x] = sum < 512 ? static_cast<NByte>(sum >> 1) : 255;
		}
	}
}

void CombineFloatImages(const cv::Mat &a, const cv::Mat &b, cv::Mat &out)
{
	const cv::Size size = a.size();
	RequireImage(a, size, CV_32FC1, "a");
	RequireImage(b, size, CV_32FC1, "b");
	RequireImage(out, size, CV_32FC1, "out");
	for (int y = 0; y < size.height; y++)
	{
		const float *pA = a.ptr<float>(y), *pB = b.ptr<float>(y);
		float *pOut = out.ptr<float>(y);
		for (int x = 0; x < size.width; x++)
		{
			const float d = pA[x] - pB[x];
			// Both inputs are read before the write, so out may be a or b itself.
			pOut[x] = d < 0.0f ? 0.0f : d;
		}
	}
}

void ThresholdIntoMask(const cv::Mat &values, cv::Mat &candidates, cv::Mat &out, float threshold)
{
	const cv::Size size = values.size();
	RequireImage(values, size, CV_32FC1, "values");
	RequireImage(candidates, size, CV_8UC1, "candidates");
	RequireImage(out, size, CV_8UC1, "out");
	for (int y = 0; y < size.height; y++)
	{
		const float *pValue = values.ptr<float>(y);
		NByte *pCandidate = candidates.ptr<NByte>(y), *pOut = out.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			pOut[x] = 0;
			if (pValue[x] > threshold && pCandidate[x])
			{
				pOut[x] = 255;
				// A claimed pixel leaves the candidates, so a later call with another threshold
				// cannot claim it again.
				pCandidate[x] = 0;
			}
		}
	}
}

void MaskSubtract(cv::Mat &mask, const cv::Mat &other)
{
	const cv::Size size = mask.size();
	RequireImage(mask, size, CV_8UC1, "mask");
	RequireImage(other, size, CV_8UC1, "other");
	for (int y = 0; y < size.height; y++)
	{
		NByte *pMask = mask.ptr<NByte>(y);
		const NByte *pOther = other.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
			if (pOther[x]) pMask[x] = 0;
	}
}

void ThresholdToZero8u(cv::Mat &image, NInt32 value)
{
	RequireImage(image, image.size(), CV_8UC1, "image");
	for (int y = 0; y < image.rows; y++)
	{
		NByte *p = image.ptr<NByte>(y);
		for (int x = 0; x < image.cols; x++)
			if (p[x] < value) p[x] = 0;
	}
}

void SmoothInPlace3x3(cv::Mat &image)
{
	cv::Mat smoothed;
	cv::medianBlur(image, smoothed, 3);
	// Size and type match, so copyTo writes into the existing pixels of image, and other headers
	// on them see the result.
	smoothed.copyTo(image);
}

// Averages image minus background per channel over the pixels where mask is exactly 255.
// Differences of 20 and -10 give 5; with no such pixel the means are 0.
void MaskedColorMeans(const cv::Mat &image, const cv::Mat &background, const cv::Mat &mask, double *pMean2,
	double *pMean1, double *pMean0)
{
	if (!pMean2) ThrowArgumentNullException(u"pMean2");
	if (!pMean1) ThrowArgumentNullException(u"pMean1");
	if (!pMean0) ThrowArgumentNullException(u"pMean0");
	const cv::Size size = mask.size();
	RequireImage(mask, size, CV_8UC1, "mask");
	RequireImage(image, size, CV_8UC3, "image");
	RequireImage(background, size, CV_8UC3, "background");
	NInt64 sums[3] = {0, 0, 0};
	NInt64 count = 0;
	for (int y = 0; y < size.height; y++)
	{
		const NByte *pMask = mask.ptr<NByte>(y), *pImage = image.ptr<NByte>(y), *pBackground = background.ptr<NByte>(y);
		for (int x = 0; x < size.width; x++)
		{
			if (pMask[x] != 255) continue;
			count++;
			for (int c = 0; c < 3; c++) sums[c] += pImage[3 * x + c] - pBackground[3 * x + c];
		}
	}
	*pMean0 = count ? static_cast<double>(sums[0]) / static_cast<double>(count) : 0.0;
	*pMean1 = count ? static_cast<double>(sums[1]) / static_cast<double>(count) : 0.0;
	*pMean2 = count ? static_cast<double>(sums[2]) / static_cast<double>(count) : 0.0;
}

void ResizeImage(const cv::Mat &source, cv::Mat &destination, bool nearest)
{
	if (source.empty() || destination.empty()) ThrowArgumentException(u"Not supported image format");
	// Matching the source type keeps cv::resize from reallocating destination, whose own size sets
	// the target.
	RequireImage(destination, destination.size(), source.type(), "destination");
	// Nearest copies source values, so a 0/255 mask stays one; cubic blends neighbours.
	cv::resize(source, destination, destination.size(), 0, 0, nearest ? cv::INTER_NEAREST : cv::INTER_CUBIC);
}

}
