#ifndef CV_IMAGE_HEADERS_H_INCLUDED
#define CV_IMAGE_HEADERS_H_INCLUDED

// OpenCV headers over the pixels of kit images, so that OpenCV's functions
// work on an image in place.

#include <NImage.h>
#include <opencv2/core/mat.hpp>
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
// A matrix over the pixels a filled image header describes, refused as
// above for depths a matrix has no type for.
cv::Mat CvMatOfHeader(const IplImage &header);
// Learning and recognition read 8-bit grey and 24-bit colour pixels only:
// any other pixel format raises "Not supported image format" before a
// pixel is read.
void RequireGreyOrColourImage(HNImage hImage);
// NImageToCvMat for an expression.
inline cv::Mat CvMatOf(HNImage hImage)
{
	cv::Mat header;
	NImageToCvMat(hImage, &header);
	return header;
}

}

#endif
