// libjpeg reports errors by a long jump back to the operation.  The frames
// the jump crosses hold no C++ object with a destructor: owned handles and
// buffers live in a session record that the clean-up frees.

#include "jpeg/JpegFormatTypes.h"

#include "MediaCheck.h"
#include "codecs/JpegLossless.h"

#include <NImage.h>
#include <NObject.h>

#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <string.h>

namespace
{

// The decoder's working memory and output are capped: a few header bytes
// can announce a 65500 x 65500 frame, and a progressive stream can carry
// thousands of tiny scans.
constexpr NUInt64 maxOutputBytes = NUInt64(1) << 30;
// 512 MiB, handed to libjpeg's memory manager in ReadLossy.
constexpr long maxCodecMemory = 512L << 20;
constexpr int maxScans = 1000;

// What libjpeg sees as its error manager, extended by the jump target and the message. The manager
// must stay the first member, because OnError casts the pointer to it back to the whole record.
struct JpegErrorRoute
{
	jpeg_error_mgr manager;
	jmp_buf recovery;
	char message[JMSG_LENGTH_MAX];
};

struct ScanLimit
{
	jpeg_progress_mgr manager;
};

// libjpeg requires that its error_exit does not return. The text is formatted here, while the
// codec still has the error's parameters, and the setjmp branch of the running operation reports
// it.
void OnError(j_common_ptr codec)
{
	JpegErrorRoute *route = reinterpret_cast<JpegErrorRoute *>(codec->err);
	route->message[0] = 0;
	codec->err->format_message(codec, route->message);
	longjmp(route->recovery, 1);
}

// libjpeg calls this repeatedly while it works. Input scan 1001 ends the decoding through the same
// recovery point as a library error.
void OnProgress(j_common_ptr codec)
{
	j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(codec);
	// The cast holds for a decompressor only, so the flag, which both codec structures share, is
	// tested before the scan number is read.
	if (decoder->is_decompressor && decoder->input_scan_number > maxScans)
	{
		JpegErrorRoute *route = reinterpret_cast<JpegErrorRoute *>(codec->err);
		snprintf(route->message, sizeof(route->message), "Too many scans");
		longjmp(route->recovery, 1);
	}
}

// Everything a lossy read must release. It lives in JpegReadImage's frame, outside the function
// that calls setjmp, so its contents are still valid after the jump.
struct ReadSession
{
	JpegErrorRoute error;
	ScanLimit limit;
	jpeg_decompress_struct decoder;
	bool created;
	HNImage hImage;
};

// A Huffman-coded frame cannot have more blocks than eight times the bytes
// that follow its first scan header: a block takes at least one bit (a
// one-bit code for a DC difference of zero, its AC coefficients left to
// end-of-band runs).  So a header that declares a frame far beyond its data
// is refused before anything is allocated, while a cut-off file that keeps
// that much decodes as far as its data goes.  No such floor holds for an
// arithmetic-coded frame: its coder learns that flat blocks repeat and
// codes each in a small fraction of a bit, so only the output cap bounds it.
NResult CheckCodedData(const jpeg_decompress_struct &decoder) noexcept
{
	// Example for the test below: a grey 65500 x 65500 frame has 8188 x 8188 = 67043344 blocks and
	// so needs at least 8380418 bytes after the scan header.
	if (decoder.arith_code) return N_OK;
	NUInt64 blocks = 0;
	for (int c = 0; c < decoder.num_components; c++)
		blocks += NUInt64(decoder.comp_info[c].width_in_blocks) * decoder.comp_info[c].height_in_blocks;
	// jpeg_mem_src supplies the whole input as one buffer, so what is left in it is all that
	// follows the scan header. This holds only between reading the header and starting to
	// decompress.
	if (blocks > NUInt64(decoder.src->bytes_in_buffer) * 8)
		return NSetErrorFileFormat("Entropy-coded data ends too early");
	return N_OK;
}

NFloat Scaled(NUInt16 density, NUInt8 unit) noexcept
{
	// Unit 2 is dots per centimetre, converted to dots per inch: 118 becomes 299.72. Other units
	// pass unchanged.
	return unit == 2 ? static_cast<NFloat>(density * 2.54) : static_cast<NFloat>(density);
}

void FillResolution(JpegInfoInstance &info, NUInt8 unit, NUInt16 x, NUInt16 y) noexcept
{
	// Unit 0 means that the two numbers give only the shape of a pixel. Units above 2 have no
	// meaning here and leave both resolutions at 0.
	info.resolutionIsAspectRatio = unit == 0;
	if (unit <= 2)
	{
		info.horzResolution = Scaled(x, unit);
		info.vertResolution = Scaled(y, unit);
	}
	else
		info.horzResolution = info.vertResolution = 0;
}

// Creates the output image with its resolution set. If a later step fails, the new image remains
// in *phImage and the caller must free it.
NResult CreateImage(const JpegInfoInstance &info, NPixelFormat pixelFormat, HNImage *phImage) noexcept
{
	// Multiplied in 64 bits, as the product of two 32-bit sizes may not fit in 32.
	const NUInt64 bytes = NUInt64(info.width) * info.height * NPixelFormatGetBytesPerPixel(pixelFormat);
	if (bytes > maxOutputBytes) return NSetError(N_E_NOT_SUPPORTED, "Image too large");
	N_CHECK(NImageCreate(pixelFormat, info.width, info.height, 0, 0, phImage));
	N_CHECK(NImageSetHorzResolution(*phImage, info.horzResolution));
	N_CHECK(NImageSetVertResolution(*phImage, info.vertResolution));
	return NPassError(NImageSetResolutionIsAspectRatio(*phImage, info.resolutionIsAspectRatio));
}

// Decodes the stream twice when an image is wanted: first the header only, so that format and size
// can be refused before any plane is allocated, then the whole. No long jump crosses this frame,
// so it may hold C++ objects.
NResult ReadLossless(const NByte *pData, NSizeType size, NUInt32 flags, JpegInfoInstance &info,
	HNImage *phImage, NSizeType *pConsumed) noexcept
{
	JpegLosslessImage decoded;
	N_CHECK(JpegLosslessDecode(pData, size, true, decoded));
	*pConsumed = decoded.consumed;
	info.width = decoded.width;
	info.height = decoded.height;
	info.isLossless = NTrue;
	info.colourSpace = decoded.colourSpace;
	info.components = decoded.components;
	FillResolution(info, decoded.densityUnit, decoded.xDensity, decoded.yDensity);
	// Without phImage the caller wants only the information, and the scans stay undecoded.
	if (!phImage) return 0;
	NPixelFormat pixelFormat = 0;
	N_CHECK(JpegInfoValidate(&info.base.header, nullptr, flags, &pixelFormat));
	// The decoder's own planes take two bytes per sample whatever the precision, so they are held
	// to the cap separately from the image.
	const NUInt64 bytes = NUInt64(info.width) * info.height * (info.components > 0 ? info.components : 1) * 2;
	if (bytes > maxOutputBytes) return NSetError(N_E_NOT_SUPPORTED, "Image too large");
	N_CHECK(JpegLosslessDecode(pData, size, false, decoded));
	*pConsumed = decoded.consumed;
	HNImage hImage = nullptr;
	// From here on failures are collected in result instead of returned at once, because hImage
	// must be freed.
	NResult result = CreateImage(info, pixelFormat, &hImage);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	if (result >= 0) result = NImageGetPixels(hImage, &pPixels);
	if (result >= 0) result = NImageGetStride(hImage, &stride);
	if (result >= 0)
		result = JpegLosslessGetRows8(decoded, NPixelFormatGetPixelType(pixelFormat) == nptUndefined ?
			JPEG_CS_UNKNOWN : NPixelFormatGetPixelType(pixelFormat) == nptGrayscale ? JPEG_CS_GRAYSCALE : JPEG_CS_RGB,
			static_cast<NByte *>(pPixels), stride);
	if (result < 0)
	{
		NObjectFree(hImage);
		return NPassError(result);
	}
	*phImage = hImage;
	return 0;
}

// Runs under the session's recovery point; the caller destroys the codec.
NResult ReadLossy(ReadSession &s, const NByte *pData, NSizeType size, NUInt32 flags, JpegInfoInstance &info,
	bool wantImage) noexcept
{
	// The error manager must be in place before the decoder is created, as creating it can already
	// report an error.
	s.decoder.err = jpeg_std_error(&s.error.manager);
	s.error.manager.error_exit = OnError;
	// Returns 0 when set; OnError and OnProgress come back here with 1 and the message filled in.
	if (setjmp(s.error.recovery)) return NSetError(N_E_EXTERNAL, s.error.message);
	jpeg_create_decompress(&s.decoder);
	// Set only after creation has succeeded; it tells the caller whether there is a codec to
	// destroy.
	s.created = true;
	// Must follow creation, which sets up the memory manager and clears the other fields, progress
	// among them.
	s.decoder.mem->max_memory_to_use = maxCodecMemory;
	s.limit.manager.progress_monitor = OnProgress;
	s.decoder.progress = &s.limit.manager;
	jpeg_mem_src(&s.decoder, pData, static_cast<unsigned long>(size));
	jpeg_read_header(&s.decoder, TRUE);
	info.width = s.decoder.image_width;
	info.height = s.decoder.image_height;
	info.isLossless = NFalse;
	info.colourSpace = s.decoder.jpeg_color_space;
	info.components = s.decoder.num_components;
	// The density fields have a meaning only with a JFIF header. Otherwise the pixels are taken as
	// square, with a ratio of 1 to 1.
	if (s.decoder.saw_JFIF_marker)
		FillResolution(info, s.decoder.density_unit, s.decoder.X_density, s.decoder.Y_density);
	else
		FillResolution(info, 0, 1, 1);
	if (!wantImage) return 0;

	NPixelFormat pixelFormat = 0;
	N_CHECK(JpegInfoValidate(&info.base.header, nullptr, flags, &pixelFormat));
	// The output colour space must be chosen between reading the header and starting to
	// decompress. JCS_UNKNOWN passes the components through without conversion.
	switch (NPixelFormatGetPixelType(pixelFormat))
	{
	case nptUndefined: s.decoder.out_color_space = JCS_UNKNOWN; break;
	case nptGrayscale: s.decoder.out_color_space = JCS_GRAYSCALE; break;
	case nptRgb: s.decoder.out_color_space = JCS_RGB; break;
	default: return NSetError(N_E_FAILED);
	}
	N_CHECK(CheckCodedData(s.decoder));
	// Stored in the session at once, so that a later jump or early return still lets JpegReadImage
	// free it.
	N_CHECK(CreateImage(info, pixelFormat, &s.hImage));
	// For a progressive stream libjpeg reads all the scans here, which is where the scan limit
	// takes effect.
	jpeg_start_decompress(&s.decoder);
	NSizeType stride = 0;
	void *pPixels = nullptr;
	N_CHECK(NImageGetStride(s.hImage, &stride));
	N_CHECK(NImageGetPixels(s.hImage, &pPixels));
	// libjpeg writes whole rows straight into the image, so a row must fit in the stride.
	if (NSizeType(s.decoder.output_width) * s.decoder.output_components > stride) return NSetErrorFileFormat();
	while (s.decoder.output_scanline < s.decoder.output_height)
	{
		// Computed anew in each pass, as jpeg_read_scanlines advances output_scanline.
		JSAMPROW row = static_cast<JSAMPROW>(pPixels) + NSizeType(s.decoder.output_scanline) * stride;
		jpeg_read_scanlines(&s.decoder, &row, 1);
	}
	jpeg_finish_decompress(&s.decoder);
	return 0;
}

// Starts zeroed: a null pOutput makes jpeg_mem_dest allocate the buffer itself.
struct WriteSession
{
	JpegErrorRoute error;
	jpeg_compress_struct encoder;
	bool created;
	unsigned char *pOutput;
	unsigned long outputSize;
};

// Pixels come from hRows, already converted to the format to be coded, while size and resolution
// come from the original hImage.
NResult Compress(WriteSession &s, HNImage hRows, const JpegInfoInstance &info, HNImage hImage) noexcept
{
	s.encoder.err = jpeg_std_error(&s.error.manager);
	s.error.manager.error_exit = OnError;
	if (setjmp(s.error.recovery)) return NSetError(N_E_EXTERNAL, s.error.message);
	NUInt32 width = 0, height = 0;
	NFloat horz = 0, vert = 0;
	NBool isAspect = NFalse;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &isAspect));
	N_CHECK(NImageGetStride(hRows, &stride));
	N_CHECK(NImageGetPixels(hRows, &pPixels));
	jpeg_create_compress(&s.encoder);
	s.created = true;
	jpeg_mem_dest(&s.encoder, &s.pOutput, &s.outputSize);
	s.encoder.image_width = width;
	s.encoder.image_height = height;
	s.encoder.input_components = info.components;
	s.encoder.in_color_space = static_cast<J_COLOR_SPACE>(info.colourSpace);
	// Needs in_color_space to be set already, and overwrites the density and quality settings,
	// which therefore come after it.
	jpeg_set_defaults(&s.encoder);
	if (horz > 0 && vert > 0)
	{
		// The JFIF density fields hold 16 bits: larger resolutions are clamped.
		s.encoder.density_unit = isAspect ? 0 : 1;
		// Fractions are cut off, so 300.7 is stored as 300; JpegLosslessDensity, by contrast,
		// rounds.
		s.encoder.X_density = static_cast<UINT16>(horz >= 65535.0f ? 65535 : static_cast<unsigned>(horz));
		s.encoder.Y_density = static_cast<UINT16>(vert >= 65535.0f ? 65535 : static_cast<unsigned>(vert));
	}
	jpeg_set_quality(&s.encoder, info.quality, TRUE);
	jpeg_start_compress(&s.encoder, TRUE);
	while (s.encoder.next_scanline < height)
	{
		JSAMPROW row = static_cast<JSAMPROW>(pPixels) + NSizeType(s.encoder.next_scanline) * stride;
		jpeg_write_scanlines(&s.encoder, &row, 1);
	}
	jpeg_finish_compress(&s.encoder);
	return 0;
}

} // namespace

