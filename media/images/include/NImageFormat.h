#ifndef N_IMAGE_FORMAT_H_INCLUDED
#define N_IMAGE_FORMAT_H_INCLUDED

/* Image file formats: each names itself, its default extension and file
   filter, the signatures that recognise its files, and the info, reader and
   writer types that carry its work.  The media library keeps the seven
   built-in formats in a fixed registry, built when its module registers. */

#include <NMediaHandles.h>
#include <NObject.h>
#include <NStreams.h>

/* A pattern of length bytes at offset (from the stream's start when >= 0,
   back from its end when negative); with a mask only its set bits count. */
typedef struct NImageFormatSignature_
{
	NInt64 offset;
	const NByte *pattern;
	const NByte *mask;
	NUInt64 length;
} NImageFormatSignature;

N_BEGIN_C

N_API HNType NImageFormatTypeOf(void) N_NOEXCEPT;
N_API HNType NImageInfoTypeOf(void) N_NOEXCEPT;
N_API HNType NImageReaderTypeOf(void) N_NOEXCEPT;
N_API HNType NImageWriterTypeOf(void) N_NOEXCEPT;

/* A format with every field zero, for a format's creator to fill. */
N_API NResult NImageFormatCreate(HNImageFormat *phImageFormat) N_NOEXCEPT;

N_API NResult NImageFormatGetCount(NInt *pValue) N_NOEXCEPT;
N_API NResult NImageFormatGet(NInt index, HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetTiff(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetJpeg(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetPng(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetWsq(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetJpeg2K(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetBmp(HNImageFormat *phValue) N_NOEXCEPT;
N_API NResult NImageFormatGetIHead(HNImageFormat *phValue) N_NOEXCEPT;

/* Texts into a caller buffer, terminated; a NULL buffer measures. */
N_API NInt NImageFormatGetNameA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NImageFormatGetNameW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NImageFormatGetDefaultExtensionA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NImageFormatGetDefaultExtensionW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NImageFormatGetFileFilterA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NImageFormatGetFileFilterW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) N_NOEXCEPT;

N_API NResult NImageFormatCanRead(HNImageFormat hImageFormat, NBool *pValue) N_NOEXCEPT;
N_API NResult NImageFormatCanWrite(HNImageFormat hImageFormat, NBool *pValue) N_NOEXCEPT;
N_API NResult NImageFormatCanWriteMultipleFrames(HNImageFormat hImageFormat, NBool *pValue) N_NOEXCEPT;

/* The first registered format that supports fileAccess (read, write or
   both) and whose file filter matches the name, compared without case;
   *phImageFormat is NULL, with result 0, when none does. */
N_API NResult NImageFormatSelectByFileNameA(const NAChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatSelectByFileNameW(const NWChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) N_NOEXCEPT;

/* The reader of the first registered format whose signature the content
   shows, starting at the stream's position; *phReader is NULL, with result
   0, when none does.  Detection leaves the stream where it was; a stream
   shorter than a tested signature fails with N_E_END_OF_STREAM.  With
   ownsStream the reader frees the stream with itself; a failure, or no
   format found, leaves it to the caller. */
N_API NResult NImageReaderCreateFromStream(HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) N_NOEXCEPT;
N_API NResult NImageReaderCreateFromFileA(const NAChar *szFileName, NUInt32 flags, HNImageReader *phReader) N_NOEXCEPT;
N_API NResult NImageReaderCreateFromFileW(const NWChar *szFileName, NUInt32 flags, HNImageReader *phReader) N_NOEXCEPT;
/* The buffer is not copied and must outlive the reader. */
N_API NResult NImageReaderCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	HNImageReader *phReader) N_NOEXCEPT;

N_END_C

#endif
