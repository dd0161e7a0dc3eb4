#ifndef IRIS_SEGMENTER_QUALITY_H_INCLUDED
#define IRIS_SEGMENTER_QUALITY_H_INCLUDED

// The segmenter's folding of its measures into one quality and its scaling
// of measures to bytes.

#include <NTypes.h>

namespace Biometrics
{

// The quadratic form of the 78 stored coefficients over x0..x11 (x11 = 1),
// summed in single precision in stored order, mapped to 0..100.
NInt32 IrisSegmenterQuality(const float x[12]) noexcept;
// Truncated toward zero, negative and NaN to 0, 255 or more to 254.
NByte IrisMeasureByte(double value) noexcept;

}

#endif
