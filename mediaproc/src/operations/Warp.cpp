/*
 * Cuts a rotated, scaled rectangle out of a grayscale image. The source is first resized by a
 * whole factor so that its pixel density comes near the destination's, and the destination is then
 * walked pixel by pixel, sampling that image bilinearly. The scale reported by the first stage
 * must go to the second, which multiplies the centre and half sizes by it. Destination pixels that
 * fall outside the source get a constant or are filled from their neighbours.
 */
#include <NGrayscaleImageWarp.h>
#include <NMemory.h>

#include "ImageForms.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace MediaProc;

namespace
{

constexpr double resolutionEpsilon = 2.220446049250313e-16;

// Values 0 to 255 are written as they are; -1 selects the fill from neighbours in WarpPixels.
NResult CheckBackground(NInt32 backgroundColor) noexcept
{
	if (backgroundColor < -1 || backgroundColor > 255)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "backgroundColor is out of range", "backgroundColor");
	return N_OK;
}

// Repeats each source pixel as a k by k block: with k = 3, columns 0 to 2 read source column 0.
// The destination may be at most k times the source, or the reads run past it.
void Enlarge(const GrayImage &src, const GrayImage &dst, NUInt32 k) noexcept
{
	for (NUInt32 y = 0; y < dst.height; ++y)
	{
		const NByte *row = src.pixels + (y / k) * src.stride;
		NByte *out = dst.pixels + y * dst.stride;
		for (NUInt32 x = 0; x < dst.width; ++x) out[x] = row[x / k];
	}
}

void Shrink(const GrayImage &src, const GrayImage &dst, NUInt32 k) noexcept
{
	const uint64_t area = static_cast<uint64_t>(k) * k;
	for (NUInt32 y = 0; y < dst.height; ++y)
	{
		NByte *out = dst.pixels + y * dst.stride;
		for (NUInt32 x = 0; x < dst.width; ++x)
		{
			uint64_t sum = 0;
			for (NUInt32 by = 0; by < k; ++by)
			{
				const NByte *row = src.pixels + (static_cast<NSizeType>(y) * k + by) * src.stride +
					static_cast<NSizeType>(x) * k;
				for (NUInt32 bx = 0; bx < k; ++bx) sum += row[bx];
			}
			// Adding half the area rounds halves up: a block of 10, 10, 11 and 11 sums to 42, and
			// (42 + 2) / 4 gives 11.
			out[x] = static_cast<NByte>((sum + area / 2) / area);
		}
	}
}

struct FillEntry
{
	NUInt32 row;
	NUInt32 column;
	double distance;
};

// Fills the listed pixels from their eight memory neighbours that are
// already known, nearest to the destination's centre first, so the fill
// grows inwards-out from the source's edge.
void FillFromNeighbours(const GrayImage &dst, std::vector<FillEntry> &list, std::vector<NByte> &mask) noexcept
{
	const int64_t stride = static_cast<int64_t>(dst.stride);
	const int64_t size = stride * dst.height;
	// In the mask 1 means unusable. Padding is marked so that its bytes stay out of the averages;
	// the mask must arrive zeroed, with stride times height entries.
	for (NUInt32 y = 0; y < dst.height; ++y)
		for (NSizeType x = dst.width; x < dst.stride; ++x) mask[y * dst.stride + x] = 1;
	// Every listed pixel is marked before the first one is filled, otherwise bytes not yet set
	// would count as known neighbours.
	for (const FillEntry &e : list) mask[e.row * dst.stride + e.column] = 1;
	std::sort(list.begin(), list.end(), [](const FillEntry &a, const FillEntry &b) { return a.distance < b.distance; });
	const int64_t offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
	for (const FillEntry &e : list)
	{
		const int64_t position = static_cast<int64_t>(e.row) * stride + e.column;
		uint32_t sum = 0, count = 0;
		for (int64_t offset : offsets)
		{
			const int64_t p = position + offset;
			if (p < 0 || p >= size || mask[static_cast<size_t>(p)]) continue;
			sum += dst.pixels[p];
			++count;
		}
		// Neighbours 10 and 11 give 11, as halves round up. A pixel with no known neighbour
		// becomes 0 and still counts as known for those after it.
		dst.pixels[position] = count ? static_cast<NByte>(static_cast<double>(sum) / count + 0.5) : 0;
		mask[static_cast<size_t>(position)] = 0;
	}
}

