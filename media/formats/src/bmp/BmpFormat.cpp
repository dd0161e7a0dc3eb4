// The BMP format record and its info, reader and writer types over the
// byte-block codec.

#include <NImage.h>
#include <NImageFormats.h>
#include <NMedia.h>
#include <NPixelFormat.h>
#include <NTypeDefinition.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "MediaCheck.h"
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

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;
HNType hInfoType;
HNType hReaderType;
HNType hWriterType;

// Files beyond this are refused before any of them is read.
constexpr NLong maxFileSize = NLong{1} << 30;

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
	info.coloursUsed = static_cast<NUInt32>(header.palette.size() / 3);
}

NResult ReadRest(HNStream hStream, std::vector<uint8_t> &bytes) noexcept
{
	NLong position = 0;
	NLong length = 0;
	N_CHECK(NStreamGetPosition(hStream, &position));
	N_CHECK(NStreamGetLength(hStream, &length));
	const NLong size = length > position ? length - position : 0;
	if (size > maxFileSize) return NSetErrorFileFormat("BMP data is too large");
	return Guarded([&]() -> NResult {
		bytes.resize(static_cast<size_t>(size));
		NSizeType read = 0;
		if (size) N_CHECK(NStreamRead(hStream, bytes.data(), bytes.size(), &read));
		bytes.resize(read);
		return N_OK;
	});
}

NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return N_OK;
}

NResult ReaderRead(HNImageReader hReader, NUInt32, HNImageInfo hInfo, HNImage *phImage, NBool *pRead) noexcept
{
	const auto &reader = *reinterpret_cast<NImageReaderInstance *>(hReader);
	std::vector<uint8_t> bytes;
	N_CHECK(ReadRest(reader.hStream, bytes));
	return Guarded([&]() -> NResult {
		NBmp::Picture picture;
		std::string error;
		if (phImage)
		{
			if (!NBmp::Decode(bytes.data(), bytes.size(), true, picture, error))
				return NSetErrorFileFormat(error.c_str());
		}
		else
		{
			size_t pixelStart = 0;
			if (!NBmp::DecodeHeader(bytes.data(), bytes.size(), true, picture.header, pixelStart, error))
				return NSetErrorFileFormat(error.c_str());
		}
		FillInfo(hInfo, picture.header);
		if (phImage) N_CHECK(NBmpPictureToImage(picture, phImage));
		*pRead = NTrue;
		return N_OK;
	});
}

// The pixel format each stored layout is written from; NULL when the image
// cannot be stored.
bool StoredFormatOf(NPixelFormat pixelFormat, NPixelFormat &stored) noexcept
{
	switch (pixelFormat)
	{
	case npfGrayscale:
	case npfGrayscale16U:
		stored = npfGrayscale;
		return true;
	case npfRgbIndexed8:
		stored = npfRgbIndexed8;
		return true;
	case npfRgbA:
	case npfRgbA16U:
		stored = npfRgbA;
		return true;
	case npfMonochrome:
	case npfRgbIndexed1:
	case npfRgbIndexed4:
	case npfRgb:
	case npfRgb16U:
		stored = npfRgb;
		return true;
	default:
		return false;
	}
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return N_OK;
}

NResult WriterCheck(HNImageWriter, HNImage hImage, HNImageInfo, NUInt32) noexcept
{
	NPixelFormat pixelFormat = 0;
	NPixelFormat stored = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	if (!StoredFormatOf(pixelFormat, stored)) return NSetError(N_E_NOT_SUPPORTED, "The pixel format cannot be stored as BMP");
	return N_OK;
}

uint32_t PixelsPerMetre(NFloat dotsPerInch) noexcept
{
	const double value = std::lround(dotsPerInch / NBmp::metresPerInch);
	return value > 0 && value < 4294967295.0 ? static_cast<uint32_t>(value) : 0;
}

NResult Encode(HNImage hImage, NPixelFormat stored, std::vector<uint8_t> &out) noexcept
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NFloat horz = 0;
	NFloat vert = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetStride(hImage, &stride));
	N_CHECK(NImageGetPixels(hImage, &pPixels));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	return Guarded([&]() -> NResult {
		NBmp::Source source{width, height, stored == npfRgbA ? 4u : stored == npfRgb ? 3u : 1u,
			static_cast<const uint8_t *>(pPixels), stride, nullptr, 0, PixelsPerMetre(horz), PixelsPerMetre(vert)};
		std::vector<uint8_t> grays;
		if (stored == npfGrayscale)
		{
			grays.resize(256 * 3);
			for (size_t i = 0; i < grays.size(); ++i) grays[i] = static_cast<uint8_t>(i / 3);
			source.palette = grays.data();
			source.paletteLength = 256;
		}
		else if (stored == npfRgbIndexed8)
		{
			const void *pPalette = nullptr;
			NInt length = 0;
			N_CHECK(NImageGetPalette(hImage, &pPalette));
			N_CHECK(NImageGetPaletteLength(hImage, &length));
			source.palette = static_cast<const uint8_t *>(pPalette);
			source.paletteLength = static_cast<uint32_t>(length);
		}
		std::string error;
		if (!NBmp::Encode(source, true, out, error)) return NSetError(N_E_NOT_SUPPORTED, error.c_str());
		return N_OK;
	});
}

NResult WriterWrite(HNImageWriter hWriter, HNImage hImage, HNImageInfo, NUInt32) noexcept
{
	const auto &writer = *reinterpret_cast<NImageWriterInstance *>(hWriter);
	NPixelFormat pixelFormat = 0;
	NPixelFormat stored = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	if (!StoredFormatOf(pixelFormat, stored)) return NSetError(N_E_NOT_SUPPORTED, "The pixel format cannot be stored as BMP");
	HNImage hConverted = nullptr;
	if (stored != pixelFormat) N_CHECK(NImageCreateFromImage(stored, 0, hImage, 0, &hConverted));
	std::vector<uint8_t> bytes;
	const NResult result = Encode(hConverted ? hConverted : hImage, stored, bytes);
	NObjectFree(hConverted);
	N_CHECK(result);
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

HNType BmpInfoTypeOf() noexcept
{
	return NTypeDefine<BmpInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"BmpInfo", .pSetSlots = SetInfoSlots, .phGlobal = &hInfoType});
}

HNType BmpReaderTypeOf() noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"BmpReader",
			.pSetSlots = SetReaderSlots, .phGlobal = &hReaderType});
}

HNType BmpWriterTypeOf() noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"BmpWriter",
			.pSetSlots = SetWriterSlots, .phGlobal = &hWriterType});
}

const NByte legacyFile[] = {0x00, 0x00};
const NByte fileHeader[] = {0x42, 0x4D};
const NImageFormatSignature signatures[] = {{0, legacyFile, nullptr, 2}, {0, fileHeader, nullptr, 2}};

} // namespace

NResult NImageFormatCreateBmp(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"BMP", u"bmp", u"*.bmp;*.dib", signatures, 2, BmpInfoTypeOf, BmpReaderTypeOf,
		BmpWriterTypeOf, NFalse}, phImageFormat);
}
