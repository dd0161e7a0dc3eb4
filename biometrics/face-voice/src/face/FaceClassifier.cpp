#include <NCheck.h>
#include <NMemory.h>

#include "face/FaceClassifier.h"

#include <algorithm>
#include <immintrin.h>

using namespace Biometrics;

namespace
{

constexpr double scaleTolerance = 1.1920928955078125e-07;

NInt32 Round(long double v) noexcept
{
	return static_cast<NInt32>(v + 0.5L);
}

void FreeLevels(FaceClassifier &c) noexcept
{
	NFree(c.Levels);
	if (c.LevelFeatures) NFree(c.LevelFeatures[0]);
	NFree(c.LevelFeatures);
	NFree(c.Divisors);
	NFree(c.LaneLevels);
	c.LaneLevels = nullptr;
	c.Levels = nullptr;
	c.LevelFeatures = nullptr;
	c.Divisors = nullptr;
}

// A division by an area as a multiplication: the reciprocal, raised by
// 2^-40 of itself, times a sum s truncates to the quotient for every |s|
// below 2^39.  The raise (over three roundings of 2^-53) lifts exact
// multiples over their integer, and stays below the gap of 1/area that
// separates any other quotient from the next integer.  The feature's value
// is 0 when an area is 0, so both reciprocals are then 0.
void SetReciprocals(FaceFeatureDivisors &d, NInt32 area0, NInt32 area1) noexcept
{
	const bool zero = area0 == 0 || area1 == 0;
	d.Reciprocal0 = zero ? 0.0 : (1.0 / area0) * (1.0 + 0x1p-40);
	d.Reciprocal1 = zero ? 0.0 : (1.0 / area1) * (1.0 + 0x1p-40);
}

NInt32 TruncatedQuotient(NInt32 sum, double reciprocal) noexcept
{
	return static_cast<NInt32>(sum * reciprocal);
}

// Start and end of the top-left positions along one axis; a window may
// stick out of the image by a third of its size into the border.
void AxisRange(NInt32 window, NInt32 border, NUInt32 integralLength, NInt32 *pStart, NInt32 *pEnd) noexcept
{
	const NInt32 c = std::min(Round(window * 0.33L), border);
	*pStart = border - c;
	const NInt32 room = static_cast<NInt64>(integralLength) > window ? static_cast<NInt32>(integralLength) - window : 0;
	const NInt32 end = std::min(room - border + c, room) - 2;
	*pEnd = end > 0 ? end : 0;
}

struct Rect
{
	NInt32 left, top, width, height;
};

// The feature's rectangles and areas from its scaled sizes; false for an
// unknown type.
bool Rectangles(NUInt8 type, const NInt32 (&p)[6], Rect (&r)[4], NInt32 *pArea0, NInt32 *pArea1) noexcept
{
	const NInt32 a = p[0], b = p[1], c = p[2], d = p[3], e = p[4], f = p[5];
	switch (type)
	{
	case 20: r[0] = {0, 0, a, b + c}; r[1] = {0, b, a, c}; *pArea0 = a * b; *pArea1 = a * c; return true;
	case 21: r[0] = {0, 0, a + b, c}; r[1] = {a, 0, b, c}; *pArea0 = a * c; *pArea1 = b * c; return true;
	case 30: r[0] = {0, 0, a, b + c + d}; r[1] = {0, b, a, c}; *pArea0 = a * (b + d); *pArea1 = a * c; return true;
	case 31: r[0] = {0, 0, a + b + c, d}; r[1] = {a, 0, b, d}; *pArea0 = d * (a + c); *pArea1 = b * d; return true;
	case 40:
		r[0] = {0, 0, a + b, c + d}; r[1] = {a, 0, b, c}; r[2] = {0, c, a, d};
		*pArea0 = b * d + c * a; *pArea1 = b * c + d * a; return true;
	case 50:
		r[0] = {0, 0, a + b + c, d + e + f}; r[1] = {a, d, b, e};
		*pArea0 = (a + b + c) * (d + e + f) - b * e; *pArea1 = b * e; return true;
	case 122: r[0] = {c, 0, a, b}; r[1] = {e, b + d, a, b}; *pArea0 = *pArea1 = a * b; return true;
	case 123: r[0] = {a + d, c, a, b}; r[1] = {0, e, a, b}; *pArea0 = *pArea1 = a * b; return true;
	case 132: r[0] = {e, b + d, a, b}; r[1] = {f, 0, a, b}; r[2] = {f + a + c, 0, a, b}; break;
	case 133: r[0] = {e, 0, a, b}; r[1] = {f, b + d, a, b}; r[2] = {f + a + c, b + d, a, b}; break;
	case 134: r[0] = {0, e, a, b}; r[1] = {a + d, f, a, b}; r[2] = {a + d, f + b + c, a, b}; break;
	case 135: r[0] = {a + d, e, a, b}; r[1] = {0, f, a, b}; r[2] = {0, f + b + c, a, b}; break;
	case 141:
		r[0] = {f, 0, a, b}; r[1] = {f + a + c, 0, a, b}; r[2] = {e, b + d, a, b}; r[3] = {e + a + c, b + d, a, b};
		*pArea0 = *pArea1 = 2 * a * b; return true;
	case 142:
		r[0] = {a + d, f, a, b}; r[1] = {a + d, f + b + c, a, b}; r[2] = {0, e, a, b}; r[3] = {0, e + b + c, a, b};
		*pArea0 = *pArea1 = 2 * a * b; return true;
	default: return false;
	}
	*pArea0 = a * b;
	*pArea1 = 2 * a * b;
	return true;
}

NInt32 FeatureValue(const NUInt32 *p, const FaceFeatureOffsets &o, const FaceFeatureDivisors &d,
	const FaceHiddenFeature &h) noexcept
{
	auto rect = [&](int k) noexcept {
		const NInt32 *q = o.Corners + 4 * k;
		return static_cast<NInt32>(p[q[0]] - p[q[1]] - p[q[2]] + p[q[3]]);
	};
	NInt32 a = rect(0), b = rect(1);
	if (h.CornerCount > 8) b += rect(2);
	if (h.Type < 100) return TruncatedQuotient(a - b, d.Reciprocal0) - TruncatedQuotient(b, d.Reciprocal1);
	if (h.CornerCount > 12) a += rect(3);
	return TruncatedQuotient(a, d.Reciprocal0) - TruncatedQuotient(b, d.Reciprocal1);
}

// For each feature, the most its stage can still gain from it on: a window
// whose sum cannot pass the threshold any more is turned away at once
// (bounds in 64 bits: a stage sum that never reaches the threshold did not
// wrap).  Filled stage by stage, as the first window reaches each.
struct PhaseRows;
NSSizeType PhaseOffset(NInt32 corner, NInt32 x0, const FaceClassifier &c, const PhaseRows &rows) noexcept;

struct StageRests
{
	NUInt64 *pRest = nullptr;
	NUInt32 readyStages = 0, readyFeatures = 0;
	// With phase rows: each feature's 12 corners in them, for windows
	// from column x0 on.
	NSSizeType *pCorners = nullptr;
	const PhaseRows *pRows = nullptr;
	const FaceFeatureOffsets *pOffsets = nullptr;
	NInt32 x0 = 0;
	~StageRests()
	{
		NFree(pRest);
		NFree(pCorners);
	}