// Chooses the decoder by frame type: C3 goes to the lossless one, anything else to libjpeg. That
// includes data in which no frame header was found, so that libjpeg reports the error.
NResult JpegReadImage(const NByte *pData, NSizeType size, NUInt32 flags, JpegInfoInstance &info,
	HNImage *phImage, NSizeType *pConsumed) noexcept
{
	info.quality = 75;
	*pConsumed = size;
	NUInt8 marker = 0;
	if (size > 0 && JpegFindFrameMarker(pData, size, &marker) >= 0 && marker == 0xC3)
		return ReadLossless(pData, size, flags, info, phImage, pConsumed);
	if (size == 0) return NSetError(N_E_EXTERNAL, "Empty input file");
	ReadSession s{};
	const NResult result = ReadLossy(s, pData, size, flags, info, phImage != nullptr);
	// The source manager belongs to the decoder's memory, so this must be read before the decoder
	// is destroyed. After a failure it still tells how far reading got.
	if (s.created && s.decoder.src) *pConsumed = size - s.decoder.src->bytes_in_buffer;
	if (s.created) jpeg_destroy_decompress(&s.decoder);
	if (result < 0)
	{
		NObjectFree(s.hImage);
		return result;
	}
	// Ownership of the image passes to the caller.
	if (phImage) *phImage = s.hImage;
	return 0;
}

