// Writers: to a file (created by the first write), a stream or a growing
// memory block, and the write protocol every format's writer follows.

#include <NFileStream.h>
#include <NFiles.h>
#include <NImageIO.h>
#include <NMemory.h>
#include <NMemoryStream.h>
#include <NStrings.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// Casts without checking the handle's type, so callers must have run N_CHECK_TYPE on it or have
// just created it.
NImageWriterInstance &WriterOf(HNImageWriter hWriter) noexcept
{
	return *reinterpret_cast<NImageWriterInstance *>(hWriter);
}

// Keeps the file name as given and its extension, dot included, as wide
// text for the format's info.
NResult KeepFileName(NImageWriterInstance &writer, const NAChar *szFileName) noexcept
{
	// CreateFile later chooses the narrow or wide open call by whether szFileNameA is set, so each
	// overload fills only its own name field.
	N_CHECK(NStrOrCharsFromStrOrCharsA(szFileName, -1, &writer.szFileNameA, NTrue));
	NAChar *szExtension = nullptr;
	N_CHECK(NPathGetExtensionA(szFileName, &szExtension));
	// The outcome is held back until the narrow extension is freed, so a failed conversion doesn't
	// leak it.
	const NResult result = NStrOrCharsWFromStrOrCharsA(szExtension, -1, &writer.szExtension, NTrue);
	NFree(szExtension);
	return result < 0 ? NPassError(result) : N_OK;
}

NResult KeepFileName(NImageWriterInstance &writer, const NWChar *szFileName) noexcept
{
	N_CHECK(NStrOrCharsFromStrOrCharsW(szFileName, -1, &writer.szFileNameW, NTrue));
	// The extension is already wide here and goes straight into the record, with no temporary to
	// free.
	N_CHECK(NPathGetExtensionW(szFileName, &writer.szExtension));
	return N_OK;
}

// Makes a writer that has a name but no stream yet. Setting isFile tells the first Write to create
// the file, so an image refused by the format's check leaves the disk untouched.
template <typename TChar>
NResult CreateToFile(HNImageFormat hImageFormat, const TChar *szFileName, NUInt32 flags,
	HNImageWriter *phWriter) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phWriter);
	*phWriter = nullptr;
	NInt length;
	if constexpr (sizeof(TChar) == sizeof(NWChar)) length = NStrOrCharsGetLengthW(szFileName, -1);
	else length = NStrOrCharsGetLengthA(szFileName, -1);
	// Covers a zero length and a negative one in a single test, before anything is created.
	if (length <= 0) return NSetError(N_E_ARGUMENT, "szFileName is NULL or an empty string", "szFileName");
	// The holder keeps the writer until Release, so a failure in KeepFileName returns with
	// *phWriter still null.
	NHalfMadeObject writer;
	N_CHECK(NImageWriterCreate(hImageFormat, nullptr, NFalse, flags, writer.Out()));
	NImageWriterInstance &record = WriterOf(writer.Get());
	record.isFile = NTrue;
	N_CHECK(KeepFileName(record, szFileName));
	*phWriter = writer.Release();
	return N_OK;
}

// The first image's file, created only now that the image passed the check.
NResult CreateFile(HNImageWriter hWriter, NImageWriterInstance &writer) noexcept
{
	HNStream hStream = nullptr;
	if (writer.szFileNameA) N_CHECK(NFileStreamCreateA(writer.szFileNameA, nfmCreate, &hStream));
	else N_CHECK(NFileStreamCreateW(writer.szFileNameW, nfmCreate, &hStream));
	// On success the writer owns the stream. On failure nobody does, which is why it is freed here
	// before the error is passed on.
	const NResult result = NObjectOwn(hWriter, hStream);
	if (N_FAILED(result))
	{
		NObjectFree(hStream);
		return NPassError(result);
	}
	writer.hStream = hStream;
	writer.ownsStream = NTrue;
	return N_OK;
}

// Runs the protocol in order: info type, the format's check, then either opening (first frame) or
// asking whether another frame is possible, and last the write itself. Nothing is created or
// opened until the checks have passed.
NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	NImageWriterInstance &writer = WriterOf(hWriter);
	const NImageWriterType &operations = TypeRecordOf<NImageWriterType>(hWriter);
	NBool isInfo = NFalse;
	// The format's operations receive hInfo as their own kind of info, so one made for another
	// format has to be stopped here.
	N_CHECK(NTypeIsInstance(FormatRecordOf(writer.hFormat).hInfoType, hInfo, &isInfo));
	if (!isInfo) return NSetError(N_E_ARGUMENT, "Wrong hInfo type");
	N_CHECK(operations.pCheck(hWriter, hImage, hInfo, flags));
	if (writer.frameWritten)
	{
		NBool more = NFalse;
		N_CHECK(operations.pGetCanWriteMoreFrames(hWriter, &more));
		if (!more) return NSetError(N_E_NOT_SUPPORTED, "Multiple frames are not supported by the image writer");
	}
	else
	{
		if (writer.isFile) N_CHECK(CreateFile(hWriter, writer));
		N_CHECK(operations.pOpen(hWriter, writer.flags));
	}
	// Set before pWrite, so a first frame that fails halfway still counts. The next call then asks
	// pGetCanWriteMoreFrames instead of creating the file and opening again.
	writer.frameWritten = NTrue;
	N_CHECK(operations.pWrite(hWriter, hImage, hInfo, flags));
	return N_OK;
}

} // namespace

