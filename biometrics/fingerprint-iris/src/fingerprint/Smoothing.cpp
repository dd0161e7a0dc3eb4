#include "fingerprint/Smoothing.h"
#include "fingerprint/DoubleLanes.h"
#include "fingerprint/ExactDivider.h"
#include "fingerprint/OrientedKernels.h"
#include "fingerprint/Orientation.h"

#include <NCheck.h>
#include <NMemory.h>

#include <string.h>
#include <type_traits>


namespace Biometrics
{

namespace
{

// The kernels as types, so that the division by a kernel's total is one by
// a constant.  A weighted sum of bytes stays below total * 255, well within
// 32 bits.
struct MainKernel
{
	static constexpr NInt32 total = fingerMainKernelTotal, reach = fingerMainKernelReach;
	static const OrientedKernelRow *Rows() noexcept { return fingerMainKernel; }
};

struct LightKernel
{
	static constexpr NInt32 total = fingerLightKernelTotal, reach = fingerLightKernelReach;
	static const OrientedKernelRow *Rows() noexcept { return fingerLightKernel; }
};
static_assert(static_cast<NInt64>(fingerMainKernelTotal) * 255 * 2 < 0x7FFFFFFF);

// A kernel row as offsets into a block of rows width bytes apart, with
// room for one weightless tap that evens the count; pairs holds the weights
// of taps 2i and 2i + 1 as two 16-bit halves.
struct OffsetTaps
{
	NInt32 centre;
	NInt32 count;
	NInt32 offsets[16];
	NInt32 weights[16];
	NInt32 pairs[8];
};

// Selects every pixel.
struct EveryPixel
{
	static constexpr bool counted = false;
	bool operator()(NInt32, NInt32) const noexcept { return true; }
	NByte *Row(NInt32) const noexcept { return nullptr; }
};

// Selects the pixels whose pass count (the low three bits) is not yet
// zero, and counts one pass off each.
struct CountedPixels
{
	static constexpr bool counted = true;
	FingerImage counts;
	bool operator()(NInt32 x, NInt32 y) const noexcept
	{
		NByte &count = counts[y][x];
		if ((count & 7) == 0) return false;
		--count;
		return true;
	}
	NByte *Row(NInt32 y) const noexcept { return counts[y]; }
};

#ifdef __SSE2__

// Lanes of pixels for runs of one orientation: the same weighted sums as
// one pixel at a time (every weight fits 16 bits and every pair of bytes
// 10), summed in 32 bits and divided by the total through its reciprocal.
// Four pixels in SSE2.
struct FourPixels
{
	static constexpr NInt32 count = 4;
	using Words = __m128i;
	using Sums = __m128i;
	static Words Pixels(const NByte *p) noexcept
	{
		NInt32 four;
		memcpy(&four, p, 4);
		return _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
	}
	static Words AddWords(Words a, Words b) noexcept { return _mm_add_epi16(a, b); }
	// The first pixel of each pair of words weighed by the low half of
	// weights, the second by the high half.
	static Sums Weigh(Words a, Words b, NInt32 weights) noexcept
	{
		return _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(weights));
	}
	static Sums AddSums(Sums a, Sums b) noexcept { return _mm_add_epi32(a, b); }
	static void Divide(Sums sums, double divisor, NByte *out) noexcept
	{
		const __m128d inverse = _mm_set1_pd(1.0 / divisor);
		const __m128i low = FingerQuotientLanes(_mm_cvtepi32_pd(sums), inverse);
		const __m128i high = FingerQuotientLanes(_mm_cvtepi32_pd(_mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2))), inverse);
		const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
		const NInt32 bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
		memcpy(out, &bytes, 4);
	}
};

#if FINGER_HAS_AVX2_LANES

