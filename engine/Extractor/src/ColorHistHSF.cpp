/*
 * Learns which hues and saturations belong to an image region and scores pixels by them. A blue,
 * green, red frame is split into float hue, saturation and value planes, whose masked pixels are
 * counted into a histogram that carries a weighted share of earlier frames. Back projection turns
 * a histogram into a per-pixel map, and two histograms can be combined into one that favours
 * colours more frequent in the object than in the background. Histograms are also exchanged as
 * little-endian blobs. Planes must be sized and computed before a histogram uses them.
 */
#include <ColorHistHSF.hpp>
#include "ColorImages.h"
#include <NExceptions.hpp>
#include <opencv2/imgproc.hpp>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Six letters without a terminating zero, so sizeof gives 6 and the bin counts start at byte 6 of
// a blob.
constexpr char BlobLetters[6] = {'v', '1', 'r', '1', 'c', 'h'};
// Indices into the plane array: hue, then saturation. The value plane is not binned; it only
// decides in Update which pixels count.
const int HueSaturationChannels[2] = {0, 1};

NInt32 ReadInt32(const NByte *p)
{
	// Each byte is widened to unsigned before the shift, so a top byte of 128 or more does not
	// overflow a signed int, and the result does not depend on the host's byte order.
	return static_cast<NInt32>(static_cast<NUInt32>(p[0]) | static_cast<NUInt32>(p[1]) << 8 |
		static_cast<NUInt32>(p[2]) << 16 | static_cast<NUInt32>(p[3]) << 24);
}

float ReadFloat(const NByte *p)
{
	const NUInt32 bits = static_cast<NUInt32>(ReadInt32(p));
	float value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

NByte *WriteInt32(NByte *p, NInt32 value)
{
	const NUInt32 bits = static_cast<NUInt32>(value);
	for (int i = 0; i < 4; i++) p[i] = static_cast<NByte>(bits >> (8 * i));
	return p + 4;
}

NByte *WriteFloat(NByte *p, float value)
{
	NUInt32 bits;
	std::memcpy(&bits, &value, sizeof bits);
	return WriteInt32(p, static_cast<NInt32>(bits));
}

// Scales the bins so that they sum to total; an all-zero histogram stays
// zero.
void NormalizeTo(cv::Mat &histogram, double total)
{
	const double sum = cv::sum(histogram)[0];
	if (std::fabs(sum) > DBL_EPSILON) histogram.convertTo(histogram, CV_32F, total / sum);
}

// Clears every mask pixel whose value is below threshold.
void ApplyThresholdMask(const cv::Mat &values, cv::Mat &mask, NInt32 threshold)
{
	// The comparison below is strict: a pixel whose value equals the threshold stays in the mask.
	const float limit = static_cast<float>(threshold);
	for (int y = 0; y < mask.rows; y++)
	{
		const float *pValue = values.ptr<float>(y);
		NByte *pMask = mask.ptr<NByte>(y);
		for (int x = 0; x < mask.cols; x++)
			if (pValue[x] < limit) pMask[x] = 0;
	}
}

[[noreturn]] void ThrowHistogramError(int code, const char *szMessage)
{
	throw cv::Exception(code, szMessage, "ColorHistHSF::CalcProbDensityMinHistVal", __FILE__, __LINE__);
}

}

void ColorPlaneSet::SetSize(NInt32 width, NInt32 height)
{
	// Testing hsv32 alone is enough, because a failed allocation below releases every plane and so
	// leaves hsv32 empty.
	if (!hsv32.empty() && hsv32.cols == width && hsv32.rows == height) return;
	Release();
	try
	{
		CreateImage(H, width, height, CV_32FC1);
		CreateImage(S, width, height, CV_32FC1);
		CreateImage(V, width, height, CV_32FC1);
		CreateImage(hsv32, width, height, CV_32FC3);
		CreateImage(hsv8, width, height, CV_8UC3);
	}
	catch (...)
	{
		Release();
		throw;
	}
	// These headers share their pixels with H, S and V. The split in Compute finds size and type
	// unchanged and writes into the same buffers, so its results also appear in the named planes.
	planes[0] = H;
	planes[1] = S;
	planes[2] = V;
}

void ColorPlaneSet::Compute(const cv::Mat &image)
{
	RequireImage(image, hsv8.size(), CV_8UC3, "image");
	// In 8 bits OpenCV stores hue as half degrees, 0 to 179; pure blue becomes hue 120, saturation
	// 255, value 255.
	cv::cvtColor(image, hsv8, cv::COLOR_BGR2HSV);
	hsv8.convertTo(hsv32, CV_32F);
	cv::split(hsv32, planes);
}

