/*
 * Reads and writes NIST IHead grey images and registers the format with its info, reader and
 * writer types. The parsed header lives inside the info object: Read fills it from the stream, and
 * Write works on a copy completed from the image. A read checks the header's limits and then the
 * bytes left in the stream before it allocates an image, and it picks plain rows or lossless
 * decoding by the compression field. Writing converts the image to the header's grey format and
 * stores plain rows.
 */
#include <NIHead.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NImageLoadSave.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "MediaCheck.h"
#include "formats/ImageFileTypes.h"
#include "nist/IHeadHeader.h"
#include "nist/IHeadLossless.h"

#include <string.h>

namespace
{

struct IHeadInfo
{
	// Must stay the first member, because an info handle is cast both to this struct and to its
	// base.
	NImageInfoInstance base;
	IHead::Header header;
};

// The largest image a reader allocates for, in pixels.
constexpr NUInt64 maxPixels = NUInt64{1} << 28;

NImageInfoType infoRecord;
NImageReaderType readerRecord;
NImageWriterType writerRecord;
HNType hIHeadInfoType;
HNType hIHeadReaderType;
HNType hIHeadWriterType;

// Declared early because Read and Write check their handles against these types, whose definitions
// in turn refer to Read and Write.
HNType IHeadReaderTypeOf() noexcept;
HNType IHeadWriterTypeOf() noexcept;

// The cast is unchecked; Read, Write and IHeadInfoCheck call CheckInfo before using it on a handle
// they were given.
IHead::Header &HeaderOf(HNImageInfo hInfo) noexcept
{
	return reinterpret_cast<IHeadInfo *>(hInfo)->header;
}

NResult CheckInfo(HNImageInfo hInfo) noexcept
{
	return NCheckInstance(hInfo, IHeadInfoTypeOf(), "hInfo");
}

NResult InfoInit(HNObject hObject) noexcept
{
	IHead::InitHeader(HeaderOf(hObject));
	return N_OK;
}

// Prepares an info for saving as 8-bit grey, with 255 as the matching white value. The image is
// checked first and without an info, so the header is left untouched when the image cannot be
// stored.
NResult FillForWriting(HNImageInfo hInfo, HNImage hImage, const NWChar *, NUInt32) noexcept
{
	N_CHECK(IHeadInfoCheck(nullptr, hImage));
	IHead::Header &header = HeaderOf(hInfo);
	header.depth = 8;
	header.whitePixel = 255;
	return N_OK;
}

// The grey pixel format of the header's depth and sign.
NResult PixelFormatOf(const IHead::Header &header, NPixelFormat *pValue) noexcept
{
	return NPixelFormatMake(nptGrayscale, necNone, 1, header.isSigned ? ncfSigned : ncfUnsigned,
		static_cast<NInt>(header.depth), 0, NFalse, pValue);
}

// Turns a short read into an error, so callers can rely on the whole buffer being filled.
NResult ReadExactly(HNStream hStream, void *pBuffer, NSizeType count) noexcept
{
	NSizeType read = 0;
	N_CHECK(NStreamRead(hStream, pBuffer, count, &read));
	if (read != count) return NSetError(N_E_END_OF_STREAM, "Unexpected end of stream");
	return N_OK;
}

NResult StreamRemaining(HNStream hStream, NUInt64 *pValue) noexcept
{
	NLong position = 0, length = 0;
	N_CHECK(NStreamGetPosition(hStream, &position));
	N_CHECK(NStreamGetLength(hStream, &length));
	*pValue = length > position ? static_cast<NUInt64>(length - position) : 0;
	return N_OK;
}

// Frees its block on every way out, including the early returns hidden in N_CHECK.
struct Buffer
{
	NByte *p = nullptr;
	~Buffer() { NFree(p); }
};

// Refuses, before the image is allocated, pixel data the stream cannot
// hold: stored rows must all be there, and coded pixels take a bit each at
// least.  *pDataSize: the compressed bytes to read.
NResult CheckDataSize(HNStream hStream, const IHead::Header &header, NUInt64 rowSize, NSizeType *pDataSize) noexcept
{
	NUInt64 remaining = 0;
	N_CHECK(StreamRemaining(hStream, &remaining));
	if (header.compression == IHead::compressionNone)
	{
		// A 500 by 400 image with 500-byte rows needs 200000 bytes after the header. *pDataSize is
		// left alone in this case, as only compressed data uses it.
		if (rowSize * header.height > remaining) return NSetError(N_E_END_OF_STREAM, "IHead pixel data is truncated");
		return N_OK;
	}
	// The stated length is trusted only as far as the stream holds bytes.
	const NUInt64 size = header.compressedLength < remaining ? header.compressedLength : remaining;
	// At one bit per pixel at least, 500 by 400 pixels need 25000 bytes; fewer than that cannot be
	// a complete image.
	if (static_cast<NUInt64>(header.width) * header.height > size * 8)
		return NSetError(N_E_END_OF_STREAM, "IHead compressed data is truncated");
	*pDataSize = static_cast<NSizeType>(size);
	return N_OK;
}

NResult ReadRows(HNStream hStream, const IHead::Header &header, NUInt64 rowSize, HNImage hImage) noexcept
{
	void *pPixels = nullptr;
	NSizeType stride = 0;
	N_CHECK(NImageGetPixels(hImage, &pPixels));
	N_CHECK(NImageGetStride(hImage, &stride));
	Buffer row;
	// An empty row still asks for one byte, so a zero-size allocation never arises.
	N_CHECK(NAllocRowRaw(rowSize ? static_cast<NSizeType>(rowSize) : 1, 1, reinterpret_cast<void **>(&row.p)));
	// The file's rows and the image's rows may differ in length. Copying the shorter of the two
	// stays inside both buffers.
	const NSizeType copied = rowSize < stride ? static_cast<NSizeType>(rowSize) : stride;
	for (NUInt32 y = 0; y < header.height; y++)
	{
		// The full file row is read even when less of it is copied, which keeps the stream lined
		// up with the start of the next row.
		N_CHECK(ReadExactly(hStream, row.p, static_cast<NSizeType>(rowSize)));
		memcpy(static_cast<NByte *>(pPixels) + y * stride, row.p, copied);
	}
	return N_OK;
}

// Loads all the coded bytes, decodes them to one byte per pixel with no gaps between rows, then
// copies row by row because the image's stride may be larger than its width. size is the figure
// from CheckDataSize, already limited to what the stream holds.
NResult ReadCompressed(HNStream hStream, const IHead::Header &header, NSizeType size, HNImage hImage) noexcept
{
	Buffer data, pixels;
	N_CHECK(NAllocRowRaw(size ? size : 1, 1, reinterpret_cast<void **>(&data.p)));
	N_CHECK(ReadExactly(hStream, data.p, size));
	const NSizeType width = header.width;
	N_CHECK(NAllocRowRaw(width * header.height, 1, reinterpret_cast<void **>(&pixels.p)));
	N_CHECK(IHead::DecodeLossless(data.p, size, header.width, header.height, pixels.p));
	void *pPixels = nullptr;
	NSizeType stride = 0;
	N_CHECK(NImageGetPixels(hImage, &pPixels));
	N_CHECK(NImageGetStride(hImage, &stride));
	for (NUInt32 y = 0; y < header.height; y++)
		memcpy(static_cast<NByte *>(pPixels) + y * stride, pixels.p + y * width, width);
	return N_OK;
}

NResult ReaderOpen(HNImageReader, NUInt32) noexcept
{
	return N_OK;
}

// Reads the header into the caller's info, and the pixels too if an image is wanted. *pRead is set
// as soon as the header parses, so it stays true even if a later step fails.
NResult Read(HNImageReader hReader, NUInt32, HNImageInfo hInfo, HNImage *phImage, NBool *pRead) noexcept
{
	N_CHECK(NCheckInstance(hReader, IHeadReaderTypeOf(), "hReader"));
	N_CHECK(CheckInfo(hInfo));
	HNStream hStream = reinterpret_cast<NImageReaderInstance *>(hReader)->hStream;
	IHead::Header &header = HeaderOf(hInfo);
	NByte bytes[IHead::headerBytes];
	N_CHECK(ReadExactly(hStream, bytes, sizeof(bytes)));
	N_CHECK(IHead::ParseHeader(bytes, header));
	*pRead = NTrue;
	// Without phImage only the info is wanted; the stream is then left just behind the header.
	if (!phImage) return N_OK;

	NUInt64 rowSize = 0;
	// The order matters: the size limits come first and give rowSize, CheckDataSize then compares
	// it with the stream, and the image is allocated only after both, so a short file with a huge
	// stated size costs no memory.
	N_CHECK(IHead::CheckForReading(header, maxPixels, &rowSize));
	NSizeType dataSize = 0;
	N_CHECK(CheckDataSize(hStream, header, rowSize, &dataSize));
	NPixelFormat pixelFormat = 0;
	N_CHECK(PixelFormatOf(header, &pixelFormat));
	NHalfMadeObject image;
	N_CHECK(NImageCreate(pixelFormat, header.width, header.height, 0, 0, image.Out()));
	// The header has a single density, which serves both directions.
	N_CHECK(NImageSetHorzResolution(image.Get(), static_cast<NFloat>(header.density)));
	N_CHECK(NImageSetVertResolution(image.Get(), static_cast<NFloat>(header.density)));
	if (header.compression == IHead::compressionNone)
		N_CHECK(ReadRows(hStream, header, rowSize, image.Get()));
	else
		N_CHECK(ReadCompressed(hStream, header, dataSize, image.Get()));
	// Handed over only once all pixels are in; until then the holder frees the image on failure.
	image.Release(phImage);
	return N_OK;
}

NResult WriterOpen(HNImageWriter, NUInt32) noexcept
{
	return N_OK;
}

NResult WriterCheck(HNImageWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	return IHeadInfoCheck(hInfo, hImage);
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32) noexcept
{
	N_CHECK(NCheckInstance(hWriter, IHeadWriterTypeOf(), "hWriter"));
	N_CHECK(CheckInfo(hInfo));
	// A copy, so the caller's info keeps its own size and density.
	IHead::Header header = HeaderOf(hInfo);
	NUInt64 rowSize = 0;
	// Checks the header as the caller left it. The rowSize found here is replaced by the second
	// check, which runs after the image's width and height are in place.
	N_CHECK(IHead::CheckForReading(header, UINT64_MAX, &rowSize));
	NFloat resolution = 0;
	N_CHECK(NImageGetWidth(hImage, &header.width));
	N_CHECK(NImageGetHeight(hImage, &header.height));
	N_CHECK(NImageGetHorzResolution(hImage, &resolution));
	// Rounds to the nearest whole number, so 196.85 is stored as 197. A negative, too large or NaN
	// resolution fails the comparison and is stored as 0.
	header.density = resolution >= 0 && resolution <= IHead::maxFieldValue ? static_cast<NUInt32>(resolution + 0.5) : 0;
	header.compressedLength = 0;
	N_CHECK(IHead::CheckForReading(header, UINT64_MAX, &rowSize));

	NPixelFormat pixelFormat = 0;
	N_CHECK(PixelFormatOf(header, &pixelFormat));
	NHalfMadeObject converted;
	// Converts whatever the image holds to the depth and sign the header states, so the rows match
	// the header.
	N_CHECK(NImageCreateFromImage(pixelFormat, 0, hImage, 0, converted.Out()));
	void *pPixels = nullptr;
	NSizeType stride = 0;
	N_CHECK(NImageGetPixels(converted.Get(), &pPixels));
	N_CHECK(NImageGetStride(converted.Get(), &stride));

	NByte bytes[IHead::headerBytes];
	// Conversion and header formatting both come before the first stream write, so a failure in
	// either leaves the stream untouched.
	N_CHECK(IHead::FormatHeader(header, bytes));
	HNStream hStream = reinterpret_cast<NImageWriterInstance *>(hWriter)->hStream;
	N_CHECK(NStreamWrite(hStream, bytes, sizeof(bytes)));
	Buffer row;
	N_CHECK(NCAllocRowRaw(rowSize ? static_cast<NSizeType>(rowSize) : 1, 1, reinterpret_cast<void **>(&row.p)));
	// Takes the shorter of file row and image stride, so the copy stays inside both, while rowSize
	// bytes are still written for each row as the header implies.
	const NSizeType copied = rowSize < stride ? static_cast<NSizeType>(rowSize) : stride;
	for (NUInt32 y = 0; y < header.height; y++)
	{
		memcpy(row.p, static_cast<const NByte *>(pPixels) + y * stride, copied);
		N_CHECK(NStreamWrite(hStream, row.p, static_cast<NSizeType>(rowSize)));
	}
	return N_OK;
}

// The reader adds no state of its own, so the base instance type is used for it as well; the
// writer does the same.
HNType IHeadReaderTypeOf() noexcept
{
	return NTypeDefine<NImageReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"IHeadReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.pOpen = ReaderOpen;
				record.pRead = Read;
			},
			.phGlobal = &hIHeadReaderType});
}

