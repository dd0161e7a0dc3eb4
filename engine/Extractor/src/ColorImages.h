#ifndef COLOR_IMAGES_H_INCLUDED
#define COLOR_IMAGES_H_INCLUDED

// Work images of the colour model: allocation that fails with the kit's
// out-of-memory error, and the check that an image handed in has the shape
// the caller's pixels must keep (OpenCV would otherwise quietly reallocate
// a header and leave the caller's pixels unwritten).

#include <NTypes.h>
#include <opencv2/core.hpp>

namespace Tessivar::Lumivane::Internal
{

void CreateImage(cv::Mat &image, NInt32 width, NInt32 height, int type);
// An OpenCV error (as any other image mismatch) unless image is size x type.
void RequireImage(const cv::Mat &image, cv::Size size, int type, const char *szName);

}

#endif
