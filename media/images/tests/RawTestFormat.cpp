/*
 * Implements the raw test format as a set of callbacks that the type functions at the end put into
 * the library's type records; Create joins those types and a signature into a format object. When
 * reading, Open checks the start of the stream and rewinds, then Read takes one frame at a time,
 * leaving the stream at the next one. When writing, FillForWriting copies the image's size into
 * RawInfo, Check admits the pixel format, and Write relies on both. The callbacks return a
 * negative code on failure.
 */
#include "RawTestFormat.h"

#include <NImage.h>
#include <NMedia.h>
#include <NPixelFormat.h>
#include <NTypeDefinition.h>

#include "formats/ImageFileTypes.h"

#include <string.h>

std::u16string rawLastFillExtension;

namespace
{

// base has to stay the first member: the callbacks cast the library's info handle straight to
// RawInfo.
struct RawInfo
{
	NImageInfoInstance base;
	NUInt32 width;
	NUInt32 height;
};

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;

const NByte magic[4] = {'R', 'A', 'W', '8'};

// Returning the code lets a caller set the error and leave in one statement. The message may be
// null, as for the end of the stream.
NResult Fail(NResult code, const char *message) noexcept
{
	NErrorSetLastA(code, message, nullptr, 0, nullptr, NFalse);
	return code;
}

NResult ReadExactly(HNStream hStream, void *pBuffer, NSizeType count) noexcept
{
	NSizeType read = 0;
	const NResult result = NStreamRead(hStream, pBuffer, count, &read);
	if (result < 0) return result;
	// A short read counts as a failure, so callers never see a partly filled buffer reported as
	// success.
	return read == count ? 0 : Fail(N_E_END_OF_STREAM, nullptr);
}

// The top byte is widened before the shift, because a value of 128 or more would not fit a signed
// int after << 24. Bytes 44, 1, 0, 0 give 44 + 256 = 300.
NUInt32 Le32(const NByte *p) noexcept
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<NUInt32>(p[3]) << 24);
}

NResult FillForWriting(HNImageInfo hInfo, HNImage hImage, const NWChar *szExtension, NUInt32) noexcept
{
	rawLastFillExtension = szExtension ? std::u16string(szExtension) : u"<none>";
	// Write takes the header and its loop bounds from these two fields, so they have to match the
	// image being written.
	RawInfo *info = reinterpret_cast<RawInfo *>(hInfo);
	NResult result = NImageGetWidth(hImage, &info->width);
	if (result >= 0) result = NImageGetHeight(hImage, &info->height);
	return result;
}

HNStream StreamOf(HNImageReader hReader) noexcept
{
	return reinterpret_cast<NImageReaderInstance *>(hReader)->hStream;
}

// A further frame is assumed wherever bytes remain; whether they form one is left to Read. The
// output is written only if both stream calls succeed.
NResult HasMoreFrames(HNImageReader hReader, NBool *pValue) noexcept
{
	NLong position = 0, length = 0;
	NResult result = NStreamGetPosition(StreamOf(hReader), &position);
	if (result >= 0) result = NStreamGetLength(StreamOf(hReader), &length);
	if (result < 0) return result;
	*pValue = position < length;
	return 0;
}

NResult Open(HNImageReader hReader, NUInt32) noexcept
{
	NByte head[4];
	NResult result = ReadExactly(StreamOf(hReader), head, 4);
	if (result < 0) return result;
	if (memcmp(head, magic, 4) != 0) return Fail(N_E_FILE_FORMAT, "Not a raw test image");
	// Read expects the whole 12-byte header, so the four bytes just checked are given back.
	return NStreamSeek(StreamOf(hReader), -4, nsoCurrent);
}

// Bounded like a real decoder: the pixel count must fit what the stream holds.
NResult Read(HNImageReader hReader, NUInt32, HNImageInfo hInfo, HNImage *phImage, NBool *pRead) noexcept
{
	HNStream hStream = StreamOf(hReader);
	NByte head[12];
	NResult result = ReadExactly(hStream, head, sizeof(head));
	if (result < 0) return result;
	if (memcmp(head, magic, 4) != 0) return Fail(N_E_FILE_FORMAT, "Not a raw test image");
	RawInfo *info = reinterpret_cast<RawInfo *>(hInfo);
	info->width = Le32(head + 4);
	info->height = Le32(head + 8);
	NLong position = 0, length = 0;
	result = NStreamGetPosition(hStream, &position);
	if (result >= 0) result = NStreamGetLength(hStream, &length);
	if (result < 0) return result;
	// Widened before multiplying: 65536 * 65536 would be 0 in 32 bits and pass the size test
	// below.
	const NUInt64 pixels = static_cast<NUInt64>(info->width) * info->height;
	// The position is already past the header, so the difference is what remains for pixels. The
	// test comes before NImageCreate, so a false size in the header causes no large allocation.
	if (info->width == 0 || info->height == 0 || pixels > static_cast<NUInt64>(length - position))
		return Fail(N_E_FILE_FORMAT, "Raw test image is truncated");
	// Without an image to fill, the pixels are skipped, so the next call still starts at a frame
	// header. The width and height are already in the info.
	if (!phImage)
	{
		result = NStreamSeek(hStream, static_cast<NLong>(pixels), nsoCurrent);
		if (result >= 0) *pRead = NTrue;
		return result;
	}
	HNImage hImage = nullptr;
	result = NImageCreate(npfGrayscale, info->width, info->height, 0, 0, &hImage);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	if (result >= 0) result = NImageGetPixels(hImage, &pPixels);
	if (result >= 0) result = NImageGetStride(hImage, &stride);
	// Rows are read one by one because the stride may be larger than the width, while the stream
	// has no padding. The first failure ends the loop.
	for (NUInt32 y = 0; result >= 0 && y < info->height; y++)
		result = ReadExactly(hStream, static_cast<NByte *>(pPixels) + y * stride, info->width);
	// Until the end the image belongs to this function. On success it passes to the caller, and on
	// failure the outputs stay untouched.
	if (result < 0)
	{
		NObjectFree(hImage);
		return result;
	}
	*phImage = hImage;
	*pRead = NTrue;
	return 0;
}