HNType IHeadWriterTypeOf() noexcept
{
	return NTypeDefine<NImageWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"IHeadWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.pOpen = WriterOpen;
				record.pCheck = WriterCheck;
				record.pWrite = Write;
			},
			.phGlobal = &hIHeadWriterType});
}

const NByte headerSize[] = {'2', '8', '8', 0, 0, 0, 0, 0};
// The length counts the zero bytes of headerSize too, so the two have to change together.
const NImageFormatSignature signatures[] = {{0, headerSize, nullptr, 8}};

} // namespace

HNType IHeadInfoTypeOf(void) noexcept
{
	// Unlike the reader and writer, the info has its own instance type to make room for the
	// header, which InfoInit sets up when an object is created.
	return NTypeDefine<IHeadInfo, NImageInfoInstance, NImageInfoType>(infoRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageInfoTypeOf, .szName = u"IHeadInfo",
		.pSetSlots = [](NImageInfoType &record) noexcept
		{
			record.type.pInit = InfoInit;
			record.pFillForWriting = FillForWriting;
		},
		.phGlobal = &hIHeadInfoType});
}

NResult NImageFormatCreateIHead(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"NIST IHead", u"pct", u"*.pct", signatures, 1, IHeadInfoTypeOf,
		IHeadReaderTypeOf, IHeadWriterTypeOf, NFalse}, phImageFormat);
}

