#ifndef COLOR_HIST_HSF_HPP_INCLUDED
#define COLOR_HIST_HSF_HPP_INCLUDED

// Hue/saturation statistics of the object colour model: the HSV planes of
// an image (ColorPlaneSet), a 2-D hue/saturation histogram kept as a running
// average over frames and stored as the "v1r1ch" blob (ColorHistHSF), and
// the check of the foreground's connected regions (ForegroundRegionFilter).
//
// Blob "v1r1ch" (little-endian, no further framing):
//   0   6  the letters "v1r1ch"
//   6   4  hue bin count (i32)
//   10  4  saturation bin count (i32)
//   14 16  lowest hue, highest hue, lowest saturation, highest saturation
//   30     bins (floats), hue-major: bin (h, s) at 30 + 4 (h · saturationBins + s)

#include <LVContainers.hpp>
#include <NTypes.h>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

// The hue, saturation and value planes of one image, as 32-bit floats (hue
// in OpenCV's 8-bit convention, 0..179; saturation and value 0..255).
class ColorPlaneSet
{
public:
	cv::Mat H, S, V;
	// H, S, V in that order; 2-D histograms use the first two.
	cv::Mat planes[3];
	cv::Mat hsv32;
	cv::Mat hsv8;

	ColorPlaneSet() = default;
	ColorPlaneSet(const ColorPlaneSet &) = delete;
	ColorPlaneSet &operator=(const ColorPlaneSet &) = delete;

	// Keeps the images when they already have this size.
	void SetSize(NInt32 width, NInt32 height);
	// image: 8-bit, 3 channels in blue, green, red order, of the set's size.
	void Compute(const cv::Mat &image);
	void Release() noexcept;

	NInt32 GetPixelCount() const noexcept { return H.rows * H.cols; }
};

class ColorHistHSF
{
public:
	static constexpr NSizeType BlobHeaderSize = 30;

	NInt32 hueBins = 0;
	NInt32 saturationBins = 0;
	NInt32 sizes[2] = {0, 0};
	float hueRange[2] = {0.0f, 0.0f};
	float saturationRange[2] = {0.0f, 0.0f};
	const float *ranges[2] = {hueRange, saturationRange};
	// hueBins rows by saturationBins columns of 32-bit floats; empty before
	// the first Create.
	cv::Mat histogram;

	// 16 x 16 bins over hue [0, 180) and saturation [0, 255).
	ColorHistHSF();
	ColorHistHSF(const ColorHistHSF &) = delete;
	ColorHistHSF &operator=(const ColorHistHSF &) = delete;

	// A new histogram with every bin 0, unless it already has exactly this
	// shape and these ranges.
	void Create(NInt32 hueBinCount, NInt32 saturationBinCount, float hueLow, float hueHigh, float saturationLow,
		float saturationHigh);
	void Clear();
	// Folds the pixels of planes that are set in mask and whose value is at
	// least valueThreshold into the histogram, giving the past the weight of
	// historyWeight whole frames; the bins then sum to the pixel count.
	void Update(const ColorPlaneSet &planes, const cv::Mat &mask, NInt32 valueThreshold, double historyWeight);
	// destination (32-bit float, the planes' size) = the bin of each pixel's
	// hue and saturation, 0 outside the ranges.
	void BackProject(const ColorPlaneSet &planes, cv::Mat &destination) const;

	NSizeType GetSize() const noexcept;
	// false, writing nothing, when the blob does not fit in bufferSize.
	bool Save(void *pBuffer, NSizeType bufferSize, NSizeType *pSize) const;
	// false, changing nothing, for a blob that is not a whole "v1r1ch" blob
	// within bufferSize.
	bool Load(const void *pBuffer, NSizeType bufferSize);

	// destination = how much more an object colour is than a background one,
	// bin by bin (three histograms of one shape).  Errors are OpenCV's.
	static void CalcProbDensityMinHistVal(const ColorHistHSF *pBackground, const ColorHistHSF *pObject,
		ColorHistHSF *pDestination, double scale, double minValue);

private:
	// The mask of the pixels an Update counts, kept between frames.
	cv::Mat countedMask_;
};

// Turns the weak parts of an object mask into doubtful pixels (100): regions
// too small, or too close in colour to the background.
class ForegroundRegionFilter
{
public:
	struct Region
	{
		NInt32 id;
		NInt32 pixelCount;
		NInt32 meanColourDistance;
	};

	SimpleVector<Region> regions;
	// The 5 % and 95 % brightness percentiles of the last frame.
	NInt32 lowBrightness = 0;
	NInt32 highBrightness = 0;
	// 32-bit region labels of the last object mask (0 = none).
	cv::Mat labels;

	ForegroundRegionFilter() = default;
	ForegroundRegionFilter(const ForegroundRegionFilter &) = delete;
	ForegroundRegionFilter &operator=(const ForegroundRegionFilter &) = delete;

	void SetSize(NInt32 width, NInt32 height);
	void Release() noexcept;
	// image and background: 8-bit, 3 channels; masks 8-bit, 1 channel; all of
	// the filter's size.  Regions of objectMask below minRegionSize pixels or
	// too close to the background become 100; backgroundMask is eroded.
	// colourThreshold 0 changes no region on colour grounds.
	void Filter(const cv::Mat &image, const ColorPlaneSet &planes, cv::Mat &objectMask, const cv::Mat &holderMask,
		cv::Mat &backgroundMask, const cv::Mat &background, NInt32 minRegionSize, NInt32 reserved,
		double colourThreshold);

	// The labelling step alone: 4-connected regions of the non-zero pixels of
	// mask into labels, numbered 1.. in order of first appearance; the count.
	NInt32 Label(const cv::Mat &mask);

private:
	SimpleVector<NInt32> equivalences_;
	SimpleVector<NInt64> distanceSums_;
};

}

#endif
