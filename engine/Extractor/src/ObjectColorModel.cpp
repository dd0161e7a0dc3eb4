/*
 * Separates an object from a learned background in colour frames, using a background image
 * together with hue and saturation histograms. SetImageSize must come first, as it creates the
 * work planes; InitBackground then supplies the first background. Segment binds the caller's
 * images, so results are written straight into them, and ProcessFrame either learns the background
 * in mode 0 or segments the object in mode 1. The histograms and the background carry over from
 * frame to frame.
 */
#include <ObjectColorModel.hpp>
#include "ColorImages.h"
#include "media/CvImageHeaders.h"
#include <ColorPixelOps.hpp>
#include <NExceptions.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NInt32 ValueThreshold = 30;
constexpr double HistoryWeight = 20.0;
constexpr double BackgroundModeRate = 0.2;
constexpr double ObjectModeRate = 0.005;
constexpr double MovingRate = 0.02;
constexpr double QuietRate = 0.6;
constexpr float SmallestHolderMaximum = 1.1920929e-7f;

// Red and blue exchanged (OpenCV's colour operations want blue first).
void SwapRedBlue(const cv::Mat &source, cv::Mat &destination)
{
	// The conversion only exchanges the first and third channels, so the same call serves in both
	// directions.
	cv::cvtColor(source, destination, cv::COLOR_BGR2RGB);
}

void Smooth3x3(const cv::Mat &source, cv::Mat &destination)
{
	cv::GaussianBlur(source, destination, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
}

void CreateHistogram(ColorHistHSF &histogram)
{
	// OpenCV stores 8-bit hue as half degrees, hence the range up to 180.
	histogram.Create(ObjectColorModel::HueBins, ObjectColorModel::SaturationBins, 0.0f, 180.0f, 0.0f, 255.0f);
}

}

// Starts with the learning rate that SetMode(0) sets.
ObjectColorModel::ObjectColorModel()
{
	background.rate = BackgroundModeRate;
	for (ColorHistHSF *p : {&objectHistogram, &workHistogram, &backgroundHistogram, &probabilityHistogram,
			 &holderHistogram})
		CreateHistogram(*p);
}

void ObjectColorModel::SetImageSize(NInt32 width, NInt32 height, NInt32 *pColourImageCount,
	NInt32 *pGreyImageCount)
{
	if (!pColourImageCount) ThrowArgumentNullException(u"pColourImageCount");
	if (!pGreyImageCount) ThrowArgumentNullException(u"pGreyImageCount");
	if (!objectPlane.empty() && objectPlane.cols == width && objectPlane.rows == height) return;
	ReleasePlanes();
	try
	{
		CreateImage(probabilityPlane, width, height, CV_32FC1);
		CreateImage(objectPlane, width, height, CV_32FC1);
		CreateImage(colourWork1, width, height, CV_8UC3);
		CreateImage(colourWork2, width, height, CV_8UC3);
		inputPlanes.SetSize(width, height);
		backgroundPlanes.SetSize(width, height);
		background.SetSize(width, height, 3);
		regionFilter.SetSize(width, height);
	}
	catch (...)
	{
		// After a failure objectPlane is empty, so RequireWorkImages refuses to work and the next
		// SetImageSize starts afresh.
		ReleasePlanes();
		throw;
	}
	*pColourImageCount = ColourImageCount;
	*pGreyImageCount = GreyImageCount;
}

void ObjectColorModel::ReleasePlanes() noexcept
{
	probabilityPlane.release();
	objectPlane.release();
	colourWork1.release();
	colourWork2.release();
}

// Entering mode 1 forgets the object's colours and entering mode 0 those of the background; the
// holder's colours survive both. Any other value is merely stored, and ProcessFrame then stops
// after the first classification.
void ObjectColorModel::SetMode(NInt32 newMode)
{
	mode = newMode;
	if (newMode == 1)
	{
		objectHistogram.Clear();
		background.rate = ObjectModeRate;
	}
	else if (newMode == 0)
	{
		backgroundHistogram.Clear();
		background.rate = BackgroundModeRate;
	}
}

void ObjectColorModel::ResetObjectModel()
{
	objectHistogram.Clear();
}

void ObjectColorModel::ResetHolderModel()
{
	holderHistogram.Clear();
}

