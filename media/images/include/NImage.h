#ifndef N_IMAGE_H_INCLUDED
#define N_IMAGE_H_INCLUDED

/* The image object: a rectangle of pixels in one pixel format, in one plane
   or one plane per channel of a separated format, with the format's minimum
   and maximum sample values, an optional palette and a resolution.  An
   image owns its planes or wraps caller memory, which must then outlive it.
   Rows are stored top row first, every plane holds height rows of stride
   bytes, pixels narrower than a byte are packed most significant bits
   first. */

#include <NMediaHandles.h>
#include <NObject.h>
#include <NPixelFormat.h>

/* Bits of the flags word of create, copy and conversion functions: the
   caller-side (destination) layout, and the same for a source side. */
#define nifReverseChannels 0x100
#define nifExtraChannelFirst 0x200
#define nifBottomToTop 0x400
#define nifSrcReverseChannels 0x1000
#define nifSrcExtraChannelFirst 0x2000
#define nifSrcBottomToTop 0x4000

N_BEGIN_C

N_API HNType NImageTypeOf(void) N_NOEXCEPT;
/* The typed subtypes the constructor picks by the exact pixel format. */
N_API HNType NMonochromeImageTypeOf(void) N_NOEXCEPT;
N_API HNType NGrayscaleImageTypeOf(void) N_NOEXCEPT;
N_API HNType NRgbImageTypeOf(void) N_NOEXCEPT;

/* Own, uncleared planes; a stride of 0 is the row size aligned to 4 bytes. */
N_API NResult NImageCreateEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreate(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride, NUInt32 flags,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NFloat horzResolution, NFloat vertResolution, HNImage *phImage) N_NOEXCEPT;
/* Images over caller planes, each exactly stride * height bytes; with
   ownsPixels the planes are core blocks that the image frees, once it is
   made: a failed create leaves them to the caller. */
N_API NResult NImageCreateWrapperEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NBool ownsPixels, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateWrapper(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	void *pPixels, NSizeType pixelsSize, NBool ownsPixels, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
/* pPixels holds stride * height bytes. */
N_API NResult NImageCreateWrapperWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, void *pPixels, NBool ownsPixels,
	HNImage *phImage) N_NOEXCEPT;

