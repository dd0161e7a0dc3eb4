/*
 * Evens out lighting in a grey image by running a chosen set of local filters over a
 * contrast-stretched copy. FacePhotometricNormalize drives the work: it stretches into the
 * destination, then either feeds each filter the previous output or gives them all the stretched
 * image and averages the results through FaceAccumulateImage. The two window filters here share
 * one set of argument checks and need a source and destination of equal size. Pixel buffers are
 * allocated inside try blocks, because the functions are noexcept and an escaping exception would
 * end the process.
 */
#include <NCheck.h>
#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageStatistics.h>
#include <NScoped.hpp>

#include "face/FaceGrayImage.h"
#include "face/FacePhotometric.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace Biometrics;

namespace
{

// The window filters' checks, in their order; the two images' pixels.
NResult CheckWindowFilter(HNImage hSrcImage, HNImage hDstImage, NInt32 window, FaceGray *pSrc, FaceGray *pDst) noexcept
{
	N_CHECK_NULL(hSrcImage);
	N_CHECK_NULL(hDstImage);
	if (window < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "window is out of range", "window");
	N_CHECK(FaceGrayRead(hSrcImage, pSrc));
	N_CHECK(FaceGrayRead(hDstImage, pDst));
	if (pSrc->width != pDst->width || pSrc->height != pDst->height)
		return NSetError(N_E_ARGUMENT, "hDstImage is invalid", "hDstImage");
	return N_OK;
}

// Makes a grey image of the same size, as the window filters require, and leaves it in pImage,
// which must outlive each use of the handle.
NResult CreateLike(const FaceGray &like, NHalfMadeObject *pImage) noexcept
{
	return NImageCreate(npfGrayscale, like.width, like.height, 0, 0, reinterpret_cast<HNImage *>(pImage->Out()));
}

} // namespace

