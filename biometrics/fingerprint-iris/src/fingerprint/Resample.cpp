/*
 * Scales an 8-bit image window to a processing size, and paints a processed image back into a
 * window of an output buffer. Scaling tries the exact cases first (equal size, reduction by 2 or
 * 4, doubling) and leaves other ratios to bilinear mixing with the fixed-point weights of
 * BilinearStep. Painting back picks one source pixel per output pixel, without mixing, and fills
 * the rest with a background value.
 */
#include "fingerprint/Preparation.h"

#include <NCheck.h>

#include <string.h>

namespace Biometrics
{

namespace
{

// The source cell and the 8-bit weight of its successor for target
// position i of n taken from source length s; a position on a source cell
// of a differently sized image weighs both cells equally.
void BilinearStep(NInt64 i, NInt64 s, NInt64 n, NInt32 *pCell, NInt32 *pWeight) noexcept
{
	// With s = 3, n = 4 and i = 1 the position is 0.75: cell 0, weight 1540 / 8 = 192 of 256.
	// Adding n rounds the weight to nearest.
	const NInt64 cell = i * s / n;
	NInt64 weight = (512 * i * s + n - 512 * cell * n) / (2 * n);
	if (weight == 0 && s != n) weight = 128;
	*pCell = static_cast<NInt32>(cell);
	*pWeight = static_cast<NInt32>(weight);
}

}

NResult FingerResampleImage(NInt32 x, NInt32 y, NInt32 width, NInt32 height, NSizeType stride, const NByte *pixels,
	NInt32 procWidth, NInt32 procHeight, FingerImage image) noexcept
{
	N_CHECK_NULL(image);
	if (width <= 0 || height <= 0 || procWidth <= 0 || procHeight <= 0) return N_OK;
	N_CHECK_NULL(pixels);
	const NInt32 w = width, h = height, W = procWidth, H = procHeight;
	auto P = [&](NInt32 j, NInt32 i) -> NInt32
	{ return pixels[static_cast<NSizeType>(y + i) * stride + static_cast<NSizeType>(x + j)]; };
	for (NInt32 i = 0; i < H; ++i) N_CHECK_NULL(image[i]);

	if (w == W && h == H)
	{
		for (NInt32 i = 0; i < H; ++i) memcpy(image[i], &pixels[static_cast<NSizeType>(y + i) * stride + x], static_cast<size_t>(W));
		return N_OK;
	}
	for (NInt32 factor = 2; factor <= 4; factor += 2)
	{
		if (w != factor * W || h != factor * H) continue;
		// A block holds 4 or 16 pixels, so a shift by 2 or 4 divides by its size. Half the divisor
		// is added first to round: a sum of 10 gives 12 >> 2 = 3.
		const NInt32 shift = factor == 2 ? 2 : 4;
		for (NInt32 i = 0; i < H; ++i)
		{
			for (NInt32 j = 0; j < W; ++j)
			{
				NInt32 sum = 0;
				for (NInt32 v = 0; v < factor; ++v)
				{
					for (NInt32 u = 0; u < factor; ++u) sum += P(factor * j + u, factor * i + v);
				}
				image[i][j] = static_cast<NByte>((sum + (1 << (shift - 1))) >> shift);
			}
		}
		return N_OK;
	}
	if (2 * w == W && 2 * h == H)
	{
		for (NInt32 i = 0; i < h; ++i)
		{
			for (NInt32 j = 0; j < w; ++j)
			{
				NByte *top = image[2 * i] + 2 * j;
				NByte *bottom = image[2 * i + 1] + 2 * j;
				if (i == 0 || j == 0 || i == h - 1 || j == w - 1)
				{
					top[0] = top[1] = bottom[0] = bottom[1] = static_cast<NByte>(P(j, i));
					continue;
				}
				// The weights 9, 3, 3 and 1 sum to 16, so flat areas keep their value.
				const NInt32 a = P(j - 1, i - 1), b = P(j, i - 1), c = P(j - 1, i), d = P(j, i);
				top[0] = static_cast<NByte>((9 * a + 3 * b + 3 * c + d + 8) >> 4);
				top[1] = static_cast<NByte>((3 * a + 9 * b + c + 3 * d + 8) >> 4);
				bottom[0] = static_cast<NByte>((3 * a + b + 9 * c + 3 * d + 8) >> 4);
				bottom[1] = static_cast<NByte>((a + 3 * b + 3 * c + 9 * d + 8) >> 4);
			}
		}
		return N_OK;
	}
	for (NInt32 i = 0; i < H; ++i)
	{
		NInt32 c, fy;
		BilinearStep(i, h, H, &c, &fy);
		const NInt32 c1 = c + 1 < h ? c + 1 : h - 1;
		for (NInt32 k = 0; k < W; ++k)
		{
			NInt32 p, fx;
			BilinearStep(k, w, W, &p, &fx);
			const NInt32 p1 = p + 1 < w ? p + 1 : w - 1;
			const NInt64 lower = static_cast<NInt64>(fx) * P(p1, c1) + static_cast<NInt64>(256 - fx) * P(p, c1);
			const NInt64 upper = static_cast<NInt64>(256 - fx) * P(p, c) + static_cast<NInt64>(fx) * P(p1, c);
			// Both weight pairs sum to 256, hence the divisor 65536, with half of it added to
			// round.
			image[i][k] = static_cast<NByte>((fy * lower + (256 - fy) * upper + 32768) / 65536);
		}
	}
	return N_OK;
}

NResult FingerRenderReturnedImage(NInt32 procWidth, NInt32 procHeight, const FingerImage image, NInt32 x, NInt32 y,
	NInt32 width, NInt32 height, NInt32 outWidth, NInt32 outHeight, NSizeType outStride, NByte *outPixels,
	NByte background) noexcept
{
	N_CHECK_NULL(outPixels);
	for (NInt32 row = 0; row < outHeight; ++row)
	{
		NByte *out = outPixels + static_cast<NSizeType>(row) * outStride;
		const NInt32 j = row - y;
		const bool rowInside = j >= 0 && j < height && procHeight > 0;
		const NByte *source = nullptr;
		if (rowInside)
		{
			// Checked once a source row is needed, so a window wholly above or below the output
			// passes with a null image.
			N_CHECK_NULL(image);
			// j < height keeps the index below procHeight: with procHeight 250 and height 500, j =
			// 3 reads row 1.
			source = image[static_cast<NInt64>(j) * procHeight / height];
			N_CHECK_NULL(source);
		}
		for (NInt32 column = 0; column < outWidth; ++column)
		{
			const NInt32 k = column - x;
			const bool inside = rowInside && k >= 0 && k < width && procWidth > 0;
			out[column] = inside ? source[static_cast<NInt64>(k) * procWidth / width] : background;
		}
	}
	return N_OK;
}

}
