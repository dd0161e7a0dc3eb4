#ifndef IMAGE_MEDIA_H_INCLUDED
#define IMAGE_MEDIA_H_INCLUDED

// The engine's media objects: an image, or an image with a mask of its size,
// handed to an extractor for one extraction.  Both borrow their images; the
// engine keeps the images alive while the media object is used.

#include <LVMedia.hpp>
#include <NImage.h>
#include <opencv2/core/types_c.h>

namespace Tessivar::Lumivane::Internal
{

// Fills an OpenCV image header over hImage's own pixels (nothing copied):
// size, the depth of its channel format and width, the channel count (1 for
// 8-bit palette indices), rows top first.  A pixel format or a stride the
// header cannot express raises the argument error "Not supported image
// format"; a failing image getter raises the exception of its code.
void NImageToCvImage(HNImage hImage, IplImage *pHeader);
// The same as a matrix header over the pixels; also "Not supported image
// format" for depths a matrix has no type for (1 bit).
void NImageToCvMat(HNImage hImage, cv::Mat *pHeader);
// NImageToCvMat for an expression.
inline cv::Mat CvMatOf(HNImage hImage)
{
	cv::Mat header;
	NImageToCvMat(hImage, &header);
	return header;
}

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