// Maps the destination onto a rectangle turned by angle about (centerX, centerY), in src's pixels.
// Position (width / 2, height / 2) lands on the scaled centre, because the half-size terms in u0
// and v0 cancel against that many steps. The vectors can throw std::bad_alloc, which the caller
// has to catch.
NResult WarpPixels(const GrayImage &src, const GrayImage &dst, double scale, NInt32 centerX, NInt32 centerY,
	double angle, NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor)
{
	const float c = static_cast<float>(std::cos(-angle));
	const float s = static_cast<float>(std::sin(-angle));
	const float k = static_cast<float>(halfWidth * scale);
	const float n = static_cast<float>(halfHeight * scale);
	const float w = static_cast<float>(dst.width), h = static_cast<float>(dst.height);
	// Source movement per destination column, then per row. With angle 0, halfWidth 50, scale 1
	// and width 200, a column advances u by 0.5.
	const float stepUx = 2 * c * k / w, stepVx = -2 * s * k / w;
	const float stepUy = 2 * s * n / h, stepVy = 2 * c * n / h;
	const float u0 = static_cast<float>(scale * centerX) - k * c - n * s;
	const float v0 = static_cast<float>(scale * centerY) + k * s - n * c;
	const int64_t lastX = static_cast<int64_t>(src.width) - 1, lastY = static_cast<int64_t>(src.height) - 1;
	std::vector<FillEntry> fill;
	if (backgroundColor < 0) fill.reserve(16);
	for (NUInt32 y = 0; y < dst.height; ++y)
	{
		float u = u0 + stepUy * static_cast<float>(y);
		float v = v0 + stepVy * static_cast<float>(y);
		NByte *out = dst.pixels + y * dst.stride;
		for (NUInt32 x = 0; x < dst.width; ++x, u += stepUx, v += stepVx)
		{
			const float fu = std::floor(u), fv = std::floor(v);
			// Positions beyond the int64 range (or not numbers) are outside.
			const bool inside = fu >= 0 && fv >= 0 && fu < static_cast<float>(lastX) && fv < static_cast<float>(lastY);
			// The strict upper bounds leave room for the right and lower neighbours read below, so
			// a position on the last column or row is outside. An empty source has no inside at
			// all.
			if (!inside)
			{
				if (backgroundColor >= 0) out[x] = static_cast<NByte>(backgroundColor);
				else
				{
					const double dx = x - dst.width / 2.0, dy = y - dst.height / 2.0;
					fill.push_back({y, x, std::sqrt(dx * dx + dy * dy)});
				}
				continue;
			}
			const int64_t x0 = static_cast<int64_t>(fu), y0 = static_cast<int64_t>(fv);
			const float fx = u - fu, fy = v - fv;
			const NByte *row0 = src.pixels + y0 * src.stride + x0;
			const NByte *row1 = row0 + src.stride;
			const float top = row0[0] + fx * static_cast<float>(row0[1] - row0[0]);
			const float bottom = row1[0] + fx * static_cast<float>(row1[1] - row1[0]);
			// The cast truncates: top 15 and bottom 35.5 with fy = 0.5 give 25.25, stored as 25.
			out[x] = static_cast<NByte>(top + (bottom - top) * fy);
		}
	}
	if (!fill.empty())
	{
		std::vector<NByte> mask(static_cast<size_t>(dst.stride) * dst.height, 0);
		FillFromNeighbours(dst, fill, mask);
	}
	return N_OK;
}

} // namespace

// Resizes by the whole part of the resolution ratio. From 50 to 125 the ratio 2.5 gives a factor
// and scale of 2; from 300 to 100 the scale is 1/3. With a factor below 2 the result is hImage
// itself, so callers must compare handles before freeing it.
NResult NGrayscaleImageScaleToResolution(HNImage hImage, NDouble resolution, NDouble targetResolution,
	HNImage *phResultImage, NDouble *pScale) noexcept
{
	GrayImage src;
	N_CHECK(CheckAndReadGray(hImage, "hImage", src));
	if (!phResultImage) return NSetErrorArgNull("pHResultImage");
	N_CHECK_NULL(pScale);
	*phResultImage = nullptr;
	if (!(resolution > 0) || !(targetResolution > 0))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "resolution is not greater than zero", "resolution");
	const bool enlarge = resolution < targetResolution - resolutionEpsilon;
	const double factor = std::floor(enlarge ? targetResolution / resolution : resolution / targetResolution);
	if (!(factor >= 2))
	{
		*phResultImage = hImage;
		*pScale = 1;
		return N_OK;
	}
	// Tested in floating point first, so that neither the cast of the factor nor the multiplied
	// sizes can leave 32 bits.
	if (factor > 65535 || (enlarge && factor * src.width > 0xFFFFFFFFu) || (enlarge && factor * src.height > 0xFFFFFFFFu))
		return NSetError(N_E_OVERFLOW, "The scaled image is too large");
	const NUInt32 k = static_cast<NUInt32>(factor);
	const NUInt32 width = enlarge ? src.width * k : src.width / k;
	const NUInt32 height = enlarge ? src.height * k : src.height / k;
	HNImage hResult = nullptr;
	N_CHECK(NImageCreate(0x301001, width, height, 0, 0, &hResult));
	GrayImage dst;
	const NResult result = ReadGray(hResult, dst);
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	if (enlarge) Enlarge(src, dst, k);
	else Shrink(src, dst, k);
	*phResultImage = hResult;
	*pScale = enlarge ? factor : 1.0 / factor;
	return N_OK;
}