	void Fill(const FaceClassifier &c, NUInt32 stage) noexcept
	{
		for (; readyStages <= stage; ++readyStages)
		{
			const NUInt32 first = readyFeatures;
			const NUInt32 end = first + c.FeatureCounts[readyStages];
			NUInt64 rest = 0;
			for (NUInt32 n = end; n-- > first;)
			{
				rest += std::max(c.HiddenFeatures[n].Inside, c.HiddenFeatures[n].Outside);
				pRest[n] = rest;
				const int corners = std::min<int>(c.HiddenFeatures[n].CornerCount, 12);
				for (int k = 0; pCorners && k < 12; ++k)
					pCorners[static_cast<NSizeType>(n) * 12 + k] = k < corners ? PhaseOffset(pOffsets[n].Corners[k], x0, c, *pRows) : 0;
			}
			readyFeatures = end;
		}
	}
};

// Eight neighbouring windows of a row at once (AVX2).  The level's
// integral rows are laid out by phase of the step, so the same corner of
// windows x, x + step, ... x + 7 step is eight neighbouring values; each
// feature then costs one load per corner for all eight.  Every lane keeps
// the scalar rules: wrapping sums, exact quotients, unsigned votes and
// thresholds, a total frozen at the stage that rejects it.
struct PhaseRows
{
	NUInt32 *pCells = nullptr;
	NSizeType rowLength = 0, phaseLength = 0;
	// Each integral column's place in a phase row, and the row length's
	// reciprocal that splits a corner into row and column.
	NSSizeType *pColumns = nullptr;
	double rowReciprocal = 0;
	~PhaseRows()
	{
		NFree(pCells);
		NFree(pColumns);
	}
};

bool HasLanes() noexcept
{
	static const bool avx2 = __builtin_cpu_supports("avx2");
	return avx2;
}

// Rows from `first` to `last` of the integral, laid out by phase.
NResult MakePhaseRows(const FaceClassifier &c, NInt32 step, NSizeType first, NSizeType last, PhaseRows &rows) noexcept
{
	const NSizeType width = c.IntegralWidth, s = static_cast<NSizeType>(step);
	rows.phaseLength = (width + s - 1) / s + 8;
	rows.rowLength = rows.phaseLength * s;
	// Windows read only cells of their rows: the padding stays unread.
	N_CHECK(NAllocRowRaw(rows.rowLength * c.IntegralHeight, sizeof(NUInt32), reinterpret_cast<void **>(&rows.pCells)));
	N_CHECK(NAllocRowRaw(width, sizeof(NSizeType), reinterpret_cast<void **>(&rows.pColumns)));
	for (NSizeType x = 0; x < width; ++x) rows.pColumns[x] = (x % s) * rows.phaseLength + x / s;
	rows.rowReciprocal = (1.0 / static_cast<double>(width)) * (1.0 + 0x1p-40);
	const NUInt32 *pTable = reinterpret_cast<const NUInt32 *>(c.Integral);
	for (NSizeType y = first; y <= last; ++y)
	{
		const NUInt32 *pRow = pTable + y * width;
		NUInt32 *pOut = rows.pCells + y * rows.rowLength;
		for (NSizeType phase = 0; phase < s; ++phase)
		{
			NUInt32 *pPhase = pOut + phase * rows.phaseLength;
			for (NSizeType x = phase, j = 0; x < width; x += s, ++j) pPhase[j] = pRow[x];
		}
	}
	return N_OK;
}

// A corner of a window starting at column x0, in the phase rows (the
// level's corners lie within their rows: LaneLevels).
NSSizeType PhaseOffset(NInt32 corner, NInt32 x0, const FaceClassifier &c, const PhaseRows &rows) noexcept
{
	const NInt32 row = TruncatedQuotient(corner, rows.rowReciprocal);
	const NInt32 column = corner - row * static_cast<NInt32>(c.IntegralWidth);
	return static_cast<NSSizeType>(row) * rows.rowLength + rows.pColumns[x0 + column];
}

__attribute__((target("avx2"))) inline __m256i Quotients(__m256i n, double reciprocal) noexcept
{
	const __m256d r = _mm256_set1_pd(reciprocal);
	const __m128i low = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)), r));
	const __m128i high = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)), r));
	return _mm256_set_m128i(high, low);
}

