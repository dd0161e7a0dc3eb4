// The BMP format record and its info, reader and writer types over the
// byte-block codec.

#include <NBmp.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NMedia.h>
#include <NPixelFormat.h>
#include <NTypeDefinition.h>

#include <new>

#include "MediaCheck.h"
#include "StreamRest.h"
#include "bmp/BmpCodec.h"
#include "bmp/BmpImage.h"
#include "formats/ImageFileTypes.h"

namespace
{

// What the last read found; the writer needs nothing from it.
struct BmpInfoInstance
{
	NImageInfoInstance base;
	NInt32 headerKind;
	NUInt32 headerSize;
	NInt32 bottomUp;
	NUInt32 width;
	NUInt32 height;
	NUInt32 bitsPerPixel;
	NInt32 compression;
	NUInt32 coloursUsed;
};

// The three records and three handles are shared storage for the type functions further down.
// NTypeDefine receives a record to work on and the address of its handle through phGlobal, so both
// need static lifetime.
NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;
HNType hInfoType;
HNType hReaderType;
HNType hWriterType;

// Files beyond this are refused before any of them is read.
constexpr NLong maxFileSize = NLong{1} << 30;

// Runs body and turns std::bad_alloc into an error code. The callbacks are noexcept, so an
// allocation failure leaving one of them would end the process instead of reaching the caller as a
// result. No other exception type is caught here.
template <typename F>
NResult Guarded(F &&body) noexcept
{
	try
	{
		return body();
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

// Sets only the row order, to bottom-up; the other fields are left as they were until FillInfo
// overwrites them all after a read.
NResult InfoInit(HNObject hObject) noexcept
{
	reinterpret_cast<BmpInfoInstance *>(hObject)->bottomUp = 1;
	return N_OK;
}

NResult InfoFillForWriting(HNImageInfo, HNImage, const NWChar *, NUInt32) noexcept
{
	return N_OK;
}

void FillInfo(HNImageInfo hInfo, const NBmp::Header &header) noexcept
{
	auto &info = *reinterpret_cast<BmpInfoInstance *>(hInfo);
	info.headerKind = static_cast<NInt32>(header.kind);
	info.headerSize = header.headerSize;
	info.bottomUp = header.bottomUp ? 1 : 0;
	info.width = header.width;
	info.height = header.height;
	info.bitsPerPixel = header.bitsPerPixel;
	info.compression = static_cast<NInt32>(header.compression);
	// The decoded palette holds three bytes per colour, so 768 bytes count as 256 colours and an
	// empty palette as 0.
	info.coloursUsed = static_cast<NUInt32>(header.palette.size() / 3);
}

// Measures what is left of the stream before reading it, so the size limit is applied before the
// read call is made. Exactly 1073741824 bytes still pass; one more is refused.
NResult ReadRest(HNStream hStream, StreamRest &rest) noexcept
{
	N_CHECK(MeasureStreamRest(hStream, rest));
	if (rest.left > static_cast<NUInt64>(maxFileSize)) return NSetErrorFileFormat("BMP data is too large");
	return ReadStreamRest(hStream, rest);
}

NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return N_OK;
}

// Decodes the header on each call but the pixels only when phImage is given, so a null phImage
// gives just the information. The steps that can fail on bad data come first: a header or pixel
// error returns before the info, the image or *pRead is touched.
NResult ReaderRead(HNImageReader hReader, NUInt32, HNImageInfo hInfo, HNImage *phImage, NBool *pRead) noexcept
{
	const auto &reader = *reinterpret_cast<NImageReaderInstance *>(hReader);
	StreamRest rest;
	N_CHECK(ReadRest(reader.hStream, rest));
	const uint8_t *data = rest.bytes.get();
	return Guarded([&]() -> NResult {
		NBmp::Picture picture;
		std::string error;
		size_t pixelStart = 0;
		if (!NBmp::DecodeHeader(data, rest.size, NBmp::Layout::File, picture.header, pixelStart, error))
			return NSetErrorFileFormat(error.c_str());
		// pixelStart comes from DecodeHeader, which must therefore succeed first; the pixel
		// decoder gets the bytes from there to the end of the data.
		if (phImage
			&& !NBmp::DecodePixels(picture.header, data + pixelStart, rest.size - pixelStart, picture, error))
			return NSetErrorFileFormat(error.c_str());
		// The file ends where its header says, so that what follows it in
		// the stream is left for the next read.
		N_CHECK(LeaveStreamAfter(reader.hStream, rest, NBmp::StoredLength(picture.header, pixelStart, rest.size)));
		FillInfo(hInfo, picture.header);
		// The image is built after the info is filled, so a failure here leaves hInfo already
		// updated while *pRead is not set.
		if (phImage) N_CHECK(NBmpPictureToImage(picture, phImage));
		*pRead = NTrue;
		return N_OK;
	});
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return N_OK;
}

// Applies the same pixel format test that NBmpEncodeImage repeats when writing, so an unsupported
// image can be refused before output starts.
NResult WriterCheck(HNImageWriter, HNImage hImage, HNImageInfo, NUInt32) noexcept
{
	return NBmpCheckImage(hImage);
}

NResult WriterWrite(HNImageWriter hWriter, HNImage hImage, HNImageInfo, NUInt32) noexcept
{
	const auto &writer = *reinterpret_cast<NImageWriterInstance *>(hWriter);
	std::vector<uint8_t> bytes;
	// The whole file, with its file header, is built in memory before the single stream write, so
	// an image that fails to encode leaves the stream unwritten.
	N_CHECK(NBmpEncodeImage(hImage, true, bytes));
	N_CHECK(NStreamWrite(writer.hStream, bytes.data(), bytes.size()));
	return N_OK;
}

void SetInfoSlots(NImageInfoType &record) noexcept
{
	record.type.pInit = InfoInit;
	record.pFillForWriting = InfoFillForWriting;
}

void SetReaderSlots(NImageReaderType &record) noexcept
{
	record.pOpen = ReaderOpen;
	record.pRead = ReaderRead;
}

void SetWriterSlots(NImageWriterType &record) noexcept
{
	record.pOpen = WriterOpen;
	record.pCheck = WriterCheck;
	record.pWrite = WriterWrite;
}

} // namespace

HNType BmpInfoTypeOf(void) noexcept
{
	return NTypeDefine<BmpInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"BmpInfo", .pSetSlots = SetInfoSlots, .phGlobal = &hInfoType});
}

HNType BmpReaderTypeOf(void) noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"BmpReader",
			.pSetSlots = SetReaderSlots, .phGlobal = &hReaderType});
}

HNType BmpWriterTypeOf(void) noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"BmpWriter",
			.pSetSlots = SetWriterSlots, .phGlobal = &hWriterType});
}

namespace
{

const NByte legacyFile[] = {0x00, 0x00};
const NByte fileHeader[] = {0x42, 0x4D};
// The count passed in NImageFormatCreateBmp must match the number of entries here, and the last
// value of each entry the length of its byte array.
const NImageFormatSignature signatures[] = {{0, legacyFile, nullptr, 2}, {0, fileHeader, nullptr, 2}};

} // namespace

NResult NImageFormatCreateBmp(HNImageFormat *phImageFormat) noexcept
{
	// The type functions are passed as pointers and not called here; the signature table is passed
	// by address and has static lifetime.
	return NImageFormatCreateFrom({u"BMP", u"bmp", u"*.bmp;*.dib", signatures, 2, BmpInfoTypeOf, BmpReaderTypeOf,
		BmpWriterTypeOf, NFalse}, phImageFormat);
}
