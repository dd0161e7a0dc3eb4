/*
 * Defines the run-time types of the image format object and of the abstract info, reader and
 * writer bases, and builds format objects from descriptions. Each TypeOf function passes a static
 * record to NTypeDefine, and the three bases add a function that fills the record's slots with
 * default operations. NImageFormatCreateFrom calls the type functions named in a description and
 * keeps the handles in the new format, where a null handle means that the format lacks that
 * ability.
 */
#include "formats/ImageFileTypes.h"

#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"

namespace
{

// One static record and one handle per type. Their addresses go to NTypeDefine, which is why they
// are not locals.
NType imageFormatTypeRecord;
NImageInfoType imageInfoTypeRecord;
NImageReaderType imageReaderTypeRecord;
NImageWriterType imageWriterTypeRecord;
HNType hNImageFormatType;
HNType hNImageInfoType;
HNType hNImageReaderType;
HNType hNImageWriterType;

// The base operations: a format that lacks one fails with -5.
NResult InfoFillForWriting(HNImageInfo, HNImage, const NWChar *, NUInt32) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

// Fills the "more frames" slot of both the reader and the writer: it succeeds with false, so a
// single-frame format need not supply its own.
NResult NoMoreFrames(HNObject, NBool *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	*pValue = NFalse;
	return N_OK;
}

NResult NotImplementedOpen(HNObject, NUInt32) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult ReaderRead(HNImageReader, NUInt32, HNImageInfo, HNImage *, NBool *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

// Check and write have the same signature, so one function fills both slots.
NResult WriterCheckOrWrite(HNImageWriter, HNImage, HNImageInfo, NUInt32) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

// Frees the stream only when the reader owns it; a borrowed stream is left to its owner. The
// handle is cleared either way.
void ReaderDispose(HNObject hObject) noexcept
{
	auto *reader = reinterpret_cast<NImageReaderInstance *>(hObject);
	if (reader->ownsStream) NObjectFreeOwned(hObject, reader->hStream);
	reader->hStream = nullptr;
}

// Follows the same stream rule as ReaderDispose and also releases the three strings. The writer
// owns those whatever ownsStream says, so they must be allocated copies that NFree can release,
// never literals or the caller's buffers.
void WriterDispose(HNObject hObject) noexcept
{
	auto *writer = reinterpret_cast<NImageWriterInstance *>(hObject);
	if (writer->ownsStream) NObjectFreeOwned(hObject, writer->hStream);
	writer->hStream = nullptr;
	NFree(writer->szFileNameA);
	NFree(writer->szFileNameW);
	NFree(writer->szExtension);
	writer->szFileNameA = nullptr;
	writer->szFileNameW = nullptr;
	writer->szExtension = nullptr;
}

void SetInfoSlots(NImageInfoType &record) noexcept
{
	record.pFillForWriting = InfoFillForWriting;
}

void SetReaderSlots(NImageReaderType &record) noexcept
{
	record.type.pDispose = ReaderDispose;
	record.pGetHasMoreFrames = NoMoreFrames;
	record.pOpen = NotImplementedOpen;
	record.pRead = ReaderRead;
}

void SetWriterSlots(NImageWriterType &record) noexcept
{
	record.type.pDispose = WriterDispose;
	record.pGetCanWriteMoreFrames = NoMoreFrames;
	record.pOpen = NotImplementedOpen;
	record.pCheck = WriterCheckOrWrite;
	record.pWrite = WriterCheckOrWrite;
}

} // namespace

// Not abstract, unlike the three types below, because NImageFormatCreate instantiates it directly.
// It adds no operations and so sets no slots.
HNType NImageFormatTypeOf(void) noexcept
{
	return NTypeDefine<NImageFormatInstance>(imageFormatTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NImageFormat", .phGlobal = &hNImageFormatType});
}

HNType NImageInfoTypeOf(void) noexcept
{
	return NTypeDefine<NImageInfoInstance>(imageInfoTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NImageInfo", .isAbstract = NTrue, .pSetSlots = SetInfoSlots,
		.phGlobal = &hNImageInfoType});
}

HNType NImageReaderTypeOf(void) noexcept
{
	return NTypeDefine<NImageReaderInstance>(imageReaderTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NImageReader", .isAbstract = NTrue, .pSetSlots = SetReaderSlots,
		.phGlobal = &hNImageReaderType});
}

HNType NImageWriterTypeOf(void) noexcept
{
	return NTypeDefine<NImageWriterInstance>(imageWriterTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NImageWriter", .isAbstract = NTrue, .pSetSlots = SetWriterSlots,
		.phGlobal = &hNImageWriterType});
}

NResult NImageFormatCreate(HNImageFormat *phImageFormat) noexcept
{
	N_CHECK_NULL(phImageFormat);
	*phImageFormat = nullptr;
	N_CHECK(NObjectCreate(NImageFormatTypeOf(), phImageFormat));
	return N_OK;
}

// Only the pointers to the strings and to the signature array are stored, so what the description
// points at must outlive the format. The description itself may be a temporary.
NResult NImageFormatCreateFrom(const NImageFormatDescription &description, HNImageFormat *phImageFormat) noexcept
{
	N_CHECK_NULL(phImageFormat);
	HNImageFormat hFormat = nullptr;
	N_CHECK(NImageFormatCreate(&hFormat));
	if (!hFormat) return NSetError(N_E_NULL_REFERENCE);
	auto *format = reinterpret_cast<NImageFormatInstance *>(hFormat);
	format->szName = description.szName;
	format->szDefaultExtension = description.szDefaultExtension;
	format->szFileFilter = description.szFileFilter;
	format->arSignatures = description.arSignatures;
	format->signatureCount = description.signatureCount;
	// A null function in the description leaves the type null, which is the normal way to say that
	// the ability is absent.
	format->hInfoType = description.pInfoTypeOf ? description.pInfoTypeOf() : nullptr;
	format->hReaderType = description.pReaderTypeOf ? description.pReaderTypeOf() : nullptr;
	format->hWriterType = description.pWriterTypeOf ? description.pWriterTypeOf() : nullptr;
	format->isMultiFrame = description.isMultiFrame;
	// Tells an absent type function from one that was called and returned null. Without this test
	// a failed writer registration would look like a read-only format.
	const bool typesMissing = (description.pInfoTypeOf && !format->hInfoType)
		|| (description.pReaderTypeOf && !format->hReaderType) || (description.pWriterTypeOf && !format->hWriterType);
	if (typesMissing)
	{
		// The format has not been handed to the caller yet, so it must be freed here.
		NObjectFree(hFormat);
		return NSetError(N_E_FAILED, "The image format's types could not be registered");
	}
	*phImageFormat = hFormat;
	return N_OK;
}