// A rectangle's sums from its four corners, in eight lanes.
__attribute__((target("avx2"))) inline __m256i RectLanes(const NUInt32 *pBase, const NSSizeType *q) noexcept
{
	const __m256i tl = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pBase + q[0]));
	const __m256i tr = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pBase + q[1]));
	const __m256i bl = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pBase + q[2]));
	const __m256i br = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pBase + q[3]));
	return _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(tl, tr), bl), br);
}

// Unsigned a <= b in every lane.
__attribute__((target("avx2"))) inline __m256i AtMost(__m256i a, __m256i b) noexcept
{
	return _mm256_cmpeq_epi32(_mm256_min_epu32(a, b), a);
}

// Totals of eight windows (first lane at pBase) and which passed every
// stage.  pCorners holds each feature's 12 corners in the phase rows.
__attribute__((target("avx2"))) void ScanLanes(const FaceClassifier &c, StageRests &rests,
	const FaceFeatureDivisors *pDivisors, const NUInt32 *pBase, NUInt32 (&totals)[8], NUInt32 (&passed)[8]) noexcept
{
	__m256i total = _mm256_setzero_si256(), alive = _mm256_set1_epi32(-1);
	NUInt32 n = 0;
	for (NUInt32 stage = 0; stage < c.StageCount; ++stage)
	{
		if (stage >= rests.readyStages) rests.Fill(c, stage);
		const NUInt64 *pRest = rests.pRest;
		const NSSizeType *pCorners = rests.pCorners;
		const NUInt32 threshold = c.Thresholds[stage];
		const NUInt32 end = n + c.FeatureCounts[stage];
		__m256i sum = _mm256_setzero_si256();
		for (; n < end; ++n)
		{
			// Lanes whose stage can no longer pass stop counting; the
			// batch moves on when none is left.
			if (pRest[n] <= threshold)
			{
				const __m256i hopeless = AtMost(sum, _mm256_set1_epi32(static_cast<NInt32>(threshold - pRest[n])));
				if (_mm256_testc_si256(hopeless, alive)) break;
			}
			const NSSizeType *q = pCorners + static_cast<NSizeType>(n) * 12;
			const FaceHiddenFeature &h = c.HiddenFeatures[n];
			const __m256i a = RectLanes(pBase, q);
			__m256i b = RectLanes(pBase, q + 4);
			if (h.CornerCount > 8) b = _mm256_add_epi32(b, RectLanes(pBase, q + 8));
			const __m256i value = _mm256_sub_epi32(Quotients(_mm256_sub_epi32(a, b), pDivisors[n].Reciprocal0),
				Quotients(b, pDivisors[n].Reciprocal1));
			const __m256i inside = AtMost(_mm256_sub_epi32(value, _mm256_set1_epi32(h.Low)),
				_mm256_set1_epi32(static_cast<NInt32>(h.Width)));
			sum = _mm256_add_epi32(sum, _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<NInt32>(h.Outside)),
				_mm256_set1_epi32(static_cast<NInt32>(h.Inside)), inside));
		}
		// Lanes left behind have sums at or below the threshold, as if
		// counted to the end.
		const __m256i pass = _mm256_andnot_si256(AtMost(sum, _mm256_set1_epi32(static_cast<NInt32>(threshold))), alive);
		total = _mm256_add_epi32(total, _mm256_and_si256(sum, pass));
		alive = pass;
		n = end;
		if (_mm256_testz_si256(alive, alive)) break;
	}
	_mm256_storeu_si256(reinterpret_cast<__m256i *>(totals), total);
	_mm256_storeu_si256(reinterpret_cast<__m256i *>(passed), alive);
}

} // namespace

