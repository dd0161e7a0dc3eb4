/*
 * Describes JPEG to the image library as a format and connects its info, reader and writer types
 * to the codec functions. Reading goes from the stream into a memory buffer, through JpegReadImage
 * into an info and an image, and then repositions the stream. Writing picks the lossless or lossy
 * codec by the info's isLossless flag; the lossy path first turns the info's colour space into a
 * row format. The info carries the settings between these steps: FillForWriting derives them from
 * an image and a file extension, and the accessors change quality and the lossless flag.
 */
#include "jpeg/JpegFormatTypes.h"

#include "MediaCheck.h"
#include "StreamRest.h"

#include <NImage.h>
#include <NImageFormats.h>
#include <NMedia.h>
#include <NTypeDefinition.h>

#include <cstdint>
#include <memory>

namespace
{

// The largest signed 32-bit value, 2^31 - 1, so an accepted width or height still fits a signed
// int.
constexpr NUInt32 maxDimension = 2147483647u;

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;

// The cast is unchecked, so a caller has to pass N_CHECK_TYPE(hInfo, JpegInfoTypeOf) before using
// the reference.
JpegInfoInstance &InfoOf(HNImageInfo hInfo) noexcept
{
	return *reinterpret_cast<JpegInfoInstance *>(hInfo);
}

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

NResult InfoInit(HNObject hObject) noexcept
{
	// A new info starts inside the 1..100 range that JpegInfoValidate demands, so it passes the
	// quality check even if no quality is set.
	reinterpret_cast<JpegInfoInstance *>(hObject)->quality = 75;
	return 0;
}

bool IsLosslessExtension(const NWChar *szExtension) noexcept
{
	// Matches exactly ".jpl" in lower case: ".JPL" and ".jplx" give false, as does null. The &&
	// chain stops at the first mismatch, so a shorter string is not read past its terminator.
	return szExtension && szExtension[0] == u'.' && szExtension[1] == u'j' && szExtension[2] == u'p' &&
		szExtension[3] == u'l' && szExtension[4] == 0;
}

NResult FillForWriting(HNImageInfo hInfo, HNImage hImage, const NWChar *szExtension, NUInt32) noexcept
{
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	// Without an image there is nothing to derive from, and the info keeps its current values.
	if (!hImage) return 0;
	N_CHECK(CheckImage(hImage));
	NPixelFormat pixelFormat = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	JpegInfoInstance &info = InfoOf(hInfo);
	// Overwrites any earlier isLossless value, so the extension decides from here until the setter
	// is called again.
	info.isLossless = IsLosslessExtension(szExtension);
	// The values pair with the switch in JpegInfoValidate, where 1 selects grayscale rows and 2
	// RGB rows; any pixel type other than grayscale is therefore written as RGB.
	info.colourSpace = NPixelFormatGetPixelType(pixelFormat) == nptGrayscale ? 1 : 2;
	info.components = static_cast<NInt32>(NSampleFormatGetChannelCount(pixelFormat));
	return 0;
}

// The block size in which the codec's source reads the stream.
constexpr NSizeType sourceBlock = 4096;

NResult Read(HNImageReader hReader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage, NBool *pInfoFilled) noexcept
{
	N_CHECK_TYPE(hReader, JpegReaderTypeOf);
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	HNStream hStream = reinterpret_cast<NImageReaderInstance *>(hReader)->hStream;
	StreamRest data;
	N_CHECK(MeasureStreamRest(hStream, data));
	N_CHECK(ReadStreamRest(hStream, data));
	JpegInfoInstance &info = InfoOf(hInfo);
	HNImage hImage = nullptr;
	// Starts as the whole buffer, so if the codec leaves it untouched the rest of the stream
	// counts as consumed.
	NSizeType consumed = data.size;
	const NResult result =
		JpegReadImage(data.bytes.get(), data.size, flags, info, phImage ? &hImage : nullptr, &consumed);
	// Set before the result is tested: a decode that fails after filling in the components still
	// reports the info as filled.
	if (info.components != 0) *pInfoFilled = NTrue;
	if (result < 0) return result;
	// The codec's source takes the stream in blocks: every block it asked
	// for is consumed, what follows them is left for the next read.
	const NResult seekResult =
		LeaveStreamAfter(hStream, data, (consumed + sourceBlock - 1) / sourceBlock * sourceBlock);
	if (seekResult < 0)
	{
		// The caller has not been given the image yet, so it must be released here or it would
		// leak.
		NObjectFree(hImage);
		return NPassError(seekResult);
	}
	if (phImage) *phImage = hImage;
	return 0;
}

NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return 0;
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return 0;
}

