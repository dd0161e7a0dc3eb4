#ifndef LV_GRADIENT_WORDS_H_INCLUDED
#define LV_GRADIENT_WORDS_H_INCLUDED

// The packed gradient image that point descriptors are built from: for
// every interior pixel one 32-bit word, the direction of its central
// difference gradient in units of pi/256 (bits 0-15, 1 .. 512) and 128 times
// its length (bits 16-31), both read from a 512 x 512 table filled once per
// process.  Border pixels get 0.  The feature code packs its gradients the
// same way; the trackers use this form until they share its tables.

#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace Tessivar::Lumivane::Internal
{

// The table word for the differences a = I(y+1, x) - I(y-1, x) and
// i = I(y, x-1) - I(y, x+1), each in [-256, 256).
std::uint32_t GradientWord(int a, int i) noexcept;

// image: 32-bit float grey values in [0, 255]; words becomes CV_32SC1 of
// the image size.  The values are first made integers: the first
// 16 * (cols / 16) of a row rounded to nearest, the rest truncated.
void ComputeGradientWords(const cv::Mat &image, cv::Mat &words);

}

#endif