// Eight pixels in AVX2.
struct EightPixels
{
	static constexpr NInt32 count = 8;
	using Words = __m128i;
	using Sums = __m256i;
	FINGER_AVX2 static Words Pixels(const NByte *p) noexcept
	{
		return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
	}
	FINGER_AVX2 static Words AddWords(Words a, Words b) noexcept { return _mm_add_epi16(a, b); }
	FINGER_AVX2 static Sums Weigh(Words a, Words b, NInt32 weights) noexcept
	{
		return _mm256_madd_epi16(_mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b)),
			_mm256_set1_epi32(weights));
	}
	FINGER_AVX2 static Sums AddSums(Sums a, Sums b) noexcept { return _mm256_add_epi32(a, b); }
	FINGER_AVX2 static void Divide(Sums sums, double divisor, NByte *out) noexcept
	{
		const __m256d inverse = _mm256_set1_pd(1.0 / divisor);
		const __m128i low = FingerQuotientLanes(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sums)), inverse);
		const __m128i high = FingerQuotientLanes(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sums, 1)), inverse);
		const __m128i words = _mm_packs_epi32(low, high);
		_mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(words, words));
	}
};

#endif

// The count bytes from p on (count 4 or 8), in their order from the lowest.
template <NInt32 count>
inline NUInt64 Bytes(const NByte *p) noexcept
{
	static_assert(count == 4 || count == 8);
	NUInt64 bytes = 0;
	memcpy(&bytes, p, count);
	return bytes;
}

// A one in each of count bytes.
template <NInt32 count>
inline constexpr NUInt64 byteOnes = count == 8 ? 0x0101010101010101u : 0x01010101u;

// How many of the count pixels from o on share the first one's
// orientation.
template <NInt32 count>
inline NInt32 RunLength(const NByte *o) noexcept
{
	constexpr NUInt64 ones = byteOnes<count>;
	const NUInt64 differing = (Bytes<count>(o) ^ (o[0] * ones)) & (ones * fingerOrientationMask);
	return differing == 0 ? count : __builtin_ctzll(differing) / 8;
}

// How many of the count pass counts from c on are not zero.
template <NInt32 count>
inline NInt32 CountedLength(const NByte *c) noexcept
{
	constexpr NUInt64 ones = byteOnes<count>;
	const NUInt64 counts = Bytes<count>(c) & (ones * 7);
	// The lowest flag marks the first zero count exactly.
	const NUInt64 zeros = (counts - ones) & ~counts & (ones * 0x80);
	return zeros == 0 ? count : __builtin_ctzll(zeros) / 8;
}

// How many of the count pass counts from c on are zero.
template <NInt32 count>
inline NInt32 UncountedLength(const NByte *c) noexcept
{
	constexpr NUInt64 ones = byteOnes<count>;
	// A count of 1 to 7 reaches the byte's high bit without a carry out.
	const NUInt64 nonZeros = ((Bytes<count>(c) & (ones * 7)) + ones * 0x7F) & (ones * 0x80);
	return nonZeros == 0 ? count : __builtin_ctzll(nonZeros) / 8;
}

// One row's interior for the lanes: the taps by orientation, the row's
// orientations and pass counts (none for the every-pixel pass), the
// window's centre row and the row of results.
struct RunRow
{
	const OffsetTaps *taps;
	NInt32 tapCount;
	double total;
	const NByte *orientations;
	NByte *counts;
	const NByte *centre;
	NByte *out;
};

