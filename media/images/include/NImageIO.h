#ifndef N_IMAGE_IO_H_INCLUDED
#define N_IMAGE_IO_H_INCLUDED

/* Image infos, readers and writers of the image file formats.

   An info carries the per-image information a file holds and the options a
   writer uses.  A reader reads images one by one from a stream; it exists
   only for a stream whose header its format accepted.  A writer writes
   images to a file (created by the first write, after the format has
   checked the image), to a stream or to a growing memory block. */

#include <NImageFormat.h>
#include <NStreams.h>

N_BEGIN_C

/* Infos */
N_API NResult NImageFormatCreateInfo(HNImageFormat hFormat, HNImageInfo *phInfo) N_NOEXCEPT;
/* An info of the format prepared for writing hImage (no file extension). */
N_API NResult NImageFormatCreateWriteInfo(HNImageFormat hImageFormat, HNImage hImage, NUInt32 flags,
	HNImageInfo *phInfo) N_NOEXCEPT;
N_API NResult NImageInfoGetFormat(HNImageInfo hInfo, HNImageFormat *pHValue) N_NOEXCEPT;

/* Readers.  With ownsStream the reader frees the stream with itself; a
   failed create (a format that refuses the stream among them) leaves it to
   the caller. */
N_API NResult NImageFormatCreateReader(HNImageFormat hImageFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) N_NOEXCEPT;
N_API NResult NImageFormatCreateReaderFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName, NUInt32 flags,
	HNImageReader *phReader) N_NOEXCEPT;
N_API NResult NImageFormatCreateReaderFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName, NUInt32 flags,
	HNImageReader *phReader) N_NOEXCEPT;
/* The buffer is not copied and must outlive the reader. */
N_API NResult NImageFormatCreateReaderFromMemory(HNImageFormat hImageFormat, const void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, HNImageReader *phReader) N_NOEXCEPT;
/* The next image and its info (phInfo may be NULL); once the reader has no
   more images the result is 0 with NULL handles. */
N_API NResult NImageReaderRead(HNImageReader hReader, NUInt32 flags, HNImageInfo *phInfo, HNImage *phImage) N_NOEXCEPT;
/* The next image's info only. */
N_API NResult NImageReaderReadInfo(HNImageReader hReader, NUInt32 flags, HNImageInfo *phInfo) N_NOEXCEPT;
/* The bytes consumed since the reader was made (low 32 bits). */
N_API NResult NImageReaderGetSize(HNImageReader hReader, NUInt32 *pSize) N_NOEXCEPT;
N_API NResult NImageReaderGetFormat(HNImageReader hReader, HNImageFormat *phValue) N_NOEXCEPT;

/* Writers */
N_API NResult NImageFormatCreateWriterToFileA(HNImageFormat hImageFormat, const NAChar *szFileName, NUInt32 flags,
	HNImageWriter *phWriter) N_NOEXCEPT;
N_API NResult NImageFormatCreateWriterToFileW(HNImageFormat hImageFormat, const NWChar *szFileName, NUInt32 flags,
	HNImageWriter *phWriter) N_NOEXCEPT;
N_API NResult NImageFormatCreateWriterToMemory(HNImageFormat hImageFormat, NUInt32 flags, HNImageWriter *phWriter) N_NOEXCEPT;
/* With ownsStream the writer frees the stream with itself; a failed create
   leaves it to the caller. */
N_API NResult NImageFormatCreateWriterToStream(HNImageFormat hImageFormat, HNStream hStream, NBool ownsStream,
	NUInt32 flags, HNImageWriter *phWriter) N_NOEXCEPT;
/* Writes one image; without hInfo an info is prepared from the image and
   the file's extension.  A further image only when the writer allows more
   frames (N_E_NOT_SUPPORTED otherwise). */
N_API NResult NImageWriterWrite(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) N_NOEXCEPT;
/* A memory writer's block and length, handed to the caller (free with
   NFree); the writer's stream is left empty. */
N_API NResult NImageWriterGetBuffer(HNImageWriter hWriter, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageWriterGetFormat(HNImageWriter hWriter, HNImageFormat *phValue) N_NOEXCEPT;

N_END_C

#endif
