/*
 * Changes 8-bit grayscale images one pixel at a time by first working out the result for all 256
 * possible values and then looking each pixel up in that table. The Raw functions work on plain
 * buffers given by size and stride, and check them before a pixel is written. The handle functions
 * wrap a Raw function in a callable that takes a source and a destination GrayImage, and pass it
 * to GrayNew, GrayDst or GrayInPlace. Threshold and brightness/contrast bind their parameters into
 * that callable, while the value bounds come from the source image.
 */
#include <NGrayscaleImagePointOperations.h>

#include "ImageForms.h"

#include <cmath>

using namespace MediaProc;

namespace
{

// Maps every pixel through a 256-entry table; the same memory may be both.
void MapRows(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst, NSizeType dstStride,
	const NByte (&table)[256]) noexcept
{
	// Source and destination rows advance by their own strides, so bytes between width and the
	// stride are neither read nor written. Sharing one buffer works because each pixel is read
	// just before its own position is written, which needs the same start and the same stride on
	// both sides.
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *srcRow = src + y * stride;
		NByte *dstRow = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x) dstRow[x] = table[srcRow[x]];
	}
}

// The source is checked before the destination, so its error is the one returned when both are
// bad.
NResult MapRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, void *pDstPixels,
	NSizeType dstStride, const NByte (&table)[256]) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	MapRows(width, height, static_cast<const NByte *>(pPixels), stride, static_cast<NByte *>(pDstPixels), dstStride,
		table);
	return N_OK;
}

// The threshold itself counts as white: with 128, 127 becomes 0 and 128 becomes 255. A threshold
// of 0 turns every value into 255.
void MakeThresholdTable(NByte threshold, NByte (&table)[256]) noexcept
{
	for (int v = 0; v < 256; ++v) table[v] = v >= threshold ? 255 : 0;
}

// Not above -1 (or not a number) is -1, not below 1 is 1.
double ClampUnit(double value) noexcept
{
	// Written as a negated comparison because a NaN fails every ordering test; value <= -1.0 would
	// let it through.
	if (!(value > -1.0)) return -1.0;
	return value >= 1.0 ? 1.0 : value;
}

} // namespace

NResult NGrayscaleImageThresholdRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte threshold) noexcept
{
	NByte table[256];
	MakeThresholdTable(threshold, table);
	return MapRaw(width, height, pPixels, stride, pDstPixels, dstStride, table);
}

NResult NGrayscaleImageThresholdRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NByte threshold) noexcept
{
	// One check is enough here, since the same pointer and stride then serve as the destination.
	N_CHECK(CheckSource(width, stride, pPixels));
	NByte table[256];
	MakeThresholdTable(threshold, table);
	MapRows(width, height, static_cast<NByte *>(pPixels), stride, static_cast<NByte *>(pPixels), stride, table);
	return N_OK;
}

NResult NGrayscaleImageInvertRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte minValue, NByte maxValue) noexcept
{
	// Taking the larger bound makes the table the same when the two bounds arrive swapped.
	const int top = minValue > maxValue ? minValue : maxValue;
	NByte table[256];
	for (int v = 0; v < 256; ++v) table[v] = static_cast<NByte>((top - v) & 0xFF);
	return MapRaw(width, height, pPixels, stride, pDstPixels, dstStride, table);
}

