/*
 * Plugs WSQ into the image library: a WsqInfo object carries tables and settings, a reader fills
 * it and makes an 8-bit grayscale image, and a writer encodes from it. Read copies the rest of the
 * stream to memory, parses headers into the info's tables, checks the frame, decodes, and then
 * moves the stream past the used bytes. Write converts the image to grayscale, encodes into a
 * memory sink and sends the result out in one call. WsqInfoCheck holds the size limits for both
 * directions. The exported accessors check the handle's type before touching the info.
 */
#include <NImage.h>
#include <NImageFormats.h>
#include <NImageLoadSave.h>
#include <NMedia.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>
#include <NWsq.h>

#include "MediaCheck.h"
#include "StreamRest.h"
#include "formats/ImageFileTypes.h"
#include "wsq/WsqComment.h"
#include "wsq/WsqDecoder.h"
#include "wsq/WsqEncoder.h"
#include "wsq/WsqGeometry.h"

#include <string.h>

namespace
{

// Instance data behind an HNImageInfo handle of this type. The object owns the tables and the
// coefficient buffer, and InfoDispose frees both.
struct WsqInfo
{
	// Must stay the first member, because InfoOf casts the generic handle straight to WsqInfo.
	NImageInfoInstance base;
	Wsq::Tables tables;
	NSingle bitRate;
	NBool useNistCom;
	WsqSubband subbands[Wsq::subbandCount];
	NInt16 *pCoefficients; // kept by a read with WSQ_KEEP_COEFFICIENTS
	NSizeType coefficientCount;
};

// Read copies the tree's rectangles into the public subband array with memcpy, so the two structs
// must match in size. Field order is not checked here and must be kept in step by hand.
static_assert(sizeof(WsqSubband) == sizeof(Wsq::Rect));

// Starting rate of a new info, and the fallback in Write when the stored rate is not above zero.
constexpr NSingle defaultBitRate = 0.75f;
constexpr NUInt32 maxSide = 65535;
constexpr NUInt32 minSide = 96;

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;
HNType hWsqInfoType;
HNType hWsqReaderType;
HNType hWsqWriterType;

HNType WsqReaderTypeOf() noexcept;
HNType WsqWriterTypeOf() noexcept;

WsqInfo &InfoOf(HNImageInfo hInfo) noexcept
{
	return *reinterpret_cast<WsqInfo *>(hInfo);
}

// The plain fields are set before InitTables, whose result becomes the result of the whole
// initialisation.
NResult InfoInit(HNObject hObject) noexcept
{
	WsqInfo &info = InfoOf(hObject);
	info.bitRate = defaultBitRate;
	info.useNistCom = NTrue;
	return Wsq::InitTables(info.tables);
}

// Clears the pointer and count after freeing, so the info never refers to a released buffer.
void InfoDispose(HNObject hObject) noexcept
{
	WsqInfo &info = InfoOf(hObject);
	Wsq::DisposeTables(info.tables);
	NFree(info.pCoefficients);
	info.pCoefficients = nullptr;
	info.coefficientCount = 0;
}

NResult CheckInfo(HNImageInfo hInfo) noexcept
{
	return NCheckInstance(hInfo, WsqInfoTypeOf(), "hInfo");
}

// Zero passes because an info that has not read a frame header yet has no size. So 0 and 96 are
// accepted, while 1 to 95 are refused.
bool SideAllowed(NUInt32 side) noexcept
{
	return side == 0 || side >= minSide;
}

// Only the image is checked. The info is left as it is, so a new one keeps the default rate and
// comment setting from InfoInit.
NResult FillForWriting(HNImageInfo, HNImage hImage, const NWChar *, NUInt32) noexcept
{
	return WsqInfoCheck(nullptr, hImage);
}

// Copies the tightly packed decoded pixels, whose row pitch is the width, into a new grayscale
// image. The one resolution is used for both axes. The holder gives up the image only after the
// last step that can fail.
NResult MakeImage(const Wsq::DecodedImage &decoded, NUInt32 width, NUInt32 height, NSingle resolution,
	HNImage *phImage) noexcept
{
	NHalfMadeObject image;
	N_CHECK(NImageCreate(npfGrayscale, width, height, 0, 0, image.Out()));
	N_CHECK(NImageSetHorzResolution(image.Get(), resolution));
	N_CHECK(NImageSetVertResolution(image.Get(), resolution));
	void *pPixels = nullptr;
	NSizeType stride = 0;
	N_CHECK(NImageGetPixels(image.Get(), &pPixels));
	N_CHECK(NImageGetStride(image.Get(), &stride));
	// Copied row by row, since the image's stride may be larger than its width.
	for (NUInt32 y = 0; y < height; y++)
		memcpy(static_cast<NByte *>(pPixels) + y * stride, decoded.pPixels + static_cast<NSizeType>(y) * width, width);
	image.Release(phImage);
	return N_OK;
}

// With a null phImage this only reads headers into the info. Otherwise it decodes as well, and
// *phImage is set only when everything has succeeded.
NResult Read(HNImageReader hReader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage, NBool *pRead) noexcept
{
	N_CHECK(NCheckInstance(hReader, WsqReaderTypeOf(), "hReader"));
	N_CHECK(CheckInfo(hInfo));
	WsqInfo &info = InfoOf(hInfo);
	// Asking for an image overrides WSQ_TABLES_ONLY, because decoding needs the frame and the
	// coded data.
	const bool tablesOnly = (flags & WSQ_TABLES_ONLY) && !phImage;
	HNStream hStream = reinterpret_cast<NImageReaderInstance *>(hReader)->hStream;

	// Decoded from memory; afterwards the stream is left just past the bytes
	// the decoder used.
	StreamRest data;
	N_CHECK(MeasureStreamRest(hStream, data));
	// Matters where NSizeType is narrower than the stream length: the size is refused before the
	// bytes are loaded into memory.
	if (data.left > SIZE_MAX) return NSetError(N_E_OVERFLOW, "WSQ stream is too large");
	N_CHECK(ReadStreamRest(hStream, data));
	Wsq::ByteSource source(data.bytes.get(), data.size);
	NResult result = Wsq::ReadHeaders(source, info.tables, tablesOnly);
	// The frame size is known once the headers are read, so a side of 1 to 95 is refused before
	// any decoding work.
	if (N_SUCCEEDED(result) && phImage) result = WsqInfoCheck(hInfo, nullptr);
	Wsq::DecodedImage decoded;
	if (N_SUCCEEDED(result) && phImage) result = Wsq::DecodeImage(source, info.tables, Wsq::defaultMaxPixels, decoded);
	// The stream ends up just past what the decoder used, also after a failure.
	const NResult seekResult = LeaveStreamAfter(hStream, data, source.Position());
	// A parsing or decoding error takes precedence over a failure to reposition the stream.
	N_CHECK(result);
	N_CHECK(seekResult);
	*pRead = NTrue;
	// The headers are already in info.tables, which is all that a call without an image asks for.
	if (!phImage) return N_OK;

	NSingle resolution = 0;
	// Takes the image resolution and the info's bit rate from the comment that came with the
	// tables.
	N_CHECK(Wsq::ReadCommentSettings(info.tables.hNistCom, &resolution, &info.bitRate));
	const NUInt32 width = info.tables.frame.width, height = info.tables.frame.height;
	HNImage hImage = nullptr;
	// The last step that can fail. Nothing below returns an error, so hImage needs no cleanup.
	N_CHECK(MakeImage(decoded, width, height, resolution, &hImage));
	info.useNistCom = (info.tables.flags & Wsq::tableFlagNistCom) != 0;
	if (flags & WSQ_KEEP_COEFFICIENTS)
	{
		Wsq::Tree tree;
		Wsq::BuildTree(width, height, tree);
		memcpy(info.subbands, tree.subbands, sizeof(info.subbands));
		// The info may already hold coefficients from an earlier read, so these are freed before
		// the new buffer is taken over.
		NFree(info.pCoefficients);
		info.pCoefficients = decoded.pCoefficients;
		info.coefficientCount = static_cast<NSizeType>(width) * height;
		// Ownership has moved to the info. Clearing the pointer here keeps decoded from holding
		// the same buffer.
		decoded.pCoefficients = nullptr;
	}
	*phImage = hImage;
	return N_OK;
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return N_OK;
}

NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return N_OK;
}

