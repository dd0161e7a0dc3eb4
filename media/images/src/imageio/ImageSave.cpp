// Saving images to a file, a stream or a memory block through one writer.

#include <NImageLoadSave.h>
#include <NMemory.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// The format given, else the info's.
NResult FormatOf(HNImageFormat hImageFormat, HNImageInfo hInfo, HNImageFormat *phFormat) noexcept
{
	*phFormat = hImageFormat;
	// With neither a format nor an info, *phFormat stays NULL and the result is N_OK. The callers
	// decide what that means: SaveToFile goes by the file name, while SaveToStream and
	// SaveToMemory fail.
	if (!hImageFormat && hInfo) N_CHECK(NImageInfoGetFormat(hInfo, phFormat));
	return N_OK;
}

// Writes the images in array order, each with the same info and flags. The first failure ends the
// loop, and images already handed to the writer are not taken back.
NResult WriteAll(HNImageWriter hWriter, NInt imageCount, const HNImage *arhImages, HNImageInfo hInfo,
	NUInt32 flags) noexcept
{
	if (imageCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "imageCount is less than zero", "imageCount");
	// A count of zero is allowed, even with a NULL array, and then writes no image.
	if (imageCount > 0) N_CHECK_NULL(arhImages);
	for (NInt i = 0; i < imageCount; i++) N_CHECK(NImageWriterWrite(hWriter, arhImages[i], hInfo, flags));
	return N_OK;
}

// Looks for the format in three places, in this order: the argument, the info, the file name.
template <typename TChar>
NResult SaveToFile(NInt imageCount, const HNImage *arhImages, const TChar *szFileName, HNImageFormat hImageFormat,
	HNImageInfo hInfo, NUInt32 flags) noexcept
{
	NErrorClear();
	HNImageFormat hFormat = nullptr;
	N_CHECK(FormatOf(hImageFormat, hInfo, &hFormat));
	if (!hFormat)
	{
		// Asking with nfaWrite passes over formats that match the name but have no writer type.
		if constexpr (sizeof(TChar) == sizeof(NWChar)) N_CHECK(NImageFormatSelectByFileNameW(szFileName, nfaWrite, &hFormat));
		else N_CHECK(NImageFormatSelectByFileNameA(szFileName, nfaWrite, &hFormat));
		// Selection returns N_OK when nothing matches, so the missing format has to be turned into
		// an error here.
		if (!hFormat)
			return NSetError(N_E_NOT_SUPPORTED, "No image format supporting write found for the specified file name");
	}
	// The guard frees the writer on every return, also when WriteAll stops at a failed image.
	NHalfMadeObject writer;
	if constexpr (sizeof(TChar) == sizeof(NWChar))
		N_CHECK(NImageFormatCreateWriterToFileW(hFormat, szFileName, flags, writer.Out()));
	else N_CHECK(NImageFormatCreateWriterToFileA(hFormat, szFileName, flags, writer.Out()));
	return WriteAll(writer.Get(), imageCount, arhImages, hInfo, flags);
}

NResult SaveToStream(NInt imageCount, const HNImage *arhImages, HNStream hStream, HNImageFormat hImageFormat,
	HNImageInfo hInfo, NUInt32 flags) noexcept
{
	NErrorClear();
	HNImageFormat hFormat = nullptr;
	N_CHECK(FormatOf(hImageFormat, hInfo, &hFormat));
	// A stream has no name to choose a format by, so one must come from the argument or the info.
	if (!hFormat) return NSetErrorArgNull("hImageFormat");
	NHalfMadeObject writer;
	// NFalse keeps the stream with the caller, who still has to free it after the save.
	N_CHECK(NImageFormatCreateWriterToStream(hFormat, hStream, NFalse, flags, writer.Out()));
	return WriteAll(writer.Get(), imageCount, arhImages, hInfo, flags);
}