NResult NGrayscaleImageWarp(HNImage hImage, HNImage hDstImage, NDouble scale, NInt32 centerX, NInt32 centerY,
	NDouble angle, NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor) noexcept
{
	GrayImage src, dst;
	N_CHECK(CheckAndReadGray(hImage, "hImage", src));
	N_CHECK(CheckAndReadGray(hDstImage, "hDstImage", dst));
	N_CHECK(CheckBackground(backgroundColor));
	// An exception leaving this noexcept function would end the program, so a failed allocation
	// becomes a result code.
	try
	{
		N_CHECK(WarpPixels(src, dst, scale, centerX, centerY, angle, halfWidth, halfHeight, backgroundColor));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult NGrayscaleImageRotate(HNImage hImage, HNImage hDstImage, NInt32 centerX, NInt32 centerY, NDouble angle,
	NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor) noexcept
{
	N_CHECK_NULL(hImage);
	N_CHECK_NULL(hDstImage);
	N_CHECK(CheckBackground(backgroundColor));
	N_CHECK(CheckGray(hImage, "hImage"));
	N_CHECK(CheckGray(hDstImage, "hDstImage"));
	NUInt32 dstWidth = 0;
	N_CHECK(NImageGetWidth(hDstImage, &dstWidth));
	HNImage hScaled = nullptr;
	NDouble scale = 1;
	// Both arguments count pixels from centre to edge: a halfWidth of 50 with a destination 200
	// wide compares 50 with 100 and doubles the source. A halfWidth of zero or less, or a
	// destination narrower than 2, fails here.
	N_CHECK(NGrayscaleImageScaleToResolution(hImage, halfWidth, dstWidth / 2, &hScaled, &scale));
	const NResult result =
		NGrayscaleImageWarp(hScaled, hDstImage, scale, centerX, centerY, angle, halfWidth, halfHeight, backgroundColor);
	// The temporary image is freed before the result is checked, so a failed warp does not leak
	// it; the caller's own image is left alone.
	if (hScaled != hImage) NObjectFree(hScaled);
	N_CHECK(result);
	return N_OK;
}

namespace
{

// Hands the new image over only when cut succeeds; otherwise it is freed and *phResultImage stays
// null. cut runs before this returns, which lets the callers' lambdas capture by reference.
template <typename Cut>
NResult CreateCut(HNImage hImage, NUInt32 width, NUInt32 height, NSizeType stride, HNImage *phResultImage,
	Cut cut) noexcept
{
	N_CHECK_NULL(hImage);
	N_CHECK(CheckGray(hImage, "hImage"));
	if (!phResultImage) return NSetErrorArgNull("pHResultImage");
	*phResultImage = nullptr;
	HNImage hResult = nullptr;
	N_CHECK(NImageCreate(0x301001, width, height, stride, 0, &hResult));
	const NResult result = cut(hResult);
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	*phResultImage = hResult;
	return N_OK;
}

} // namespace

NResult NGrayscaleImageCreateWarped(HNImage hImage, NDouble scale, NInt32 centerX, NInt32 centerY, NDouble angle,
	NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor, NUInt32 width, NUInt32 height, NSizeType stride,
	HNImage *phResultImage) noexcept
{
	return CreateCut(hImage, width, height, stride, phResultImage, [&](HNImage hResult) {
		return NGrayscaleImageWarp(hImage, hResult, scale, centerX, centerY, angle, halfWidth, halfHeight,
			backgroundColor);
	});
}

NResult NGrayscaleImageCreateRotated(HNImage hImage, NInt32 centerX, NInt32 centerY, NDouble angle,
	NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor, NUInt32 width, NUInt32 height, NSizeType stride,
	HNImage *phResultImage) noexcept
{
	return CreateCut(hImage, width, height, stride, phResultImage, [&](HNImage hResult) {
		return NGrayscaleImageRotate(hImage, hResult, centerX, centerY, angle, halfWidth, halfHeight,
			backgroundColor);
	});
}