NImageWriterInstance &WriterOf(HNImageWriter hWriter) noexcept
{
	return *reinterpret_cast<NImageWriterInstance *>(hWriter);
}

NResult CanWriteMoreFrames(HNImageWriter hWriter, NBool *pValue) noexcept
{
	*pValue = (WriterOf(hWriter).flags & rawMultiFrameFlag) != 0;
	return 0;
}

// Nothing is written up front, since each frame brings its own header.
NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return 0;
}

// Write does not look at the pixel format again: it emits width bytes per row, which is right for
// one byte per pixel.
NResult Check(HNImageWriter, HNImage hImage, HNImageInfo, NUInt32) noexcept
{
	NPixelFormat pixelFormat = 0;
	const NResult result = NImageGetPixelFormat(hImage, &pixelFormat);
	if (result < 0) return result;
	return pixelFormat == npfGrayscale ? 0 : Fail(N_E_ARGUMENT, "Raw test images are 8-bit gray");
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	const RawInfo *info = reinterpret_cast<const RawInfo *>(hInfo);
	NByte head[12] = {'R', 'A', 'W', '8'};
	for (int i = 0; i < 4; i++)
	{
		// The low byte goes first, matching Le32: a width of 300 is stored as 44, 1, 0, 0.
		head[4 + i] = static_cast<NByte>(info->width >> (8 * i));
		head[8 + i] = static_cast<NByte>(info->height >> (8 * i));
	}
	HNStream hStream = WriterOf(hWriter).hStream;
	NResult result = NStreamWrite(hStream, head, sizeof(head));
	void *pPixels = nullptr;
	NSizeType stride = 0;
	if (result >= 0) result = NImageGetPixels(hImage, &pPixels);
	if (result >= 0) result = NImageGetStride(hImage, &stride);
	for (NUInt32 y = 0; result >= 0 && y < info->height; y++)
		result = NStreamWrite(hStream, static_cast<const NByte *>(pPixels) + y * stride, info->width);
	// Positive results of the stream or image calls are reduced to plain 0.
	return result < 0 ? result : 0;
}

HNType InfoTypeOf() noexcept
{
	return NTypeDefine<RawInfo, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"RawTestInfo",
		.pSetSlots = [](NImageInfoType &record) noexcept { record.pFillForWriting = FillForWriting; }});
}

// The reader adds no fields, so the library's instance type serves as both its own type and its
// base. The writer below does the same.
HNType ReaderTypeOf() noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"RawTestReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.pGetHasMoreFrames = HasMoreFrames;
				record.pOpen = Open;
				record.pRead = Read;
			}});
}

HNType WriterTypeOf() noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"RawTestWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.pGetCanWriteMoreFrames = CanWriteMoreFrames;
				record.pOpen = WriterOpen;
				record.pCheck = Check;
				record.pWrite = Write;
			}});
}

const NImageFormatSignature rawSignatures[] = {{0, magic, nullptr, 4}};
const NByte tail[4] = {'T', 'A', 'I', 'L'};
const NImageFormatSignature tailSignatures[] = {{-4, tail, nullptr, 4}};

// The signature count is fixed at 1, so the array passed in needs at least one element.
HNImageFormat Create(const NImageFormatSignature *signatures) noexcept
{
	HNImageFormat hFormat = nullptr;
	NImageFormatCreateFrom({u"Raw test", u"raw", u"*.raw;*.gray", signatures, 1, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, &hFormat);
	return hFormat;
}

} // namespace

HNImageFormat RawTestFormatCreate()
{
	return Create(rawSignatures);
}

HNImageFormat TailTestFormatCreate()
{
	return Create(tailSignatures);
}

RegistrySlotSwap::RegistrySlotSwap(HNImageFormat hSlot, HNImageFormat hFormat) : hSlot_(hSlot)
{
	// The NObject part at the start is left out, so the slot keeps its own object header and takes
	// over just the format's fields. The copy is bytewise and takes no references, so whatever
	// hFormat's fields point to must outlive the swap.
	constexpr size_t start = sizeof(NObject), size = sizeof(NImageFormatInstance) - sizeof(NObject);
	// Stops the build if the record outgrows the buffer, instead of letting memcpy run past it.
	static_assert(size <= sizeof(saved_));
	memcpy(saved_, reinterpret_cast<char *>(hSlot) + start, size);
	memcpy(reinterpret_cast<char *>(hSlot) + start, reinterpret_cast<char *>(hFormat) + start, size);
}

RegistrySlotSwap::~RegistrySlotSwap()
{
	constexpr size_t start = sizeof(NObject), size = sizeof(NImageFormatInstance) - sizeof(NObject);
	// Puts back the bytes saved by the constructor. Nested swaps of one slot have to end in
	// reverse order, which block scope ensures.
	memcpy(reinterpret_cast<char *>(hSlot_) + start, saved_, size);
}
