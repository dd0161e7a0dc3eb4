// Decoded BMP pixels as an image of their own layout, and images as BMP
// data.

#include <NImage.h>
#include <NPixelFormat.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "MediaCheck.h"
#include "bmp/BmpImage.h"

namespace
{

// Depths other than 1 and 4 fall through to the 8-bit format, so this is meant for pictures of one
// channel only, as NBmpPictureToImage uses it.
NPixelFormat IndexedFormatOf(uint32_t bitsPerPixel) noexcept
{
	return bitsPerPixel == 1 ? npfRgbIndexed1 : bitsPerPixel == 4 ? npfRgbIndexed4 : npfRgbIndexed8;
}

// How an image is stored: the pixel format its rows are taken in and the
// bits of one index (0 for RGB and RGBA).
struct StoredLayout
{
	NPixelFormat pixelFormat;
	uint32_t bitsPerIndex;
};

// Maps each storable format to the one its rows are written in. The 16-bit formats map to their
// 8-bit counterparts, and a result that differs from the input is what makes NBmpEncodeImage
// convert first. On false, stored is left unchanged.
bool StoredLayoutOf(NPixelFormat pixelFormat, StoredLayout &stored) noexcept
{
	switch (pixelFormat)
	{
	case npfMonochrome:
		stored = {npfMonochrome, 1};
		return true;
	case npfRgbIndexed1:
		stored = {npfRgbIndexed1, 1};
		return true;
	case npfRgbIndexed4:
		stored = {npfRgbIndexed4, 4};
		return true;
	case npfRgbIndexed8:
		stored = {npfRgbIndexed8, 8};
		return true;
	case npfGrayscale:
	case npfGrayscale16U:
		stored = {npfGrayscale, 8};
		return true;
	case npfRgbA:
	case npfRgbA16U:
		stored = {npfRgbA, 0};
		return true;
	case npfRgb:
	case npfRgb16U:
		stored = {npfRgb, 0};
		return true;
	default:
		return false;
	}
}

uint32_t PixelsPerMetre(NFloat dotsPerInch) noexcept
{
	// Dividing by 0.0254 turns dots per inch into pixels per metre: 72 gives 2834.6, rounded to
	// 2835, and 300 gives 11811. Zero, negative results and those above 2147483648 become 0.
	const double value = std::lround(dotsPerInch / NBmp::metresPerInch);
	return value > 0 && value <= 2147483648.0 ? static_cast<uint32_t>(value) : 0;
}

// The palette written for an indexed layout: the image's own, or a grey
// ramp for grey and monochrome images (and for an indexed image without
// one), at most 2^bits entries.
std::vector<uint8_t> PaletteOf(HNImage hImage, const StoredLayout &stored)
{
	const uint32_t maxEntries = 1u << stored.bitsPerIndex;
	std::vector<uint8_t> palette;
	if (stored.pixelFormat != npfGrayscale && stored.pixelFormat != npfMonochrome)
	{
		const void *pPalette = nullptr;
		NInt length = 0;
		// A failed palette query is not passed on: it leads to the grey ramp below, as a null or
		// empty palette does.
		if (NImageGetPalette(hImage, &pPalette) >= 0 && NImageGetPaletteLength(hImage, &length) >= 0 && pPalette &&
			length > 0)
		{
			const auto *p = static_cast<const uint8_t *>(pPalette);
			// Entries are three bytes each. A palette of 300 colours for 8-bit indices is cut to
			// 256, or 768 bytes; a shorter one keeps its own length.
			palette.assign(p, p + std::min<uint32_t>(static_cast<uint32_t>(length), maxEntries) * 3);
			return palette;
		}
	}
	palette.resize(static_cast<size_t>(maxEntries) * 3);
	// Spreads the entries evenly from 0 to 255: 1 bit gives 0 and 255, 4 bits give steps of 17.
	// The division needs at least two entries, which holds because Encode asks for a palette only
	// for layouts with one or more bits per index.
	for (uint32_t i = 0; i < maxEntries; ++i)
		std::fill_n(palette.begin() + i * 3, 3, static_cast<uint8_t>(i * 255 / (maxEntries - 1)));
	return palette;
}

NResult Encode(HNImage hImage, const StoredLayout &stored, bool withFileHeader, std::vector<uint8_t> &out) noexcept
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NFloat horz = 0;
	NFloat vert = 0;
	NBool aspectRatio = NFalse;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetStride(hImage, &stride));
	N_CHECK(NImageGetPixels(hImage, &pPixels));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &aspectRatio));
	try
	{
		// RGB and RGBA have no index size, so 8 is passed for them. When the image's resolution is
		// only an aspect ratio, its numbers are no densities and 0 is passed instead.
		NBmp::Source source{width, height, stored.pixelFormat == npfRgbA ? 4u : stored.pixelFormat == npfRgb ? 3u : 1u,
			stored.bitsPerIndex ? stored.bitsPerIndex : 8, static_cast<const uint8_t *>(pPixels), stride, nullptr, 0,
			aspectRatio ? 0 : PixelsPerMetre(horz), aspectRatio ? 0 : PixelsPerMetre(vert)};
		std::vector<uint8_t> palette;
		if (source.channels == 1)
		{
			palette = PaletteOf(hImage, stored);
			// The source only points into the vector, so palette is declared outside this block to
			// stay alive through the NBmp::Encode call.
			source.palette = palette.data();
			source.paletteLength = static_cast<uint32_t>(palette.size() / 3);
		}
		std::string error;
		if (!NBmp::Encode(source, withFileHeader, out, error)) return NSetError(N_E_NOT_SUPPORTED, error.c_str());
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

} // namespace