void ColorPlaneSet::Release() noexcept
{
	for (cv::Mat &plane : planes) plane.release();
	H.release();
	S.release();
	V.release();
	hsv32.release();
	hsv8.release();
}

ColorHistHSF::ColorHistHSF()
{
	Create(16, 16, 0.0f, 180.0f, 0.0f, 255.0f);
}

void ColorHistHSF::Create(NInt32 hueBinCount, NInt32 saturationBinCount, float hueLow, float hueHigh,
	float saturationLow, float saturationHigh)
{
	// An unchanged layout keeps its counts; a caller that wants zeros must use Clear.
	if (!histogram.empty() && hueBins == hueBinCount && saturationBins == saturationBinCount &&
		hueRange[0] == hueLow && hueRange[1] == hueHigh && saturationRange[0] == saturationLow &&
		saturationRange[1] == saturationHigh)
		return;
	histogram.release();
	cv::Mat bins;
	// Rows are hue bins and columns saturation bins, the order in which calcHist receives the two
	// channels.
	CreateImage(bins, saturationBinCount, hueBinCount, CV_32FC1);
	bins.setTo(0);
	histogram = bins;
	hueBins = sizes[0] = hueBinCount;
	saturationBins = sizes[1] = saturationBinCount;
	hueRange[0] = hueLow;
	hueRange[1] = hueHigh;
	saturationRange[0] = saturationLow;
	saturationRange[1] = saturationHigh;
}

void ColorHistHSF::Clear()
{
	histogram.setTo(0);
}

void ColorHistHSF::Update(const ColorPlaneSet &planes, const cv::Mat &mask, NInt32 valueThreshold,
	double historyWeight)
{
	const double pixelCount = planes.GetPixelCount();
	RequireImage(mask, planes.V.size(), CV_8UC1, "mask");
	// Weighs history against the new frame. With a pixel count of 100 and a weight of 0.9, old
	// bins are scaled to sum to 90; 30 counted pixels raise that to 120, and the last scaling
	// leaves 75 of old and 25 of new counts.
	NormalizeTo(histogram, pixelCount * historyWeight);
	// The threshold clears pixels in a copy, so the caller's mask stays as it was.
	mask.copyTo(countedMask_);
	ApplyThresholdMask(planes.V, countedMask_, valueThreshold);
	cv::calcHist(planes.planes, 2, HueSaturationChannels, countedMask_, histogram, 2, sizes, ranges, true, true);
	NormalizeTo(histogram, pixelCount);
}

void ColorHistHSF::BackProject(const ColorPlaneSet &planes, cv::Mat &destination) const
{
	RequireImage(destination, planes.H.size(), CV_32FC1, "destination");
	const float *binRanges[2] = {hueRange, saturationRange};
	// The result takes the float depth of the planes, so fractional bin values reach the pixels
	// unrounded; colours outside the ranges give 0.
	cv::calcBackProject(planes.planes, 2, HueSaturationChannels, histogram, destination, binRanges, 1.0, true);
}

NSizeType ColorHistHSF::GetSize() const noexcept
{
	return BlobHeaderSize + 4 * static_cast<NSizeType>(hueBins) * static_cast<NSizeType>(saturationBins);
}

bool ColorHistHSF::Save(void *pBuffer, NSizeType bufferSize, NSizeType *pSize) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	const NSizeType size = GetSize();
	// On a buffer that is too small nothing is written, and *pSize is not set either.
	if (size > bufferSize) return false;
	NByte *p = static_cast<NByte *>(pBuffer);
	std::memcpy(p, BlobLetters, sizeof BlobLetters);
	p = WriteInt32(p + sizeof BlobLetters, histogram.rows);
	p = WriteInt32(p, histogram.cols);
	for (float value : {hueRange[0], hueRange[1], saturationRange[0], saturationRange[1]}) p = WriteFloat(p, value);
	for (int h = 0; h < histogram.rows; h++)
	{
		const float *pBin = histogram.ptr<float>(h);
		for (int s = 0; s < histogram.cols; s++) p = WriteFloat(p, pBin[s]);
	}
	*pSize = size;
	return true;
}

