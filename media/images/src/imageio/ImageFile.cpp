// An image file: one owned image reader, read image by image.

#include <NImageFile.h>
#include <NMedia.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// Gives out the images of one reader through a handle, one image per call. The creation functions
// for files, streams and memory blocks build a reader through WrapReader, and
// NImageFileCreateFromReader makes a new file object its owner. Reads go to that reader until
// NImageFileClose or the disposal of the object drops it. From then on hReader is NULL:
// NImageFileReadImage fails with an invalid operation and NImageFileIsOpen answers NFalse.
struct NImageFileInstance
{
	// Stands first because a handle is cast straight to this record.
	NObject header;
	HNImageReader hReader; // owned; NULL once closed
};

NType imageFileTypeRecord;
HNType hNImageFileType;

// Makes no type check of its own, so a handle from outside must pass N_CHECK_TYPE before it comes
// here.
NImageFileInstance &FileOf(HNImageFile hImageFile) noexcept
{
	return *reinterpret_cast<NImageFileInstance *>(hImageFile);
}

// Serves both NImageFileClose and the dispose slot, so it can run twice on one file.
void CloseReader(HNImageFile hImageFile) noexcept
{
	NImageFileInstance &file = FileOf(hImageFile);
	NObjectFreeOwned(hImageFile, file.hReader);
	// Without this, disposal after a close would free the same reader again, and NImageFileIsOpen
	// would still answer NTrue.
	file.hReader = nullptr;
}

// With CloseReader as the dispose slot, a file freed without NImageFileClose still lets its reader
// go.
void SetImageFileSlots(NType &record) noexcept
{
	record.pDispose = CloseReader;
}

// The image file takes the new reader over, or frees it.
template <typename TCreate>
NResult WrapReader(TCreate create, HNImageFile *phImageFile) noexcept
{
	HNImageReader hReader = nullptr;
	N_CHECK(create(&hReader));
	return NImageFileCreateFromReader(hReader, phImageFile);
}

template <typename TChar>
NResult CreateFromFile(HNImageFormat hImageFormat, const TChar *szFileName, HNImageFile *phImageFile) noexcept
{
	NErrorClear();
	// Checked before a reader is made, because NImageFileCreateFromReader would find the NULL only
	// once the reader exists.
	N_CHECK_NULL(phImageFile);
	*phImageFile = nullptr;
	return WrapReader([&](HNImageReader *phReader) noexcept
		{
			// The character size picks the W or the A function at compile time, so one template
			// serves both entry points.
			if constexpr (sizeof(TChar) == sizeof(NWChar))
				return NImageFormatCreateReaderFromFileW(hImageFormat, szFileName, 0, phReader);
			else
				return NImageFormatCreateReaderFromFileA(hImageFormat, szFileName, 0, phReader);
		}, phImageFile);
}

// With a format, its reader; without, the reader of the format the file's
// content shows.
template <typename TChar>
NResult CreateFileOfFormat(const TChar *szFileName, HNImageFormat hImageFormat, HNImageFile *phImageFile) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phImageFile);
	*phImageFile = nullptr;
	if (hImageFormat) return CreateFromFile(hImageFormat, szFileName, phImageFile);
	return WrapReader([&](HNImageReader *phReader) noexcept
		{
			if constexpr (sizeof(TChar) == sizeof(NWChar)) N_CHECK(NImageReaderCreateFromFileW(szFileName, 0, phReader));
			else N_CHECK(NImageReaderCreateFromFileA(szFileName, 0, phReader));
			// Detection reports unknown content as N_OK with a NULL reader; here that becomes an
			// error of its own instead of a NULL argument error from NImageFileCreateFromReader.
			return *phReader ? N_OK : NSetErrorNoImageFormat();
		}, phImageFile);
}

} // namespace