void ObjectColorModel::ResetBackgroundModel()
{
	backgroundHistogram.Clear();
}

void ObjectColorModel::RequireWorkImages() const
{
	if (objectPlane.empty() || inputPlanes.hsv8.empty() || background.background.empty())
		ThrowInvalidOperationException(u"The segmentation size is not set");
}

// Wraps the image for the overload below, which does the checks.
void ObjectColorModel::InitBackground(HNImage hImage)
{
	InitBackground(CvMatOf(hImage));
}

void ObjectColorModel::InitBackground(const cv::Mat &frame)
{
	RequireWorkImages();
	RequireImage(frame, colourWork1.size(), CV_8UC3, "image");
	// The frame gets the same channel swap and smoothing as in Segment; otherwise later frames
	// would differ from the background even in a still scene.
	SwapRedBlue(frame, colourWork1);
	Smooth3x3(colourWork1, colourWork2);
	background.SetBackground(colourWork2);
	// The colours learned so far belong to the old background. The holder's histogram is kept.
	objectHistogram.Clear();
	backgroundHistogram.Clear();
	probabilityHistogram.Clear();
}

void ObjectColorModel::Segment(HNImage hImage, const HNImage *arhColourImages, NInt32 colourCount,
	const HNImage *arhGreyImages, NInt32 greyCount, NInt32 *pForeground, NInt32 reserved, NInt32 *pContinue,
	NBool adapting)
{
	// Checked before the loops below, which read exactly these numbers of entries from the arrays.
	if (colourCount < ColourImageCount) ThrowArgumentException(u"imgs3ChCount");
	if (greyCount < GreyImageCount) ThrowArgumentException(u"imgs1ChCount");
	if (!arhColourImages) ThrowArgumentNullException(u"arhColourImages");
	if (!arhGreyImages) ThrowArgumentNullException(u"arhGreyImages");
	cv::Mat colour[ColourImageCount], grey[GreyImageCount];
	for (NInt32 i = 0; i < ColourImageCount; i++) colour[i] = CvMatOf(arhColourImages[i]);
	for (NInt32 i = 0; i < GreyImageCount; i++) grey[i] = CvMatOf(arhGreyImages[i]);
	Segment(CvMatOf(hImage), colour, ColourImageCount, grey, GreyImageCount, pForeground, reserved, pContinue,
		adapting);
}

// Runs one frame through the model. The caller's images serve as work space as well as output, so
// they must not be shared with another call running at the same time.
void ObjectColorModel::Segment(const cv::Mat &frame, const cv::Mat *arColourImages, NInt32 colourCount,
	const cv::Mat *arGreyImages, NInt32 greyCount, NInt32 *pForeground, NInt32, NInt32 *pContinue, NBool adapting)
{
	if (colourCount < ColourImageCount) ThrowArgumentException(u"imgs3ChCount");
	if (greyCount < GreyImageCount) ThrowArgumentException(u"imgs1ChCount");
	if (!arColourImages) ThrowArgumentNullException(u"arColourImages");
	if (!arGreyImages) ThrowArgumentNullException(u"arGreyImages");
	if (!pForeground) ThrowArgumentNullException(u"pForeground");
	if (!pContinue) ThrowArgumentNullException(u"pContinue");
	RequireWorkImages();
	Bind(arColourImages, colourCount, arGreyImages, greyCount);
	RequireImage(frame, colourWork1.size(), CV_8UC3, "image");

	SwapRedBlue(frame, colourWork1);
	// input is the caller's first colour image, which thus receives the smoothed frame.
	Smooth3x3(colourWork1, input);
	ProcessFrame(pForeground, pContinue, adapting != 0);
	// Internally the channels are swapped, so the three colour images are swapped back for the
	// caller. Size and type already match, so copyTo fills the existing pixels instead of
	// allocating new ones.
	for (cv::Mat *p : {&input, &segmented, &backgroundImage})
	{
		SwapRedBlue(*p, colourWork2);
		colourWork2.copyTo(*p);
	}
}

