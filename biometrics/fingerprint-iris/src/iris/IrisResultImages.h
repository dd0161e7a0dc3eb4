#ifndef IRIS_RESULT_IMAGES_H_INCLUDED
#define IRIS_RESULT_IMAGES_H_INCLUDED

// The normalised images the iris segmenter hands out (the whole eye on a
// 640 x 480 canvas, an iris crop, the crop with its eyelid regions filled)
// and its noise measure.  New images are 8-bit grayscale with rows of
// exactly their width.

#include "iris/IrisWork.h"

namespace Biometrics
{

NResult IrisCanvasImage(HNImage hImage, HNImage *phResult) noexcept;
NResult IrisCropImage(HNImage hImage, double cx, double cy, double R, double horizontalMargin, double verticalMargin,
	HNImage *phResult) noexcept;
NResult IrisMaskEyelids(HNImage hCrop, double R, NByte upperValue, NByte lowerValue, HNImage *phResult) noexcept;
// Coarse over fine energy of one interlace field, less 1; 0 for an image
// without fine energy.
float IrisNoiseMeasure(NInt32 width, NInt32 height, const NByte *pPixels) noexcept;

}

#endif