NResult Biometrics::FaceClassifierCreate(NUInt32 maxWidth, NUInt32 maxHeight, FaceClassifier **ppClassifier) noexcept
{
	N_CHECK_NULL(ppClassifier);
	*ppClassifier = nullptr;
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(FaceClassifier), &pBlock));
	FaceClassifier *c = static_cast<FaceClassifier *>(pBlock);
	c->MaxImageWidth = maxWidth;
	c->MaxImageHeight = maxHeight;
	c->BorderX = static_cast<NInt32>(maxWidth >> 3);
	c->BorderY = static_cast<NInt32>(maxHeight >> 3);
	c->IntegralWidth = maxWidth + 2 * static_cast<NUInt32>(c->BorderX) + 1;
	c->IntegralHeight = maxHeight + 2 * static_cast<NUInt32>(c->BorderY) + 1;
	*ppClassifier = c;
	return N_OK;
}

NResult Biometrics::FaceClassifierSetData(FaceClassifier *pClassifier, NInt16 rollAngle, NUInt32 windowWidth,
	NUInt32 windowHeight, NUInt32 featureCount, NUInt32 stageCount, const NUInt32 *pFeatureCounts,
	const NUInt32 *pThresholds, const NUInt32 *pTotalErrors, const FaceCalcFeature *pCalcFeatures,
	const FaceHiddenFeature *pHiddenFeatures, FaceScannerProc scanner, NUInt32 userWord1, NUInt32 userWord2) noexcept
{
	N_CHECK_NULL(pClassifier);
	N_CHECK_NULL(pFeatureCounts);
	N_CHECK_NULL(pThresholds);
	N_CHECK_NULL(pTotalErrors);
	N_CHECK_NULL(pCalcFeatures);
	N_CHECK_NULL(pHiddenFeatures);
	// The scan walks the stages' counts through the feature tables: more
	// than featureCount would read past them.
	NUInt64 counted = 0;
	NUInt32 totals = 0;
	for (NUInt32 s = 0; s < stageCount; ++s)
	{
		counted += pFeatureCounts[s];
		totals += pTotalErrors[s];
	}
	if (counted != featureCount) return NSetError(N_E_ARGUMENT, "pFeatureCounts do not add up to featureCount", "pFeatureCounts");
	FaceClassifier &c = *pClassifier;
	c.RollAngle = rollAngle;
	c.WindowWidth = windowWidth;
	c.WindowHeight = windowHeight;
	c.FeatureCount = featureCount;
	c.StageCount = stageCount;
	c.FeatureCounts = pFeatureCounts;
	c.Thresholds = pThresholds;
	c.TotalErrors = pTotalErrors;
	c.ScoreNormalizer = (totals + 50) / 102400;
	c.CalcFeatures = pCalcFeatures;
	c.HiddenFeatures = pHiddenFeatures;
	c.Scanner = scanner ? scanner : FaceClassifierScan;
	c.UserWord1 = userWord1;
	c.UserWord2 = userWord2;
	return N_OK;
}