// Creates the image, sets its palette if it is indexed, then fills the rows. The caller's handle
// is assigned only once all of this has succeeded; until then each failure after creation goes
// through fail, which frees the image.
NResult NBmpPictureToImage(const NBmp::Picture &picture, HNImage *phImage) noexcept
{
	const NBmp::Header &header = picture.header;
	const bool wide = picture.sampleBytes == 2;
	const NPixelFormat pixelFormat = picture.channels == 1 ? IndexedFormatOf(header.bitsPerPixel)
		: picture.channels == 4 ? (wide ? npfRgbA16U : npfRgbA) : (wide ? npfRgb16U : npfRgb);
	HNImage hImage = nullptr;
	// Multiplying by 0.0254 reverses PixelsPerMetre: 2835 gives about 72.009 dots per inch, so a
	// resolution may come back slightly changed by the rounding.
	N_CHECK(NImageCreateWithResolution(pixelFormat, std::max(header.width, 1u), std::max(header.height, 1u), 0,
		static_cast<NFloat>(header.xPixelsPerMetre * NBmp::metresPerInch),
		static_cast<NFloat>(header.yPixelsPerMetre * NBmp::metresPerInch), &hImage));
	const auto fail = [hImage](NResult result) {
		NObjectFree(hImage);
		return NPassError(result);
	};
	NResult result = N_OK;
	if (picture.channels == 1)
	{
		result = NImageSetPalette(hImage, header.palette.data(), header.palette.size(),
			static_cast<NInt>(header.palette.size() / 3));
		if (N_FAILED(result)) return fail(result);
	}
	NSizeType stride = 0;
	void *pPixels = nullptr;
	if (N_FAILED(result = NImageGetStride(hImage, &stride)) || N_FAILED(result = NImageGetPixels(hImage, &pPixels)))
		return fail(result);
	auto *pixels = static_cast<uint8_t *>(pPixels);
	if (picture.pixels.empty())
	{
		std::fill_n(pixels, stride * std::max(header.height, 1u), 0);
		*phImage = hImage;
		return N_OK;
	}
	const uint32_t bits = picture.channels == 1 ? header.bitsPerPixel : 8;
	// Decoded rows are packed without padding and indices take a whole byte each, even at 1 or 4
	// bits. A row of 10 pixels is 10 bytes indexed, 30 in RGB and 80 in RGBA with 2-byte samples.
	// The image's rows are stride apart, hence the separate offsets.
	const size_t rowBytes = static_cast<size_t>(header.width) * picture.channels * picture.sampleBytes;
	for (uint32_t y = 0; y < header.height; ++y)
	{
		const uint8_t *in = picture.pixels.data() + y * rowBytes;
		uint8_t *out = pixels + y * stride;
		if (bits == 8)
		{
			std::copy_n(in, rowBytes, out);
			continue;
		}
		// Indices of 1 or 4 bits, the first pixel in the high bits.
		std::fill_n(out, (static_cast<size_t>(header.width) * bits + 7) / 8, 0);
		for (uint32_t x = 0; x < header.width; ++x)
		{
			const size_t bit = static_cast<size_t>(x) * bits;
			// With 4 bits, pixel 3 starts at bit 12: byte 1, shift 0, the low half. With 1 bit,
			// pixel 10 goes to byte 1 with shift 5. The OR relies on the bytes having been zeroed
			// and on each index fitting in its bits; a larger one would spill into the pixel
			// before it.
			out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | in[x] << (8 - bits - bit % 8));
		}
	}
	*phImage = hImage;
	return N_OK;
}

NResult NBmpCheckImage(HNImage hImage) noexcept
{
	NPixelFormat pixelFormat = 0;
	StoredLayout stored{};
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	if (!StoredLayoutOf(pixelFormat, stored))
		return NSetError(N_E_NOT_SUPPORTED, "The pixel format cannot be stored as BMP");
	return N_OK;
}

NResult NBmpEncodeImage(HNImage hImage, bool withFileHeader, std::vector<uint8_t> &out) noexcept
{
	NPixelFormat pixelFormat = 0;
	StoredLayout stored{};
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	if (!StoredLayoutOf(pixelFormat, stored))
		return NSetError(N_E_NOT_SUPPORTED, "The pixel format cannot be stored as BMP");
	HNImage hConverted = nullptr;
	// Converts only when the stored format differs, such as 16-bit grey to 8-bit, so other images
	// are encoded from their own pixels without a copy.
	if (stored.pixelFormat != pixelFormat) N_CHECK(NImageCreateFromImage(stored.pixelFormat, 0, hImage, 0, &hConverted));
	// The result is kept until the converted image has been released, so the temporary is freed on
	// success and failure alike.
	const NResult result = Encode(hConverted ? hConverted : hImage, stored, withFileHeader, out);
	NObjectFree(hConverted);
	return NPassError(result);
}
