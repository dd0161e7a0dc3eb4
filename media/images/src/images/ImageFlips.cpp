// Mirroring images in place and turning them into new images by the sixteen
// rotate-flip types: every type is a quarter turn or none, then the flips.
// Only each row's pixel bytes are touched, so wrappers over a rectangle of a
// larger plane stay inside it.

#include "images/ImageRecord.h"

#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>
#include <type_traits>
#include <utility>

namespace
{

// The pixel of one plane: the whole pixel, or one channel of a separated
// format.
NUInt32 PlaneBitsPerPixel(const NImageInstance &image) noexcept
{
	if (NSampleFormatIsSeparated(image.pixelFormat)) return 8 * NSampleFormatGetBytesPerChannel(image.pixelFormat);
	return NPixelFormatGetBitsPerPixel(image.pixelFormat);
}

NSizeType RowBytes(NUInt32 width, NUInt32 bitsPerPixel) noexcept
{
	return (static_cast<NSizeType>(width) * bitsPerPixel + 7) / 8;
}

NByte *RowOf(const NImageInstance &image, NInt plane, NUInt32 y) noexcept
{
	return image.planes[plane] + static_cast<NSizeType>(image.stride) * y;
}

NByte ReadBits(const NByte *row, NUInt32 x, NUInt32 bits) noexcept
{
	const NUInt32 bit = x * bits;
	return static_cast<NByte>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
}

void WriteBits(NByte *row, NUInt32 x, NUInt32 bits, NByte value) noexcept
{
	const NUInt32 bit = x * bits;
	const NUInt32 shift = 8 - bits - bit % 8;
	const NByte mask = static_cast<NByte>(((1u << bits) - 1) << shift);
	row[bit / 8] = static_cast<NByte>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

template <NSizeType size>
using NPixelSize = std::integral_constant<NSizeType, size>;

// The largest pixel: 15 channels of 64 bits.
constexpr NSizeType maxPixelSize = 15 * 8;

template <typename TSize>
void ReversePixels(NByte *row, NUInt32 width, TSize size) noexcept
{
	NByte *left = row, *right = row + static_cast<NSizeType>(width - 1) * size;
	NByte temp[maxPixelSize];
	for (; left < right; left += size, right -= size)
	{
		memcpy(temp, left, size);
		memcpy(left, right, size);
		memcpy(right, temp, size);
	}
}

// Pixel x of the row ends at width - 1 - x.
void ReverseRow(NByte *row, NUInt32 width, NUInt32 bitsPerPixel) noexcept
{
	switch (bitsPerPixel)
	{
	case 1:
	case 2:
	case 4:
		for (NUInt32 x = 0, y = width - 1; x < y; x++, y--)
		{
			const NByte a = ReadBits(row, x, bitsPerPixel), b = ReadBits(row, y, bitsPerPixel);
			WriteBits(row, x, bitsPerPixel, b);
			WriteBits(row, y, bitsPerPixel, a);
		}
		return;
	case 8: return ReversePixels(row, width, NPixelSize<1>());
	case 16: return ReversePixels(row, width, NPixelSize<2>());
	case 24: return ReversePixels(row, width, NPixelSize<3>());
	case 32: return ReversePixels(row, width, NPixelSize<4>());
	case 40: return ReversePixels(row, width, NPixelSize<5>());
	case 48: return ReversePixels(row, width, NPixelSize<6>());
	case 56: return ReversePixels(row, width, NPixelSize<7>());
	case 64: return ReversePixels(row, width, NPixelSize<8>());
	default: return ReversePixels(row, width, static_cast<NSizeType>(bitsPerPixel / 8));
	}
}

// A row of whole-byte pixels written reversed into another row.
template <typename TSize>
void CopyReversed(NByte *target, const NByte *source, NUInt32 width, TSize size) noexcept
{
	const NByte *from = source + static_cast<NSizeType>(width) * size;
	for (NUInt32 x = 0; x < width; x++, target += size)
	{
		from -= size;
		memcpy(target, from, size);
	}
}

void CopyRowReversed(NByte *target, const NByte *source, NUInt32 width, NUInt32 bitsPerPixel,
	NSizeType rowBytes) noexcept
{
	switch (bitsPerPixel)
	{
	case 8: return CopyReversed(target, source, width, NPixelSize<1>());
	case 16: return CopyReversed(target, source, width, NPixelSize<2>());
	case 24: return CopyReversed(target, source, width, NPixelSize<3>());
	case 32: return CopyReversed(target, source, width, NPixelSize<4>());
	default:
		if (bitsPerPixel >= 8) return CopyReversed(target, source, width, static_cast<NSizeType>(bitsPerPixel / 8));
		memcpy(target, source, rowBytes);
		return ReverseRow(target, width, bitsPerPixel);
	}
}

// dst has src's geometry; dst may be src itself.
NResult FlipInto(const NImageInstance &src, const NImageInstance &dst, bool flipHorizontal, bool flipVertical) noexcept
{
	const NUInt32 bits = PlaneBitsPerPixel(src), width = src.width, height = src.height;
	const NSizeType rowBytes = RowBytes(width, bits);
	if (&src != &dst)
	{
		for (NInt p = 0; p < src.planeCount; p++)
			for (NUInt32 y = 0; y < height; y++)
			{
				NByte *target = RowOf(dst, p, flipVertical ? height - 1 - y : y);
				if (flipHorizontal) CopyRowReversed(target, RowOf(src, p, y), width, bits, rowBytes);
				else memcpy(target, RowOf(src, p, y), rowBytes);
			}
		return N_OK;
	}
	if (!flipVertical)
	{
		if (flipHorizontal)
			for (NInt p = 0; p < src.planeCount; p++)
				for (NUInt32 y = 0; y < height; y++) ReverseRow(RowOf(src, p, y), width, bits);
		return N_OK;
	}
	void *pTemp = nullptr;
	N_CHECK(NAlloc(rowBytes, &pTemp));
	NByte *temp = static_cast<NByte *>(pTemp);
	for (NInt p = 0; p < src.planeCount; p++)
	{
		for (NUInt32 y = 0; y < height / 2; y++)
		{
			NByte *top = RowOf(src, p, y), *bottom = RowOf(src, p, height - 1 - y);
			memcpy(temp, top, rowBytes);
			memcpy(top, bottom, rowBytes);
			memcpy(bottom, temp, rowBytes);
			if (flipHorizontal)
			{
				ReverseRow(top, width, bits);
				ReverseRow(bottom, width, bits);
			}
		}
		if (flipHorizontal && height % 2 != 0) ReverseRow(RowOf(src, p, height / 2), width, bits);
	}
	NFree(pTemp);
	return N_OK;
}

// Source rows are taken in bands, so that a band's rows stay in cache while
// each destination row receives the band's pixels in one run.
template <typename TSize>
void TurnPlane(const NImageInstance &src, const NImageInstance &dst, NInt p, TSize size) noexcept
{
	constexpr NUInt32 band = 16;
	for (NUInt32 y0 = 0; y0 < src.height; y0 += band)
	{
		const NUInt32 y1 = src.height - y0 < band ? src.height : y0 + band;
		for (NUInt32 x = 0; x < src.width; x++)
		{
			NByte *target = RowOf(dst, p, x) + static_cast<NSizeType>(src.height - y1) * size;
			const NByte *source = RowOf(src, p, y1 - 1) + static_cast<NSizeType>(x) * size;
			for (NUInt32 y = y0; y < y1; y++, target += size, source -= src.stride) memcpy(target, source, size);
		}
	}
}

// Destination row x is source column x read bottom to top.
void TurnBits(const NImageInstance &src, const NImageInstance &dst, NUInt32 bits) noexcept
{
	const NSizeType rowBytes = RowBytes(dst.width, bits);
	for (NUInt32 x = 0; x < src.width; x++)
	{
		NByte *target = RowOf(dst, 0, x);
		memset(target, 0, rowBytes);
		for (NUInt32 c = 0; c < dst.width; c++)
			WriteBits(target, c, bits, ReadBits(RowOf(src, 0, src.height - 1 - c), x, bits));
	}
}

// Source pixel (x, y) goes to destination (height - 1 - y, x): a clockwise
// quarter turn into dst of the swapped size.
void Rotate90Into(const NImageInstance &src, const NImageInstance &dst) noexcept
{
	const NUInt32 bits = PlaneBitsPerPixel(src);
	if (bits < 8) return TurnBits(src, dst, bits);
	for (NInt p = 0; p < src.planeCount; p++)
	{
		switch (bits)
		{
		case 8: TurnPlane(src, dst, p, NPixelSize<1>()); break;
		case 16: TurnPlane(src, dst, p, NPixelSize<2>()); break;
		case 24: TurnPlane(src, dst, p, NPixelSize<3>()); break;
		case 32: TurnPlane(src, dst, p, NPixelSize<4>()); break;
		case 48: TurnPlane(src, dst, p, NPixelSize<6>()); break;
		case 64: TurnPlane(src, dst, p, NPixelSize<8>()); break;
		default: TurnPlane(src, dst, p, static_cast<NSizeType>(bits / 8)); break;
		}
	}
}

NResult FlipInPlace(HNImage hImage, bool flipHorizontal, bool flipVertical) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	return FlipInto(image, image, flipHorizontal, flipVertical);
}

} // namespace