// The interior pixels of a row from x on in steps of L::count pixels
// smoothed along the orientation of the first: each step keeps the pixels
// of its first run (the others are smoothed again by the next steps).
// With pass counts a run also ends before an unselected pixel, which keeps
// its value.  Returns the first pixel left, the first whose step would
// reach past limit (the first column of the right border), and sets any
// when a pixel was smoothed.
template <typename L, bool counted>
NInt32 SmoothRuns(const RunRow &shared, NInt32 x, NInt32 limit, bool &any) noexcept
{
	// A copy the stores of bytes cannot alias.
	const RunRow row = shared;
	while (x + L::count <= limit)
	{
		if (counted && (row.counts[x] & 7) == 0)
		{
			// The unselected pixels keep their values.
			memcpy(row.out + x, row.centre + x, L::count);
			x += UncountedLength<L::count>(row.counts + x);
			continue;
		}
		const OffsetTaps &line = row.taps[row.orientations[x] & fingerOrientationMask];
		const NByte *p = row.centre + x;
		typename L::Sums sum = L::Weigh(L::Pixels(p), L::Pixels(p), line.centre);
		for (NInt32 k = 0; k < row.tapCount; k += 2)
		{
			const typename L::Words a = L::AddWords(L::Pixels(p + line.offsets[k]), L::Pixels(p - line.offsets[k]));
			const typename L::Words b =
				L::AddWords(L::Pixels(p + line.offsets[k + 1]), L::Pixels(p - line.offsets[k + 1]));
			sum = L::AddSums(sum, L::Weigh(a, b, line.pairs[k / 2]));
		}
		L::Divide(sum, row.total, row.out + x);
		any = true;
		NInt32 run = RunLength<L::count>(row.orientations + x);
		if (counted)
		{
			const NInt32 selected = CountedLength<L::count>(row.counts + x);
			run = selected < run ? selected : run;
			for (NInt32 i = 0; i < run; ++i) --row.counts[x + i];
		}
		x += run;
	}
	return x;
}

#if FINGER_HAS_AVX2_LANES

template <bool counted>
FINGER_AVX2_ENTRY NInt32 SmoothRunsAvx2(const RunRow &row, NInt32 x, NInt32 limit, bool &any) noexcept
{
	return SmoothRuns<EightPixels, counted>(row, x, limit, any);
}

#endif

// SmoothRuns on the widest lanes allowed.
template <bool counted>
inline NInt32 SmoothRunsWidest(bool avx2, const RunRow &row, NInt32 x, NInt32 limit, bool &any) noexcept
{
#if FINGER_HAS_AVX2_LANES
	if (avx2) return SmoothRunsAvx2<counted>(row, x, limit, any);
#endif
	(void)avx2;
	return SmoothRuns<FourPixels, counted>(row, x, limit, any);
}

#endif

