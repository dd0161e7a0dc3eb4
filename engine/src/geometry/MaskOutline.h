#ifndef LV_GEOMETRY_MASK_OUTLINE_H_INCLUDED
#define LV_GEOMETRY_MASK_OUTLINE_H_INCLUDED

// Masks and outlines of learning and results.  A mask is an 8-bit
// grayscale image whose non-zero bytes are set (callers refuse other pixel
// formats first); an outline is an engine shape, filled here whatever its
// lock.  Images are read through the image handle API; a failing call is
// thrown as the exception of its code.

#include <NImage.h>
#include <opencv2/core/types.hpp>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

// true for no mask, or when no byte of the width x height area is set (the
// row padding up to the stride is not looked at).
void MaskIsEmpty(HNImage hMask, bool *pIsEmpty);

// A cleaned-up copy of the mask, which the caller frees with NObjectFree:
// set bytes become 255, the mask is smoothed (35 x 35 Gaussian) and cut at
// 35, and every contour's Douglas-Peucker polygon (60 pixels) is filled in.
// The mask's stride must be the one OpenCV gives its width ("Not supported
// image format" otherwise).
HNImage EnhanceMask(HNImage hMask);

// The outline becomes the clockwise convex hull of the mask's set bytes;
// *pResult tells whether there was any (else the outline is reset: no
// points, the initial heading).
void OutlineFromMaskHull(HNImage hMask, LVShape *pOutline, bool *pResult);

// The outline becomes the image's border: (0, 0), (w - 1, 0),
// (w - 1, h - 1), (0, h - 1), heading 3 pi / 2.
void OutlineFromImage(HNImage hImage, LVShape *pOutline);

// The bounding rectangle of the outline's points, each rounded half away
// from zero, inside the image: the sides are clamped to [0, width] and
// [0, height], so an outline outside the image gives an empty rectangle.
// An outline without points gives {0, 0, 0, 0}.
cv::Rect OutlineBoundsInImage(HNImage hImage, const LVShape &outline);

// The names learning and result building use for the same functions.
inline void IsMaskEmpty(HNImage hMask, bool *pValue)
{
	MaskIsEmpty(hMask, pValue);
}
inline void OutlineFromMask(HNImage hMask, LVShape *pOutline, bool *pValue)
{
	OutlineFromMaskHull(hMask, pOutline, pValue);
}
inline void OutlineOfImage(HNImage hImage, LVShape *pOutline)
{
	OutlineFromImage(hImage, pOutline);
}
inline cv::Rect OutlineBoundingRect(HNImage hImage, const LVShape &outline)
{
	return OutlineBoundsInImage(hImage, outline);
}

}

#endif