NResult Check(HNImageWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	// The null format pointer lets a null hInfo through, in which case only the image is checked.
	return NPassError(JpegInfoValidate(hInfo, hImage, flags, nullptr));
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	N_CHECK_TYPE(hWriter, JpegWriterTypeOf);
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	N_CHECK_TYPE(hImage, NImageTypeOf);
	HNStream hStream = reinterpret_cast<NImageWriterInstance *>(hWriter)->hStream;
	// Branches before JpegInfoValidate, so quality and colour space play no part in a lossless
	// write.
	if (InfoOf(hInfo).isLossless) return NPassError(JpegWriteLossless(hStream, hImage));
	NPixelFormat rowFormat = 0;
	N_CHECK(JpegInfoValidate(hInfo, hImage, flags, &rowFormat));
	return NPassError(JpegWriteLossy(hStream, hImage, InfoOf(hInfo), rowFormat));
}

const NByte startOfImage[] = {0xFF, 0xD8};
// The final 2 is the length of startOfImage and has to change with it.
const NImageFormatSignature signatures[] = {{0, startOfImage, nullptr, 2}};

} // namespace

NResult JpegInfoValidate(HNImageInfo hInfo, HNImage hImage, NUInt32 flags, NPixelFormat *pPixelFormat) noexcept
{
	// A row format can only come from an info, so asking for one without an info is an error;
	// otherwise a null info or image just skips its checks.
	if (pPixelFormat && !hInfo) return NSetErrorArgNull("hInfo");
	if (hInfo)
	{
		N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
		const JpegInfoInstance &info = InfoOf(hInfo);
		if (info.width > maxDimension || info.height > maxDimension)
			return NSetError(N_E_NOT_SUPPORTED, "One of jpeg dimensions too large.");
		if (info.quality < 1 || info.quality > 100) return NSetError(N_E_NOT_SUPPORTED, "Invalid quality value.");
		NPixelFormat pixelFormat = 0;
		switch (info.colourSpace)
		{
		case 1: pixelFormat = npfGrayscale; break;
		case 2:
		case 3: pixelFormat = npfRgb; break;
		case 0:
			// Colour space 0 is accepted only when bit 0 of flags is set; the format is then built
			// from the info's own component count with 8 bits each, so 4 components give four
			// 8-bit channels.
			if (!(flags & 1)) return NSetError(N_E_NOT_SUPPORTED, "Unknown pixel type not supported");
			N_CHECK(NPixelFormatMake(nptUndefined, necNone, info.components, ncfUnsigned, 8, 0, NFalse, &pixelFormat));
			break;
		case 4:
		case 5: return NSetError(N_E_NOT_SUPPORTED);
		default: return NSetError(N_E_NOT_IMPLEMENTED);
		}
		if (pPixelFormat) *pPixelFormat = pixelFormat;
	}
	if (hImage) N_CHECK(CheckImage(hImage));
	return 0;
}

HNType JpegInfoTypeOf(void) noexcept
{
	return NTypeDefine<JpegInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageInfoTypeOf, .szName = u"JpegInfo",
			.pSetSlots = [](NImageInfoType &record) noexcept
			{
				record.type.pInit = InfoInit;
				record.pFillForWriting = FillForWriting;
			}});
}

HNType JpegReaderTypeOf(void) noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"JpegReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.pOpen = ReaderOpen;
				record.pRead = Read;
			}});
}

HNType JpegWriterTypeOf(void) noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"JpegWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.pOpen = WriterOpen;
				record.pCheck = Check;
				record.pWrite = Write;
			}});
}

NResult JpegInfoGetQuality(HNImageInfo hInfo, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InfoOf(hInfo).quality;
	return 0;
}

NResult JpegInfoSetQuality(HNImageInfo hInfo, NInt value) noexcept
{
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	// A refused value leaves the stored quality as it was.
	if (value < 1 || value > 100)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Quality must be in range 1..100.", "value");
	InfoOf(hInfo).quality = value;
	return 0;
}

NResult JpegInfoGetIsLossless(HNImageInfo hInfo, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InfoOf(hInfo).isLossless;
	return 0;
}

NResult JpegInfoSetIsLossless(HNImageInfo hInfo, NBool value) noexcept
{
	N_CHECK_TYPE(hInfo, JpegInfoTypeOf);
	InfoOf(hInfo).isLossless = value;
	return 0;
}

NResult NImageFormatCreateJpeg(HNImageFormat *phImageFormat) noexcept
{
	// Of the listed patterns, *.jpl is the one whose extension IsLosslessExtension recognises; the
	// two must stay in step.
	return NImageFormatCreateFrom({u"JPEG", u"jpg", u"*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl", signatures,
		1, JpegInfoTypeOf, JpegReaderTypeOf, JpegWriterTypeOf, NFalse}, phImageFormat);
}
