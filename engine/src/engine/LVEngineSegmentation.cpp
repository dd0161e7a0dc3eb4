// Segmentation: the colour model learns a static background from frames of
// one size and then separates a held object from it.  The engine owns the
// work images the model writes into and hands them out borrowed.

#include "engine/LVEngine.h"

#include <NExceptions.hpp>
#include <NPixelFormat.h>

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

// Modes of the colour model: LearnBackground works in the first and SegmentImage in the second.
constexpr NInt32 BackgroundMode = 0;
constexpr NInt32 ObjectMode = 1;

}

// Handles that LearnBackground and SegmentImage gave out earlier end here. Clearing the lists
// keeps a second call from freeing the same images again.
void LVEngine::FreeSegmentationImages() noexcept
{
	for (HNImage hImage : colorImages) NObjectFreeOwned(GetHandle(), hImage);
	for (HNImage hImage : maskImages) NObjectFreeOwned(GetHandle(), hImage);
	colorImages.clear();
	maskImages.clear();
}

// Asking for the size already set changes nothing, so images handed out before stay valid. A new
// size replaces both the colour model's planes and the work images.
void LVEngine::SetSegmentationImageSize(NInt32 width, NInt32 height)
{
	if (width <= 0 || height <= 0) ThrowArgumentException(u"value");
	if (segmentationSizeSet && segmentationImageSize.width == width && segmentationImageSize.height == height)
		return;
	if (segmentationSizeSet)
	{
		colorModel.ReleasePlanes();
		FreeSegmentationImages();
		// Cleared before the new images are made: if anything below throws, the engine has no size
		// set and refuses frames, instead of claiming a size whose images are gone.
		segmentationSizeSet = 0;
		segmentationImageSize = {};
	}
	// The counts are passed by address, so the loops below create as many images as SetImageSize
	// leaves in them.
	NInt32 colourCount = ObjectColorModel::ColourImageCount, greyCount = ObjectColorModel::GreyImageCount;
	colorModel.SetImageSize(width, height, &colourCount, &greyCount);
	try
	{
		const auto make = [&](NPixelFormat pixelFormat, NInt32 count, std::vector<HNImage> &list) {
			for (NInt32 i = 0; i < count; i++)
			{
				HNImage hImage = nullptr;
				Check(NImageCreate(pixelFormat, static_cast<NUInt32>(width), static_cast<NUInt32>(height), 0, 0,
					&hImage));
				// Until the engine owns the image and the list holds it, no clean-up would find
				// it, so a refused ownership frees it here before the error is raised.
				const NResult owned = NObjectOwn(GetHandle(), hImage);
				if (N_FAILED(owned))
				{
					NObjectFree(hImage);
					Check(owned);
				}
				list.push_back(hImage);
			}
		};
		make(npfRgb, colourCount, colorImages);
		make(npfGrayscale, greyCount, maskImages);
	}
	catch (...)
	{
		// Images made before the failure are already in the lists, so this frees a half-built set
		// as well.
		FreeSegmentationImages();
		throw;
	}
	// Set last, once each image exists, because CheckSegmentationFrame takes the flag as
	// permission to go on.
	segmentationImageSize = {width, height};
	segmentationSizeSet = 1;
}

void LVEngine::GetSegmentationImageSize(NInt32 *pWidth, NInt32 *pHeight) const noexcept
{
	*pWidth = segmentationImageSize.width;
	*pHeight = segmentationImageSize.height;
}

// The colour model reads frames as 24-bit RGB: another format would end
// inside OpenCV rather than as an argument error.
void LVEngine::CheckSegmentationFrame(HNImage hImage, const NChar *szSizeMessage, bool segmenting) const
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	NUInt32 width = 0, height = 0;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	if (!segmentationSizeSet)
	{
		// The two callers report a missing size differently: segmenting passes no message,
		// learning names the cause.
		if (segmenting) ThrowInvalidOperationException(nullptr);
		ThrowInvalidOperationException(u"Image size is not set");
	}
	// Both sides are compared as 64-bit values. A width of 4294967295 stays that number and cannot
	// turn into -1 through a narrowing cast.
	if (static_cast<NInt64>(width) != segmentationImageSize.width ||
		static_cast<NInt64>(height) != segmentationImageSize.height)
		ThrowArgumentException(szSizeMessage);
	NPixelFormat pixelFormat = 0;
	Check(NImageGetPixelFormat(hImage, &pixelFormat));
	if (pixelFormat != npfRgb) ThrowArgumentException(u"Pixel format of hImage is not npfRgb");
}

