#ifndef STATIC_BACK_GROUND_HPP_INCLUDED
#define STATIC_BACK_GROUND_HPP_INCLUDED

// The background seen by a fixed camera: one floating-point colour image
// that follows the live frames as a running average.  A frame is compared
// with it channel by channel; the histogram of the differences gives a
// per-frame threshold (Otsu) that splits the frame into background,
// doubtful and object pixels.
//
// Frames are 8-bit, 3 channels (blue, green, red), of the background's size;
// masks and difference images 8-bit, 1 channel.  An empty cv::Mat stands for
// "no image" where one is optional.  Images of another size or type raise
// OpenCV's errors.

#include <NTypes.h>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

template <typename T>
class StaticBackGrounds
{
public:
	// 3 channels of T, values 0..255; empty until SetSize.
	cv::Mat background;
	// The histogram of the last difference image.
	NInt32 histogram[256] = {};
	// The weight of a new frame in Update.
	double rate = 0.005;

	StaticBackGrounds() = default;
	StaticBackGrounds(const StaticBackGrounds &) = delete;
	StaticBackGrounds &operator=(const StaticBackGrounds &) = delete;
	virtual ~StaticBackGrounds() = default;

	// A zero background of width x height (kept when it has that size).
	virtual void SetSize(NInt32 width, NInt32 height, NInt32 channels) = 0;
	// A copy of image, or zero for an empty image.
	virtual void SetBackground(const cv::Mat &image) = 0;
	virtual cv::Mat &GetBackground() = 0;
	virtual const NInt32 *GetHistogram() const { return histogram; }
	// background = (1 - rate) background + rate image where mask is not 0
	// (everywhere for an empty mask).
	virtual void Update(const cv::Mat &image, const cv::Mat &mask) = 0;

	// difference = the largest channel difference per pixel; fills the
	// histogram and returns its Otsu threshold (also through pThreshold).
	virtual NInt32 DifferenceSquared(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold);
	virtual NInt32 DifferenceAbs(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold);
	virtual NInt32 Difference(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold);
	virtual NInt32 DifferenceMax(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold);
	// A brightness-against-colour-change measure of an HSV frame against the
	// background.
	virtual void HsvDifference(const cv::Mat &hsvImage, cv::Mat &difference);
	// objectMask = 255 where the difference is well above a threshold above
	// 15, backgroundMask = 255 where it does not pass the threshold; a
	// pixel between the two is both.
	virtual void Classify(const cv::Mat &difference, cv::Mat &backgroundMask, cv::Mat &objectMask, NInt32 enable,
		NInt32 threshold, NInt32 *pObjectFound);
	// output = image where mask is 255, the fill colour elsewhere.
	virtual void Compose(const cv::Mat &mask, const cv::Mat &image, cv::Mat &output, double fill0, double fill1,
		double fill2, NInt32 reserved = 0);
	// Closes a rough mask into filled polygons, in place.
	virtual void FillRegions(cv::Mat &mask);
	virtual void Shift(double delta0, double delta1, double delta2);

	// output (8-bit, 3 channels) = the background, saturated.
	void GetBackground8U(cv::Mat &output) const;
	// The Otsu threshold of the histogram (0 when no split exists).
	NInt32 OtsuThreshold() const;
	// The middle of the run of empty histogram bins just above threshold
	// (threshold itself when the next bin holds pixels or none is left).
	// Otsu's score is the same at every threshold of such a gap and the one
	// it gives is the first, right on the lower group: a group of pixels
	// that differ far more than the rest would not count as passing a
	// notice level that the quiet rest does not reach.
	NInt32 GapMiddle(NInt32 threshold) const;

private:
	NInt32 DifferenceOf(const cv::Mat &image, cv::Mat &difference, NInt32 *pThreshold, bool squared);
};

extern template class StaticBackGrounds<float>;

class StaticBackGround : public StaticBackGrounds<float>
{
public:
	void SetSize(NInt32 width, NInt32 height, NInt32 channels) override;
	void SetBackground(const cv::Mat &image) override;
	cv::Mat &GetBackground() override { return background; }
	const NInt32 *GetHistogram() const override { return histogram; }
	void Update(const cv::Mat &image, const cv::Mat &mask) override;
};

}

#endif