NResult Biometrics::FaceClassifierSetCascade(FaceClassifier *pClassifier, const FaceCascadeDescriptor &d) noexcept
{
	return FaceClassifierSetData(pClassifier, d.RollAngle, d.WindowWidth, d.WindowHeight, d.FeatureCount, d.StageCount,
		d.FeatureCounts, d.Thresholds, d.TotalErrors, d.CalcFeatures, d.HiddenFeatures, d.Scanner, 0, 0);
}

NResult Biometrics::FaceClassifierPrepare(FaceClassifier *pClassifier, NUInt32 integralWidth, NUInt32 integralHeight,
	NInt32 borderX, NInt32 borderY, const NInt32 *pIntegral, NFloat minScale, NFloat step, NFloat maxScale) noexcept
{
	N_CHECK_NULL(pClassifier);
	FaceClassifier &c = *pClassifier;
	c.Integral = pIntegral;
	if (integralWidth == c.IntegralWidth && integralHeight == c.IntegralHeight && borderX == c.BorderX &&
		borderY == c.BorderY)
	{
		return N_OK;
	}
	c.IntegralWidth = integralWidth;
	c.IntegralHeight = integralHeight;
	c.BorderX = borderX;
	c.BorderY = borderY;
	return FaceClassifierBuildLevels(pClassifier, minScale, step, maxScale);
}

