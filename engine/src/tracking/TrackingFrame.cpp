/*
 * Checks that an image has the tracking size before exposing its pixels as an OpenCV matrix.
 */
#include "tracking/TrackingFrame.h"

#include "media/CvImageHeaders.h"

#include <NExceptions.hpp>

#include <opencv2/core/core_c.h>

namespace Tessivar::Lumivane::Internal
{

cv::Mat ViewTrackingFrame(HNImage hFrame, NInt32 width, NInt32 height, IplImage *pHeader)
{
	NUInt32 frameWidth = 0, frameHeight = 0;
	for (const NResult result : {NImageGetWidth(hFrame, &frameWidth), NImageGetHeight(hFrame, &frameHeight)})
		if (result < 0) ThrowLastError(result);
	// Compared in 64 bits, so that a huge unsigned size cannot match a negative expected one.
	if (static_cast<NInt64>(frameWidth) != width || static_cast<NInt64>(frameHeight) != height)
		ThrowArgumentException(u"Message size differs from set");
	NImageToCvImage(hFrame, pHeader);
	return CvMatOfHeader(*pHeader);
}

}
