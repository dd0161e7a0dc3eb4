// Readers: creation on a stream, a file or a memory block, and the read
// protocol every format's reader follows.

#include <NFileStream.h>
#include <NImageIO.h>
#include <NMemoryStream.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// Creates readers bound to a format and a stream, and runs their reads through the functions of
// the reader's own type. NImageReaderCreate records format, stream and starting position and then
// calls pOpen; the file and memory functions open a stream first and hand it over through
// CreateOver. Both read functions meet in Read, which makes an info and calls pRead. The frameRead
// flag, kept in the reader between calls, lets Read tell the first image from the end.
NImageReaderInstance &ReaderOf(HNImageReader hReader) noexcept
{
	return *reinterpret_cast<NImageReaderInstance *>(hReader);
}

// A stream this call opened itself goes with the reader, or is freed here
// when no reader took it.
NResult CreateOver(HNImageFormat hImageFormat, HNStream hStream, NUInt32 flags, HNImageReader *phReader) noexcept
{
	const NResult result = NImageReaderCreate(hImageFormat, hStream, NTrue, flags, phReader);
	if (N_FAILED(result) || !*phReader) NObjectFree(hStream);
	return result;
}

template <typename TChar>
NResult CreateFromFile(HNImageFormat hImageFormat, const TChar *szFileName, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	HNStream hStream = nullptr;
	if constexpr (sizeof(TChar) == sizeof(NWChar)) N_CHECK(NFileStreamOpenReadW(szFileName, &hStream));
	else N_CHECK(NFileStreamOpenReadA(szFileName, &hStream));
	return CreateOver(hImageFormat, hStream, flags, phReader);
}

// The read both read functions share; phImage NULL reads the info only.
NResult Read(HNImageReader hReader, NUInt32 flags, HNImageInfo *phInfo, HNImage *phImage) noexcept
{
	N_CHECK_TYPE(hReader, NImageReaderTypeOf);
	NImageReaderInstance &reader = ReaderOf(hReader);
	const NImageReaderType &operations = TypeRecordOf<NImageReaderType>(hReader);
	NBool more = NFalse;
	N_CHECK(operations.pGetHasMoreFrames(hReader, &more));
	// The first read always reaches the format, even if it reports no more frames. A format that
	// always answers NFalse thus gives its one image on the first call, and the second call
	// returns N_OK with NULL outputs.
	if (reader.frameRead && !more) return N_OK;
	NHalfMadeObject info;
	N_CHECK(NImageFormatCreateInfo(reader.hFormat, info.Out()));
	// Set before pRead, so a failed attempt counts as well; the next call then goes on only if the
	// format reports more frames.
	reader.frameRead = NTrue;
	NBool read = NFalse;
	// The format writes to this local handle, so the caller's pointer stays NULL until the read
	// has succeeded.
	HNImage hImage = nullptr;
	const NResult result = operations.pRead(hReader, flags, info.Get(), phImage ? &hImage : nullptr, &read);
	if (N_FAILED(result) || !read)
	{
		// A failed read, or one that says it read nothing, hands out nothing.
		NObjectFree(hImage);
		return N_FAILED(result) ? NPassError(result) : N_OK;
	}
	if (phImage) *phImage = hImage;
	// When the caller wants no info, the guard frees it on return.
	if (phInfo) *phInfo = info.Release();
	return N_OK;
}

} // namespace

NResult NImageReaderCreate(HNImageFormat hFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	N_CHECK_TYPE(hFormat, NImageFormatTypeOf);
	N_CHECK_NULL(hStream);
	const NImageFormatInstance &format = FormatRecordOf(hFormat);
	// A missing reader type marks a format that cannot be read, the same test that selection by
	// file name makes.
	if (!format.hReaderType) return NSetError(N_E_NOT_SUPPORTED, "The image format does not support reading");
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	NHalfMadeObject reader;
	N_CHECK(NObjectCreateOfBase(format.hReaderType, NImageReaderTypeOf(), reader.Out()));
	HNImageReader hReader = reader.Get();
	NImageReaderInstance &record = ReaderOf(hReader);
	// These fields must be set before pOpen, which gets only the reader and the flags and has to
	// find its stream in the record.
	record.hFormat = hFormat;
	record.hStream = hStream;
	// Taken before pOpen can move the stream, because NImageReaderGetSize later measures from this
	// position.
	N_CHECK(NStreamGetPosition(hStream, &record.startPosition));
	N_CHECK(TypeRecordOf<NImageReaderType>(hReader).pOpen(hReader, flags));
	// Owning comes last: a format that refuses the stream leaves it to the
	// caller.
	if (ownsStream) N_CHECK(NObjectOwn(hReader, hStream));
	record.ownsStream = ownsStream;
	*phReader = reader.Release();
	return N_OK;
}

NResult NImageFormatCreateReader(HNImageFormat hImageFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hStream);
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	return NImageReaderCreate(hImageFormat, hStream, ownsStream, flags, phReader);
}

NResult NImageFormatCreateReaderFromFileA(HNImageFormat hImageFormat, const NAChar *szFileName, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	return CreateFromFile(hImageFormat, szFileName, flags, phReader);
}

NResult NImageFormatCreateReaderFromFileW(HNImageFormat hImageFormat, const NWChar *szFileName, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	return CreateFromFile(hImageFormat, szFileName, flags, phReader);
}

NResult NImageFormatCreateReaderFromMemory(HNImageFormat hImageFormat, const void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, HNImageReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	// Refused before the cast below could shorten the size to 32 bits.
	if (bufferSize > N_UINT32_MAX) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bufferSize is too large", "bufferSize");
	HNStream hStream = nullptr;
	N_CHECK(NMemoryStreamCreateReadOnlyFromBuffer(pBuffer, static_cast<NUInt32>(bufferSize), &hStream));
	return CreateOver(hImageFormat, hStream, flags, phReader);
}

NResult NImageReaderRead(HNImageReader hReader, NUInt32 flags, HNImageInfo *phInfo, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phInfo) *phInfo = nullptr;
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	return Read(hReader, flags, phInfo, phImage);
}

// Counts as a read like any other: it sets frameRead, so if the format then reports no more
// frames, a following NImageReaderRead returns no image.
NResult NImageReaderReadInfo(HNImageReader hReader, NUInt32 flags, HNImageInfo *phInfo) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phInfo);
	*phInfo = nullptr;
	return Read(hReader, flags, phInfo, nullptr);
}

NResult NImageReaderGetSize(HNImageReader hReader, NUInt32 *pSize) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NImageReaderTypeOf);
	N_CHECK_NULL(pSize);
	const NImageReaderInstance &reader = ReaderOf(hReader);
	NStreamGetSizeSincePosition(reader.hStream, reader.startPosition, pSize);
	return N_OK;
}

NResult NImageReaderGetFormat(HNImageReader hReader, HNImageFormat *phValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NImageReaderTypeOf);
	N_CHECK_NULL(phValue);
	*phValue = ReaderOf(hReader).hFormat;
	return N_OK;
}
