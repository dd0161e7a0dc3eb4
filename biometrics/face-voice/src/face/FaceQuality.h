#ifndef FACE_QUALITY_H_INCLUDED
#define FACE_QUALITY_H_INCLUDED

// Grades of a normalised face image, each a byte 0..255: how many grey
// levels it uses, how little of it lies in flat areas dominated by one grey
// level, and how sharp it is; overall the smallest of the three.

#include <NImage.h>

namespace Biometrics
{

struct FaceQualityDetails
{
	NByte GrayLevels;
	NByte FlatArea;
	NByte Sharpness;
	NByte Overall;
};

NResult FaceQualityCountGrayLevels(HNImage hImage, NInt32 *pCount) noexcept;
// 64 levels or fewer give 0, all 256 give 255 (and none, 255).
NResult FaceQualityFromGrayLevels(HNImage hImage, NInt32 count, NByte *pQuality) noexcept;
// Pixels whose (2 radius + 1)-square, clipped to the image, holds one grey
// level in at least percent of its pixels.
NResult FaceQualityCountFlatPixels(HNImage hImage, NInt32 radius, NInt32 percent, NInt32 *pConsts) noexcept;
// No flat pixels give 255, 16 % or more give 0.
NResult FaceQualityFromFlatPixels(HNImage hImage, NInt32 count, NByte *pQuality) noexcept;
// Mean absolute deviation of the inner pixels from their 3 x 3 mean, over
// all pixels of the image.
NResult FaceQualityGetSharpness(HNImage hImage, double *pSharpness) noexcept;
// 0.5 or less gives 0, 1 gives 128, 4 or more 255.
NResult FaceQualityFromSharpness(HNImage hImage, double sharpness, NByte *pQuality) noexcept;
// Radius 4 and 50 percent for the flat areas.
NResult FaceGetQualityDetails(HNImage hImage, FaceQualityDetails *pFaceQualityDetails) noexcept;

}

#endif
