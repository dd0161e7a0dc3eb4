#ifndef N_BMP_H_INCLUDED
#define N_BMP_H_INCLUDED

/* Loading and saving BMP files with the registered BMP format and no flags. */

#include <NImage.h>
#include <NStreams.h>

N_BEGIN_C

/* The BMP format's info, reader and writer types (bases NImageInfo,
   NImageReader, NImageWriter). */
N_API HNType BmpInfoTypeOf(void) N_NOEXCEPT;
N_API HNType BmpReaderTypeOf(void) N_NOEXCEPT;
N_API HNType BmpWriterTypeOf(void) N_NOEXCEPT;

N_API NResult BmpLoadFromFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult BmpLoadFromFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult BmpLoadFromMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult BmpLoadFromStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;

N_API NResult BmpSaveToFileA(HNImage hImage, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult BmpSaveToFileW(HNImage hImage, const NWChar *szFileName) N_NOEXCEPT;
/* The block goes to the caller, who frees it with NFree. */
N_API NResult BmpSaveToMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult BmpSaveToStream(HNImage hImage, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