HNType NImageFileTypeOf(void) noexcept
{
	return NTypeDefine<NImageFileInstance>(imageFileTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NImageFile", .pSetSlots = SetImageFileSlots,
		.phGlobal = &hNImageFileType});
}

NResult NImageFileCreateFromReader(HNImageReader hReader, HNImageFile *phImageFile) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hReader);
	N_CHECK_NULL(phImageFile);
	*phImageFile = nullptr;
	// From here on the reader is this function's to free if a step fails.
	NHalfMadeObject reader(hReader);
	NHalfMadeObject file;
	N_CHECK(NObjectCreate(NImageFileTypeOf(), file.Out()));
	if (!file.Get()) return NSetError(N_E_NULL_REFERENCE);
	N_CHECK(NObjectOwn(file.Get(), hReader));
	// The guard gives the reader up only after NObjectOwn has succeeded, so at each moment exactly
	// one side is due to free it.
	FileOf(file.Get()).hReader = reader.Release();
	*phImageFile = file.Release();
	return N_OK;
}

NResult NImageFileCreateFromFile(const NWChar *szFileName, HNImageFormat hImageFormat,
	HNImageFile *phImageFile) noexcept
{
	return CreateFileOfFormat(szFileName, hImageFormat, phImageFile);
}

NResult NImageFileCreateFromFileA(const NAChar *szFileName, HNImageFormat hImageFormat,
	HNImageFile *phImageFile) noexcept
{
	return CreateFileOfFormat(szFileName, hImageFormat, phImageFile);
}

// Drops the reader but leaves the handle valid, so the caller still has to free the file object.
NResult NImageFileClose(HNImageFile hImageFile) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFile, NImageFileTypeOf);
	CloseReader(hImageFile);
	return N_OK;
}

NResult NImageFileReadImage(HNImageFile hImageFile, HNImage *phImage) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFile, NImageFileTypeOf);
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	HNImageReader hReader = FileOf(hImageFile).hReader;
	if (!hReader) return NSetError(N_E_INVALID_OPERATION, "NImageFile is closed");
	// Past the last image the reader returns N_OK and *phImage stays NULL, so a reading loop must
	// test the image as well as the result.
	return NImageReaderRead(hReader, 0, nullptr, phImage);
}

NResult NImageFileIsOpen(HNImageFile hImageFile, NBool *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFile, NImageFileTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = FileOf(hImageFile).hReader ? NTrue : NFalse;
	return N_OK;
}

NResult NImageFileGetFormat(HNImageFile hImageFile, HNImageFormat *phImageFormat) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFile, NImageFileTypeOf);
	return NImageReaderGetFormat(FileOf(hImageFile).hReader, phImageFormat);
}

NResult NImageFormatCreateImageFile(HNImageFormat hImageFormat, HNStream hStream, NUInt32 flags,
	HNImageFile *phImageFile) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phImageFile);
	*phImageFile = nullptr;
	// NFalse leaves the stream with the caller, who must keep it alive for as long as the file is
	// open.
	return WrapReader([&](HNImageReader *phReader) noexcept
		{ return NImageFormatCreateReader(hImageFormat, hStream, NFalse, flags, phReader); }, phImageFile);
}

NResult NImageFormatCreateImageFileFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName,
	HNImageFile *phImageFile) noexcept
{
	return CreateFromFile(hImageFormat, szFileName, phImageFile);
}

NResult NImageFormatCreateImageFileFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName,
	HNImageFile *phImageFile) noexcept
{
	return CreateFromFile(hImageFormat, szFileName, phImageFile);
}

NResult NImageFormatCreateImageFileFromMemory(HNImageFormat hImageFormat, const void *pBuffer, NSizeType bufferSize,
	HNImageFile *phImageFile) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phImageFile);
	*phImageFile = nullptr;
	return WrapReader([&](HNImageReader *phReader) noexcept
		{ return NImageFormatCreateReaderFromMemory(hImageFormat, pBuffer, bufferSize, 0, phReader); }, phImageFile);
}
