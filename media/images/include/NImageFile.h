#ifndef N_IMAGE_FILE_H_INCLUDED
#define N_IMAGE_FILE_H_INCLUDED

/* The images of one file (several for multi-page formats) read one after
   the other through an image reader, which the image file owns. */

#include <NImageIO.h>

N_BEGIN_C

N_API HNType NImageFileTypeOf(void) N_NOEXCEPT;
/* Takes the reader over, also when it fails after the checks (the one
   create that frees what it was given on failure, as the image files of
   the format functions rely on): after a NULL check's failure the caller
   still owns it. */
N_API NResult NImageFileCreateFromReader(HNImageReader hReader, HNImageFile *phImageFile) N_NOEXCEPT;
/* The file read by hImageFormat's reader or, with hImageFormat NULL, by the
   reader of the format the file's content shows; -6 when none shows. */
N_API NResult NImageFileCreateFromFile(const NWChar *szFileName, HNImageFormat hImageFormat,
	HNImageFile *phImageFile) N_NOEXCEPT;
N_API NResult NImageFileCreateFromFileA(const NAChar *szFileName, HNImageFormat hImageFormat,
	HNImageFile *phImageFile) N_NOEXCEPT;
N_API NResult NImageFileClose(HNImageFile hImageFile) N_NOEXCEPT;
/* The next image; NULL with result 0 once the file has no more. */
N_API NResult NImageFileReadImage(HNImageFile hImageFile, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageFileIsOpen(HNImageFile hImageFile, NBool *pValue) N_NOEXCEPT;
N_API NResult NImageFileGetFormat(HNImageFile hImageFile, HNImageFormat *phImageFormat) N_NOEXCEPT;

/* Image files over a format's reader: on the caller's stream (not owned),
   on a file or on a memory block that must outlive the image file. */
N_API NResult NImageFormatCreateImageFile(HNImageFormat hImageFormat, HNStream hStream, NUInt32 flags,
	HNImageFile *phImageFile) N_NOEXCEPT;
N_API NResult NImageFormatCreateImageFileFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName,
	HNImageFile *phImageFile) N_NOEXCEPT;
N_API NResult NImageFormatCreateImageFileFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName,
	HNImageFile *phImageFile) N_NOEXCEPT;
N_API NResult NImageFormatCreateImageFileFromMemory(HNImageFormat hImageFormat, const void *pBuffer,
	NSizeType bufferSize, HNImageFile *phImageFile) N_NOEXCEPT;

N_END_C

#endif