bool ColorHistHSF::Load(const void *pBuffer, NSizeType bufferSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	const NByte *p = static_cast<const NByte *>(pBuffer);
	// The length is tested first, so the letters are compared only when a whole header is present.
	if (bufferSize < BlobHeaderSize || std::memcmp(p, BlobLetters, sizeof BlobLetters) != 0) return false;
	const NInt32 hueCount = ReadInt32(p + 6), saturationCount = ReadInt32(p + 10);
	float range[4];
	for (int i = 0; i < 4; i++) range[i] = ReadFloat(p + 14 + 4 * i);
	// The counts and ranges come from outside: bins must be there in full,
	// and ranges must be real intervals for the bin arithmetic.
	if (hueCount <= 0 || saturationCount <= 0) return false;
	// Two positive 32-bit counts times 4 still fit in 64 bits, so the product cannot wrap and pass
	// the size test.
	const NUInt64 binBytes = 4ull * static_cast<NUInt64>(hueCount) * static_cast<NUInt64>(saturationCount);
	if (binBytes > bufferSize - BlobHeaderSize) return false;
	for (int i = 0; i < 4; i += 2)
		if (!std::isfinite(range[i]) || !std::isfinite(range[i + 1]) || !(range[i] < range[i + 1])) return false;

	// Reached only after all checks, so a rejected blob leaves the current histogram untouched.
	Create(hueCount, saturationCount, range[0], range[1], range[2], range[3]);
	const NByte *pBins = p + BlobHeaderSize;
	for (int h = 0; h < histogram.rows; h++)
	{
		float *pBin = histogram.ptr<float>(h);
		for (int s = 0; s < histogram.cols; s++, pBins += 4) pBin[s] = ReadFloat(pBins);
	}
	return true;
}

void ColorHistHSF::CalcProbDensityMinHistVal(const ColorHistHSF *pBackground, const ColorHistHSF *pObject,
	ColorHistHSF *pDestination, double scale, double minValue)
{
	if (scale <= 0) ThrowHistogramError(cv::Error::StsOutOfRange, "scale must be positive");
	if (!pBackground || !pObject || !pDestination || pBackground->histogram.empty() || pObject->histogram.empty() ||
		pDestination->histogram.empty())
		ThrowHistogramError(cv::Error::StsBadArg, "Invalid histogram pointer[s]");
	const cv::Mat &background = pBackground->histogram, &object = pObject->histogram;
	cv::Mat &destination = pDestination->histogram;
	if (background.type() != CV_32FC1 || object.type() != CV_32FC1 || destination.type() != CV_32FC1)
		ThrowHistogramError(cv::Error::StsUnsupportedFormat, "All histograms must have 32fC1 type");
	if (background.size() != object.size() || destination.size() != object.size())
		ThrowHistogramError(cv::Error::StsError, "Inner function failed.");

	// The first loop stores the object's excess over the background and finds the largest; the
	// second scales by that maximum. The destination may be the background histogram, but not the
	// object's, whose bins the second loop still reads.
	const double minimum = minValue;
	float maxDifference = 0.0f;
	for (int h = 0; h < object.rows; h++)
	{
		const float *pO = object.ptr<float>(h), *pB = background.ptr<float>(h);
		float *pD = destination.ptr<float>(h);
		for (int s = 0; s < object.cols; s++)
		{
			if (pO[s] > minimum)
			{
				pD[s] = std::max(pO[s] - pB[s], 0.0f);
				maxDifference = std::max(maxDifference, pD[s]);
			}
			else
				pD[s] = 0.0f;
		}
	}
	for (int h = 0; h < object.rows; h++)
	{
		const float *pO = object.ptr<float>(h);
		float *pD = destination.ptr<float>(h);
		for (int s = 0; s < object.cols; s++)
		{
			// The same test as in the first loop; with a minValue of 0 or more it also keeps the
			// divisor pO[s] positive.
			if (!(pO[s] > minimum)) continue;
			// Without any object colour above the background every bin is 0
			// (and 0 / 0 never reaches the pixels).
			if (maxDifference == 0.0f)
			{
				pD[s] = 0.0f;
				continue;
			}
			const double d = pD[s];
			// Blends the excess relative to the largest one, weighted 4, with the excess relative
			// to the bin's own count. For scale 100, object 10, background 4 and a maximum of 12,
			// d is 6 and the bin becomes (200 + 60) / 3, about 86.7.
			pD[s] = static_cast<float>(scale * 4.0 * d / maxDifference + scale * d / pO[s]) / 3.0f;
		}
	}
}

}
