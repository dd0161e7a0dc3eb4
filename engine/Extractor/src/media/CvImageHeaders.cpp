/*
 * Wraps a kit image's own pixels in OpenCV headers. The path runs from the kit's getters for
 * format, size, stride and pixel pointer into an IplImage, and from there into a cv::Mat, so the
 * matrix forms inherit the refusals made for the image header. What OpenCV throws while a header
 * is built is turned into the module's one argument error.
 */
#include "media/CvImageHeaders.h"
#include <NExceptions.hpp>
#include <NObjectClass.hpp>
#include <NPixelFormat.h>
#include <NSampleFormat.h>
#include <opencv2/core/core_c.h>

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

[[noreturn]] void ThrowNotSupported()
{
	ThrowArgumentException(u"Not supported image format");
}

// An IPL depth is the bit count, with IPL_DEPTH_SIGN added for signed samples: signed 16 gives
// IPL_DEPTH_SIGN | 16. Unsigned 32 is refused because IPL has no such depth.
int DepthOf(NPixelFormat pixelFormat)
{
	const NUInt32 bits = NSampleFormatGetBitsPerChannel(pixelFormat);
	switch (NSampleFormatGetChannelFormat(pixelFormat))
	{
	case ncfUnsigned:
		if (bits == 1 || bits == 8 || bits == 16) return static_cast<int>(bits);
		break;
	case ncfSigned:
		if (bits == 8 || bits == 16 || bits == 32) return static_cast<int>(IPL_DEPTH_SIGN | bits);
		break;
	case ncfFloatingPoint:
		if (bits == 32 || bits == 64) return static_cast<int>(bits);
		break;
	default:
		break;
	}
	ThrowNotSupported();
}

}

void NImageToCvMat(HNImage hImage, cv::Mat *pHeader)
{
	if (!pHeader) ThrowArgumentNullException(u"pHeader");
	IplImage header;
	NImageToCvImage(hImage, &header);
	*pHeader = CvMatOfHeader(header);
}

cv::Mat CvMatOfHeader(const IplImage &header)
{
	// OpenCV takes a 1-bit depth for 8 bits instead of refusing it: a matrix
	// over packed rows would be read past the pixels.
	if ((header.depth & ~IPL_DEPTH_SIGN) == IPL_DEPTH_1U) ThrowNotSupported();
	try
	{
		return cv::cvarrToMat(&header);
	}
	catch (const cv::Exception &)
	{
		ThrowNotSupported();
	}
}

void RequireGreyOrColourImage(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	Check(NImageGetPixelFormat(hImage, &pixelFormat));
	if (pixelFormat != npfGrayscale && pixelFormat != npfRgb) ThrowNotSupported();
}

void NImageToCvImage(HNImage hImage, IplImage *pHeader)
{
	if (!pHeader) ThrowArgumentNullException(u"pHeader");
	NPixelFormat pixelFormat = 0;
	Check(NImageGetPixelFormat(hImage, &pixelFormat));
	int channels = static_cast<int>(NSampleFormatGetChannelCount(pixelFormat));
	if (pixelFormat == npfRgbIndexed8) channels = 1;
	const int depth = DepthOf(pixelFormat);
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	Check(NImageGetStride(hImage, &stride));
	Check(NImageGetPixels(hImage, &pPixels));
	// cvSize takes int, so a larger value would turn negative in the casts below.
	if (width > static_cast<NUInt32>(INT32_MAX) || height > static_cast<NUInt32>(INT32_MAX)) ThrowNotSupported();
	IplImage *pInitialised = nullptr;
	try
	{
		pInitialised = cvInitImageHeader(pHeader, cvSize(static_cast<int>(width), static_cast<int>(height)), depth,
			channels, IPL_ORIGIN_TL, 4);
	}
	catch (const cv::Exception &)
	{
		pInitialised = nullptr;
	}
	if (!pInitialised) ThrowNotSupported();
	// OpenCV works out the row length itself, rounded up to 4 bytes: 5 pixels of 3 bytes give 16.
	// An image whose rows are 15 bytes apart is refused, since each row would be read from the
	// wrong place.
	if (pHeader->widthStep < 0 || static_cast<NSizeType>(pHeader->widthStep) != stride) ThrowNotSupported();
	pHeader->imageData = static_cast<char *>(pPixels);
	pHeader->imageDataOrigin = pHeader->imageData;
}

}
