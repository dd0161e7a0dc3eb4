#ifndef FINGER_PREPARATION_H_INCLUDED
#define FINGER_PREPARATION_H_INCLUDED

// Before extraction the source image is cut down to the part that holds the
// print and brought to the processing resolution; afterwards the features
// go back to 500 ppi record units and the processed image can be drawn back
// into the source geometry.

#include "fingerprint/RowImage.h"

#include <NFRecord.h>

namespace Biometrics
{

// Peels off border columns and rows whose variance is at most maxVariance
// until none moves; a uniform image gives (width, height, 0, 0).
void FingerCropByVariance(NInt32 width, NInt32 height, NSizeType stride, const NByte *pixels, NInt32 *pX,
	NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight, NByte maxVariance) noexcept;
// Fits a window of the given area into the crop and, when it is clearly
// smaller, moves it to the place richest in ridge gradients.  pixels is the
// crop's first pixel.
NResult FingerFitCropWindow(NInt32 cropWidth, NInt32 cropHeight, NSizeType stride, const NByte *pixels,
	NInt32 *pX, NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight) noexcept;
// The columns x rows window of the grid with the largest sum.
NResult FingerFindBestWindow(NInt32 gridWidth, NInt32 gridHeight, const NInt32 *grid, NInt32 columns, NInt32 rows,
	NInt32 *pColumn, NInt32 *pRow, NInt64 *pValue) noexcept;
// Each value v at resolution r becomes v * R / r rounded half up; a zero
// source resolution gives an empty geometry.
void FingerScaleGeometry(NInt32 x, NInt32 y, NInt32 width, NInt32 height, NInt32 horzResolution,
	NInt32 vertResolution, NInt32 procHorzResolution, NInt32 procVertResolution, NInt32 *pX, NInt32 *pY,
	NInt32 *pWidth, NInt32 *pHeight) noexcept;
NResult FingerResampleImage(NInt32 x, NInt32 y, NInt32 width, NInt32 height, NSizeType stride, const NByte *pixels,
	NInt32 procWidth, NInt32 procHeight, FingerImage image) noexcept;
// Grows the rectangle to hold every feature of the record.
void FingerExpandCropToRecord(HNFRecord hRecord, NInt32 horzResolution, NInt32 vertResolution, NInt32 *pX,
	NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight) noexcept;
// Sub-records 0 to 3 and the singular points belong to the full processing
// grid, sub-records 4 and 5 to the half grid.  A zero resolution leaves its
// features as they are.
void FingerRecordToProcessingCoords(HNFRecord hRecord, NInt32 procHorzResolution, NInt32 procVertResolution,
	NInt32 x, NInt32 y, NInt32 halfHorzResolution, NInt32 halfVertResolution, NInt32 halfX, NInt32 halfY) noexcept;
void FingerRecordToStandardCoords(HNFRecord hRecord, NInt32 x, NInt32 y, NInt32 procHorzResolution,
	NInt32 procVertResolution, NInt32 halfX, NInt32 halfY, NInt32 halfHorzResolution,
	NInt32 halfVertResolution) noexcept;
// Draws the processing image into the rectangle by nearest neighbour and
// fills the rest of the output with background.
NResult FingerRenderReturnedImage(NInt32 procWidth, NInt32 procHeight, const FingerImage image, NInt32 x, NInt32 y,
	NInt32 width, NInt32 height, NInt32 outWidth, NInt32 outHeight, NSizeType outStride, NByte *outPixels,
	NByte background) noexcept;

}

#endif
