// Loading one image from a stream, a file or a memory block, with a given
// format or with the one the content shows.

#include <NFileStream.h>
#include <NImageLoadSave.h>
#include <NMemoryStream.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// Loads one image by making a reader, reading once and letting the reader go. The file and memory
// functions open a stream of their own and the stream function passes the caller's on; all of them
// meet in LoadFromStream. The reader never owns the stream, which stays with whoever opened or
// supplied it. Without a format, the content decides through detection.
NResult LoadFromStream(HNStream hStream, HNImageFormat hImageFormat, NUInt32 flags, HNImageInfo *phInfo,
	HNImage *phImage) noexcept
{
	N_CHECK_NULL(phImage);
	NHalfMadeObject reader;
	if (hImageFormat)
	{
		N_CHECK_NULL(hStream);
		N_CHECK(NImageReaderCreate(hImageFormat, hStream, NFalse, flags, reader.Out()));
	}
	else
	{
		N_CHECK(NImageReaderCreateDetected(hStream, NFalse, flags, reader.Out()));
		// Detection ends with N_OK and no reader when nothing fits, so this test must come before
		// the read.
		if (!reader.Get()) return NSetErrorNoImageFormat();
	}
	// Reads once only, so further images in the stream are left alone. A reader that reads nothing
	// gives N_OK with *phImage NULL.
	N_CHECK(NImageReaderRead(reader.Get(), flags, phInfo, phImage));
	return N_OK;
}

template <typename TChar>
NResult LoadFromFile(const TChar *szFileName, HNImageFormat hImageFormat, NUInt32 flags, HNImageInfo *phInfo,
	HNImage *phImage) noexcept
{
	NErrorClear();
	if (phInfo) *phInfo = nullptr;
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	// The guard lives in this function and the reader in LoadFromStream, so the reader is gone
	// before its stream is freed.
	NHalfMadeObject stream;
	if constexpr (sizeof(TChar) == sizeof(NWChar)) N_CHECK(NFileStreamOpenReadW(szFileName, stream.Out()));
	else N_CHECK(NFileStreamOpenReadA(szFileName, stream.Out()));
	return LoadFromStream(stream.Get(), hImageFormat, flags, phInfo, phImage);
}

} // namespace

NResult NSetErrorNoImageFormat() noexcept
{
	return NSetError(N_E_NOT_SUPPORTED, "No image format found that supports the specified stream");
}

NResult NImageCreateFromStream(HNStream hStream, HNImageFormat hImageFormat, NUInt32 flags, HNImageInfo *phInfo,
	HNImage *phImage) noexcept
{
	NErrorClear();
	if (phInfo) *phInfo = nullptr;
	// A NULL phImage is only skipped here; LoadFromStream refuses it.
	if (phImage) *phImage = nullptr;
	return LoadFromStream(hStream, hImageFormat, flags, phInfo, phImage);
}

NResult NImageCreateFromFileA(const NAChar *szFileName, HNImageFormat hImageFormat, NUInt32 flags,
	HNImageInfo *phInfo, HNImage *phImage) noexcept
{
	return LoadFromFile(szFileName, hImageFormat, flags, phInfo, phImage);
}

NResult NImageCreateFromFileW(const NWChar *szFileName, HNImageFormat hImageFormat, NUInt32 flags,
	HNImageInfo *phInfo, HNImage *phImage) noexcept
{
	return LoadFromFile(szFileName, hImageFormat, flags, phInfo, phImage);
}

NResult NImageCreateFromMemory(const void *pBuffer, NSizeType bufferSize, HNImageFormat hImageFormat, NUInt32 flags,
	NSizeType *pSize, HNImageInfo *phInfo, HNImage *phImage) noexcept
{
	NErrorClear();
	if (pSize) *pSize = 0;
	if (phInfo) *phInfo = nullptr;
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	// The size must fit in 32 bits for the cast below to keep its value.
	if (bufferSize > N_UINT32_MAX) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bufferSize is too large", "bufferSize");
	NHalfMadeObject stream;
	N_CHECK(NMemoryStreamCreateReadOnlyFromBuffer(pBuffer, static_cast<NUInt32>(bufferSize), stream.Out()));
	const NResult result = LoadFromStream(stream.Get(), hImageFormat, flags, phInfo, phImage);
	// Reports where the stream stands after the load, failed loads included. If the position
	// cannot be had, *pSize stays 0 and the load's own result still stands.
	if (pSize)
	{
		NLong position = 0;
		if (N_SUCCEEDED(NStreamGetPosition(stream.Get(), &position))) *pSize = static_cast<NSizeType>(position);
	}
	return result;
}

// A NULL hImageFormat is not refused but means detection by content, as in NImageCreateFromFileA.
NResult NImageFormatLoadImageFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName, HNImage *phImage) noexcept
{
	return NImageCreateFromFileA(szFileName, hImageFormat, 0, nullptr, phImage);
}

NResult NImageFormatLoadImageFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName, HNImage *phImage) noexcept
{
	return NImageCreateFromFileW(szFileName, hImageFormat, 0, nullptr, phImage);
}

NResult NImageFormatLoadImageFromMemory(HNImageFormat hImageFormat, const void *pBuffer, NSizeType bufferSize,
	HNImage *phImage) noexcept
{
	return NImageCreateFromMemory(pBuffer, bufferSize, hImageFormat, 0, nullptr, nullptr, phImage);
}

NResult NImageFormatLoadImageFromStream(HNImageFormat hImageFormat, HNStream hStream, HNImage *phImage) noexcept
{
	return NImageCreateFromStream(hStream, hImageFormat, 0, nullptr, phImage);
}