NResult Biometrics::FaceClassifierBuildLevels(FaceClassifier *pClassifier, NFloat minScale, NFloat step, NFloat maxScale) noexcept
{
	N_CHECK_NULL(pClassifier);
	FaceClassifier &c = *pClassifier;
	if (c.IntegralWidth == 0) return N_E_FAILED;
	NFloat s = minScale;
	NUInt32 w = static_cast<NUInt32>(Round(static_cast<long double>(c.WindowWidth) * s));
	NUInt32 h = static_cast<NUInt32>(Round(static_cast<long double>(c.WindowHeight) * s));
	NInt32 count = 0;
	if (static_cast<double>(minScale) - maxScale < scaleTolerance)
	{
		while (w < c.IntegralWidth && h < c.IntegralHeight)
		{
			s *= step;
			++count;
			w = static_cast<NUInt32>(Round(static_cast<long double>(c.WindowWidth) * s));
			h = static_cast<NUInt32>(Round(static_cast<long double>(c.WindowHeight) * s));
			// A step that does not grow the scale would count forever.
			if (!(static_cast<double>(s) - maxScale < scaleTolerance) || !(step > 1.0f)) break;
		}
	}
	FreeLevels(c);
	c.LevelCount = count;
	void *pLevels = nullptr, *pPointers = nullptr, *pOffsets = nullptr, *pDivisors = nullptr;
	NResult result = NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(FaceScanLevel), &pLevels);
	if (result >= 0) result = NCAllocRowRaw(static_cast<NSizeType>(count) + 1, sizeof(FaceFeatureOffsets *), &pPointers);
	if (result >= 0)
	{
		result = NCAllocRowRaw(static_cast<NSizeType>(count) * c.FeatureCount, sizeof(FaceFeatureOffsets), &pOffsets);
	}
	if (result >= 0)
	{
		result = NCAllocRowRaw(static_cast<NSizeType>(count) * c.FeatureCount, sizeof(FaceFeatureDivisors), &pDivisors);
	}
	void *pLaneLevels = nullptr;
	if (result >= 0) result = NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(NInt32), &pLaneLevels);
	if (result < 0)
	{
		NFree(pLevels);
		NFree(pPointers);
		NFree(pOffsets);
		NFree(pDivisors);
		c.LevelCount = 0;
		return NPassError(result);
	}
	c.Divisors = static_cast<FaceFeatureDivisors *>(pDivisors);
	c.LaneLevels = static_cast<NInt32 *>(pLaneLevels);
	c.Levels = static_cast<FaceScanLevel *>(pLevels);
	c.LevelFeatures = static_cast<FaceFeatureOffsets **>(pPointers);
	for (NInt32 i = 0; i <= count; ++i) c.LevelFeatures[i] = static_cast<FaceFeatureOffsets *>(pOffsets) + static_cast<NSizeType>(i) * c.FeatureCount;
	s = minScale;
	for (NInt32 i = 0; i < count; ++i, s *= step)
	{
		FaceScanLevel &l = c.Levels[i];
		l.Scale = s;
		l.WindowWidth = Round(static_cast<long double>(c.WindowWidth) * s);
		l.WindowHeight = Round(static_cast<long double>(c.WindowHeight) * s);
		l.Step = Round(s);
		AxisRange(l.WindowWidth, c.BorderX, c.IntegralWidth, &l.XStart, &l.XEnd);
		AxisRange(l.WindowHeight, c.BorderY, c.IntegralHeight, &l.YStart, &l.YEnd);
		// The level before the failing one goes too (-1 when level 0 fails;
		// scans then do nothing).
		if (l.XEnd < l.XStart || l.YEnd < l.YStart)
		{
			c.LevelCount = i - 1;
			return N_OK;
		}
		N_CHECK(FaceClassifierComputeOffsets(pClassifier, i));
	}
	return N_OK;
}

