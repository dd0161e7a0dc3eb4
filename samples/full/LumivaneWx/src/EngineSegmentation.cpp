/*
 * Covers the engine's segmentation: it splits an image into mask, background and segmented image,
 * learns the background, and resets, saves or loads the models behind this. The engine keeps one
 * wrapper per result slot, and SegmentImage and LearnBackground share the background slot. Callers
 * get plain pointers that still belong to the engine: they must not delete them, and the pointers
 * go stale when the slot takes another image, the size changes or the engine is destroyed.
 */
#include <wxLVEngine.h>

namespace Tessivar::Lumivane
{

using Images::wxNImage;

namespace
{

HNObject ImageHandle(wxNImage *pImage, const wxString &name)
{
	if (!pImage) RaiseArgumentNull(name);
	return pImage->GetHandle();
}

template <typename T>
void RequireOut(T *pOut, const wxString &name)
{
	if (!pOut) RaiseArgumentNull(name);
}

}

wxNImage *wxLVEngine::KeepSegmentationImage(SegmentationSlot slot, HNImage hImage)
{
	std::unique_ptr<wxNImage> &kept = segmentationImages_[slot];
	// The engine makes its images anew when its size changes; a wrapper of
	// an image it dropped is never handed out again.
	if (kept && !kept->IsDisposed() && kept->GetHandle() == hImage) return kept.get();
	std::unique_ptr<wxNImage> pImage(wxNImage::FromHandle(hImage));
	// The new wrapper is owned before the old one is let go, and the move below then deletes the
	// old one. A null wrapper empties the slot.
	if (pImage) Own(pImage.get());
	if (kept) Disown(kept.get());
	kept = std::move(pImage);
	return kept.get();
}

void wxLVEngine::DropSegmentationImages() noexcept
{
	for (std::unique_ptr<wxNImage> &kept : segmentationImages_)
	{
		if (!kept) continue;
		try
		{
			// A failure here is swallowed, so the wrapper is still deleted and the remaining slots
			// are still handled.
			Disown(kept.get());
		}
		catch (wxNException *pException)
		{
			delete pException;
		}
		kept.reset();
	}
}

LVSize wxLVEngine::GetSegmentationImageSize()
{
	LVSize size{};
	CheckResult(LVEngineGetSegmentationImageSize(GetHandle(), &size));
	return size;
}

void wxLVEngine::SetSegmentationImageSize(const LVSize &size)
{
	// Read before the next call replaces it. Setting 320 by 240 again keeps the wrappers; going
	// from there to 640 by 480 deletes them, but only once the engine has accepted the new size.
	const LVSize old = GetSegmentationImageSize();
	CheckResult(LVEngineSetSegmentationImageSize(GetHandle(), &size));
	if (old.Width != size.Width || old.Height != size.Height) DropSegmentationImages();
}

bool wxLVEngine::SegmentImage(wxNImage *pImage, wxNImage **ppMask, wxNImage **ppBackground, wxNImage **ppSegmented)
{
	// The image and the three outputs are checked before the engine runs, so a null one raises
	// with no segmentation done.
	const HNObject hImage = ImageHandle(pImage, wxS("pImage"));
	RequireOut(ppMask, wxS("pMask"));
	RequireOut(ppBackground, wxS("pBackground"));
	RequireOut(ppSegmented, wxS("pSegmented"));
	HNImage hMask = nullptr, hBackground = nullptr, hSegmented = nullptr;
	NBool isForeground = NFalse;
	CheckResult(LVEngineSegmentImage(GetHandle(), hImage, &hMask, &hBackground, &hSegmented, &isForeground));
	*ppMask = KeepSegmentationImage(MaskSlot, hMask);
	*ppBackground = KeepSegmentationImage(BackgroundSlot, hBackground);
	*ppSegmented = KeepSegmentationImage(SegmentedSlot, hSegmented);
	return isForeground != NFalse;
}

bool wxLVEngine::LearnBackground(wxNImage *pImage, wxNImage **ppBackground)
{
	const HNObject hImage = ImageHandle(pImage, wxS("pImage"));
	RequireOut(ppBackground, wxS("pBackground"));
	HNImage hBackground = nullptr;
	NBool needMoreFrames = NFalse;
	CheckResult(LVEngineLearnBackground(GetHandle(), hImage, &hBackground, &needMoreFrames));
	*ppBackground = KeepSegmentationImage(BackgroundSlot, hBackground);
	// True asks for another image, so a caller goes on feeding images until it gets false.
	return needMoreFrames != NFalse;
}

void wxLVEngine::ResetBackgroundModel()
{
	CheckResult(LVEngineResetBackgroundModel(GetHandle()));
}

void wxLVEngine::ResetHolderModel()
{
	CheckResult(LVEngineResetHolderModel(GetHandle()));
}

void wxLVEngine::ResetObjectModel()
{
	CheckResult(LVEngineResetObjectModel(GetHandle()));
}

NInt32 wxLVEngine::GetObjectModelSize()
{
	NInt32 size = 0;
	CheckResult(LVEngineGetObjectModelSize(GetHandle(), 0, &size));
	return size;
}

NInt32 wxLVEngine::SaveObjectModel(void *pBuffer, NInt32 bufferSize)
{
	NInt32 written = 0;
	CheckResult(LVEngineSaveObjectModel(GetHandle(), pBuffer, bufferSize, 0, &written));
	return written;
}

NInt32 wxLVEngine::LoadHolderModel(const void *pBuffer, NInt32 bufferSize)
{
	NInt32 read = 0;
	CheckResult(LVEngineLoadHolderModel(GetHandle(), pBuffer, bufferSize, 0, &read));
	return read;
}

void wxLVEngine::UpdateModel(wxNImage *pMask, wxLVModel *pModel, wxNImage *pImage, NInt32 *pRefId, NInt32 *pStatus)
{
	// Passes one image as a batch of one without a shape; a null pMask reaches the engine as a
	// null handle.
	wxNImage *masks[] = {pMask};
	wxLVShape *shapes[] = {nullptr};
	learning_->UpdateModelWithShapes(pModel, pImage, 1, masks, shapes, pRefId, pStatus);
}

}
