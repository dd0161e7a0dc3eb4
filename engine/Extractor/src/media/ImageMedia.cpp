/*
 * Gives each media class its type tag and builds a fresh matrix header over the borrowed image or
 * mask at each request. The caller's matrix shares those pixels and must not outlive them.
 */
#include "ImageMedia.h"
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag ImageTag = LVMakeTag('S', 'I', 'M', 1, 0);
constexpr LVTypeTag MaskedTag = LVMakeTag('S', 'I', 'A', 1, 0);

}

ImageMedia::ImageMedia() noexcept : IMedia(&ImageTag)
{
}

void ImageMedia::GetImageAsCvImage(cv::Mat *pHeader) const
{
	NImageToCvMat(image, pHeader);
}

void ImageMedia::GetMaskAsCvImage(cv::Mat *) const
{
	ThrowInvalidOperationException(u"The media has no mask");
}

ImageMediaWithMask::ImageMediaWithMask() noexcept : ImageMedia(&MaskedTag)
{
}

void ImageMediaWithMask::GetMaskAsCvImage(cv::Mat *pHeader) const
{
	NImageToCvMat(mask, pHeader);
}

}
