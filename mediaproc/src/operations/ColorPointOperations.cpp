/*
 * Changes the colours of a three-channel image one pixel at a time, by lookup tables or by a
 * matrix. Brightness, contrast and inversion first build a 256-entry table per channel and then
 * run MapChannels; their handle forms go through the raw functions, which take sizes, strides and
 * pointers. The matrix forms do not use tables, since each output channel depends on all three
 * inputs; they convert the matrix to integers once and call ApplyMatrix. Both loops may write over
 * their own source.
 */
#include <NGrayscaleImagePointOperations.h>
#include <NRgbImageOperations.h>

#include "ImageForms.h"
#include "NumericRules.h"

using namespace MediaProc;

namespace
{

using ChannelTables = NByte[3][256];

// Tests the source's arguments before the destination's, so with several bad arguments the first
// in that order is the one reported. The height is not tested.
NResult CheckRgbRaw(NUInt32 width, NSizeType stride, const void *pPixels, const NRgb *pMinValue,
	const NRgb *pMaxValue, NSizeType dstStride, const void *pDstPixels) noexcept
{
	// Dividing the stride avoids the overflow that 3 * width could have. For width 5, a stride of
	// 14 gives 4 and is refused, while 15 is accepted.
	if (stride / 3 < width) return NSetError(N_E_ARGUMENT, "stride is less than width");
	N_CHECK_NULL(pPixels);
	N_CHECK_NULL(pMinValue);
	N_CHECK_NULL(pMaxValue);
	if (dstStride / 3 < width) return NSetError(N_E_ARGUMENT, "dstStride is less than width");
	N_CHECK_NULL(pDstPixels);
	return N_OK;
}

// Maps channel c of every pixel through tables[c]; the same memory may be both.
void MapChannels(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst, NSizeType dstStride,
	const ChannelTables &tables) noexcept
{
	// Width and height are the source's; the destination must have at least as many rows, which
	// the raw functions leave to their caller.
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *in = src + y * stride;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x, in += 3, out += 3)
		{
			out[0] = tables[0][in[0]];
			out[1] = tables[1][in[1]];
			out[2] = tables[2][in[2]];
		}
	}
}

// Ties the table index to the byte order in memory: byte 0 of a pixel goes with Red, byte 1 with
// Green and byte 2 with Blue. Any c other than 0 or 1 gives Blue.
NByte Channel(const NRgb &value, int c) noexcept
{
	return c == 0 ? value.Red : c == 1 ? value.Green : value.Blue;
}

// Rows 0..3, columns 0..2 of the matrix as 16.16 integers.
struct FixedMatrix
{
	int32_t m[4][3];

	// The matrix is stored by rows of four, hence r * 4 + c; the fourth column is not read. Row 3
	// is an offset in channel units, so 10.0 there adds 10 to the result.
	explicit FixedMatrix(const NDouble *matrix) noexcept
	{
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 3; ++c) m[r][c] = TruncToInt32(matrix[r * 4 + c] * 65536.0);
	}

	NByte Apply(uint32_t p0, uint32_t p1, uint32_t p2, int c) const noexcept
	{
		// Unsigned arithmetic lets the sum wrap instead of overflowing a signed type, and negative
		// coefficients still come out right after FixedShift.
		const uint32_t sum = p0 * static_cast<uint32_t>(m[0][c]) + p1 * static_cast<uint32_t>(m[1][c]) +
			p2 * static_cast<uint32_t>(m[2][c]) + static_cast<uint32_t>(m[3][c]);
		// The shift rounds down and the clamp follows it. A coefficient of 0.5 is 32768, so 101
		// gives 3309568 >> 16 = 50; with -0.5 an input of 1 gives -1, which is clamped to 0.
		return ClampToByte(FixedShift(sum, 16));
	}
};

// Covers the source's width and height and does not look at the destination's size, so the caller
// has to make sure that it fits.
void ApplyMatrix(const RgbImage &src, NByte *dst, NSizeType dstStride, const FixedMatrix &matrix) noexcept
{
	for (NUInt32 y = 0; y < src.height; ++y)
	{
		const NByte *in = src.pixels + y * src.stride;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < src.width; ++x, in += 3, out += 3)
		{
			// All three inputs are read before the pixel is written: in place
			// the output overwrites them.
			const uint32_t p0 = in[0], p1 = in[1], p2 = in[2];
			out[0] = matrix.Apply(p0, p1, p2, 0);
			out[1] = matrix.Apply(p0, p1, p2, 1);
			out[2] = matrix.Apply(p0, p1, p2, 2);
		}
	}
}

} // namespace