// Works in three passes: ratios to the local mean with their range, quantisation to 256 levels,
// then equalisation through cumulative counts. The source is fully read before the destination is
// written, which is what lets them be one image.
NResult Biometrics::FaceImageSelfQuotient(HNImage hSrcImage, HNImage hDstImage, NInt32 window) noexcept
{
	FaceGray src, dst;
	N_CHECK(CheckWindowFilter(hSrcImage, hDstImage, window, &src, &dst));
	NHalfMadeObject meanImage;
	N_CHECK(NGrayscaleImageLocalMean(hSrcImage, window, reinterpret_cast<HNImage *>(meanImage.Out())));
	FaceGray mean;
	N_CHECK(FaceGrayRead(meanImage.Get(), &mean));
	const NSizeType w = src.width, h = src.height;
	std::vector<double> ratios;
	try
	{
		ratios.resize(w * h);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Starting bounds lie outside any possible ratio, since a byte divided by a mean of at least 1
	// stays within 0 to 255.
	double low = 666666.0, high = -666666.0;
	for (NSizeType y = 0; y < h; ++y)
	{
		const NByte *s = src.Row(y), *m = mean.Row(y);
		for (NSizeType x = 0; x < w; ++x)
		{
			// A mean of 0 would divide by zero; such a pixel counts as equal to its surroundings.
			const double r = m[x] ? static_cast<double>(s[x]) / m[x] : 1.0;
			ratios[y * w + x] = r;
			low = std::min(low, r);
			high = std::max(high, r);
		}
	}
	// The mean image's pixels take the quantised ratios.
	NSizeType counts[256] = {};
	// Spreads the range found over 0 to 255: with ratios from 0.5 to 1.5 the step is 255, and a
	// ratio of 1 becomes 128. When all ratios are equal the step is 0, which avoids the division;
	// every pixel then falls in level 0 and comes out as 255.
	const double step = high > low ? 255 / (high - low) : 0.0;
	for (NSizeType y = 0; y < h; ++y)
	{
		NByte *q = mean.Row(y);
		for (NSizeType x = 0; x < w; ++x)
		{
			q[x] = static_cast<NByte>(std::clamp(std::trunc(0.5 + step * (ratios[y * w + x] - low)), 0.0, 255.0));
			++counts[q[x]];
		}
	}
	// After this, counts[v] is the number of pixels at level v or below. In an image of 100 pixels
	// a level with a count of 40 maps to 102, and the highest level in use maps to 255.
	for (int v = 1; v < 256; ++v) counts[v] += counts[v - 1];
	const double scale = 255 / static_cast<double>(w * h);
	for (NSizeType y = 0; y < h; ++y)
	{
		const NByte *q = mean.Row(y);
		NByte *out = dst.Row(y);
		for (NSizeType x = 0; x < w; ++x) out[x] = static_cast<NByte>(std::trunc(0.5 + scale * static_cast<double>(counts[q[x]])));
	}
	return N_OK;
}

// Keeps a histogram of the window and slides it along each row, so a step costs one column in and
// one out instead of a full recount.
NResult Biometrics::FaceImageLocalHistogramEqualize(HNImage hSrcImage, HNImage hDstImage, NInt32 window) noexcept
{
	FaceGray src, dst;
	N_CHECK(CheckWindowFilter(hSrcImage, hDstImage, window, &src, &dst));
	// Signed 64-bit values let y - r and x - r fall below zero before they are clipped.
	const NInt64 w = src.width, h = src.height, r = window;
	// A copy of the source, so the destination may be the same image.
	std::vector<NByte> pixels;
	try
	{
		pixels.resize(static_cast<size_t>(w * h));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	for (NInt64 y = 0; y < h; ++y) std::copy_n(src.Row(static_cast<NSizeType>(y)), w, pixels.data() + y * w);
	for (NInt64 y = 0; y < h; ++y)
	{
		const NInt64 top = std::max<NInt64>(0, y - r), bottom = std::min<NInt64>(h - 1, y + r);
		NInt32 histogram[256] = {};
		auto column = [&](NInt64 x, NInt32 sign) {
			for (NInt64 row = top; row <= bottom; ++row) histogram[pixels[static_cast<size_t>(row * w + x)]] += sign;
		};
		// Loads columns 0 to r - 1; the main loop adds column x + r itself, so the window is
		// complete at x = 0.
		for (NInt64 x = 0; x < std::min(r, w); ++x) column(x, 1);
		NByte *out = dst.Row(static_cast<NSizeType>(y));
		for (NInt64 x = 0; x < w; ++x)
		{
			// With r = 2, x = 3 takes in column 5 and drops column 0, leaving columns 1 to 5.
			// Columns beyond either edge are skipped, and n counts the clipped window to match.
			if (x + r < w) column(x + r, 1);
			if (x - r - 1 >= 0) column(x - r - 1, -1);
			const NInt64 n = (bottom - top + 1) * (std::min(w - 1, x + r) - std::max<NInt64>(0, x - r) + 1);
			const NByte v = pixels[static_cast<size_t>(y * w + x)];
			NInt64 below = 0;
			for (int b = 0; b < v; ++b) below += histogram[b];
			// The half is an integer division. In a flat window of 9 pixels the rank is 9 / 2 = 4,
			// and the output is 113.
			const double rank = static_cast<double>(below + histogram[v] / 2);
			out[x] = static_cast<NByte>(std::trunc(0.5 + 255 * rank / static_cast<double>(n)));
		}
	}
	return N_OK;
}

// Adds to what pSums already holds, so the caller zeroes it before the first image. Sums are
// packed without row padding.
NResult Biometrics::FaceAccumulateImage(HNImage hImage, NInt32 *pSums, NInt32 width, NInt32 height) noexcept
{
	N_CHECK_NULL(pSums);
	N_CHECK_NULL(hImage);
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	// Negative sizes are refused before the casts, which would turn them into large unsigned
	// values.
	if (width < 0 || height < 0 || image.width != static_cast<NUInt32>(width) || image.height != static_cast<NUInt32>(height))
		return NSetError(N_E_ARGUMENT, "hImage is invalid", "hImage");
	for (NUInt32 y = 0; y < image.height; ++y)
	{
		const NByte *pRow = image.Row(y);
		NInt32 *pOut = pSums + static_cast<NSizeType>(y) * image.width;
		for (NUInt32 x = 0; x < image.width; ++x) pOut[x] += pRow[x];
	}
	return N_OK;
}

NResult Biometrics::FacePhotometricNormalize(HNImage hSrcImage, HNImage hDstImage, const FaceExtractParams *pParams) noexcept
{
	FaceGray src, dst;
	N_CHECK(FaceGrayRead(hSrcImage, &src));
	N_CHECK(FaceGrayRead(hDstImage, &dst));
	N_CHECK_NULL(pParams);
	if (src.width != dst.width || src.height != dst.height)
		return NSetError(N_E_ARGUMENT, "Source and destination images must have the same width and height");
	const FaceExtractParams &p = *pParams;
	const bool summing = p.SumPhotometricNormalizations != NFalse;
	std::vector<NInt32> sums;
	try
	{
		if (summing) sums.assign(static_cast<size_t>(src.width) * src.height, 0);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// The stretched image lands in the destination, which is then the first filter's input and,
	// when summing, the input of all of them.
	N_CHECK(NGrayscaleImageStretchPercentileDst(hSrcImage, hDstImage, 1));
	const NInt32 w = static_cast<NInt32>(src.width), h = static_cast<NInt32>(src.height);
	HNImage hCurrent = hDstImage;
	NInt32 count = 0;
	// Declared outside the branches so that a chained output stays alive while hCurrent refers to
	// it, up to the final copy.
	NHalfMadeObject outputs[3];
	// Summed filters all read the stretched image; chained ones the
	// previous filter's output.
	auto take = [&](NHalfMadeObject &output) noexcept -> NResult {
		if (!summing)
		{
			hCurrent = output.Get();
			return N_OK;
		}
		++count;
		return FaceAccumulateImage(output.Get(), sums.data(), w, h);
	};
	if (p.UsePhnSqiWithGlobalHistEq)
	{
		N_CHECK(CreateLike(src, &outputs[0]));
		N_CHECK(FaceImageSelfQuotient(hCurrent, outputs[0].Get(), p.PhnSqiBlurRadius));
		N_CHECK(take(outputs[0]));
	}
	if (p.UsePhnLocalHistogramEqualization)
	{
		N_CHECK(CreateLike(src, &outputs[1]));
		N_CHECK(FaceImageLocalHistogramEqualize(hCurrent, outputs[1].Get(), p.PhnLocalHistogramEqualizationRadius));
		N_CHECK(take(outputs[1]));
	}
	if (p.UsePhnLocalVarianceNormalization)
	{
		N_CHECK(NGrayscaleImageNormalizeLocal(hCurrent, p.PhnLocalVarianceNormalizationRadius, 128, 32,
			reinterpret_cast<HNImage *>(outputs[2].Out())));
		N_CHECK(take(outputs[2]));
	}
	if (!summing)
	{
		// With no filter switched on, the destination already holds the result.
		if (hCurrent == hDstImage) return N_OK;
		FaceGray current;
		N_CHECK(FaceGrayRead(hCurrent, &current));
		// Copied row by row, as the two images may differ in stride.
		for (NUInt32 y = 0; y < dst.height; ++y) std::copy_n(current.Row(y), dst.width, dst.Row(y));
		return N_OK;
	}
	// Summing with no filter chosen is an error, which also guards the division by count. The
	// destination has been overwritten with the stretched image by then.
	if (count == 0) return NSetError(N_E_NOT_IMPLEMENTED);
	for (NUInt32 y = 0; y < dst.height; ++y)
	{
		NByte *pOut = dst.Row(y);
		const NInt32 *pSum = sums.data() + static_cast<size_t>(y) * dst.width;
		// Adding count / 2 rounds to nearest: 100 + 101 + 101 = 302, plus 1, divided by 3 gives
		// 101.
		for (NUInt32 x = 0; x < dst.width; ++x) pOut[x] = static_cast<NByte>((pSum[x] + count / 2) / count);
	}
	return N_OK;
}