// Fills 256 entries in three steps: the value is scaled to r, 0 at minValue and 1 at maxValue;
// brightness moves r towards 0 or 1; contrast then turns it around the middle, 0.5. The caller
// must supply room for 256 bytes. Bounds in descending order work too, because d keeps its sign
// while lo and hi are sorted for the final clamp.
NResult NGrayscaleImageMakeBrightnessContrastTable(NByte *pTable, NByte minValue, NByte maxValue, NDouble brightness,
	NDouble contrast) noexcept
{
	N_CHECK_NULL(pTable);
	const double a = minValue;
	const double lo = minValue < maxValue ? minValue : maxValue;
	const double hi = minValue < maxValue ? maxValue : minValue;
	const double d = static_cast<double>(static_cast<int>(maxValue) - static_cast<int>(minValue));
	// Equal bounds leave no range to scale by and would divide by zero below, so the table is
	// constant.
	if (d == 0)
	{
		for (int i = 0; i < 256; ++i) pTable[i] = minValue;
		return N_OK;
	}
	const double beta = ClampUnit(brightness);
	const double gamma = ClampUnit(contrast);
	// The angle runs from 0 to a right angle. Contrast -1 gives slope 0, so with bounds 0 and 255
	// every entry is 127.5, cut to 127; contrast 0 gives a slope of about 1; contrast 1 gives a
	// huge but finite slope, in effect a step at the middle.
	const double slope = std::tan((gamma + 1.0) * 0.7853981633974483);
	for (int i = 0; i < 256; ++i)
	{
		const double r = (i - a) / d;
		// Negative brightness shrinks r towards 0, positive brightness closes part of the gap to
		// 1: r = 0.2 becomes 0.1 at -0.5 and 0.6 at 0.5.
		const double p = beta < 0 ? r * (beta + 1.0) : r + beta * (1.0 - r);
		double t = a + d * (slope * (p - 0.5) + 0.5);
		// The clamp must come before the cast, as converting a double outside the byte range is
		// undefined. NaN needs its own test because it fails both comparisons.
		if (t <= lo || std::isnan(t)) t = lo;
		else if (t >= hi) t = hi;
		pTable[i] = static_cast<NByte>(t);
	}
	return N_OK;
}

NResult NGrayscaleImageBrightnessContrastRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte minValue, NByte maxValue, NDouble brightness,
	NDouble contrast) noexcept
{
	// Both buffers are checked before the table is built, which is why MapRows is called directly
	// afterwards and not MapRaw.
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	NByte table[256];
	N_CHECK(NGrayscaleImageMakeBrightnessContrastTable(table, minValue, maxValue, brightness, contrast));
	MapRows(width, height, static_cast<const NByte *>(pPixels), stride, static_cast<NByte *>(pDstPixels), dstStride,
		table);
	return N_OK;
}

namespace
{

// The lambda captures by value, so it stays usable after this function and its parameter are gone.
auto ThresholdWith(NByte threshold) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return NGrayscaleImageThresholdRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride,
			threshold);
	};
}

NResult InvertForm(const GrayImage &src, const GrayImage &dst) noexcept
{
	return NGrayscaleImageInvertRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride,
		src.minValue, src.maxValue);
}

// Only brightness and contrast are bound here; the bounds are read from the source image when the
// callable runs.
auto BrightnessContrastWith(NDouble brightness, NDouble contrast) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return NGrayscaleImageBrightnessContrastRaw(src.width, src.height, src.pixels, src.stride, dst.pixels,
			dst.stride, src.minValue, src.maxValue, brightness, contrast);
	};
}

} // namespace

NResult NGrayscaleImageThreshold(HNImage hImage, NByte threshold, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, ThresholdWith(threshold));
}

NResult NGrayscaleImageThresholdDst(HNImage hImage, HNImage hDstImage, NByte threshold) noexcept
{
	return GrayDst(hImage, hDstImage, ThresholdWith(threshold));
}

NResult NGrayscaleImageThresholdInPlace(HNImage hImage, NByte threshold) noexcept
{
	// The second image is ignored: the in-place Raw form reads and writes through the first one.
	return GrayInPlace(hImage, [=](const GrayImage &image, const GrayImage &) {
		return NGrayscaleImageThresholdRawInPlace(image.width, image.height, image.pixels, image.stride, threshold);
	});
}

NResult NGrayscaleImageInvert(HNImage hImage, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, InvertForm);
}

NResult NGrayscaleImageInvertDst(HNImage hImage, HNImage hDstImage) noexcept
{
	return GrayDst(hImage, hDstImage, InvertForm);
}

NResult NGrayscaleImageInvertInPlace(HNImage hImage) noexcept
{
	return GrayInPlace(hImage, InvertForm);
}

NResult NGrayscaleImageBrightnessContrast(HNImage hImage, NDouble brightness, NDouble contrast,
	HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, BrightnessContrastWith(brightness, contrast));
}

NResult NGrayscaleImageBrightnessContrastDst(HNImage hImage, HNImage hDstImage, NDouble brightness,
	NDouble contrast) noexcept
{
	return GrayDst(hImage, hDstImage, BrightnessContrastWith(brightness, contrast));
}

NResult NGrayscaleImageBrightnessContrastInPlace(HNImage hImage, NDouble brightness, NDouble contrast) noexcept
{
	return GrayInPlace(hImage, BrightnessContrastWith(brightness, contrast));
}