N_API NResult NImageGetPixelFormat(HNImage hImage, NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NImageGetWidth(HNImage hImage, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NImageGetHeight(HNImage hImage, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NImageGetStride(HNImage hImage, NSizeType *pValue) N_NOEXCEPT;
N_API NResult NImageGetPlaneCount(HNImage hImage, NInt *pValue) N_NOEXCEPT;
N_API NResult NImageGetPlaneSize(HNImage hImage, NSizeType *pValue) N_NOEXCEPT;
N_API NResult NImageGetSize(HNImage hImage, NSizeType *pValue) N_NOEXCEPT;
/* Copies the plane pointers; a NULL arpValues only counts; returns planeCount. */
N_API NInt NImageGetPlanes(HNImage hImage, void **arpValues, NInt valuesLength) N_NOEXCEPT;
N_API NResult NImageGetPixels(HNImage hImage, void **ppValue) N_NOEXCEPT;
/* With pValue NULL: the value's size; else copies it and returns its size. */
N_API NInt NImageGetMinValue(HNImage hImage, void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NInt NImageGetMaxValue(HNImage hImage, void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NResult NImageGetPaletteLength(HNImage hImage, NInt *pValue) N_NOEXCEPT;
N_API NResult NImageGetPaletteSize(HNImage hImage, NSizeType *pValue) N_NOEXCEPT;
N_API NResult NImageGetPalette(HNImage hImage, const void **ppValue) N_NOEXCEPT;
/* With pValue NULL: the palette's size; else paletteSize must equal it, the
   palette is copied and its size returned. */
N_API NInt NImageGetPaletteCopy(HNImage hImage, void *pValue, NSizeType paletteSize) N_NOEXCEPT;
/* One palette entry, a value of the pixel format (NSampleFormatGetValueSize
   bytes, as stored): with pValue NULL the getter returns that size; both
   return it on success. */
N_API NInt NImageGetPaletteEntry(HNImage hImage, NInt index, void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NInt NImageSetPaletteEntry(HNImage hImage, NInt index, const void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NResult NImageSetPalette(HNImage hImage, const void *pPalette, NSizeType paletteSize,
	NInt paletteLength) N_NOEXCEPT;
N_API NResult NImageGetHorzResolution(HNImage hImage, NFloat *pValue) N_NOEXCEPT;
N_API NResult NImageGetVertResolution(HNImage hImage, NFloat *pValue) N_NOEXCEPT;
N_API NResult NImageSetHorzResolution(HNImage hImage, NFloat value) N_NOEXCEPT;
N_API NResult NImageSetVertResolution(HNImage hImage, NFloat value) N_NOEXCEPT;
N_API NResult NImageGetResolutionIsAspectRatio(HNImage hImage, NBool *pValue) N_NOEXCEPT;
N_API NResult NImageSetResolutionIsAspectRatio(HNImage hImage, NBool value) N_NOEXCEPT;

/* A prepared conversion from all of the image's planes (width pixels a row)
   to the caller's planes, whose channel order nifReverseChannels and
   nifExtraChannelFirst give; with nifBottomToTop the image's rows are taken
   last row first.  The caller runs it once per row and frees it. */
N_API NResult NImageCreatePixelFormatConversion(HNImage hImage, NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, void *const *arpDstPlanes, NInt dstPlaneCount,
	NSSizeType dstStride, NBool bMatchColors, NUInt32 flags, HNObject *phConversion) N_NOEXCEPT;
/* The palette a conversion of the image to dstPixelFormat would use, in the
   caller's channel order (free with NFree). */
N_API NResult NImageConvertPalette(HNImage hImage, NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, NUInt32 flags, void **ppDstPalette,
	NSizeType *pDstPaletteSize, NInt *pDstPaletteLength, NBool *pUseDstPalette) N_NOEXCEPT;

/* Images over a rectangle of caller planes or of another image's planes,
   not owned: the memory must outlive the wrapper.  A wrapper's plane is
   declared stride * height bytes from the rectangle's first pixel, which may
   run past the memory it wraps; the kit touches only each row's pixels. */
N_API NResult NImageCreateWrapperForRectEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 srcWidth, NUInt32 srcHeight, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height, NUInt32 flags,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateWrapperForDataRect(NPixelFormat pixelFormat, NUInt32 srcWidth, NUInt32 srcHeight,
	NSizeType stride, void *pPixels, NSizeType pixelsSize, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateWrapperForRect(HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
/* The rectangle (left, top, width, height) of a buffer of stride *
   (top + height) bytes holding (left + width) x (top + height) pixels. */
N_API NResult NImageCreateWrapperForDataRectWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, void *pPixels, NUInt32 left, NUInt32 top,
	HNImage *phImage) N_NOEXCEPT;
/* The source's resolutions are replaced by the given ones, which are not an
   aspect ratio. */
N_API NResult NImageCreateWrapperForRectWithResolution(HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width,
	NUInt32 height, NFloat horzResolution, NFloat vertResolution, HNImage *phImage) N_NOEXCEPT;

/* Single pixels; x and y are compared unsigned, so negative ones fail the
   range checks.  A value is one pixel value in canonical order (for an
   indexed image: one palette colour); pixels narrower than a byte are one
   byte holding the pixel in its low bits.  With pValue NULL the getter
   returns the value's size; both return it on success. */
N_API NInt NImageGetPixel(HNImage hImage, NInt x, NInt y, void *pValue, NSizeType valueSize) N_NOEXCEPT;
/* An indexed image stores the nearest palette entry's index. */
N_API NInt NImageSetPixel(HNImage hImage, NInt x, NInt y, const void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NResult NImageGetPixelIndex(HNImage hImage, NInt x, NInt y, NByte *pValue) N_NOEXCEPT;
N_API NResult NImageSetPixelIndex(HNImage hImage, NInt x, NInt y, NInt value) N_NOEXCEPT;

/* Copies.  The new images own their planes; pixels are converted to the
   new pixel format.  From caller data only the source bits of flags
   (nifSrc...) describe the pixels; from another image only
   nifReverseChannels and nifExtraChannelFirst matter, for the given
   minimum, maximum and palette. */
N_API NResult NImageCreateFromDataEx(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NSizeType srcStride, const void *pSrcPixels, NSizeType srcPixelsSize, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromDataRect(NPixelFormat pixelFormat, NSizeType stride, NUInt32 srcWidth, NUInt32 srcHeight,
	NSizeType srcStride, const void *pSrcPixels, NSizeType srcPixelsSize, NUInt32 left, NUInt32 top, NUInt32 width,
	NUInt32 height, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromImageEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NSizeType stride, HNImage hSrcImage, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromImage(NPixelFormat pixelFormat, NSizeType stride, HNImage hSrcImage, NUInt32 flags,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromImageRect(NPixelFormat pixelFormat, NSizeType stride, HNImage hSrcImage, NUInt32 left,
	NUInt32 top, NUInt32 width, NUInt32 height, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
/* The copies above with flags 0 and the given resolutions.  From data the
   block holds srcStride * height bytes, for a rectangle (left, top, width,
   height) srcStride * (top + height) bytes of (left + width) x
   (top + height) pixels.  From an image the resolutions replace the
   source's, and are not an aspect ratio. */
N_API NResult NImageCreateFromDataWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, NSizeType srcStride, const void *pSrcPixels,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromDataRectWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, NSizeType srcStride, const void *pSrcPixels,
	NUInt32 left, NUInt32 top, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromImageWithResolution(NPixelFormat pixelFormat, NSizeType stride, NFloat horzResolution,
	NFloat vertResolution, HNImage hSrcImage, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromImageRectWithResolution(NPixelFormat pixelFormat, NSizeType stride,
	NFloat horzResolution, NFloat vertResolution, HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width,
	NUInt32 height, HNImage *phImage) N_NOEXCEPT;
/* The image type's clone operation. */
N_API NResult NImageClone(HNObject hObject, HNObject *phClonedObject) N_NOEXCEPT;
N_API NResult NImageCrop(HNImage hImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NImageToMonochrome(HNImage hImage, HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NImageToGrayscale(HNImage hImage, HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NImageToRgb(HNImage hImage, HNImage *phResultImage) N_NOEXCEPT;
/* The whole hImage into hDstImage at (dstLeft, dstTop), converted. */
N_API NResult NImageCopy(HNImage hImage, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop) N_NOEXCEPT;
/* The whole image into a caller block of dstStride * dstHeight bytes at
   (dstLeft, dstTop); nifReverseChannels, nifExtraChannelFirst and
   nifBottomToTop describe the block. */
N_API NResult NImageCopyToData(HNImage hImage, NPixelFormat dstPixelFormat, NUInt32 dstWidth, NUInt32 dstHeight,
	NSizeType dstStride, void *pDstPixels, NSizeType dstPixelsSize, NUInt32 dstLeft, NUInt32 dstTop,
	NUInt32 flags) N_NOEXCEPT;

/* Mirrors in place: left-right, top-bottom, or both. */
N_API NResult NImageFlipHorizontally(HNImage hImage) N_NOEXCEPT;
N_API NResult NImageFlipVertically(HNImage hImage) N_NOEXCEPT;
N_API NResult NImageFlipBoth(HNImage hImage) N_NOEXCEPT;
/* A new image turned and flipped by rotateFlipType (0 to 15): bits 0 and 1
   turn clockwise by quarters (0, 90, 180, 270 degrees), then bit 2 flips
   horizontally and bit 3 vertically. */
N_API NResult NImageRotateFlip(HNImage hImage, NInt rotateFlipType, HNImage *phResultImage) N_NOEXCEPT;

/* hImage shown in pixelFormat with the value range [min, max]: an indexed
   wrapper over hImage's planes whose palette maps its values, when one can
   be made (required with requireWrapper, tried with preferWrapper), else a
   converted copy.  A wrapper shares hImage's pixels: hImage must outlive it. */
N_API NResult NImageCreateRecolorWrapper(HNImage hImage, NPixelFormat pixelFormat, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NBool requireWrapper, NBool preferWrapper,
	HNImage *phDstImage) N_NOEXCEPT;
/* A grayscale image of at most 8 bits shown as RGB indexed by its gray
   levels, from pMinColor to pMaxColor (3 bytes each: R, G, B). */
N_API NResult NImageCreateColorWrapper(HNImage hImage, const void *pMinColor, const void *pMaxColor,
	HNImage *phDstImage) N_NOEXCEPT;

N_END_C

#endif