NResult NImageFlipHorizontally(HNImage hImage) noexcept
{
	return FlipInPlace(hImage, true, false);
}

NResult NImageFlipVertically(HNImage hImage) noexcept
{
	return FlipInPlace(hImage, false, true);
}

NResult NImageFlipBoth(HNImage hImage) noexcept
{
	return FlipInPlace(hImage, true, true);
}

NResult NImageRotateFlip(HNImage hImage, NInt rotateFlipType, HNImage *phResultImage) noexcept
{
	if (phResultImage) *phResultImage = nullptr;
	N_CHECK_TYPE(hImage, NImageTypeOf);
	if (static_cast<NUInt32>(rotateFlipType) >= 16)
		return NSetError(N_E_ARGUMENT, "rotateFlipType is invalid", "rotateFlipType");
	N_CHECK_NULL(phResultImage);
	const NImageInstance &source = ImageOf(hImage);
	// Bits 0 and 1 turn clockwise by quarters, bit 2 flips horizontally and
	// bit 3 vertically after the turn; a half turn is both flips.
	const NUInt32 quarters = static_cast<NUInt32>(rotateFlipType) & 3;
	const bool quarterTurn = (quarters & 1) != 0, halfTurn = quarters >= 2;
	const bool flipHorizontal = halfTurn != ((rotateFlipType & 4) != 0);
	const bool flipVertical = halfTurn != ((rotateFlipType & 8) != 0);
	HNImage hResult = nullptr;
	N_CHECK(NImageCreateEx(source.pixelFormat, source.minValue, source.minValueSize, source.maxValue,
		source.maxValueSize, source.palette, source.paletteSize, source.paletteLength,
		quarterTurn ? source.height : source.width, quarterTurn ? source.width : source.height, 0, 0, &hResult));
	NImageInstance &result = ImageOf(hResult);
	result.horzResolution = quarterTurn ? source.vertResolution : source.horzResolution;
	result.vertResolution = quarterTurn ? source.horzResolution : source.vertResolution;
	result.resolutionIsAspectRatio = source.resolutionIsAspectRatio;
	NResult code;
	if (quarterTurn)
	{
		Rotate90Into(source, result);
		code = FlipInto(result, result, flipHorizontal, flipVertical);
	}
	else code = FlipInto(source, result, flipHorizontal, flipVertical);
	if (N_FAILED(code))
	{
		NObjectFree(hResult);
		return code;
	}
	*phResultImage = hResult;
	return N_OK;
}
