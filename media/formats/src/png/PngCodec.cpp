// libpng reports errors by a long jump back to the operation.  The frames
// the jump crosses hold no C++ object with a destructor: every owned handle
// lives in a session record that the clean-up frees.

#include "png/PngFormatTypes.h"

#include "MediaCheck.h"

#include <NImage.h>
#include <NObject.h>

#include <png.h>
#include <math.h>
#include <string.h>

namespace
{

// PNG decoding is not bounded by the file size (zlib expands about 1000:1),
// so chunks that libpng buffers whole are capped instead.
constexpr png_alloc_size_t chunkMallocMax = 16u << 20;
// Nor is the image a header announces: its pixels are capped.
constexpr NUInt64 maxImageBytes = NUInt64(1) << 30;

// One record serves one read or write and lives in the frame of PngReadImage or PngWriteImage. Its
// address is both libpng's error pointer and its I/O pointer, which is how the callbacks reach the
// stream and the message buffer, so it must outlive the png struct.
struct PngSession
{
	png_structp png;
	png_infop info;
	HNStream hStream;
	// Owned by the session while reading, until PngReadImage hands it over; while writing it is
	// the caller's image and is not freed here.
	HNImage hImage;
	HNImage hRows; // the image in the writer's row format, when it differs
	char message[200];
};

// libpng requires its error handler not to return. The text is copied before the jump because
// CodecFailure reads it once control is back at the setjmp in Read or Write.
void OnError(png_structp png, png_const_charp message)
{
	PngSession *session = static_cast<PngSession *>(png_get_error_ptr(png));
	strncpy(session->message, message ? message : "", sizeof(session->message) - 1);
	// strncpy writes no terminator when the text fills all 199 bytes it may use.
	session->message[sizeof(session->message) - 1] = 0;
	png_longjmp(png, 1);
}

void OnRead(png_structp png, png_bytep data, png_size_t length)
{
	PngSession *session = static_cast<PngSession *>(png_get_io_ptr(png));
	NSizeType read = 0;
	// libpng needs exactly the length it asked for, so a stream that ends early is an error even
	// when the call itself succeeds.
	if (NStreamRead(session->hStream, data, length, &read) < 0 || read != length) png_error(png, "NStream read failed");
}

void OnWrite(png_structp png, png_bytep data, png_size_t length)
{
	PngSession *session = static_cast<PngSession *>(png_get_io_ptr(png));
	if (NStreamWrite(session->hStream, data, length) < 0) png_error(png, "NStream write failed");
}

void OnFlush(png_structp png)
{
	PngSession *session = static_cast<PngSession *>(png_get_io_ptr(png));
	if (NStreamFlush(session->hStream) < 0) png_error(png, "NStream flush failed");
}

NResult CodecFailure(const PngSession &session) noexcept
{
	return NSetError(N_E_EXTERNAL, session.message[0] ? session.message : nullptr);
}

// Rounds to hundredths to hide the loss from whole pixels per metre: 11811 * 2.54 = 29999.94,
// rounded to 30000, gives 300.0 rather than 299.9994.
NFloat DotsPerInch(png_uint_32 perMetre) noexcept
{
	return static_cast<NFloat>(round(perMetre * 2.54) / 100.0);
}

// The reverse of DotsPerInch, to the nearest whole number: 300 gives 30000 / 2.54 = 11811.02,
// stored as 11811, which reads back as 300.
png_uint_32 PerMetre(NFloat dotsPerInch) noexcept
{
	const double value = floor(dotsPerInch * 100.0 / 2.54 + 0.5);
	return value > 4294967296.0 ? 0 : static_cast<png_uint_32>(value);
}

NResult CreateImage(PngSession &s, PngInfoInstance &info) noexcept
{
	NPixelFormat pixelFormat = 0;
	// Derives the pixel format from the bit depth and colour type, so Read must have filled the
	// info first, with a compression level in 0..9 as well.
	N_CHECK(PngInfoValidate(&info.base.header, nullptr, &pixelFormat));
	// Tested before anything is allocated. An image of 20000 by 20000 at 24 bits needs
	// 1,200,000,000 bytes, above the cap of 1,073,741,824, and is refused.
	if (NUInt64(info.width) * info.height * NPixelFormatGetBitsPerPixel(pixelFormat) / 8 > maxImageBytes)
		return NSetError(N_E_NOT_SUPPORTED, "Image too large");
	if (info.colourType == PNG_COLOR_TYPE_PALETTE)
	{
		png_colorp palette = nullptr;
		int count = 0;
		if (!png_get_PLTE(s.png, s.info, &palette, &count)) count = 0;
		// A png_color is three bytes, hence count * 3 for the size in bytes next to the count of
		// entries.
		N_CHECK(NImageCreateEx(pixelFormat, nullptr, 0, nullptr, 0, palette, static_cast<NSizeType>(count) * 3, count,
			info.width, info.height, 0, 0, &s.hImage));
	}
	else
		N_CHECK(NImageCreate(pixelFormat, info.width, info.height, 0, 0, &s.hImage));
	N_CHECK(NImageSetHorzResolution(s.hImage, info.horzResolution));
	N_CHECK(NImageSetVertResolution(s.hImage, info.vertResolution));
	return NPassError(NImageSetResolutionIsAspectRatio(s.hImage, info.resolutionIsAspectRatio));
}

// Runs under the session's recovery point; the caller frees the session.
NResult Read(PngSession &s, PngInfoInstance &info, bool wantImage) noexcept
{
	// Any libpng error below comes back here as a second, nonzero return. The buffer is valid only
	// while this frame is live, which is why Read and Write each set their own.
	if (setjmp(png_jmpbuf(s.png))) return CodecFailure(s);
	png_set_read_fn(s.png, &s, OnRead);
	png_read_info(s.png, s.info);
	png_uint_32 width = 0, height = 0;
	int bitDepth = 0, colourType = 0, interlace = 0;
	png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
	info.width = width;
	info.height = height;
	png_uint_32 x = 0, y = 0;
	int unit = -1;
	info.horzResolution = info.vertResolution = 0;
	info.resolutionIsAspectRatio = NFalse;
	// Without this chunk, or with a unit not handled here, both resolutions stay 0, which Write
	// treats as nothing to store.
	if (png_get_pHYs(s.png, s.info, &x, &y, &unit))
	{
		if (unit == PNG_RESOLUTION_METER)
		{
			info.horzResolution = DotsPerInch(x);
			info.vertResolution = DotsPerInch(y);
		}
		else if (unit == PNG_RESOLUTION_UNKNOWN)
		{
			// With no unit the two numbers only mean something relative to each other, so they are
			// kept unconverted and flagged as a ratio.
			info.horzResolution = static_cast<NFloat>(x);
			info.vertResolution = static_cast<NFloat>(y);
			info.resolutionIsAspectRatio = NTrue;
		}
	}
	// The level used to pack the file is not looked up; 6 matches what InfoInit gives a new info.
	info.compressionLevel = 6;
	info.bitDepth = bitDepth;
	info.colourType = colourType;
	info.interlaceType = interlace;
	// A header-only request ends here with s.hImage still null and no pixel decoded.
	if (!wantImage) return 0;

	N_CHECK(CreateImage(s, info));
	// PNG stores 16-bit samples high byte first; the swap delivers them low byte first. This and
	// the interlace handling must be set up before png_read_update_info, which fixes the row size
	// tested below.
	if (bitDepth == 16) png_set_swap(s.png);
	const int passes = png_set_interlace_handling(s.png);
	png_read_update_info(s.png, s.info);
	NSizeType stride = 0;
	void *pPixels = nullptr;
	N_CHECK(NImageGetStride(s.hImage, &stride));
	N_CHECK(NImageGetPixels(s.hImage, &pPixels));
	// png_read_row writes a whole row without knowing the buffer's size, so a row longer than the
	// stride would run into the next one, or past the end on the last.
	if (png_get_rowbytes(s.png, s.info) > stride) return NSetErrorFileFormat();
	// An interlaced file takes 7 passes, others 1. Each pass adds its pixels to rows left by the
	// one before, so the buffer must stay untouched between passes.
	for (int pass = 0; pass < passes; pass++)
		for (png_uint_32 row = 0; row < height; row++)
			png_read_row(s.png, static_cast<png_bytep>(pPixels) + row * stride, nullptr);
	return 0;
}

NResult Write(PngSession &s, const PngInfoInstance &info) noexcept
{
	if (setjmp(png_jmpbuf(s.png))) return CodecFailure(s);
	// Only stride and pixels come from the converted copy; size, resolution and palette are taken
	// from the caller's image.
	HNImage hSource = s.hRows ? s.hRows : s.hImage;
	NUInt32 width = 0, height = 0;
	NPixelFormat pixelFormat = 0;
	NFloat horz = 0, vert = 0;
	NBool isAspect = NFalse;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	N_CHECK(NImageGetWidth(s.hImage, &width));
	N_CHECK(NImageGetHeight(s.hImage, &height));
	N_CHECK(NImageGetPixelFormat(s.hImage, &pixelFormat));
	N_CHECK(NImageGetHorzResolution(s.hImage, &horz));
	N_CHECK(NImageGetVertResolution(s.hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(s.hImage, &isAspect));
	N_CHECK(NImageGetStride(hSource, &stride));
	N_CHECK(NImageGetPixels(hSource, &pPixels));

	png_set_write_fn(s.png, &s, OnWrite, OnFlush);
	png_set_IHDR(s.png, s.info, width, height, info.bitDepth, info.colourType, info.interlaceType,
		PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
	if (NSampleFormatIsIndexed(pixelFormat))
	{
		const void *pPalette = nullptr;
		NInt length = 0;
		N_CHECK(NImageGetPalette(s.hImage, &pPalette));
		N_CHECK(NImageGetPaletteLength(s.hImage, &length));
		png_set_PLTE(s.png, s.info, static_cast<png_const_colorp>(pPalette), length);
	}
	png_set_compression_level(s.png, info.compressionLevel);
	// Unless both values are positive no pHYs chunk is written, and such a file reads back with
	// resolution 0.
	if (horz > 0 && vert > 0)
	{
		if (isAspect)
			png_set_pHYs(s.png, s.info, static_cast<png_uint_32>(floor(horz + 0.5)),
				static_cast<png_uint_32>(floor(vert + 0.5)), PNG_RESOLUTION_UNKNOWN);
		else
			png_set_pHYs(s.png, s.info, PerMetre(horz), PerMetre(vert), PNG_RESOLUTION_METER);
	}
	png_write_info(s.png, s.info);
	// Sample transformations for writing are set after png_write_info. Rows hold 16-bit samples
	// low byte first, the reverse of the file.
	if (info.bitDepth > 8) png_set_swap(s.png);
	const int passes = png_set_interlace_handling(s.png);
	// Every pass is given all the rows; libpng picks the pixels that belong to the pass.
	for (int pass = 0; pass < passes; pass++)
		for (NUInt32 row = 0; row < height; row++)
			png_write_row(s.png, static_cast<png_const_bytep>(pPixels) + row * stride);
	png_write_end(s.png, nullptr);
	return 0;
}

} // namespace

NResult PngReadImage(HNStream hStream, PngInfoInstance &info, HNImage *phImage) noexcept
{
	PngSession s{};
	s.hStream = hStream;
	s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, nullptr);
	if (s.png) s.info = png_create_info_struct(s.png);
	// Covers both failures: if the png struct was not created, info was never set and is still
	// null.
	if (!s.info)
	{
		png_destroy_read_struct(&s.png, nullptr, nullptr);
		return NSetError(N_E_FAILED);
	}
	// Has to precede Read, where png_read_info already buffers chunks.
	png_set_chunk_malloc_max(s.png, chunkMallocMax);
	const NResult result = Read(s, info, phImage != nullptr);
	png_destroy_read_struct(&s.png, &s.info, nullptr);
	// The image may exist already when a later row fails, so it is released here. On success
	// ownership passes to the caller, and *phImage is written only then.
	if (result < 0)
	{
		NObjectFree(s.hImage);
		return result;
	}
	if (phImage) *phImage = s.hImage;
	return 0;
}

NResult PngWriteImage(HNStream hStream, HNImage hImage, const PngInfoInstance &info, NPixelFormat rowFormat) noexcept
{
	PngSession s{};
	s.hStream = hStream;
	s.hImage = hImage;
	NPixelFormat pixelFormat = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	// hRows stays null when the formats agree, and Write then uses the image's own pixels. No
	// libpng struct exists yet, so returning early leaves none behind.
	if (pixelFormat != rowFormat) N_CHECK(NImageCreateFromImage(rowFormat, 0, hImage, 0, &s.hRows));
	s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnError, nullptr);
	if (s.png) s.info = png_create_info_struct(s.png);
	NResult result = 0;
	if (!s.info)
		result = NSetError(N_E_FAILED);
	else
		result = Write(s, info);
	png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
	NObjectFree(s.hRows);
	return result;
}
