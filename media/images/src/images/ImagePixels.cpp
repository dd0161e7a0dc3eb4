#include "images/ImageRecord.h"

#include "MediaCheck.h"

#include <string.h>

namespace
{

NResult CheckPoint(HNImage hImage, NInt x, NInt y) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	if (static_cast<NUInt32>(x) >= image.width)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "x is greater than or equal to image width", "x");
	if (static_cast<NUInt32>(y) >= image.height)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "y is greater than or equal to image height", "y");
	return N_OK;
}

NByte *RowOf(const NImageInstance &image, NInt plane, NInt y) noexcept
{
	return image.planes[plane] + static_cast<NSizeType>(image.stride) * static_cast<NUInt32>(y);
}

// A value of fewer than 8 bits: its bits in row y at bit offset x * bits,
// most significant first.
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

NResult ReadIndex(const NImageInstance &image, NInt x, NInt y, NUInt32 *pIndex) noexcept
{
	const NUInt32 bits = NSampleFormatGetBitsPerIndex(image.pixelFormat);
	const NByte *row = RowOf(image, 0, y);
	if (bits == 8) *pIndex = row[x];
	else if (bits < 8) *pIndex = ReadBits(row, static_cast<NUInt32>(x), bits);
	else return NSetError(N_E_NOT_IMPLEMENTED);
	return N_OK;
}

NResult WriteIndex(const NImageInstance &image, NInt x, NInt y, NUInt32 index) noexcept
{
	const NUInt32 bits = NSampleFormatGetBitsPerIndex(image.pixelFormat);
	NByte *row = RowOf(image, 0, y);
	if (bits == 8) row[x] = static_cast<NByte>(index);
	else if (bits < 8) WriteBits(row, static_cast<NUInt32>(x), bits, static_cast<NByte>(index));
	else return NSetError(N_E_NOT_IMPLEMENTED);
	return N_OK;
}

// The coordinate checks, then the value checks of the pixel functions.
NResult CheckValue(HNImage hImage, NInt x, NInt y, const void *pValue, NSizeType valueSize, bool valueRequired,
	NSizeType *pSize) noexcept
{
	N_CHECK(CheckPoint(hImage, x, y));
	*pSize = NSampleFormatGetValueSize(ImageOf(hImage).pixelFormat);
	if (!pValue)
	{
		if (valueRequired) return NSetErrorArgNull("pValue");
		return N_OK;
	}
	if (valueSize != *pSize) return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	return N_OK;
}

} // namespace

NInt NImageGetPixel(HNImage hImage, NInt x, NInt y, void *pValue, NSizeType valueSize) noexcept
{
	NSizeType size = 0;
	N_CHECK(CheckValue(hImage, x, y, pValue, valueSize, false, &size));
	if (!pValue) return static_cast<NInt>(size);
	const NImageInstance &image = ImageOf(hImage);
	NByte *out = static_cast<NByte *>(pValue);
	const NPixelFormat format = image.pixelFormat;
	if (NSampleFormatIsIndexed(format))
	{
		NUInt32 index = 0;
		N_CHECK(ReadIndex(image, x, y, &index));
		// An index beyond the palette reads entry 0; without any entry (a
		// palette emptied by NImageSetPalette) the value is all zero.
		if (image.paletteLength == 0) memset(out, 0, size);
		else memcpy(out, image.palette + size * (index < static_cast<NUInt32>(image.paletteLength) ? index : 0), size);
	}
	else if (NSampleFormatIsSeparated(format))
	{
		const NSizeType width = NSampleFormatGetBytesPerChannel(format);
		for (NInt k = 0; k < image.planeCount; k++)
			memcpy(out + k * width, RowOf(image, k, y) + static_cast<NSizeType>(x) * width, width);
	}
	else if (NSampleFormatGetBitsPerSample(format) >= 8)
		memcpy(out, RowOf(image, 0, y) + static_cast<NSizeType>(x) * size, size);
	else
		*out = ReadBits(RowOf(image, 0, y), static_cast<NUInt32>(x), NSampleFormatGetBitsPerSample(format));
	return static_cast<NInt>(size);
}

NInt NImageSetPixel(HNImage hImage, NInt x, NInt y, const void *pValue, NSizeType valueSize) noexcept
{
	NSizeType size = 0;
	N_CHECK(CheckValue(hImage, x, y, pValue, valueSize, true, &size));
	const NImageInstance &image = ImageOf(hImage);
	const NByte *in = static_cast<const NByte *>(pValue);
	const NPixelFormat format = image.pixelFormat;
	if (NSampleFormatIsIndexed(format))
	{
		NInt index = 0;
		N_CHECK(NPixelFormatFindPaletteIndex(pValue, size, format, image.palette, image.paletteSize,
			image.paletteLength, &index));
		N_CHECK(WriteIndex(image, x, y, static_cast<NUInt32>(index)));
	}
	else if (NSampleFormatIsSeparated(format))
	{
		const NSizeType width = NSampleFormatGetBytesPerChannel(format);
		for (NInt k = 0; k < image.planeCount; k++)
			memcpy(RowOf(image, k, y) + static_cast<NSizeType>(x) * width, in + k * width, width);
	}
	else if (NSampleFormatGetBitsPerSample(format) >= 8)
		memcpy(RowOf(image, 0, y) + static_cast<NSizeType>(x) * size, in, size);
	else
	{
		const NUInt32 bits = NSampleFormatGetBitsPerSample(format);
		if (*in >= (1u << bits)) return NSetError(N_E_ARGUMENT);
		WriteBits(RowOf(image, 0, y), static_cast<NUInt32>(x), bits, *in);
	}
	return static_cast<NInt>(size);
}

NResult NImageGetPixelIndex(HNImage hImage, NInt x, NInt y, NByte *pValue) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	if (!NSampleFormatIsIndexed(image.pixelFormat)) return NSetError(N_E_INVALID_OPERATION, "NImage is not indexed");
	N_CHECK_NULL(pValue);
	N_CHECK(CheckPoint(hImage, x, y));
	NUInt32 index = 0;
	N_CHECK(ReadIndex(image, x, y, &index));
	*pValue = static_cast<NByte>(index);
	return N_OK;
}

NResult NImageSetPixelIndex(HNImage hImage, NInt x, NInt y, NInt value) noexcept
{
	N_CHECK(CheckPoint(hImage, x, y));
	const NImageInstance &image = ImageOf(hImage);
	if (value < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than zero", "value");
	if (value >= image.paletteLength) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	return WriteIndex(image, x, y, static_cast<NUInt32>(value));
}