NResult NRgbImageBrightnessContrastRaw(NUInt32 width, NUInt32 height, NSizeType stride, const void *pPixels,
	const NRgb *pMinValue, const NRgb *pMaxValue, NSizeType dstStride, void *pDstPixels, NDouble brightness0,
	NDouble brightness1, NDouble brightness2, NDouble contrast0, NDouble contrast1, NDouble contrast2) noexcept
{
	N_CHECK(CheckRgbRaw(width, stride, pPixels, pMinValue, pMaxValue, dstStride, pDstPixels));
	const NDouble brightness[3] = {brightness0, brightness1, brightness2};
	const NDouble contrast[3] = {contrast0, contrast1, contrast2};
	ChannelTables tables;
	// All three tables are finished before a pixel is written, so a failure here leaves the
	// destination as it was.
	for (int c = 0; c < 3; ++c)
		N_CHECK(NGrayscaleImageMakeBrightnessContrastTable(tables[c], Channel(*pMinValue, c), Channel(*pMaxValue, c),
			brightness[c], contrast[c]));
	MapChannels(width, height, static_cast<const NByte *>(pPixels), stride, static_cast<NByte *>(pDstPixels),
		dstStride, tables);
	return N_OK;
}

NResult NRgbImageInvertRaw(NUInt32 width, NUInt32 height, NSizeType stride, const void *pPixels,
	const NRgb *pMinValue, const NRgb *pMaxValue, NSizeType dstStride, void *pDstPixels) noexcept
{
	N_CHECK(CheckRgbRaw(width, stride, pPixels, pMinValue, pMaxValue, dstStride, pDstPixels));
	ChannelTables tables;
	for (int c = 0; c < 3; ++c)
	{
		const int lo = Channel(*pMinValue, c), hi = Channel(*pMaxValue, c);
		// Takes the larger of the two limits, so a minimum and maximum given in reverse order have
		// the same effect.
		const int top = lo > hi ? lo : hi;
		// Values above top wrap around in 8 bits and are not clamped. With top at 200, 50 becomes
		// 150 and 210 becomes -10 & 0xFF = 246.
		for (int v = 0; v < 256; ++v) tables[c][v] = static_cast<NByte>((top - v) & 0xFF);
	}
	MapChannels(width, height, static_cast<const NByte *>(pPixels), stride, static_cast<NByte *>(pDstPixels),
		dstStride, tables);
	return N_OK;
}

namespace
{

struct ChannelPairs
{
	NDouble brightness[3];
	NDouble contrast[3];
};

// The lambda holds its own copy of the pairs, so it does not depend on the caller's object. The
// limits come from the source view; those of the destination are not used.
auto BrightnessContrastWith(const ChannelPairs &pairs) noexcept
{
	return [=](const RgbImage &src, const RgbImage &dst) {
		return NRgbImageBrightnessContrastRaw(src.width, src.height, src.stride, src.pixels, &src.minValue,
			&src.maxValue, dst.stride, dst.pixels, pairs.brightness[0], pairs.brightness[1], pairs.brightness[2],
			pairs.contrast[0], pairs.contrast[1], pairs.contrast[2]);
	};
}

// Gives the three channels the same settings, so the single-pair forms share the per-channel path.
ChannelPairs SamePair(NDouble brightness, NDouble contrast) noexcept
{
	return {{brightness, brightness, brightness}, {contrast, contrast, contrast}};
}

// Has the source and destination signature that the form templates call, which lets the three
// inversion forms pass it directly.
NResult InvertForm(const RgbImage &src, const RgbImage &dst) noexcept
{
	return NRgbImageInvertRaw(src.width, src.height, src.stride, src.pixels, &src.minValue, &src.maxValue, dst.stride,
		dst.pixels);
}

} // namespace

NResult NRgbImageBrightnessContrast(HNImage hImage, NDouble brightness, NDouble contrast,
	HNImage *pHResultImage) noexcept
{
	return FormNew<RgbKind>(hImage, pHResultImage, BrightnessContrastWith(SamePair(brightness, contrast)));
}

NResult NRgbImageBrightnessContrastDst(HNImage hImage, HNImage hDstImage, NDouble brightness,
	NDouble contrast) noexcept
{
	return FormDst<RgbKind>(hImage, hDstImage, BrightnessContrastWith(SamePair(brightness, contrast)));
}