// Checks both sides: the frame stored in the info, which may be empty, and the image to be
// written.
NResult WriterCheck(HNImageWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	return WsqInfoCheck(hInfo, hImage);
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	N_CHECK(NCheckInstance(hWriter, WsqWriterTypeOf(), "hWriter"));
	N_CHECK(CheckInfo(hInfo));
	if ((flags & WSQ_TABLES_ONLY) && (flags & WSQ_NO_IMAGE_DATA))
		return NSetError(N_E_ARGUMENT, "flags is invalid", "flags");
	const WsqInfo &info = InfoOf(hInfo);

	// The encoder takes 8-bit gray only, so other pixel formats are converted into a temporary
	// image. Size, stride and resolution are then read from that copy, not from hImage.
	NHalfMadeObject gray;
	N_CHECK(NImageCreateFromImage(npfGrayscale, 0, hImage, 0, gray.Out()));
	NUInt32 width = 0, height = 0;
	NFloat resolution = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	N_CHECK(NImageGetWidth(gray.Get(), &width));
	N_CHECK(NImageGetHeight(gray.Get(), &height));
	N_CHECK(NImageGetHorzResolution(gray.Get(), &resolution));
	N_CHECK(NImageGetStride(gray.Get(), &stride));
	N_CHECK(NImageGetPixels(gray.Get(), &pPixels));

	Wsq::EncodeSettings settings;
	// The test also sends a rate that is not a number to the default, since such a comparison is
	// false.
	settings.bitRate = info.bitRate > 0 ? info.bitRate : defaultBitRate;
	settings.writeTables = !(flags & WSQ_TABLES_ONLY);
	settings.writeImage = !(flags & WSQ_NO_IMAGE_DATA);
	// Declared outside the block because settings keeps only the handle, which must stay valid
	// until EncodeGray has run.
	NHalfMadeObject comment;
	if (settings.writeTables && info.useNistCom)
	{
		// useNistCom is on by default, so writing tables needs an hNistCom in the info unless the
		// caller turns the setting off.
		if (!info.tables.hNistCom) return NSetErrorArgNull("hNistCom");
		N_CHECK(Wsq::BuildComment(static_cast<NInt32>(width), static_cast<NInt32>(height),
			Wsq::PixelsPerInch(resolution), static_cast<NSingle>(settings.bitRate), info.tables.hNistCom, comment.Out()));
		settings.hComment = comment.Get();
	}
	Wsq::ByteSink sink;
	N_CHECK(Wsq::EncodeGray(static_cast<const NByte *>(pPixels), static_cast<NInt32>(width),
		static_cast<NInt32>(height), stride, settings, sink));
	// Errors collected by the sink are checked before the stream is touched, so a failed encode
	// writes nothing to it.
	N_CHECK(sink.Result());
	N_CHECK(NStreamWrite(reinterpret_cast<NImageWriterInstance *>(hWriter)->hStream, sink.Data(), sink.Size()));
	return N_OK;
}