// One pass over the image; select(x, y) says whether a pixel is smoothed.
// Reads see the image as it was before the pass: rows already written are
// read from a ring of their old contents.  Away from the borders the rows
// a pixel reads are kept side by side in a window, so that each tap is one
// fixed offset.  Returns 1 when some pixel was smoothed, 0 when none, or a
// failure code.
template <typename TKernel, typename TSelect>
NResult SmoothPass(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations,
	TSelect select) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(orientations);
	if (width <= 0 || height <= 0) return 0;
	constexpr NInt32 reach = TKernel::reach, span = 2 * reach + 1;
	const OrientedKernelRow *const rows = TKernel::Rows();
	// The window slides down a strip of rows and moves back to its top
	// only when it reaches the strip's end.
	constexpr NInt32 stripRows = 8 * span;
	NByte *block = nullptr;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(reach + 1 + stripRows) * width, 1, reinterpret_cast<void **>(&block)));
	NByte *out = block + static_cast<NSizeType>(reach) * width;
	NByte *strip = out + width;
	NInt32 windowTop = 0;
	const NSizeType rowBytes = static_cast<NSizeType>(width);
	auto row = [&](NInt32 r, NInt32 y) -> const NByte *
	{ return r < y ? block + static_cast<NSizeType>(r % reach) * width : image[r]; };
	// Every row padded with weightless taps to the longest one: the tap loop
	// then runs the same count at every pixel, which keeps the branch
	// predictor from guessing each pixel's orientation.
	NInt32 tapCount = 0;
	for (NInt32 m = 0; m <= fingerOrientationMask; ++m) tapCount = rows[m].count > tapCount ? rows[m].count : tapCount;
	tapCount += tapCount % 2;
	OffsetTaps taps[fingerOrientationMask + 1];
	// Runs of pixels go through lanes while every weight fits 16 bits.
	bool lanes = true;
	for (NInt32 m = 0; m <= fingerOrientationMask; ++m)
	{
		lanes = lanes && rows[m].centre >= 0 && rows[m].centre < 32768;
		taps[m].centre = rows[m].centre;
		taps[m].count = tapCount;
		for (NInt32 k = 0; k < tapCount; ++k)
		{
			const bool real = k < rows[m].count;
			taps[m].offsets[k] = real ? rows[m].taps[k].dy * width + rows[m].taps[k].dx : 0;
			taps[m].weights[k] = real ? rows[m].taps[k].weight : 0;
			lanes = lanes && taps[m].weights[k] >= 0 && taps[m].weights[k] < 32768;
		}
		for (NInt32 k = 0; k < tapCount; k += 2)
			taps[m].pairs[k / 2] = taps[m].weights[k] | static_cast<NInt32>(static_cast<NUInt32>(taps[m].weights[k + 1]) << 16);
	}
	const bool avx2 = FingerAvx2Lanes();
	bool any = false, windowFilled = false;
	for (NInt32 y = 0; y < height; ++y)
	{
		const bool rowsInside = y >= reach && y < height - reach;
		if (rowsInside)
		{
			if (windowFilled)
			{
				if (++windowTop + span > stripRows)
				{
					memmove(strip, strip + windowTop * rowBytes, (span - 1) * rowBytes);
					windowTop = 0;
				}
				// Rows below the current one are still as they were.
				memcpy(strip + (windowTop + span - 1) * rowBytes, image[y + reach], rowBytes);
			}
			else
			{
				for (NInt32 d = -reach; d <= reach; ++d) memcpy(strip + (d + reach) * rowBytes, row(y + d, y), rowBytes);
				windowFilled = true;
			}
		}
		const NByte *centre = strip + (windowTop + reach) * rowBytes;
		for (NInt32 x = 0; x < width; ++x)
		{
#ifdef __SSE2__
			if (lanes && rowsInside && x == reach)
			{
				const RunRow runRow{taps, tapCount, TKernel::total, orientations[y], select.Row(y), centre, out};
				x = SmoothRunsWidest<TSelect::counted>(avx2, runRow, x, width - reach, any);
			}
#endif
			const NByte *here = row(y, y);
			if (!select(x, y))
			{
				out[x] = here[x];
				continue;
			}
			any = true;
			const NInt32 orientation = orientations[y][x] & fingerOrientationMask;
			if (rowsInside && x >= reach && x < width - reach)
			{
				const OffsetTaps &line = taps[orientation];
				const NByte *p = centre + x;
				NInt32 sum = line.centre * p[0];
				for (NInt32 k = 0; k < tapCount; ++k) sum += line.weights[k] * (p[line.offsets[k]] + p[-line.offsets[k]]);
				out[x] = static_cast<NByte>(sum / TKernel::total);
				continue;
			}
			const OrientedKernelRow &line = rows[orientation];
			NInt32 sum = line.centre * here[x];
			NInt32 weights = line.centre;
			for (NInt32 k = 0; k < line.count; ++k)
			{
				const OrientedKernelTap &tap = line.taps[k];
				for (NInt32 side = -1; side <= 1; side += 2)
				{
					const NInt32 u = x + side * tap.dx, v = y + side * tap.dy;
					if (u < 0 || v < 0 || u >= width || v >= height) continue;
					sum += tap.weight * row(v, y)[u];
					weights += tap.weight;
				}
			}
			out[x] = static_cast<NByte>(sum / weights);
		}
		memcpy(block + static_cast<NSizeType>(y % reach) * width, image[y], static_cast<size_t>(width));
		memcpy(image[y], out, static_cast<size_t>(width));
	}
	NFree(block);
	return any ? 1 : 0;
}