// Either argument may be null and only what is given is checked. FillForWriting passes just an
// image, and an info passed alone may be compressed, since that is valid for reading.
NResult IHeadInfoCheck(HNImageInfo hInfo, HNImage hImage) noexcept
{
	if (hInfo)
	{
		N_CHECK(CheckInfo(hInfo));
		IHead::Header header = HeaderOf(hInfo);
		// Writers store rows uncompressed whatever the info says.
		if (hImage && header.compression != IHead::compressionNone)
			return NSetError(N_E_NOT_SUPPORTED, "Not supported compression in IHead file");
		NUInt64 rowSize = 0;
		// No pixel cap is set, unlike in Read, because nothing is allocated from these sizes here.
		// The row size is not needed and is dropped.
		N_CHECK(IHead::CheckForReading(header, UINT64_MAX, &rowSize));
	}
	if (hImage)
	{
		NPixelFormat pixelFormat = 0;
		NUInt32 width = 0, height = 0;
		N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
		N_CHECK(NImageGetWidth(hImage, &width));
		N_CHECK(NImageGetHeight(hImage, &height));
		if (NPixelFormatGetPixelType(pixelFormat) == nptUndefined)
			return NSetError(N_E_NOT_SUPPORTED, "IHead format does not support images with undefined pixel type");
		// The header has to hold both sizes, so each must fit its field: 9999999 is accepted and
		// 10000000 is refused.
		if (width > IHead::maxFieldValue || height > IHead::maxFieldValue)
			return NSetError(N_E_NOT_SUPPORTED, "IHead format does not support images with dimensions greater than 9999999");
	}
	return N_OK;
}