NResult Biometrics::FaceClassifierComputeOffsets(FaceClassifier *pClassifier, NInt32 level) noexcept
{
	N_CHECK_NULL(pClassifier);
	FaceClassifier &c = *pClassifier;
	if (c.IntegralWidth == 0) return N_E_FAILED;
	const long double s = c.Levels[level].Scale;
	const NInt32 iw = static_cast<NInt32>(c.IntegralWidth);
	// Every size and origin is a byte: each one's scaled value once per
	// level, not once per feature.
	NInt32 scaled[256];
	for (int v = 0; v < 256; ++v) scaled[v] = Round(v * s);
	FaceFeatureDivisors *pDivisors = c.Divisors ? c.Divisors + static_cast<NSizeType>(level) * c.FeatureCount : nullptr;
	// The last window's corners must stay in their integral rows.
	const NInt64 lastX = c.Levels[level].XEnd - 1, lastY = c.Levels[level].YEnd - 1;
	bool lanes = true;
	NInt64 rows = 0;
	for (NUInt32 n = 0; n < c.FeatureCount; ++n)
	{
		const FaceCalcFeature &g = c.CalcFeatures[n];
		FaceFeatureOffsets &o = c.LevelFeatures[level][n];
		NInt32 p[6];
		for (int k = 0; k < 6; ++k) p[k] = scaled[g.Sizes[k]];
		Rect r[4] = {};
		if (!Rectangles(g.Type, p, r, &o.Area0, &o.Area1)) return N_E_FAILED;
		const NInt32 origin = iw * scaled[g.Y0] + scaled[g.X0];
		const int corners = std::min<int>(c.HiddenFeatures[n].CornerCount, 16);
		for (int k = 0; k < 4; ++k)
		{
			const Rect &q = r[k];
			NInt32 *pc = o.Corners + 4 * k;
			pc[0] = q.top * iw + q.left;
			pc[1] = q.top * iw + q.left + q.width;
			pc[2] = (q.top + q.height) * iw + q.left;
			pc[3] = (q.top + q.height) * iw + q.left + q.width;
		}
		for (int k = 0; k < corners; ++k) o.Corners[k] += origin;
		if (pDivisors) SetReciprocals(pDivisors[n], o.Area0, o.Area1);
		lanes = lanes && g.Type < 100;
		for (int k = 0; k < (corners + 3) / 4 && lanes; ++k)
		{
			const NInt64 right = scaled[g.X0] + r[k].left + r[k].width, bottom = scaled[g.Y0] + r[k].top + r[k].height;
			lanes = lastX + right < iw && lastY + bottom < static_cast<NInt64>(c.IntegralHeight);
			rows = std::max(rows, bottom + 1);
		}
	}
	if (c.LaneLevels) c.LaneLevels[level] = lanes ? static_cast<NInt32>(rows) : 0;
	return N_OK;
}

NResult Biometrics::FaceClassifierFree(FaceClassifier *pClassifier) noexcept
{
	if (!pClassifier) return N_OK;
	FreeLevels(*pClassifier);
	NFree(pClassifier);
	return N_OK;
}