NResult NRgbImageBrightnessContrastInPlace(HNImage hImage, NDouble brightness, NDouble contrast) noexcept
{
	return FormInPlace<RgbKind>(hImage, BrightnessContrastWith(SamePair(brightness, contrast)));
}

NResult NRgbImageBrightnessContrastChannels(HNImage hImage, NDouble brightness0, NDouble contrast0,
	NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2, HNImage *pHResultImage) noexcept
{
	// The parameters come as brightness and contrast by turns, but the struct groups them by kind.
	// All are NDouble, so a slip in this order would compile without a warning.
	const ChannelPairs pairs{{brightness0, brightness1, brightness2}, {contrast0, contrast1, contrast2}};
	return FormNew<RgbKind>(hImage, pHResultImage, BrightnessContrastWith(pairs));
}

NResult NRgbImageBrightnessContrastChannelsDst(HNImage hImage, HNImage hDstImage, NDouble brightness0,
	NDouble contrast0, NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2) noexcept
{
	const ChannelPairs pairs{{brightness0, brightness1, brightness2}, {contrast0, contrast1, contrast2}};
	return FormDst<RgbKind>(hImage, hDstImage, BrightnessContrastWith(pairs));
}

NResult NRgbImageBrightnessContrastChannelsInPlace(HNImage hImage, NDouble brightness0, NDouble contrast0,
	NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2) noexcept
{
	const ChannelPairs pairs{{brightness0, brightness1, brightness2}, {contrast0, contrast1, contrast2}};
	return FormInPlace<RgbKind>(hImage, BrightnessContrastWith(pairs));
}

NResult NRgbImageInvert(HNImage hImage, HNImage *pHResultImage) noexcept
{
	return FormNew<RgbKind>(hImage, pHResultImage, InvertForm);
}

NResult NRgbImageInvertDst(HNImage hImage, HNImage hDstImage) noexcept
{
	return FormDst<RgbKind>(hImage, hDstImage, InvertForm);
}

NResult NRgbImageInvertInPlace(HNImage hImage) noexcept
{
	return FormInPlace<RgbKind>(hImage, InvertForm);
}

NResult NRgbImageApplyColorMatrix(HNImage hImage, const NDouble *pColorMatrix, HNImage *pHResultImage) noexcept
{
	RgbImage src;
	N_CHECK(CheckAndRead(hImage, "hImage", src));
	N_CHECK_NULL(pColorMatrix);
	// Converted before the result image is made, and only after the null check, since the
	// constructor reads through the pointer.
	const FixedMatrix matrix(pColorMatrix);
	return IntoNewLike<RgbKind>(hImage, "pHResultImage", pHResultImage, [&](const RgbImage &dst) {
		ApplyMatrix(src, dst.pixels, dst.stride, matrix);
		return N_OK;
	});
}

NResult NRgbImageApplyColorMatrixDst(HNImage hImage, HNImage hDstImage, const NDouble *pColorMatrix) noexcept
{
	RgbImage src, dst;
	N_CHECK(CheckAndRead(hImage, "hImage", src));
	N_CHECK_NULL(pColorMatrix);
	// The destination is checked after the matrix, so a null matrix is reported ahead of a bad
	// destination.
	N_CHECK(CheckAndRead(hDstImage, "hDstImage", dst));
	// The source's rows are written into the destination: a smaller one
	// would be written past its end.
	if (dst.width < src.width || dst.height < src.height)
		return NSetError(N_E_ARGUMENT, "hDstImage is smaller than hImage", "hDstImage");
	// A larger destination is accepted: only the area of the source's size is written, from the
	// first row and column, and the rest keeps its pixels.
	ApplyMatrix(src, dst.pixels, dst.stride, FixedMatrix(pColorMatrix));
	return N_OK;
}

NResult NRgbImageApplyColorMatrixInPlace(HNImage hImage, const NDouble *pColorMatrix) noexcept
{
	RgbImage image;
	N_CHECK(CheckAndRead(hImage, "hImage", image));
	N_CHECK_NULL(pColorMatrix);
	// The same view is source and destination, which works because ApplyMatrix reads a whole pixel
	// before it writes it.
	ApplyMatrix(image, image.pixels, image.stride, FixedMatrix(pColorMatrix));
	return N_OK;
}
