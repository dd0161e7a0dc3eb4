#ifndef N_IMAGE_LOAD_SAVE_H_INCLUDED
#define N_IMAGE_LOAD_SAVE_H_INCLUDED

/* Images from files, streams and memory blocks and back.  Loading without a
   format detects it from the content; saving to a file without a format or
   an info picks the first writable format whose filter matches the name.
   A load whose reader reads nothing gives result 0 with a NULL image. */

#include <NImageIO.h>

N_BEGIN_C

N_API NResult NImageCreateFromStream(HNStream hStream, HNImageFormat hImageFormat, NUInt32 flags, HNImageInfo *phInfo,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromFileA(const NAChar *szFileName, HNImageFormat hImageFormat, NUInt32 flags,
	HNImageInfo *phInfo, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromFileW(const NWChar *szFileName, HNImageFormat hImageFormat, NUInt32 flags,
	HNImageInfo *phInfo, HNImage *phImage) N_NOEXCEPT;
/* *pSize (when given) receives the bytes the load consumed, also after a
   failure. */
N_API NResult NImageCreateFromMemory(const void *pBuffer, NSizeType bufferSize, HNImageFormat hImageFormat,
	NUInt32 flags, NSizeType *pSize, HNImageInfo *phInfo, HNImage *phImage) N_NOEXCEPT;

N_API NResult NImageSaveToFileA(HNImage hImage, const NAChar *szFileName, HNImageFormat hImageFormat,
	HNImageInfo hInfo, NUInt32 flags) N_NOEXCEPT;
N_API NResult NImageSaveToFileW(HNImage hImage, const NWChar *szFileName, HNImageFormat hImageFormat,
	HNImageInfo hInfo, NUInt32 flags) N_NOEXCEPT;
N_API NResult NImageSaveToStream(HNImage hImage, HNStream hStream, HNImageFormat hImageFormat, HNImageInfo hInfo,
	NUInt32 flags) N_NOEXCEPT;
/* The block goes to the caller, who frees it with NFree. */
N_API NResult NImageSaveToMemory(HNImage hImage, HNImageFormat hImageFormat, HNImageInfo hInfo, NUInt32 flags,
	void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;

/* The same with the format first, flags 0 and no info. */
N_API NResult NImageFormatLoadImageFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageFormatLoadImageFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageFormatLoadImageFromMemory(HNImageFormat hImageFormat, const void *pBuffer, NSizeType bufferSize,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageFormatLoadImageFromStream(HNImageFormat hImageFormat, HNStream hStream, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageFormatSaveImageToFileA(HNImageFormat hImageFormat, HNImage hImage, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageFormatSaveImageToFileW(HNImageFormat hImageFormat, HNImage hImage, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageFormatSaveImageToMemory(HNImageFormat hImageFormat, HNImage hImage, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageFormatSaveImageToStream(HNImageFormat hImageFormat, HNImage hImage, HNStream hStream) N_NOEXCEPT;
/* The images in order through one writer; the first failure stops. */
N_API NResult NImageFormatSaveImagesToFileA(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageFormatSaveImagesToFileW(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageFormatSaveImagesToMemory(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageFormatSaveImagesToStream(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