NResult SaveToMemory(NInt imageCount, const HNImage *arhImages, HNImageFormat hImageFormat, HNImageInfo hInfo,
	NUInt32 flags, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	NErrorClear();
	// Both outputs are cleared before any work, so a failure in the steps up to WriteAll leaves a
	// NULL buffer and a size of 0.
	N_CHECK_NULL(ppBuffer);
	*ppBuffer = nullptr;
	N_CHECK_NULL(pBufferSize);
	*pBufferSize = 0;
	HNImageFormat hFormat = nullptr;
	N_CHECK(FormatOf(hImageFormat, hInfo, &hFormat));
	if (!hFormat) return NSetErrorArgNull("hImageFormat");
	NHalfMadeObject writer;
	N_CHECK(NImageFormatCreateWriterToMemory(hFormat, flags, writer.Out()));
	N_CHECK(WriteAll(writer.Get(), imageCount, arhImages, hInfo, flags));
	// Comes after all images are written, and before the guard frees the writer that the buffer is
	// asked from.
	N_CHECK(NImageWriterGetBuffer(writer.Get(), ppBuffer, pBufferSize));
	return N_OK;
}

} // namespace

// Passes its one image as an array of length 1, by the address of the parameter, so single and
// multiple saves share one path.
NResult NImageSaveToFileA(HNImage hImage, const NAChar *szFileName, HNImageFormat hImageFormat, HNImageInfo hInfo,
	NUInt32 flags) noexcept
{
	return SaveToFile(1, &hImage, szFileName, hImageFormat, hInfo, flags);
}

NResult NImageSaveToFileW(HNImage hImage, const NWChar *szFileName, HNImageFormat hImageFormat, HNImageInfo hInfo,
	NUInt32 flags) noexcept
{
	return SaveToFile(1, &hImage, szFileName, hImageFormat, hInfo, flags);
}

NResult NImageSaveToStream(HNImage hImage, HNStream hStream, HNImageFormat hImageFormat, HNImageInfo hInfo,
	NUInt32 flags) noexcept
{
	return SaveToStream(1, &hImage, hStream, hImageFormat, hInfo, flags);
}

NResult NImageSaveToMemory(HNImage hImage, HNImageFormat hImageFormat, HNImageInfo hInfo, NUInt32 flags,
	void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return SaveToMemory(1, &hImage, hImageFormat, hInfo, flags, ppBuffer, pBufferSize);
}

// The short form, with no info and flags 0. A NULL hImageFormat therefore leaves the choice to the
// file name.
NResult NImageFormatSaveImageToFileA(HNImageFormat hImageFormat, HNImage hImage, const NAChar *szFileName) noexcept
{
	return NImageSaveToFileA(hImage, szFileName, hImageFormat, nullptr, 0);
}

NResult NImageFormatSaveImageToFileW(HNImageFormat hImageFormat, HNImage hImage, const NWChar *szFileName) noexcept
{
	return NImageSaveToFileW(hImage, szFileName, hImageFormat, nullptr, 0);
}

// With no info passed on and no file name to go by, a NULL hImageFormat fails here.
NResult NImageFormatSaveImageToMemory(HNImageFormat hImageFormat, HNImage hImage, void **ppBuffer,
	NSizeType *pBufferSize) noexcept
{
	return NImageSaveToMemory(hImage, hImageFormat, nullptr, 0, ppBuffer, pBufferSize);
}

NResult NImageFormatSaveImageToStream(HNImageFormat hImageFormat, HNImage hImage, HNStream hStream) noexcept
{
	return NImageSaveToStream(hImage, hStream, hImageFormat, nullptr, 0);
}

// All images go through one writer into one file, so whether more than one is accepted depends on
// the format's writer.
NResult NImageFormatSaveImagesToFileA(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	const NAChar *szFileName) noexcept
{
	return SaveToFile(imageCount, arhImages, szFileName, hImageFormat, nullptr, 0);
}

NResult NImageFormatSaveImagesToFileW(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	const NWChar *szFileName) noexcept
{
	return SaveToFile(imageCount, arhImages, szFileName, hImageFormat, nullptr, 0);
}

// The buffer is handed out only if each image was written; one failure means no buffer at all.
NResult NImageFormatSaveImagesToMemory(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return SaveToMemory(imageCount, arhImages, hImageFormat, nullptr, 0, ppBuffer, pBufferSize);
}

// Needs hImageFormat, because the info passed on is NULL and cannot supply one.
NResult NImageFormatSaveImagesToStream(HNImageFormat hImageFormat, NInt imageCount, const HNImage *arhImages,
	HNStream hStream) noexcept
{
	return SaveToStream(imageCount, arhImages, hStream, hImageFormat, nullptr, 0);
}
