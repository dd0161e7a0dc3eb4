#ifndef LV_TRACKING_FRAME_H_INCLUDED
#define LV_TRACKING_FRAME_H_INCLUDED

// An image handed to the tracking record, viewed as an OpenCV matrix over
// its own pixels once its size is known to be the tracking size.

#include <NImage.h>
#include <NTypes.h>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types_c.h>

namespace Tessivar::Lumivane::Internal
{

// Throws the exception of a failing image query's code, NArgumentException
// "Message size differs from set" for another size and the media's error
// for a pixel format OpenCV cannot view.  header is pointed at the pixels.
cv::Mat ViewTrackingFrame(HNImage hFrame, NInt32 width, NInt32 height, IplImage *pHeader);

}

#endif