void ObjectColorModel::Bind(const cv::Mat *arColourImages, NInt32, const cv::Mat *arGreyImages, NInt32)
{
	const cv::Size size = colourWork1.size();
	cv::Mat *colour[ColourImageCount] = {&input, &segmented, &backgroundImage};
	cv::Mat *grey[GreyImageCount] = {&difference, &backgroundMask, &objectMask, &holderMask, &holderPicture,
		&spareGrey};
	// Every image is checked before any is bound, so that a bad one leaves
	// the caller's images untouched.
	for (NInt32 i = 0; i < ColourImageCount; i++) RequireImage(arColourImages[i], size, CV_8UC3, "colour image");
	for (NInt32 i = 0; i < GreyImageCount; i++) RequireImage(arGreyImages[i], size, CV_8UC1, "grey image");
	// Assigning a cv::Mat shares its pixels, which is how the results reach the caller.
	for (NInt32 i = 0; i < ColourImageCount; i++) *colour[i] = arColourImages[i];
	for (NInt32 i = 0; i < GreyImageCount; i++) *grey[i] = arGreyImages[i];
}

// Compares the frame with the background, splits it into masks, and lets the mode decide what is
// learned. pContinue stays 1 unless LearnBackground finds the scene quiet.
void ObjectColorModel::ProcessFrame(NInt32 *pForeground, NInt32 *pContinue, bool adapting)
{
	// Computed for every frame because the histogram updates and back projections below read these
	// planes.
	inputPlanes.Compute(input);
	*pForeground = 0;
	*pContinue = 1;
	NInt32 threshold = 0;
	background.Difference(input, difference, &threshold);
	// Learning the background asks whether anything still differs from it:
	// a thing moving over a quiet scene differs far more than the rest, and
	// only a split in the gap between the two sees it whatever the rest is.
	const NInt32 split = mode == 0 ? background.GapMiddle(threshold) : threshold;
	background.Classify(difference, backgroundMask, objectMask, 1, split, pForeground);
	background.GetBackground8U(backgroundImage);

	if (mode == 0)
		LearnBackground(*pForeground, pContinue);
	else if (mode == 1)
	{
		if (*pForeground)
			SegmentObject(threshold, pForeground, adapting);
		else
		{
			// Nothing stands out, so when adapting the whole frame counts as background.
			if (adapting) backgroundMask.setTo(255);
			backgroundHistogram.Update(inputPlanes, backgroundMask, ValueThreshold, HistoryWeight);
			background.Update(input, backgroundMask);
			// Fetched again because the update has just changed the background.
			background.GetBackground8U(backgroundImage);
			// Cleared so that nothing of an earlier object remains in the results.
			objectPlane.setTo(0);
			probabilityPlane.setTo(0);
			segmented.setTo(0);
		}
	}
}

// A moving scene is followed slowly and learning goes on. The first quiet frame is taken over at
// the faster rate, and pContinue becomes 0 to report that learning is done.
void ObjectColorModel::LearnBackground(NInt32 foreground, NInt32 *pContinue)
{
	if (foreground)
	{
		// Something moves: follow it slowly over the whole frame.
		objectMask.setTo(255);
		backgroundMask.setTo(255);
		background.rate = MovingRate;
		background.Update(input, backgroundMask);
		// The mask was full only to let the update reach every pixel. The caller gets it empty,
		// next to a full object mask.
		backgroundMask.setTo(0);
		return;
	}
	background.rate = QuietRate;
	objectMask.setTo(0);
	backgroundMask.setTo(255);
	background.Update(input, backgroundMask);
	background.GetBackground8U(backgroundImage);
	objectPlane.setTo(0);
	probabilityPlane.setTo(0);
	segmented.setTo(0);
	*pContinue = 0;
}

// Draws the holder's histogram with one pixel for each bin, scaled so that the largest bin becomes
// 255. With a maximum of 0.5, a bin of 0.25 gives 127.5, which rounds to 128.
void ObjectColorModel::DrawHolderPicture()
{
	holderPicture.setTo(0);
	const cv::Mat &bins = holderHistogram.histogram;
	double largest = 0;
	cv::minMaxLoc(bins, nullptr, &largest);
	float m = static_cast<float>(largest);
	// An empty histogram would otherwise lead to a division by zero.
	if (m <= SmallestHolderMaximum) m = 1.0f;
	// If the picture is smaller than the histogram, only the bins that fit are drawn.
	const int rows = std::min(bins.rows, holderPicture.rows), cols = std::min(bins.cols, holderPicture.cols);
	for (int h = 0; h < rows; h++)
	{
		const float *pBin = bins.ptr<float>(h);
		NByte *pPixel = holderPicture.ptr<NByte>(h);
		for (int s = 0; s < cols; s++)
		{
			// A loaded histogram may hold anything; only finite values in
			// range convert without undefined behaviour.
			const float value = std::nearbyint(pBin[s] * 255.0f / m);
			pPixel[s] = std::fabs(value) < 1.0e9f ? static_cast<NByte>(static_cast<long>(value) & 0xFF) : 0;
		}
	}
}

