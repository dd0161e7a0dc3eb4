/*
 * Describes PNG to the image library by deriving info, reader and writer types from the image file
 * bases and filling their slots with the handlers below. Reading passes the reader's stream and
 * the info to PngReadImage, which fills the info and, on request, creates the image. For writing,
 * FillForWriting derives bit depth and colour type from an image, PngInfoValidate turns them into
 * a row format, and PngWriteImage encodes in that format. The codec calls PngInfoValidate as well,
 * to choose the format of the image it creates.
 */
#include "png/PngFormatTypes.h"

#include "MediaCheck.h"

#include <NImage.h>
#include <NImageFormats.h>
#include <NMedia.h>
#include <NTypeDefinition.h>

namespace
{

// 2^31 - 1, the largest width or height PNG allows.
constexpr NUInt32 maxDimension = 2147483647u;

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;

// The cast relies on base being the first member of PngInfoInstance. It checks nothing, so callers
// run N_CHECK_TYPE on the handle first.
PngInfoInstance &InfoOf(HNImageInfo hInfo) noexcept
{
	return *reinterpret_cast<PngInfoInstance *>(hInfo);
}

// Tests the image alone, without an info; FillForWriting and PngInfoValidate share it so that both
// refuse the same images.
NResult CheckImage(HNImage hImage) noexcept
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	if (NPixelFormatGetPixelType(pixelFormat) == nptUndefined)
		return NSetError(N_E_NOT_SUPPORTED, "Not supported pixel format.");
	if (width > maxDimension || height > maxDimension) return NSetError(N_E_NOT_SUPPORTED, "Not supported resolution.");
	return 0;
}

// Gives a new info the level that reading a file also reports; PngInfoSetCompressionLevel can
// change it afterwards.
NResult InfoInit(HNObject hObject) noexcept
{
	reinterpret_cast<PngInfoInstance *>(hObject)->compressionLevel = 6;
	return 0;
}

// Sets only bit depth, colour type and interlacing. The compression level is left alone, so one
// chosen earlier survives, and size and resolution are taken from the image by the codec. A null
// image changes nothing.
NResult FillForWriting(HNImageInfo hInfo, HNImage hImage, const NWChar *, NUInt32) noexcept
{
	N_CHECK_TYPE(hInfo, PngInfoTypeOf);
	if (!hImage) return 0;
	N_CHECK(CheckImage(hImage));
	NPixelFormat pixelFormat = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	PngInfoInstance &info = InfoOf(hInfo);
	const bool indexed = NSampleFormatIsIndexed(pixelFormat);
	const NUInt32 bits = indexed ? NSampleFormatGetBitsPerIndex(pixelFormat) : NSampleFormatGetBitsPerChannel(pixelFormat);
	// PNG samples have at most 16 bits. A 32-bit channel becomes 16 here, the row format then
	// differs from the image's, and PngWriteImage converts.
	info.bitDepth = static_cast<NInt32>(bits > 16 ? 16 : bits);
	// PNG colour types are sums of flags: 1 palette, 2 colour, 4 alpha. RGB with alpha gives 2 + 4
	// = 6, an indexed RGB image 1 + 2 = 3, plain greyscale 0.
	info.colourType = (indexed ? 1 : 0) | (NPixelFormatGetPixelType(pixelFormat) == nptRgb ? 2 : 0) |
		(NSampleFormatGetExtraChannel(pixelFormat) == necAlpha ? 4 : 0);
	info.interlaceType = 0;
	return 0;
}

NResult Read(HNImageReader hReader, NUInt32, HNImageInfo hInfo, HNImage *phImage, NBool *pInfoFilled) noexcept
{
	N_CHECK_TYPE(hReader, PngReaderTypeOf);
	N_CHECK_TYPE(hInfo, PngInfoTypeOf);
	PngInfoInstance &info = InfoOf(hInfo);
	HNImage hImage = nullptr;
	// The info counts as filled once the header is in, whether or not the
	// pixels follow.
	const NResult result = PngReadImage(reinterpret_cast<NImageReaderInstance *>(hReader)->hStream, info,
		phImage ? &hImage : nullptr);
	// PngReadImage sets bitDepth only after the header was read, and no PNG has depth 0. The test
	// therefore needs an info whose bitDepth was 0 before the call.
	if (info.bitDepth != 0) *pInfoFilled = NTrue;
	if (result < 0) return result;
	if (phImage) *phImage = hImage;
	return 0;
}

// Nothing to prepare: PngReadImage creates and destroys its libpng structs within one call.
NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return 0;
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return 0;
}

