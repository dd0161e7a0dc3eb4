#ifndef OBJECT_COLOR_MODEL_HPP_INCLUDED
#define OBJECT_COLOR_MODEL_HPP_INCLUDED

// Separates a foreground object from a fixed camera's background by combining
// a per-pixel background model with hue/saturation histograms of the
// background, of the object and of a "holder" (such as the hand presenting
// the object).  Mode 0 learns the background from frames until it is stable;
// mode 1 segments the object and learns its colours.
//
// The model writes into images that belong to its caller: three colour
// images (8-bit, red, green, blue) and six grey ones, all of the
// segmentation size:
//   colour 0 input (the smoothed frame), 1 segmented image (object pixels,
//          grey elsewhere), 2 background image
//   grey   0 difference, 1 background mask, 2 object mask (the result),
//          3 holder mask, 4 picture of the holder histogram, 5 not written
// Inside, OpenCV sees blue, green, red; the colour outputs are swapped back.

#include <ColorHistHSF.hpp>
#include <NMediaHandles.h>
#include <StaticBackGround.hpp>

namespace Tessivar::Lumivane::Internal
{

class ObjectColorModel
{
public:
	static constexpr NInt32 ColourImageCount = 3;
	static constexpr NInt32 GreyImageCount = 6;
	static constexpr NInt32 HueBins = 181;
	static constexpr NInt32 SaturationBins = 255;

	NInt32 mode = 0;
	// Views of the caller's images, bound by every Segment.
	cv::Mat input, difference, backgroundMask, objectMask, holderMask, segmented, backgroundImage, holderPicture,
		spareGrey;
	cv::Mat probabilityPlane;
	cv::Mat colourWork1, colourWork2;
	cv::Mat objectPlane;
	ColorPlaneSet inputPlanes;
	ColorPlaneSet backgroundPlanes;
	// Its rate is the model's current learning rate.
	StaticBackGround background;
	ColorHistHSF objectHistogram;
	ColorHistHSF workHistogram;
	ColorHistHSF backgroundHistogram;
	ColorHistHSF probabilityHistogram;
	ColorHistHSF holderHistogram;
	ForegroundRegionFilter regionFilter;

	ObjectColorModel();
	ObjectColorModel(const ObjectColorModel &) = delete;
	ObjectColorModel &operator=(const ObjectColorModel &) = delete;

	// Prepares the work images for frames of width x height and reports how
	// many colour and grey images Segment wants; nothing happens (and the
	// counts are not written) when the size is already set.
	void SetImageSize(NInt32 width, NInt32 height, NInt32 *pColourImageCount, NInt32 *pGreyImageCount);
	void ReleasePlanes() noexcept;
	// 1: object mode (rate 0.005, object histogram cleared); 0: background
	// mode (rate 0.2, background histogram cleared).
	void SetMode(NInt32 newMode);
	NInt32 GetMode() const noexcept { return mode; }
	void ResetObjectModel();
	void ResetHolderModel();
	void ResetBackgroundModel();
	NSizeType GetObjectModelSize() const noexcept { return objectHistogram.GetSize(); }

	// Starts background learning from a 24-bit RGB frame of the set size.
	void InitBackground(HNImage hImage);
	void InitBackground(const cv::Mat &frame);
	// Processes one frame in the current mode.  *pForeground = 1 when the
	// frame holds object pixels; *pContinue = 0 when background learning may
	// stop.  reserved is not used.
	void Segment(HNImage hImage, const HNImage *arhColourImages, NInt32 colourCount, const HNImage *arhGreyImages,
		NInt32 greyCount, NInt32 *pForeground, NInt32 reserved, NInt32 *pContinue, NBool adapting);
	// The same over headers of the caller's images (frame and colour images
	// 8-bit red, green, blue; grey images 8-bit).
	void Segment(const cv::Mat &frame, const cv::Mat *arColourImages, NInt32 colourCount,
		const cv::Mat *arGreyImages, NInt32 greyCount, NInt32 *pForeground, NInt32 reserved, NInt32 *pContinue,
		NBool adapting);

	// Exchange of the object and holder histograms as "v1r1ch" blobs.
	void LoadObjectModel(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize);
	void LoadHolderModel(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize);
	void SaveObjectModel(void *pBuffer, NSizeType bufferSize, NSizeType *pSize) const;

private:
	void Bind(const cv::Mat *arColourImages, NInt32 colourCount, const cv::Mat *arGreyImages, NInt32 greyCount);
	void ProcessFrame(NInt32 *pForeground, NInt32 *pContinue, bool adapting);
	void LearnBackground(NInt32 foreground, NInt32 *pContinue);
	void SegmentObject(NInt32 threshold, NInt32 *pForeground, bool adapting);
	void DrawHolderPicture();
	void RequireWorkImages() const;
};

}

#endif
