#ifndef N_TYPED_IMAGES_H_INCLUDED
#define N_TYPED_IMAGES_H_INCLUDED

/* Accessors of the three typed images, with values of each format's natural
   type.  They see plane 0 as stored: the image flags play no part. */

#include <NImage.h>

typedef struct NRgb_
{
	NByte Red;
	NByte Green;
	NByte Blue;
} NRgb;

N_BEGIN_C

N_API NResult NGrayscaleImageGetMinValue(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetMaxValue(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetPixel(HNImage hImage, NInt x, NInt y, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageSetPixel(HNImage hImage, NInt x, NInt y, NByte value) N_NOEXCEPT;

N_API NResult NRgbImageGetMinValue(HNImage hImage, NRgb *pValue) N_NOEXCEPT;
N_API NResult NRgbImageGetMaxValue(HNImage hImage, NRgb *pValue) N_NOEXCEPT;
N_API NResult NRgbImageGetPixel(HNImage hImage, NInt x, NInt y, NRgb *pValue) N_NOEXCEPT;
N_API NResult NRgbImageSetPixel(HNImage hImage, NInt x, NInt y, const NRgb *pValue) N_NOEXCEPT;

/* Truth values are 0 or 1; a set pixel is any value other than 0. */
N_API NResult NMonochromeImageGetMinValue(HNImage hImage, NBool *pValue) N_NOEXCEPT;
N_API NResult NMonochromeImageGetMaxValue(HNImage hImage, NBool *pValue) N_NOEXCEPT;
N_API NResult NMonochromeImageGetPixel(HNImage hImage, NInt x, NInt y, NBool *pValue) N_NOEXCEPT;
N_API NResult NMonochromeImageSetPixel(HNImage hImage, NInt x, NInt y, NBool value) N_NOEXCEPT;

/* "{Red=255, Green=128, Blue=0}"; szFormat is not used.  A NULL szValue
   measures; returns the length of the text without terminator. */
N_API NResult NRgbToStringA(const NRgb *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NRgbToStringW(const NRgb *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

N_END_C

#endif