// Asks for no pixel format, so a null info is accepted here, while Write needs one.
NResult Check(HNImageWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	return NPassError(PngInfoValidate(hInfo, hImage, nullptr));
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	N_CHECK_TYPE(hWriter, PngWriterTypeOf);
	N_CHECK_TYPE(hInfo, PngInfoTypeOf);
	N_CHECK_TYPE(hImage, NImageTypeOf);
	NPixelFormat rowFormat = 0;
	// Validates again because this call also yields the row format that PngWriteImage needs.
	N_CHECK(PngInfoValidate(hInfo, hImage, &rowFormat));
	return NPassError(PngWriteImage(reinterpret_cast<NImageWriterInstance *>(hWriter)->hStream, hImage, InfoOf(hInfo),
		rowFormat));
}

const NByte pngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The 8 is the length of pngSignature and has to change with it.
const NImageFormatSignature signatures[] = {{0, pngSignature, nullptr, 8}};

} // namespace

NResult PngInfoValidate(HNImageInfo hInfo, HNImage hImage, NPixelFormat *pPixelFormat) noexcept
{
	// A pixel format can only come from an info; without that request either handle may be null,
	// and its checks are skipped.
	if (pPixelFormat && !hInfo) return NSetErrorArgNull("hInfo");
	if (hInfo)
	{
		N_CHECK_TYPE(hInfo, PngInfoTypeOf);
		const PngInfoInstance &info = InfoOf(hInfo);
		if (info.width > maxDimension || info.height > maxDimension) return NSetError(N_E_NOT_SUPPORTED);
		if (info.compressionLevel < 0 || info.compressionLevel > 9)
			return NSetError(N_E_NOT_SUPPORTED, "Invalid compression level value.");
		if (pPixelFormat)
		{
			// Palette entries are always 8 bits per channel, so for type 3 the bit depth becomes
			// the index size: depth 4 gives three 8-bit channels and 4 index bits. Type 6 at depth
			// 8 gives four 8-bit channels and 0 index bits.
			const bool palette = (info.colourType & 1) != 0;
			const NPixelType pixelType = (info.colourType & 3) ? nptRgb : nptGrayscale;
			const NExtraChannel extra = (info.colourType & 4) ? necAlpha : necNone;
			const NInt channels = (pixelType == nptRgb ? 3 : 1) + (extra == necAlpha ? 1 : 0);
			N_CHECK(NPixelFormatMake(pixelType, extra, channels, ncfUnsigned, palette ? 8 : info.bitDepth,
				palette ? info.bitDepth : 0, NFalse, pPixelFormat));
		}
	}
	// Runs last, so *pPixelFormat may already be written when the image is refused.
	if (hImage) N_CHECK(CheckImage(hImage));
	return 0;
}

HNType PngInfoTypeOf(void) noexcept
{
	return NTypeDefine<PngInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"PngInfo", .pSetSlots = [](NImageInfoType &record) noexcept
		{
			record.type.pInit = InfoInit;
			record.pFillForWriting = FillForWriting;
		}});
}

// Uses the base instance type unchanged: a reader keeps no PNG state of its own, only the stream
// in its base.
HNType PngReaderTypeOf(void) noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"PngReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.pOpen = ReaderOpen;
				record.pRead = Read;
			}});
}

HNType PngWriterTypeOf(void) noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"PngWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.pOpen = WriterOpen;
				record.pCheck = Check;
				record.pWrite = Write;
			}});
}

NResult PngInfoGetCompressionLevel(HNImageInfo hInfo, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hInfo, PngInfoTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InfoOf(hInfo).compressionLevel;
	return 0;
}

NResult PngInfoSetCompressionLevel(HNImageInfo hInfo, NInt value) noexcept
{
	N_CHECK_TYPE(hInfo, PngInfoTypeOf);
	// The cast folds both bounds into one test: -1 becomes 4294967295 and fails like 10 does. A
	// refused value leaves the info as it was.
	if (static_cast<NUInt32>(value) > 9)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Compression level must be in range 0..9", "value");
	InfoOf(hInfo).compressionLevel = value;
	return 0;
}

NResult NImageFormatCreatePng(HNImageFormat *phImageFormat) noexcept
{
	// The 1 is the number of entries in signatures.
	return NImageFormatCreateFrom({u"PNG", u"png", u"*.png", signatures, 1, PngInfoTypeOf, PngReaderTypeOf,
		PngWriterTypeOf, NFalse}, phImageFormat);
}