// Classifies twice. The masks from ProcessFrame show where to learn the object's colours; those
// colours then raise the difference image, and the second classification yields the final masks.
void ObjectColorModel::SegmentObject(NInt32 threshold, NInt32 *pForeground, bool adapting)
{
	backgroundPlanes.Compute(backgroundImage);
	workHistogram.Clear();
	workHistogram.Update(inputPlanes, objectMask, ValueThreshold, HistoryWeight);
	DrawHolderPicture();

	// Pixels in the holder's colours are the holder, not the object.
	holderHistogram.BackProject(inputPlanes, objectPlane);
	ThresholdIntoMask(objectPlane, objectMask, holderMask, 1.0f);

	// Uses the first mask, so it must run before the second Classify overwrites it.
	objectHistogram.Update(inputPlanes, objectMask, ValueThreshold, HistoryWeight);
	ColorHistHSF::CalcProbDensityMinHistVal(&backgroundHistogram, &objectHistogram, &probabilityHistogram, 255.0,
		1.1920928955078125e-07);
	// objectPlane held the holder's projection until here and is now reused. The same histogram is
	// projected over the frame and over the background picture, so that the combination takes both
	// into account.
	probabilityHistogram.BackProject(inputPlanes, objectPlane);
	probabilityHistogram.BackProject(backgroundPlanes, probabilityPlane);
	CombineFloatImages(objectPlane, probabilityPlane, objectPlane);
	AddFloatToByteImage(difference, objectPlane, difference);
	background.Classify(difference, backgroundMask, objectMask, 1, threshold, pForeground);
	// Has to follow the second Classify, which writes both masks anew and would bring the holder's
	// pixels back.
	MaskSubtract(backgroundMask, holderMask);
	MaskSubtract(objectMask, holderMask);
	SmoothInPlace3x3(objectMask);

	if (adapting)
	{
		regionFilter.Filter(input, inputPlanes, objectMask, holderMask, backgroundMask, backgroundImage, 30, 55, 0.0);
		// Follow a global change of light seen on the background.
		double mean0 = 0, mean1 = 0, mean2 = 0;
		MaskedColorMeans(input, backgroundImage, backgroundMask, &mean2, &mean1, &mean0);
		background.Shift(mean0, mean1, mean2);
	}
	// Comes after the masks are final, so that the update gets the background mask without the
	// holder's pixels.
	background.Update(input, backgroundMask);
	background.GetBackground8U(backgroundImage);
	background.Compose(objectMask, input, segmented, 128, 128, 128);
	// Comes after Compose, which needs the mask with its smoothed edges.
	if (adapting) ThresholdToZero8u(objectMask, 254);
}

// Replaces the object's histogram with a saved one and reports its size. The size is zeroed first,
// so it reads 0 after a failure.
void ObjectColorModel::LoadObjectModel(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize)
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = 0;
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	// The exception is thrown as a pointer, so handlers must catch NException * rather than a
	// reference.
	if (!objectHistogram.Load(pBuffer, bufferSize)) throw new NException(u"Can not deserialize object model");
	*pSize = objectHistogram.GetSize();
}

// Works like LoadObjectModel, but for the holder's histogram, which SegmentObject uses to tell the
// holder from the object.
void ObjectColorModel::LoadHolderModel(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize)
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = 0;
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!holderHistogram.Load(pBuffer, bufferSize)) throw new NException(u"Can not deserialize holder model");
	*pSize = holderHistogram.GetSize();
}

// Writes only the object's histogram; the background and the holder are not part of it.
void ObjectColorModel::SaveObjectModel(void *pBuffer, NSizeType bufferSize, NSizeType *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = 0;
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!objectHistogram.Save(pBuffer, bufferSize, pSize)) throw new NException(u"Can not serialize object model");
}

}