// Compresses into memory first and writes only a complete result, so a failed compression leaves
// the stream untouched. JpegLosslessWriteFile, in contrast, also writes what it had made before a
// failure.
NResult JpegWriteLossy(HNStream hStream, HNImage hImage, const JpegInfoInstance &info, NPixelFormat rowFormat) noexcept
{
	HNImage hRows = nullptr;
	N_CHECK(NImageCreateFromImage(rowFormat, 0, hImage, 0, &hRows));
	WriteSession s{};
	NResult result = Compress(s, hRows, info, hImage);
	if (s.created) jpeg_destroy_compress(&s.encoder);
	// The codec can be destroyed before this, because the finished output does not lie in its
	// memory.
	if (result >= 0) result = NPassError(NStreamWrite(hStream, s.pOutput, s.outputSize));
	free(s.pOutput);
	NObjectFree(hRows);
	return result;
}

// Converts the image to 8-bit planes, grey or RGB, and has JpegLosslessWriteFile code them. Other
// pixel types are refused.
NResult JpegWriteLossless(HNStream hStream, HNImage hImage) noexcept
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NFloat horz = 0, vert = 0;
	NBool isAspect = NFalse;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &isAspect));
	NPixelFormat planar = 0;
	const NPixelType pixelType = NPixelFormatGetPixelType(pixelFormat);
	if (pixelType == nptRgb)
		N_CHECK(NPixelFormatMake(nptRgb, necNone, 3, ncfUnsigned, 8, 0, NTrue, &planar));
	else if (pixelType == nptGrayscale)
		planar = npfGrayscale;
	else
		return NSetError(N_E_ARGUMENT);
	HNImage hPlanes = nullptr;
	// The encoder reads each plane as one run of width * height samples, so the rows must follow
	// each other without gaps.
	N_CHECK(NImageCreateFromImage(planar, width, hImage, 0, &hPlanes));
	JpegLosslessParams params;
	params.width = static_cast<NInt32>(width);
	params.height = static_cast<NInt32>(height);
	params.components = static_cast<NInt32>(NSampleFormatGetChannelCount(pixelFormat));
	params.depth = 8 * params.components;
	// Resolutions that cannot be stored become -1, and the file is then written with an unknown
	// density.
	params.xDensity = JpegLosslessDensity(horz);
	params.yDensity = JpegLosslessDensity(vert);
	params.isAspectRatio = isAspect;
	void *planes[4] = {};
	NImageGetPlanes(hPlanes, planes, 4);
	// Fills all four entries, though the encoder looks only at the first params.components of
	// them.
	for (int i = 0; i < 4; i++)
	{
		params.componentWidth[i] = params.width;
		params.componentHeight[i] = params.height;
		params.planes[i] = planes[i];
	}
	// The result is kept, not returned at once, so that the planes are freed on failure too.
	const NResult result = JpegLosslessWriteFile(params, hStream);
	NObjectFree(hPlanes);
	return NPassError(result);
}
