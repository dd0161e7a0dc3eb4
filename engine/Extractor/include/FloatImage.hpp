#ifndef FLOAT_IMAGE_HPP_INCLUDED
#define FLOAT_IMAGE_HPP_INCLUDED

// The single-precision image of the keypoint detector and the trackers.
// Rows are padded to a multiple of 4 floats and start on 16-byte
// boundaries, so that vector code can run over whole rows; the block holds
// 4 floats more than paddedRows · paddedCols for loads that run one vector
// past the last row.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

struct FloatImage
{
	NInt32 rows;
	NInt32 cols;
	float **rowPointers; // one per padded row
	float *block;        // 16-byte aligned, paddedRows · paddedCols + 4 floats
	NInt32 paddedRows;
	NInt32 paddedCols; // the row pitch in floats

	float *Row(NInt32 row) const noexcept { return block + static_cast<NSizeType>(row) * paddedCols; }
	float &At(NInt32 row, NInt32 col) const noexcept { return Row(row)[col]; }
};

// The view through which the trackers hand their frames to the gradient and
// descriptor routines.
using RowImageView = FloatImage;

// All values 0.  rows and cols must not be negative.
FloatImage *CreateFloatImage(NInt32 rows, NInt32 cols);
// NULL is ignored.
void ReleaseFloatImage(FloatImage *pImage) noexcept;
// The rows × cols values of source into destination, of the same size.
void CopyFloatImage(const FloatImage *pSource, FloatImage *pDestination);
// destination (⌊rows/2⌋ × ⌊cols/2⌋ of source) (j, k) = source (2j, 2k).
void DecimateFloatImage(const FloatImage *pSource, FloatImage *pDestination);

}

#endif