// The base of the other creators. A null hStream is accepted and means that the stream comes
// later, as it does for file writers.
NResult NImageWriterCreate(HNImageFormat hFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageWriter *phWriter) noexcept
{
	N_CHECK_TYPE(hFormat, NImageFormatTypeOf);
	const NImageFormatInstance &format = FormatRecordOf(hFormat);
	if (!format.hWriterType) return NSetError(N_E_NOT_SUPPORTED, "The image format does not support writing");
	N_CHECK_NULL(phWriter);
	*phWriter = nullptr;
	NHalfMadeObject writer;
	N_CHECK(NObjectCreateOfBase(format.hWriterType, NImageWriterTypeOf(), writer.Out()));
	HNImageWriter hWriter = writer.Get();
	NImageWriterInstance &record = WriterOf(hWriter);
	record.hFormat = hFormat;
	record.flags = flags;
	if (hStream)
	{
		// Remembers where the caller's stream stood: one handed over at offset 512 gives a
		// startPosition of 512, not 0.
		NLong position = 0;
		N_CHECK(NStreamGetPosition(hStream, &position));
		// The last step that can fail. An error from this function therefore means that the writer
		// has not kept the stream, and the caller still has to free it.
		if (ownsStream) N_CHECK(NObjectOwn(hWriter, hStream));
		record.hStream = hStream;
		record.ownsStream = ownsStream;
		record.startPosition = position;
	}
	*phWriter = writer.Release();
	return N_OK;
}

NResult NImageFormatCreateWriterToFileA(HNImageFormat hImageFormat, const NAChar *szFileName, NUInt32 flags,
	HNImageWriter *phWriter) noexcept
{
	return CreateToFile(hImageFormat, szFileName, flags, phWriter);
}

NResult NImageFormatCreateWriterToFileW(HNImageFormat hImageFormat, const NWChar *szFileName, NUInt32 flags,
	HNImageWriter *phWriter) noexcept
{
	return CreateToFile(hImageFormat, szFileName, flags, phWriter);
}

NResult NImageFormatCreateWriterToMemory(HNImageFormat hImageFormat, NUInt32 flags, HNImageWriter *phWriter) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phWriter);
	*phWriter = nullptr;
	NHalfMadeObject stream;
	N_CHECK(NMemoryStreamCreate(stream.Out()));
	// The local holder keeps the stream until the writer has taken ownership, and only then lets
	// go. Releasing it earlier would leak the stream if creating the writer failed.
	N_CHECK(NImageWriterCreate(hImageFormat, stream.Get(), NTrue, flags, phWriter));
	stream.Release();
	WriterOf(*phWriter).isMemory = NTrue;
	return N_OK;
}

NResult NImageFormatCreateWriterToStream(HNImageFormat hImageFormat, HNStream hStream, NBool ownsStream,
	NUInt32 flags, HNImageWriter *phWriter) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phWriter);
	*phWriter = nullptr;
	// Refused here because NImageWriterCreate would take a null stream as a writer without one.
	N_CHECK_NULL(hStream);
	return NImageWriterCreate(hImageFormat, hStream, ownsStream, flags, phWriter);
}

NResult NImageWriterWrite(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hWriter, NImageWriterTypeOf);
	N_CHECK_NULL(hImage);
	// Declared outside the if block because hInfo may point to its object until Write has
	// returned.
	NHalfMadeObject temporaryInfo;
	if (!hInfo)
	{
		const NImageWriterInstance &writer = WriterOf(hWriter);
		// Built from the writer's own format, then filled from the image, the flags and the file
		// extension. Only file writers have had an extension stored by the code above.
		N_CHECK(NImageFormatCreateInfo(writer.hFormat, temporaryInfo.Out()));
		hInfo = temporaryInfo.Get();
		N_CHECK(TypeRecordOf<NImageInfoType>(hInfo).pFillForWriting(hInfo, hImage, writer.szExtension, flags));
	}
	return Write(hWriter, hImage, hInfo, flags);
}

NResult NImageWriterGetBuffer(HNImageWriter hWriter, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hWriter, NImageWriterTypeOf);
	N_CHECK_NULL(ppBuffer);
	*ppBuffer = nullptr;
	N_CHECK_NULL(pBufferSize);
	*pBufferSize = 0;
	const NImageWriterInstance &writer = WriterOf(hWriter);
	// isMemory is set only by NImageFormatCreateWriterToMemory, so a writer over a caller's own
	// memory stream is refused too.
	if (!writer.isMemory) return NSetError(N_E_INVALID_OPERATION, "Image writer is not writing to a memory");
	// The stream reports a 32-bit size, so it goes through a local and is widened for the caller.
	NUInt32 size = 0;
	N_CHECK(NMemoryStreamDetachBuffer(writer.hStream, ppBuffer, &size));
	*pBufferSize = size;
	return N_OK;
}

// Hands out the stored handle as it is, with no reference added here.
NResult NImageWriterGetFormat(HNImageWriter hWriter, HNImageFormat *phValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hWriter, NImageWriterTypeOf);
	N_CHECK_NULL(phValue);
	*phValue = WriterOf(hWriter).hFormat;
	return N_OK;
}
