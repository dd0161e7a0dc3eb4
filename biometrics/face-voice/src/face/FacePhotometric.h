#ifndef FACE_PHOTOMETRIC_H_INCLUDED
#define FACE_PHOTOMETRIC_H_INCLUDED

// Illumination taken out of a normalised face: a percentile stretch, then
// up to three filters (self-quotient with global equalisation, local
// histogram equalisation, local mean/variance normalisation), chained or
// averaged.

#include <NImage.h>

#include "face/FaceRecords.h"

namespace Biometrics
{

// The ratio of each pixel to its (2 window + 1)-square mean, equalised over
// the whole image.  Source and destination may be one image.  When all
// ratios are equal every quantised value is 0.
NResult FaceImageSelfQuotient(HNImage hSrcImage, HNImage hDstImage, NInt32 window) noexcept;
// Each pixel's rank in its (2 window + 1)-square clipped to the image,
// equal values counting half.
NResult FaceImageLocalHistogramEqualize(HNImage hSrcImage, HNImage hDstImage, NInt32 window) noexcept;

// Adds every pixel to its entry of the row-major width x height sums.
NResult FaceAccumulateImage(HNImage hImage, NInt32 *pSums, NInt32 width, NInt32 height) noexcept;
// Reads the Phn* fields of the extraction parameters.
NResult FacePhotometricNormalize(HNImage hSrcImage, HNImage hDstImage, const FaceExtractParams *pParams) noexcept;

}

#endif