template <typename TKernel>
NResult Smooth(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations) noexcept
{
	const NResult result = SmoothPass<TKernel>(width, height, image, orientations, EveryPixel());
	return result < 0 ? result : N_OK;
}

template <typename TKernel>
NResult IterativeSmooth(NInt32 width, NInt32 height, FingerImage image, NInt32 window, NInt32 passes,
	NBool useOld) noexcept
{
	N_CHECK_NULL(image);
	if (passes <= 0 || width <= 0 || height <= 0) return N_OK;
	FingerImageHolder orientations;
	N_CHECK(orientations.Alloc(width, height));
	for (NInt32 pass = 0; pass < passes; ++pass)
	{
		N_CHECK(FingerRidgeOrientations(width, height, image, orientations.Get(), nullptr, window, 0, useOld));
		N_CHECK(Smooth<TKernel>(width, height, image, orientations.Get()));
	}
	return N_OK;
}

}

NResult FingerOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations) noexcept
{
	return Smooth<MainKernel>(width, height, image, orientations);
}

NResult FingerOrientedSmoothLight(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations) noexcept
{
	return Smooth<LightKernel>(width, height, image, orientations);
}

NResult FingerIterativeOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, NInt32 window, NInt32 passes,
	NBool useOld) noexcept
{
	return IterativeSmooth<MainKernel>(width, height, image, window, passes, useOld);
}

NResult FingerIterativeOrientedSmoothLight(NInt32 width, NInt32 height, FingerImage image, NInt32 window,
	NInt32 passes, NBool useOld) noexcept
{
	return IterativeSmooth<LightKernel>(width, height, image, window, passes, useOld);
}

NInt32 FingerPassCount(NInt32 c, NByte maxCoherence, NByte minCoherence, NInt32 necessary, NInt32 additional) noexcept
{
	const NInt32 high = maxCoherence, low = minCoherence, span = high - low;
	if (c < low) c = low;
	if (c > high) c = high;
	const NInt32 extra = span == 0 ? 0 : (additional * (high - c) + span / 2) / span;
	const NInt32 count = necessary + extra;
	// The count has three bits; more would spill into the bits above.
	return count < 0 ? 0 : count > 7 ? 7 : count;
}

NResult FingerFilteringPasses(NInt32 width, NInt32 height, const FingerImage image, FingerImage orientations,
	FingerImage passCounts, HNFRecord hRecord, NInt32 window, NByte maxCoherence, NByte minCoherence,
	NInt32 necessary, NInt32 additional, NInt32 spDistance, NBool useOld) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_NULL(image);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(passCounts);
	if (width <= 0 || height <= 0) return N_OK;
	FingerImageHolder estimated, coherences;
	N_CHECK(estimated.Alloc(width, height));
	N_CHECK(coherences.Alloc(width, height));
	// The coherence without the minimum-module test.
	N_CHECK(FingerRidgeOrientations(width, height, image, estimated.Get(), coherences.Get(), window, 0, useOld));
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			const bool bad = (orientations[y][x] & fingerBadFlag) != 0;
			NInt32 count = 0;
			if (!bad && !FingerNearSingularPoint(spDistance, hRecord, x, y))
				count = FingerPassCount(coherences.Get()[y][x], maxCoherence, minCoherence, necessary, additional);
			orientations[y][x] = static_cast<NByte>(estimated.Get()[y][x] | (bad ? fingerBadFlag : 0));
			passCounts[y][x] = static_cast<NByte>((passCounts[y][x] & ~7) | count);
		}
	}
	return N_OK;
}

NResult FingerAdaptiveOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations,
	FingerImage passCounts) noexcept
{
	N_CHECK_NULL(passCounts);
	for (;;)
	{
		const NResult smoothed = SmoothPass<MainKernel>(width, height, image, orientations, CountedPixels{passCounts});
		N_CHECK(smoothed);
		if (smoothed == 0) return N_OK;
	}
}

}