// The first frame starts the background and asks for more; later frames refine it through Segment,
// which decides whether more are needed. The background returned is a borrowed work image that
// later frames write into.
void LVEngine::LearnBackground(HNImage hImage, HNImage *phBackground, NInt32 *pNeedMoreFrames)
{
	if (!phBackground) ThrowArgumentNullException(u"phBackground");
	if (!pNeedMoreFrames) ThrowArgumentNullException(u"pNeedMoreFrames");
	CheckSegmentationFrame(hImage, u"Image size differs from set", false);
	if (!backgroundReady)
	{
		colorModel.InitBackground(hImage);
		backgroundReady = 1;
		*pNeedMoreFrames = 1;
	}
	else
	{
		// A SegmentImage call in between leaves the model in object mode, so learning has to
		// switch it back.
		if (colorModel.GetMode() != BackgroundMode) colorModel.SetMode(BackgroundMode);
		NInt32 foreground = 0;
		colorModel.Segment(hImage, colorImages.data(), static_cast<NInt32>(colorImages.size()), maskImages.data(),
			static_cast<NInt32>(maskImages.size()), &foreground, 0, pNeedMoreFrames, adaptingSep ? NTrue : NFalse);
	}
	*phBackground = colorImages.at(2);
}

// All three images returned are the engine's own work images, borrowed and reused by the next
// frame. A caller who wants to keep one must copy it before the next call.
void LVEngine::SegmentImage(HNImage hImage, HNImage *phMask, HNImage *phBackground, HNImage *phSegmented,
	NInt32 *pIsForeground)
{
	if (!phMask) ThrowArgumentNullException(u"phMask");
	if (!phBackground) ThrowArgumentNullException(u"phBackground");
	if (!phSegmented) ThrowArgumentNullException(u"phSegmented");
	if (!pIsForeground) ThrowArgumentNullException(u"pIsForeground");
	CheckSegmentationFrame(hImage, u"hImage has invalide size", true);
	if (colorModel.GetMode() != ObjectMode) colorModel.SetMode(ObjectMode);
	// Segment demands this output, but it matters only while learning and is dropped here.
	NInt32 needMoreFrames = 0;
	colorModel.Segment(hImage, colorImages.data(), static_cast<NInt32>(colorImages.size()), maskImages.data(),
		static_cast<NInt32>(maskImages.size()), pIsForeground, 0, &needMoreFrames, adaptingSep ? NTrue : NFalse);
	*phMask = maskImages.at(2);
	*phBackground = colorImages.at(2);
	*phSegmented = colorImages.at(1);
}

void LVEngine::ResetObjectModel()
{
	colorModel.ResetObjectModel();
}

void LVEngine::ResetHolderModel()
{
	colorModel.ResetHolderModel();
}

void LVEngine::ResetBackgroundModel()
{
	colorModel.ResetBackgroundModel();
	// Without this the next LearnBackground would refine a model that was just reset instead of
	// starting one with InitBackground.
	backgroundReady = 0;
}

NInt32 LVEngine::GetObjectModelSize() const noexcept
{
	return static_cast<NInt32>(colorModel.GetObjectModelSize());
}

// The buffer may be longer than the model but not shorter. Only the model's own size is passed on,
// and that size is returned so the caller can step past the blob.
NInt32 LVEngine::LoadObjectModel(const void *pBuffer, NSizeType bufferSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	const NSizeType size = colorModel.GetObjectModelSize();
	if (bufferSize < size) ThrowArgumentException(u"bufferSize");
	NSizeType read = 0;
	colorModel.LoadObjectModel(pBuffer, size, &read);
	return static_cast<NInt32>(size);
}

NInt32 LVEngine::LoadHolderModel(const void *pBuffer, NSizeType bufferSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	// The holder's blob has the object's size.
	const NSizeType size = colorModel.GetObjectModelSize();
	if (bufferSize < size) ThrowArgumentException(u"bufferSize");
	NSizeType read = 0;
	colorModel.LoadHolderModel(pBuffer, size, &read);
	return static_cast<NInt32>(size);
}

// Unlike the loads, this passes the buffer's length on unchanged, leaving the colour model to
// judge whether it is enough.
NInt32 LVEngine::SaveObjectModel(void *pBuffer, NSizeType bufferSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	NSizeType written = 0;
	colorModel.SaveObjectModel(pBuffer, bufferSize, &written);
	return GetObjectModelSize();
}

}
