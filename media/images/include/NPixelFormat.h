#ifndef N_PIXEL_FORMAT_H_INCLUDED
#define N_PIXEL_FORMAT_H_INCLUDED

/* Pixel formats: sample formats whose sample type is a pixel type.

   A value (a pixel, a minimum, a maximum, a palette entry) keeps its
   channels in canonical order inside the kit: the colour channels in their
   natural order (red, green, blue), then the extra channel.  Caller data may
   have the colour channels reversed (blue, green, red) and the extra channel
   first; the preparations below translate between the orders.  Each channel
   is bytesPerChannel bytes, little-endian; formats below 8 bits keep their
   one value in the low bits of one byte. */

#include <NSampleFormat.h>

typedef NSampleFormat NPixelFormat;

typedef enum NPixelType_ N_ENUM_INT32
{
	nptUndefined = 0,
	nptGrayscale = 1,
	nptRgb = 3
} NPixelType;

#define npfMonochrome ((NPixelFormat)0x00001001)
#define npfGrayscale ((NPixelFormat)0x00301001)
#define npfGrayscale16U ((NPixelFormat)0x00401001)
#define npfRgb ((NPixelFormat)0x00303003)
#define npfRgb16U ((NPixelFormat)0x00403003)
#define npfRgbA ((NPixelFormat)0x00304103)
#define npfRgbA16U ((NPixelFormat)0x00404103)
#define npfRgbIndexed1 ((NPixelFormat)0x01303003)
#define npfRgbIndexed4 ((NPixelFormat)0x03303003)
#define npfRgbIndexed8 ((NPixelFormat)0x04303003)

N_BEGIN_C

N_API NResult NPixelFormatMake(NPixelType pixelType, NExtraChannel extraChannel, NInt channelCount,
	NChannelFormat channelFormat, NInt bitsPerChannel, NInt bitsPerIndex, NBool separated,
	NPixelFormat *pValue) N_NOEXCEPT;
N_API NBool NPixelFormatIsValid(NPixelFormat value) N_NOEXCEPT;
N_API NBool NPixelTypeIsValid(NPixelType pixelType) N_NOEXCEPT;
N_API NBool NPixelTypeCanBeIndexed(NPixelType pixelType) N_NOEXCEPT;
N_API NPixelType NPixelFormatGetPixelType(NPixelFormat value) N_NOEXCEPT;
N_API NUInt32 NPixelFormatGetBitsPerPixel(NPixelFormat value) N_NOEXCEPT;
N_API NUInt32 NPixelFormatGetBytesPerPixel(NPixelFormat value) N_NOEXCEPT;
N_API NResult NCalcRowSize(NUInt32 bitsPerSample, NUInt32 length, NUInt32 alignment, NSizeType *pValue) N_NOEXCEPT;

/* The sample-format operations, refusing an invalid pixel format first
   (-10 "pixelFormat is invalid"). */
N_API NResult NPixelFormatMakeIndexed(NPixelFormat pixelFormat, NInt bitsPerIndex, NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatGetPaletteFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatGetSeparatedFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatGetInterleavedFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatWithExtraChannel(NPixelFormat pixelFormat, NExtraChannel extraChannel,
	NPixelFormat *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatGetRowSize(NPixelFormat pixelFormat, NUInt32 width, NUInt32 alignment,
	NSizeType *pValue) N_NOEXCEPT;
N_API NResult NPixelFormatGetPaletteSize(NPixelFormat pixelFormat, NInt paletteLength, NSizeType *pValue) N_NOEXCEPT;

/* "Grayscale8U", "RgbA8U", "Rgb8UIndexed8"; szFormat is not used. */
N_API NInt NPixelFormatToStringA(NPixelFormat value, const NAChar *szFormat, NAChar *szValue,
	NInt valueLength) N_NOEXCEPT;
N_API NInt NPixelFormatToStringW(NPixelFormat value, const NWChar *szFormat, NWChar *szValue,
	NInt valueLength) N_NOEXCEPT;

/* A new value (free with NFree) of valueSize bytes in the destination's
   channel order, from the caller's value in the source's order or, with a
   NULL pSrcMinValue, from the default minimum (maximum). */
N_API NResult NPixelFormatPrepareMinValue(void **ppDstMinValue, NSizeType *pDstMinValueSize, NBool dstReversed,
	NBool dstExtraFirst, const void *pSrcMinValue, NSizeType srcMinValueSize, NBool srcReversed,
	NBool srcExtraFirst, NPixelFormat pixelFormat) N_NOEXCEPT;
N_API NResult NPixelFormatPrepareMaxValue(void **ppDstMaxValue, NSizeType *pDstMaxValueSize, NBool dstReversed,
	NBool dstExtraFirst, const void *pSrcMaxValue, NSizeType srcMaxValueSize, NBool srcReversed,
	NBool srcExtraFirst, NPixelFormat pixelFormat) N_NOEXCEPT;
/* Byte-for-byte equality (floating-point values compare by their bits). */
N_API NResult NPixelFormatValueEquals(const void *pValue1, NSizeType value1Size, const void *pValue2,
	NSizeType value2Size, NPixelFormat pixelFormat, NBool *pResult) N_NOEXCEPT;
N_API NResult NPixelFormatIsDefaultMinValue(const void *pMinValue, NSizeType minValueSize, NPixelFormat pixelFormat,
	NBool *pResult) N_NOEXCEPT;
N_API NResult NPixelFormatIsDefaultMaxValue(const void *pMaxValue, NSizeType maxValueSize, NPixelFormat pixelFormat,
	NBool *pResult) N_NOEXCEPT;

/* The index of the palette entry nearest to a colour (sum of squared channel
   differences, the earlier entry on ties); Rgb formats only. */
N_API NResult NPixelFormatFindPaletteIndex(const void *pValue, NSizeType valueSize, NPixelFormat pixelFormat,
	const void *pPalette, NSizeType paletteSize, NInt paletteLength, NInt *pIndex) N_NOEXCEPT;

/* Palettes of indexed destinations.  Chooses the palette an indexed
   destination gets (its own, the source's, or the default one for its
   bitsPerIndex) and delivers it converted to the destination's palette
   format and range in the out order, as a new block (free with NFree).  A
   destination that is not indexed gets NULL, 0 and 0. */
N_API NResult NPixelFormatConvertPalette(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, NBool dstReversed, NBool dstExtraFirst,
	NPixelFormat srcPixelFormat, const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue,
	NSizeType srcMaxValueSize, const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength,
	NBool srcReversed, NBool srcExtraFirst, NBool outReversed, NBool outExtraFirst, void **ppThePalette,
	NSizeType *pThePaletteSize, NInt *pThePaletteLength, NBool *pUseDstPalette) N_NOEXCEPT;
/* The palette a new indexed image of dstPixelFormat gets from a source. */
N_API NResult NPixelFormatGetConvertedPalette(NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, NPixelFormat srcPixelFormat,
	const void *pSrcMinValue, NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize,
	const void *pSrcPalette, NSizeType srcPaletteSize, NInt srcPaletteLength, NBool srcReversed,
	NBool srcExtraFirst, NBool dstReversed, NBool dstExtraFirst, void **ppDstPalette, NSizeType *pDstPaletteSize,
	NInt *pDstPaletteLength, NBool *pUseDstPalette) N_NOEXCEPT;

N_END_C

#endif
