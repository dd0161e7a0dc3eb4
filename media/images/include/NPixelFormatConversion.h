#ifndef N_PIXEL_FORMAT_CONVERSION_H_INCLUDED
#define N_PIXEL_FORMAT_CONVERSION_H_INCLUDED

/* A prepared conversion of rows of pixels from one pixel format, range,
   palette, channel order and plane layout to another.  Preparing does every
   check and allocation; each NPixelFormatConversionConvert converts the
   current row and moves both sides' plane pointers on by their strides
   (signed; 0 stays on the row).  The planes and palettes are borrowed and
   must outlive the conversion.  A NULL minimum or maximum is the default. */

#include <NPixelFormat.h>
#include <NObject.h>

typedef HNObject HNPixelFormatConversion;

N_BEGIN_C

N_API HNType NPixelFormatConversionTypeOf(void) N_NOEXCEPT;

N_API NResult NPixelFormatConversionCreate(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, void *const *arDstPlanes, NInt dstPlaneCount,
	NSSizeType dstStride, NBool dstReversed, NBool dstExtraFirst, NPixelFormat srcPixelFormat,
	const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize,
	const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength, const void *const *arSrcPlanes,
	NInt srcPlaneCount, NSSizeType srcStride, NBool srcReversed, NBool srcExtraFirst, NInt length,
	NBool bMatchColors, HNPixelFormatConversion *phConversion) N_NOEXCEPT;
N_API NResult NPixelFormatConversionConvert(HNPixelFormatConversion hConversion) N_NOEXCEPT;

/* Prepares a conversion, converts one row and frees the conversion. */
N_API NResult NPixelFormatConvert(NPixelFormat dstPixelFormat, const void *pDstMinValue, NSizeType dstMinValueSize,
	const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette, NSizeType dstPaletteSize,
	NInt dstPaletteLength, void *const *arDstPlanes, NInt dstPlaneCount, NSSizeType dstStride, NBool dstReversed,
	NBool dstExtraFirst, NPixelFormat srcPixelFormat, const void *pSrcMinValue, NSizeType srcMinValueSize,
	const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *pSrcPalette, NSizeType srcPaletteSize,
	NInt srcPaletteLength, const void *const *arSrcPlanes, NInt srcPlaneCount, NSSizeType srcStride,
	NBool srcReversed, NBool srcExtraFirst, NInt length, NBool bMatchColors) N_NOEXCEPT;

N_END_C

#endif