// Shared body of the array getters. A null arValues asks for the count alone, so callers can size
// their buffer first. For the 64 subbands, a null array returns 64, a length of 63 fails, and a
// length of 64 or more copies 64 values. Errors come back through the same return value as the
// count.
template <typename T>
NInt CopyOut(const T *pSource, NInt count, T *arValues, NInt valuesLength) noexcept
{
	if (!arValues) return count;
	if (valuesLength < count) return NSetError(N_E_ARGUMENT, "valuesLength is insufficient", "valuesLength");
	// An info without kept coefficients has a null source and a count of 0, so memcpy must be
	// skipped.
	if (count > 0) memcpy(arValues, pSource, static_cast<NSizeType>(count) * sizeof(T));
	return count;
}

const NByte startOfImage[] = {0xFF, 0xA0};
const NImageFormatSignature signatures[] = {{0, startOfImage, nullptr, 2}};

} // namespace

// Defines the type over NImageInfo and hooks in the functions that set up, dispose and check an
// info. The record and handle are globals of this module.
HNType WsqInfoTypeOf(void) noexcept
{
	return NTypeDefine<WsqInfo, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"WsqInfo",
		.pSetSlots = [](NImageInfoType &record) noexcept
		{
			record.type.pInit = InfoInit;
			record.type.pDispose = InfoDispose;
			record.pFillForWriting = FillForWriting;
		},
		.phGlobal = &hWsqInfoType});
}

namespace
{

HNType WsqReaderTypeOf() noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"WsqReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.pOpen = ReaderOpen;
				record.pRead = Read;
			},
			.phGlobal = &hWsqReaderType});
}

