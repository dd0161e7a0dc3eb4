#ifndef IMAGE_MEDIA_H_INCLUDED
#define IMAGE_MEDIA_H_INCLUDED

// The engine's media objects: an image, or an image with a mask of its size,
// handed to an extractor for one extraction.  Both borrow their images; the
// engine keeps the images alive while the media object is used.

#include <LVMedia.hpp>
#include <NImage.h>

#include "media/CvImageHeaders.h"

namespace Tessivar::Lumivane::Internal
{

class ImageMedia : public IMedia
{
public:
	HNImage image = nullptr;

	ImageMedia() noexcept;
	// Refused: only media of the kind "SIA" have a mask.
	void GetMaskAsCvImage(cv::Mat *pHeader) const override;
	void GetImageAsCvImage(cv::Mat *pHeader) const override;

protected:
	explicit ImageMedia(const LVTypeTag *pTag) noexcept : IMedia(pTag) {}
};

class ImageMediaWithMask : public ImageMedia
{
public:
	// 8-bit grey, the image's size; bytes not 0 are inside.
	HNImage mask = nullptr;

	ImageMediaWithMask() noexcept;
	void GetMaskAsCvImage(cv::Mat *pHeader) const override;
};

}

#endif