NResult Biometrics::FaceClassifierScan(FaceClassifier *pClassifier, NInt32 level, const FaceDetection *pRegion,
	NList *pResults, FaceDetection *pBest) noexcept
{
	N_CHECK_NULL(pClassifier);
	const FaceClassifier &c = *pClassifier;
	if (c.IntegralWidth == 0) return N_E_FAILED;
	if (level < 0 || level >= c.LevelCount) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "level is out of range", "level");
	N_CHECK_NULL(pResults);
	const FaceScanLevel &l = c.Levels[level];
	NInt32 x0 = l.XStart, x1 = l.XEnd, y0 = l.YStart, y1 = l.YEnd;
	if (pRegion)
	{
		x0 = std::max(x0, pRegion->X);
		x1 = static_cast<NInt32>(std::min<NInt64>(x1, static_cast<NInt64>(pRegion->X) + pRegion->Width));
		y0 = std::max(y0, pRegion->Y);
		y1 = static_cast<NInt32>(std::min<NInt64>(y1, static_cast<NInt64>(pRegion->Y) + pRegion->Height));
	}
	if (x0 >= x1 || y0 >= y1) return N_OK;
	const FaceFeatureOffsets *pOffsets = c.LevelFeatures[level];
	const FaceFeatureDivisors *pDivisors = c.Divisors + static_cast<NSizeType>(level) * c.FeatureCount;
	const NUInt32 *pTable = reinterpret_cast<const NUInt32 *>(c.Integral);
	StageRests rests;
	N_CHECK(NAllocRowRaw(c.FeatureCount, sizeof(NUInt64), reinterpret_cast<void **>(&rests.pRest)));
	// Every window of the level by the cascade's rules; its total (the
	// stages it passed) and whether it passed all.
	auto window = [&](NInt32 x, NInt32 y, bool *pPassed) noexcept {
		const NUInt32 *p = pTable + static_cast<NSizeType>(y) * c.IntegralWidth + x;
		NUInt32 total = 0, n = 0;
		bool passed = true;
		for (NUInt32 stage = 0; stage < c.StageCount && passed; ++stage)
		{
			if (stage >= rests.readyStages) rests.Fill(c, stage);
			const NUInt64 threshold = c.Thresholds[stage];
			const NUInt32 end = n + c.FeatureCounts[stage];
			NUInt32 sum = 0;
			for (; n < end && sum + rests.pRest[n] > threshold; ++n)
			{
				const FaceHiddenFeature &h = c.HiddenFeatures[n];
				const NUInt32 value = static_cast<NUInt32>(FeatureValue(p, pOffsets[n], pDivisors[n], h));
				sum += value - static_cast<NUInt32>(h.Low) <= h.Width ? h.Inside : h.Outside;
			}
			if (n < end || sum <= c.Thresholds[stage]) passed = false;
			else total += sum;
		}
		*pPassed = passed;
		return total;
	};
	auto record = [&](NInt32 x, NInt32 y, NUInt32 total, bool passed) noexcept {
		if (passed)
		{
			const FaceDetection found = {x, y, l.WindowWidth, l.WindowHeight, 0, 0, c.RollAngle, total};
			N_CHECK(FaceDetectionListAdd(pResults, found));
		}
		if (pBest && total > pBest->Confidence)
		{
			pBest->X = x;
			pBest->Y = y;
			pBest->Width = l.WindowWidth;
			pBest->Height = l.WindowHeight;
			pBest->RollAngle = c.RollAngle;
			pBest->Confidence = total;
		}
		return N_OK;
	};
	const NInt32 perRow = (x1 - x0 + l.Step - 1) / l.Step;
	PhaseRows rows;
	// The hidden records' types choose the evaluation, which the lanes do
	// only for differences of rectangles.
	bool lanes = perRow >= 16 && c.LaneLevels && c.LaneLevels[level] && HasLanes();
	for (NUInt32 n = 0; lanes && n < c.FeatureCount; ++n) lanes = c.HiddenFeatures[n].Type < 100;
	if (lanes)
	{
		// The rows the level's windows read, from the first window's top.
		const NSizeType last = static_cast<NSizeType>(y1 - 1) + static_cast<NSizeType>(c.LaneLevels[level]) - 1;
		N_CHECK(MakePhaseRows(c, l.Step, static_cast<NSizeType>(y0), last, rows));
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(c.FeatureCount) * 12, sizeof(NSSizeType),
			reinterpret_cast<void **>(&rests.pCorners)));
		rests.pRows = &rows;
		rests.pOffsets = pOffsets;
		rests.x0 = x0;
	}
	for (NInt32 y = y0; y < y1; y += l.Step)
	{
		NInt32 m = 0;
		for (; lanes && m + 8 <= perRow; m += 8)
		{
			NUInt32 totals[8], passed[8];
			ScanLanes(c, rests, pDivisors, rows.pCells + static_cast<NSizeType>(y) * rows.rowLength + m, totals, passed);
			for (int k = 0; k < 8; ++k) N_CHECK(record(x0 + (m + k) * l.Step, y, totals[k], passed[k] != 0));
		}
		for (; m < perRow; ++m)
		{
			const NInt32 x = x0 + m * l.Step;
			bool passed = false;
			const NUInt32 total = window(x, y, &passed);
			N_CHECK(record(x, y, total, passed));
		}
	}
	return N_OK;
}