HNType WsqWriterTypeOf() noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"WsqWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.pOpen = WriterOpen;
				record.pCheck = WriterCheck;
				record.pWrite = Write;
			},
			.phGlobal = &hWsqWriterType});
}

} // namespace

// Ties the name, file pattern, signature and the three type functions together into one format
// object.
NResult NImageFormatCreateWsq(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"WSQ", u"wsq", u"*.wsq", signatures, 1, WsqInfoTypeOf, WsqReaderTypeOf,
		WsqWriterTypeOf, NFalse}, phImageFormat);
}

NResult WsqInfoGetBitRate(HNImageInfo hInfo, NFloat *pValue) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	N_CHECK_NULL(pValue);
	*pValue = InfoOf(hInfo).bitRate;
	return N_OK;
}

NResult WsqInfoSetBitRate(HNImageInfo hInfo, NFloat value) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	// Written as a negated range test so that a value that is not a number is refused too. Zero
	// fails and 8 passes.
	if (!(value > 0 && value <= 8)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	InfoOf(hInfo).bitRate = value;
	return N_OK;
}

NResult WsqInfoGetUseNistCom(HNImageInfo hInfo, NBool *pValue) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	N_CHECK_NULL(pValue);
	*pValue = InfoOf(hInfo).useNistCom;
	return N_OK;
}

NResult WsqInfoSetUseNistCom(HNImageInfo hInfo, NBool value) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	InfoOf(hInfo).useNistCom = value ? NTrue : NFalse;
	return N_OK;
}

// The rectangles are filled in only by a Read that made an image with WSQ_KEEP_COEFFICIENTS. The
// returned count is 64 either way.
NInt WsqInfoGetSubbands(HNImageInfo hInfo, WsqSubband *arValues, NInt valuesLength) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	return CopyOut(InfoOf(hInfo).subbands, Wsq::subbandCount, arValues, valuesLength);
}

NInt WsqInfoGetBinWidths(HNImageInfo hInfo, NDouble *arValues, NInt valuesLength) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	return CopyOut(InfoOf(hInfo).tables.quantization.binWidths, Wsq::subbandCount, arValues, valuesLength);
}

NInt WsqInfoGetZeroBinWidths(HNImageInfo hInfo, NDouble *arValues, NInt valuesLength) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	return CopyOut(InfoOf(hInfo).tables.quantization.zeroBinWidths, Wsq::subbandCount, arValues,
		valuesLength);
}

NInt WsqInfoGetCoefficients(HNImageInfo hInfo, NInt16 *arValues, NInt valuesLength) noexcept
{
	N_CHECK(CheckInfo(hInfo));
	const WsqInfo &info = InfoOf(hInfo);
	// At most 65535 x 65535 values would not fit the count; the decoder's
	// pixel limit keeps the kept coefficients far below that.
	return CopyOut(static_cast<const NInt16 *>(info.pCoefficients), static_cast<NInt>(info.coefficientCount),
		arValues, valuesLength);
}

// Either handle may be null, and its half of the check is then skipped. Read passes only the info,
// FillForWriting only the image, and WriterCheck both.
NResult WsqInfoCheck(HNImageInfo hInfo, HNImage hImage) noexcept
{
	if (hInfo)
	{
		N_CHECK(CheckInfo(hInfo));
		const Wsq::FrameHeader &frame = InfoOf(hInfo).tables.frame;
		if (!SideAllowed(frame.width) || !SideAllowed(frame.height))
			return NSetError(N_E_NOT_SUPPORTED, "One of WSQ image dimensions is too small");
	}
	if (hImage)
	{
		NPixelFormat pixelFormat = 0;
		NUInt32 width = 0, height = 0;
		N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
		N_CHECK(NImageGetWidth(hImage, &width));
		N_CHECK(NImageGetHeight(hImage, &height));
		if (NPixelFormatGetPixelType(pixelFormat) == nptUndefined)
			return NSetError(N_E_NOT_SUPPORTED, "WSQ format does not support images with undefined pixel type");
		if (width > maxSide || height > maxSide)
			return NSetError(N_E_NOT_SUPPORTED, "WSQ format does not support images with dimensions greater than 65535");
		// Stricter than the info check above: an image with a zero side is refused, while a zero
		// frame side in the info passes.
		if (width < minSide || height < minSide)
			return NSetError(N_E_ARGUMENT, "One of image dimensions is too small for WSQ format");
	}
	return N_OK;
}

