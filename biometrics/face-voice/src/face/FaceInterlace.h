#ifndef FACE_INTERLACE_H_INCLUDED
#define FACE_INTERLACE_H_INCLUDED

// Whether a face region of a video frame shows the comb of interlacing: the
// even and odd lines were taken at different moments, so a moving face is
// split between them.  Both measures work on lines (rows) or, with columns
// set, on columns.

#include <NImage.h>

namespace Biometrics
{

// Rounded mean of |line 2k+1 - line 2k| over the region clipped to the
// image (its far edge from the clipped start).  A region without a single
// pair gives 0.
NResult FaceImageLinePairDifference(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height, NInt32 *pValue,
	NBool columns) noexcept;

// Comb energy against the gradient energy of the smoothed even field,
// 2 sqrt(C / G) - 0.5: about 0 for a progressive picture, large for a comb.
// A region sticking out of the image on the near side shrinks by as much on
// the far side.  Regions of fewer than 30 lines, and flat ones, give 1.0.
// The columns form is the rows form of the transposed image.
NResult FaceImageInterlaceMeasure(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height, NFloat *pMeasure,
	NBool columns) noexcept;

// Sum over the (2 radius + 1)-square around each value of a lineCount x
// lineLength field; where the square is clipped by the field's edge the sum
// is scaled up to a full square's count (rounded).
NResult FaceFieldSmooth(const NInt32 *pSource, NInt32 lineLength, NInt32 lineCount, NInt32 *pDestination,
	NInt32 radius) noexcept;

}

#endif
