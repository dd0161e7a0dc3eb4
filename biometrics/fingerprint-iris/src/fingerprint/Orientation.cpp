/*
 * Estimates the ridge direction and its reliability for each pixel or block of a fingerprint
 * image, and marks the areas too unreliable to use. Gradient products are summed over a window,
 * averaged, and turned into an orientation of 0 to 127 (128 being half a turn) and a coherence of
 * 0 to 255. The scalar path and the SSE2 and AVX2 lanes must give identical results, so a change
 * to the arithmetic of one has to be made in the other. The flagging functions then add
 * fingerBadFlag to the orientations, and the G functions measure ridge edges over the unflagged
 * pixels.
 */
#include "fingerprint/Orientation.h"
#include "fingerprint/DoubleLanes.h"
#include "fingerprint/Enhance.h"
#include "fingerprint/ExactDivider.h"
#include "fingerprint/WindowSums.h"

#include "geometry/GeometryTables.h"
#include "record/RecordInternal.h"

#include <math.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Biometrics
{

namespace
{

// Angles of the first quadrant, 0 to 32, in units of which 64 make half a turn. They are looked up
// for the doubled angle of the gradient, so the same numbers count 128 to half a turn of the
// orientation itself.
struct HalfAngleTable
{
	// Indexed [g][h], g being the sine side. The vector lanes read it as one run of 4096 bytes at
	// 64 * g + h, so the layout must stay contiguous.
	NByte values[64][64];
	HalfAngleTable() noexcept
	{
		for (NInt32 g = 0; g < 64; ++g)
		{
			for (NInt32 h = 0; h < 64; ++h)
			{
				// Equal sides give 16 and h = 0 gives 32. The entry for (0, 0), which has no
				// angle, is fixed at 32, so a flat window ends up with orientation 32.
				values[g][h] = g == 0 && h == 0 ? 32 : static_cast<NByte>(floor(atan2(g, h) * 64.0 / M_PI + 0.5));
			}
		}
	}
};

// The three products of the gradient summed over a window: in 32 bits while
// no window can overflow them.
template <typename TSum>
struct GradientSumsOf
{
	static constexpr NInt32 int32Lanes = sizeof(TSum) == sizeof(NInt32) ? 3 : 0;
	TSum xx = 0, yy = 0, xy = 0;
	GradientSumsOf &operator+=(const GradientSumsOf &other) noexcept
	{
		xx += other.xx;
		yy += other.yy;
		xy += other.xy;
		return *this;
	}
	// Exactly undoes an addition, as the sums are integers, so a term can leave a sum without
	// drift.
	GradientSumsOf &operator-=(const GradientSumsOf &other) noexcept
	{
		xx -= other.xx;
		yy -= other.yy;
		xy -= other.xy;
		return *this;
	}
};

using GradientSums = GradientSumsOf<NInt64>;

// The largest product of the gradient: both components reach 6 * 255.
constexpr NInt64 largestGradientProduct = 1530 * 1530;

// The gradient at (x, y), 1 <= x <= width - 2, from rows above, at and
// below y.
template <typename TSum = NInt64>
inline GradientSumsOf<TSum> GradientProducts(const NByte *up, const NByte *row, const NByte *down, NInt32 x) noexcept
{
	// The neighbours weigh 1, 4, 1 on each side. A step from 0 on the left to 255 on the right
	// gives gx = 4 * 255 + 255 + 255 = 1530 and gy = 0.
	const NInt32 gx = 4 * (row[x + 1] - row[x - 1]) + up[x + 1] + down[x + 1] - up[x - 1] - down[x - 1];
	const NInt32 gy = 4 * (down[x] - up[x]) + down[x - 1] + down[x + 1] - up[x - 1] - up[x + 1];
	// The cast comes before the product, so the multiplication is already done in the width of the
	// sum.
	return GradientSumsOf<TSum>{static_cast<TSum>(gx) * gx, static_cast<TSum>(gy) * gy, static_cast<TSum>(gx) * gy};
}

#ifdef __SSE2__

inline __m128i EightWide(const NByte *p) noexcept
{
	// Interleaving with zero bytes widens eight unsigned pixels to 16 bits without sign extension.
	return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

// The gradient products of pixels x to x + 7 (1 <= x, x + 8 <= width - 1):
// both components fit 16 bits, their products 32.
inline void GradientProductsEight(const NByte *up, const NByte *row, const NByte *down, NInt32 x,
	GradientSumsOf<NInt32> *out) noexcept
{
	// The right-hand loads reach pixel x + 8, which is why x + 8 may not pass width - 1.
	const __m128i upLeft = EightWide(up + x - 1), upAt = EightWide(up + x), upRight = EightWide(up + x + 1);
	const __m128i downLeft = EightWide(down + x - 1), downAt = EightWide(down + x), downRight = EightWide(down + x + 1);
	const __m128i left = EightWide(row + x - 1), right = EightWide(row + x + 1);
	const __m128i gx = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(right, left), 2), _mm_add_epi16(upRight, downRight)),
		_mm_add_epi16(upLeft, downLeft));
	const __m128i gy = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(downAt, upAt), 2), _mm_add_epi16(downLeft, downRight)),
		_mm_add_epi16(upLeft, upRight));
	alignas(16) NInt32 products[3][8];
	auto store = [](NInt32 *into, __m128i a, __m128i b)
	{
		// The low and high halves of each 16-bit product are computed apart and interleaved into
		// full 32-bit products, in pixel order.
		const __m128i low = _mm_mullo_epi16(a, b), high = _mm_mulhi_epi16(a, b);
		_mm_store_si128(reinterpret_cast<__m128i *>(into), _mm_unpacklo_epi16(low, high));
		_mm_store_si128(reinterpret_cast<__m128i *>(into + 4), _mm_unpackhi_epi16(low, high));
	};
	store(products[0], gx, gx);
	store(products[1], gy, gy);
	store(products[2], gx, gy);
	for (NInt32 i = 0; i < 8; ++i) out[x + i] = GradientSumsOf<NInt32>{products[0][i], products[1][i], products[2][i]};
}

#endif

// The gradient products of a row's pixels 1 to width - 2.
template <typename TSum>
void GradientRow(const NByte *up, const NByte *row, const NByte *down, NInt32 width, GradientSumsOf<TSum> *out) noexcept
{
	NInt32 x = 1;
#ifdef __SSE2__
	// The eight-wide form writes 32-bit sums, so 64-bit rows go entirely through the scalar loop.
	if constexpr (sizeof(TSum) == sizeof(NInt32))
	{
		for (; x + 8 <= width - 1; x += 8) GradientProductsEight(up, row, down, x, out);
	}
#endif
	// Finishes what is left: at width 20 the lanes cover pixels 1 to 16 and this loop 17 and 18.
	// Pixels 0 and width - 1 lack a neighbour and are not written.
	for (; x < width - 1; ++x) out[x] = GradientProducts<TSum>(up, row, down, x);
}

NInt32 LongestSide(NInt32 width, NInt32 height) noexcept
{
	return width > height ? width : height;
}

// n / d (d > 0) rounded toward zero, in 32-bit arithmetic whenever the
// operands fit: the sums of one pixel's window take several divisions.
inline NInt64 Quotient(NInt64 n, NInt64 d) noexcept
{
	// Negating in unsigned arithmetic stays defined even for the smallest NInt64.
	const NUInt64 magnitude = n < 0 ? 0 - static_cast<NUInt64>(n) : static_cast<NUInt64>(n);
	// The or of both operands exceeds 32 bits exactly when one of them does, so one comparison
	// tests both.
	if ((magnitude | static_cast<NUInt64>(d)) > 0xFFFFFFFFu) return n / d;
	const NInt64 q = static_cast<NUInt32>(magnitude) / static_cast<NUInt32>(d);
	return n < 0 ? -q : q;
}

const HalfAngleTable &HalfAngles() noexcept
{
	// Built on first use; the language makes the initialization of a local static run once even
	// with several threads.
	static const HalfAngleTable table;
	return table;
}

// The root of m, 0 <= m, rounded to the nearer of floor(sqrt(m)) and the
// next.
inline NInt32 RoundedRoot(NInt64 m, NInt64 root) noexcept
{
	// root must be floor(sqrt(m)). The distances to both squares are compared without fractions:
	// 12 lies 3 above 9 and 4 below 16, giving 3, while 13 gives 4. Their sum is odd, so there is
	// no tie.
	return (root + 1) * (root + 1) - m < m - root * root ? static_cast<NInt32>(root + 1) : static_cast<NInt32>(root);
}

inline void OrientationFromMeans(NInt64 exx, NInt64 eyy, NInt64 exy, NByte minModule, bool useOld, NByte *pOrientation,
	NByte *pCoherence, const NByte *roots = FingerSquareRoots()) noexcept
{
	// (d, f) points along twice the gradient angle, so opposite gradients on the two sides of a
	// ridge reinforce each other instead of cancelling.
	const NInt64 d = exx - eyy, f = 2 * exy;
	NInt64 h = d < 0 ? -d : d, g = f < 0 ? -f : f;
	const NInt64 m = h > g ? h : g;
	// The larger of h and g is m, which scales to 49 (63) exactly: only the
	// other one needs a division.
	NInt64 &smaller = h < g ? h : g, &larger = h < g ? g : h;
	// Both variants bring the vector within the 64 by 64 table, with 49 or 63 as the longer side;
	// shorter vectors already fit and are used as they are. Dividing by m, a copy, keeps the
	// result independent of the order of the two assignments.
	if (useOld && m >= 50)
	{
		smaller = Quotient(49 * smaller + m / 2, m);
		larger = 49;
	}
	else if (!useOld && m >= 64)
	{
		smaller = Quotient(126 * smaller + m, 2 * m);
		larger = 63;
	}
	NInt32 angle = HalfAngles().values[g][h];
	// The table knows the first quadrant, so the signs of d and f unfold its angle to the full
	// range. With exx = 100 and the other means 0, the angle is 0 and the result 64: a horizontal
	// gradient means a vertical ridge.
	if (d > 0) angle = f >= 0 ? angle : 128 - angle;
	else angle = f > 0 ? 64 - angle : 64 + angle;
	// For a tiny negative f the table gives 0 and the line above 128, which is the same
	// orientation as 0.
	if (angle == 128) angle = 0;
	*pOrientation = static_cast<NByte>(angle < 64 ? angle + 64 : angle - 64);

	// A gradient component reaches 6 * 255, so dividing its square by 36 brings it to the scale of
	// squared grey levels, where minModule is compared.
	const NInt64 j = exx / 36, k = eyy / 36, l = exy / 36;
	const NInt64 sum = (j >> 2) + (k >> 2);
	const NInt64 q = sum * sum / 65025;
	NInt32 coherence = 0;
	// Too weak a gradient gets coherence 0; q must also be tested, as it is the divisor below and
	// truncates to 0 for small sums.
	if (j + k >= static_cast<NInt64>(minModule) * minModule && q != 0)
	{
		const NInt64 twiceL = 2 * (l >> 2), spread = (j >> 2) - (k >> 2);
		// q carries the factor 1 / 65025, so the root of p runs from 0 for mixed directions to 255
		// for a single one. With exx = 144000 alone, the sum and spread are 1000, q is 15 and p is
		// 66666, hence 255.
		const NInt64 p = Quotient(twiceL * twiceL + spread * spread, q);
		// The comparison keeps the index within 16 bits. Rounding can still give 256, as for p =
		// 65535, so the cap below is needed.
		coherence = p > 65535 ? 255 : RoundedRoot(p, roots[p]);
		if (coherence > 255) coherence = 255;
	}
	*pCoherence = static_cast<NByte>(coherence);
}

// The window means of gradient sums over one area, rounded half up (toward
// zero below 0), through a divider while the sums stay within 32 bits.
class AreaMeans
{
public:
	explicit AreaMeans(NInt64 area) noexcept
		: area_(area), fast_(area > 0 && area <= 0xFFFFFFFF), divider_(fast_ ? static_cast<NUInt32>(area) : 1)
	{
	}
	// Adding half the area first and truncating afterwards turns a sum of 14 over an area of 9
	// into 2, but -14 into -1. The lanes and FingerOrientationFromSums round the same way.
	NInt64 operator()(NInt64 sum) const noexcept
	{
		const NInt64 n = sum + area_ / 2;
		const NUInt64 magnitude = n < 0 ? 0 - static_cast<NUInt64>(n) : static_cast<NUInt64>(n);
		if (!fast_ || magnitude > 0xFFFFFFFFu) return n / area_;
		const NInt64 q = divider_(static_cast<NUInt32>(magnitude));
		return n < 0 ? -q : q;
	}
	template <typename TSum>
	void Orientation(const GradientSumsOf<TSum> &sums, NByte minModule, bool useOld, NByte *pOrientation,
		NByte *pCoherence) const noexcept
	{
		OrientationFromMeans((*this)(sums.xx), (*this)(sums.yy), (*this)(sums.xy), minModule, useOld, pOrientation,
			pCoherence, roots_);
	}

private:
	NInt64 area_;
	// Has to stay declared before divider_, whose initializer reads it; members are initialized in
	// order of declaration.
	bool fast_;
	FingerDivider divider_;
	const NByte *roots_ = FingerSquareRoots();
};

// Works in two passes, so each pixel's gradient is computed once although it counts in up to nine
// blocks: first a sum per block, then a total over each block and its neighbours. The grid must
// lie within the image, as the FingerBlockGrid functions ensure. An empty grid succeeds and writes
// nothing.
NResult BlockOrientations(NInt32 block, NInt32 width, NInt32 height, const FingerImage image, NInt32 columns,
	NInt32 rows, NByte *orientations, NByte *coherences, NByte minModule, NBool useOld) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(coherences);
	if (columns <= 0 || rows <= 0) return N_OK;
	GradientSums *sums = nullptr;
	// The cells are added to from the start, so this memory has to begin zeroed.
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(columns) * rows, sizeof(GradientSums), reinterpret_cast<void **>(&sums)));
	// The end of a block, pulled in by one when it meets the image edge, because the gradient
	// reads the next pixel. With blocks of 16, the second one ends at 31 in an image of 32 and at
	// 32 in one of 40.
	auto end = [block](NInt32 b, NInt32 length) { return block * (b + 1) == length ? length - 1 : block * (b + 1); };
	for (NInt32 by = 0; by < rows; ++by)
	{
		const NInt32 yEnd = end(by, height);
		for (NInt32 bx = 0; bx < columns; ++bx)
		{
			const NInt32 xEnd = end(bx, width);
			GradientSums &cell = sums[by * columns + bx];
			for (NInt32 y = block * by < 1 ? 1 : block * by; y < yEnd; ++y)
			{
				for (NInt32 x = block * bx < 1 ? 1 : block * bx; x < xEnd; ++x)
				{
					cell += GradientProducts(image[y - 1], image[y], image[y + 1], x);
				}
			}
		}
	}
	// The area is that of nine full blocks even at the border of the grid, where absent neighbours
	// count as zero gradient and lower the mean.
	const AreaMeans means(static_cast<NInt64>(3 * block) * (3 * block));
	for (NInt32 by = 0; by < rows; ++by)
	{
		for (NInt32 bx = 0; bx < columns; ++bx)
		{
			GradientSums total;
			for (NInt32 v = by - 1; v <= by + 1; ++v)
			{
				for (NInt32 u = bx - 1; u <= bx + 1; ++u)
				{
					if (u >= 0 && v >= 0 && u < columns && v < rows) total += sums[v * columns + u];
				}
			}
			means.Orientation(total, minModule, useOld != 0, &orientations[by * columns + bx],
				&coherences[by * columns + bx]);
		}
	}
	NFree(sums);
	return N_OK;
}

// TPoint has to be the type the list really holds. The comparison is strict, so a distance of 0
// finds nothing, and 64-bit differences keep the squares from overflowing.
template <typename TPoint>
bool NearAny(const NList &points, NInt64 d2, NInt32 x, NInt32 y) noexcept
{
	const TPoint *items = static_cast<const TPoint *>(points.items);
	for (NInt i = 0; i < points.count; ++i)
	{
		const NInt64 dx = static_cast<NInt64>(items[i].X) - x;
		const NInt64 dy = static_cast<NInt64>(items[i].Y) - y;
		if (dx * dx + dy * dy < d2) return true;
	}
	return false;
}

NByte ShareOf(NInt64 edges, NInt64 good) noexcept
{
	// One edge in four good pixels gives 63. The result fits a byte because edges are counted
	// among the good pixels, and no good pixels at all give 0.
	return good == 0 ? 0 : static_cast<NByte>(edges * 255 / good);
}

}

NByte FingerHalfAngle(NInt32 g, NInt32 h) noexcept
{
	return HalfAngles().values[g][h];
}

NInt32 FingerRSqrt(NInt64 m) noexcept
{
	return RoundedRoot(m, FingerISqrt(m));
}

NInt32 FingerOrientationDifference(NInt32 a, NInt32 b) noexcept
{
	const NInt32 d = a > b ? a - b : b - a;
	// Orientations wrap at 128: 5 and 125 differ by 8, not 120.
	return d > 64 ? 128 - d : d;
}

NInt32 FingerDirectionDifference(NInt32 a, NInt32 b) noexcept
{
	const NInt32 d = a > b ? a - b : b - a;
	// Directions wrap at 256, a full turn: 250 and 10 differ by 16.
	return d > 128 ? 256 - d : d;
}

// Reduces the vector to table size with rounding, the longer side becoming 49 or 255: (1000, 500)
// becomes (49, 25) coarse and (255, 128) fine. The lengths are taken in 64 bits so that the
// smallest NInt32 can be negated.
NByte FingerVectorDirection(NInt32 dx, NInt32 dy, bool coarse) noexcept
{
	NInt64 u = dx < 0 ? -static_cast<NInt64>(dx) : dx;
	NInt64 v = dy < 0 ? -static_cast<NInt64>(dy) : dy;
	const NInt64 m = u > v ? u : v;
	if (coarse && m >= 50)
	{
		u = (49 * u + m / 2) / m;
		v = (49 * v + m / 2) / m;
	}
	else if (!coarse && m >= 256)
	{
		u = (510 * u + m) / (2 * m);
		v = (510 * v + m) / (2 * m);
	}
	const NInt32 a = Geometry().distanceAngle[v][u] & 0xFF;
	// The lookup used lengths without signs, so the original dx and dy go along to place the
	// angle.
	return FullTurnAngle(dx, dy, a);
}

// For a single window whose sums the caller already has; area must be above 0.
void FingerOrientationFromSums(NInt64 sxx, NInt64 syy, NInt64 sxy, NInt64 area, NByte minModule, bool useOld,
	NByte *pOrientation, NByte *pCoherence) noexcept
{
	OrientationFromMeans(Quotient(sxx + area / 2, area), Quotient(syy + area / 2, area), Quotient(sxy + area / 2, area),
		minModule, useOld, pOrientation, pCoherence);
}

// Pixels beyond the last whole block belong to no block: a width of 40 gives two columns, and one
// below 16 gives none.
void FingerBlockGrid16(NInt32 width, NInt32 height, NInt32 *pColumns, NInt32 *pRows) noexcept
{
	*pColumns = width / 16;
	*pRows = height / 16;
}

void FingerBlockGrid8(NInt32 width, NInt32 height, NInt32 *pColumns, NInt32 *pRows) noexcept
{
	*pColumns = width / 8;
	*pRows = height / 8;
}

NResult FingerBlockOrientations16(NInt32 width, NInt32 height, const FingerImage image, NInt32 columns, NInt32 rows,
	NByte *orientations, NByte *coherences, NByte minModule, NBool useOld) noexcept
{
	return BlockOrientations(16, width, height, image, columns, rows, orientations, coherences, minModule, useOld);
}

NResult FingerBlockOrientations8(NInt32 width, NInt32 height, const FingerImage image, NInt32 columns, NInt32 rows,
	NByte *orientations, NByte *coherences, NByte minModule, NBool useOld) noexcept
{
	return BlockOrientations(8, width, height, image, columns, rows, orientations, coherences, minModule, useOld);
}

void FingerFlagBadBlocks(NInt32 columns, NInt32 rows, NByte *orientations, const NByte *coherences,
	NByte minCoherence) noexcept
{
	for (NInt32 by = 0; by < rows; ++by)
	{
		for (NInt32 bx = 0; bx < columns; ++bx)
		{
			NInt32 coherent = 0;
			for (NInt32 v = by - 1; v <= by + 1; ++v)
			{
				for (NInt32 u = bx - 1; u <= bx + 1; ++u)
				{
					if (u >= 0 && v >= 0 && u < columns && v < rows && coherences[v * columns + u] > minCoherence) ++coherent;
				}
			}
			// At least five coherent blocks of the nine are needed. A corner block has only four
			// in its neighbourhood and is therefore always flagged. The flag is or-ed in, so the
			// angle bits stay.
			if (coherent <= 4) orientations[by * columns + bx] |= fingerBadFlag;
		}
	}
}

namespace
{

#ifdef __SSE2__

// A row's orientations and coherences L::count pixels at a time, in double
// lanes.  Every quantity of the scalar form is an integer below 2^31 here
// (window means of gradient products stay below 1530^2 whatever the
// window), where double arithmetic is exact and a truncated double quotient
// is the integer one; so the lanes give the scalar results without its
// branches, and divide by the constant divisors through their reciprocals.
// The row goes through in stages (means, orientations,
// coherences), each with short chains of dependent steps, so that many
// pixels are in flight at once.
template <typename L>
class OrientationLanes
{
	using V = typename L::V;

public:
	OrientationLanes(NInt64 area, NByte minModule, bool useOld) noexcept
		: inverseArea_(1.0 / static_cast<double>(area)), half_(static_cast<double>(area / 2)),
		  minModule2_(static_cast<double>(minModule) * minModule), useOld_(useOld)
	{
	}
	// means holds three rows of count doubles, count a multiple of L::count;
	// coherences may be null.
	void Row(const GradientSumsOf<NInt32> *sums, NInt32 count, double *means, NByte *orientations,
		NByte *coherences) const noexcept
	{
		// The three products are spread into separate rows so that each stage can load
		// neighbouring pixels straight into a lane.
		double *xx = means, *yy = means + count, *xy = means + 2 * static_cast<NSizeType>(count);
		for (NInt32 x = 0; x < count; ++x)
		{
			xx[x] = sums[x].xx;
			yy[x] = sums[x].yy;
			xy[x] = sums[x].xy;
		}
		const V inverse = L::Set(inverseArea_), half = L::Set(half_);
		for (NInt32 x = 0; x < count; x += L::count)
		{
			L::Store(xx + x, L::Quotient(L::Add(L::Load(xx + x), half), inverse));
			L::Store(yy + x, L::Quotient(L::Add(L::Load(yy + x), half), inverse));
			L::Store(xy + x, L::Quotient(L::Add(L::Load(xy + x), half), inverse));
		}
		// Reads the means without changing them, since the coherence stage needs them again.
		for (NInt32 x = 0; x < count; x += L::count) Orientations(xx + x, yy + x, xy + x, orientations + x);
		if (coherences == nullptr) return;
		for (NInt32 x = 0; x < count; x += L::count) Coherences(xx + x, yy + x, xy + x, coherences + x);
	}

private:
	void Orientations(const double *pxx, const double *pyy, const double *pxy, NByte *out) const noexcept
	{
		const V exx = L::Load(pxx), eyy = L::Load(pyy), exy = L::Load(pxy);
		// -0.0 has the sign bit alone set, so AndNot with it gives the absolute value.
		const V zero = L::Zero(), signBit = L::Set(-0.0);
		const V d = L::Sub(exx, eyy), f = L::Add(exy, exy);
		const V h = L::AndNot(signBit, d), g = L::AndNot(signBit, f);
		const V m = L::Max(h, g), hSmaller = L::Less(h, g);
		const V smaller = L::Select(hSmaller, h, g);
		V scaled, larger;
		if (useOld_)
		{
			const V numerator = L::Add(L::Mul(L::Set(49), smaller), L::Trunc(L::Mul(m, L::Set(0.5))));
			// Where m is 0 the division has no usable result, but Select then takes the unscaled
			// value, as the branch of the scalar form does.
			const V big = L::GreaterOrEqual(m, L::Set(50));
			scaled = L::Select(big, L::Trunc(L::Div(numerator, m)), smaller);
			larger = L::Select(big, L::Set(49), m);
		}
		else
		{
			const V numerator = L::Add(L::Mul(L::Set(126), smaller), m);
			const V big = L::GreaterOrEqual(m, L::Set(64));
			scaled = L::Select(big, L::Trunc(L::Div(numerator, L::Add(m, m))), smaller);
			larger = L::Select(big, L::Set(63), m);
		}
		const V gs = L::Select(hSmaller, larger, scaled), hs = L::Select(hSmaller, scaled, larger);
		// The table's angle a becomes base + a or base - a by the signs of d
		// and f; 64 more turns the normal into the ridge.
		const V dPositive = L::Greater(d, zero), fNegative = L::Less(f, zero);
		// Four cases: d > 0 gives a, or 128 - a for negative f; otherwise 64 - a for positive f
		// and 64 + a for the rest.
		const V negate = L::Select(dPositive, fNegative, L::Greater(f, zero));
		const V base = L::Select(dPositive, L::And(fNegative, L::Set(128)), L::Set(64));
		NInt32 indexes[L::count], bases[L::count], signs[L::count];
		L::StoreInts(indexes, L::Add(L::Mul(gs, L::Set(64)), hs));
		L::StoreInts(bases, L::Add(base, L::Set(64)));
		L::StoreInts(signs, L::And(negate, L::Set(-1)));
		const NByte *angles = &HalfAngles().values[0][0];
		for (NInt32 i = 0; i < L::count; ++i)
		{
			const NInt32 a = angles[indexes[i]];
			// With a sign of -1 the xor and subtraction negate a. The mask replaces the scalar
			// wraps: d > 0, f < 0 and a = 10 give 128 + 64 - 10 = 182, masked to 54, just as 118 -
			// 64 does.
			out[i] = static_cast<NByte>((bases[i] + (a ^ signs[i]) - signs[i]) & 127);
		}
	}

	void Coherences(const double *pxx, const double *pyy, const double *pxy, NByte *out) const noexcept
	{
		const V exx = L::Load(pxx), eyy = L::Load(pyy), exy = L::Load(pxy);
		const V one = L::Set(1);
		// j >> 2 of j = exx / 36 is exx / 144 for exx >= 0; l = exy / 36 may
		// be negative, where l >> 2 rounds down.
		const V by36 = L::Set(1.0 / 36), by144 = L::Set(1.0 / 144);
		const V j = L::Quotient(exx, by36), k = L::Quotient(eyy, by36), l = L::Quotient(exy, by36);
		const V jq = L::Quotient(exx, by144), kq = L::Quotient(eyy, by144);
		const V lQuarter = L::Mul(l, L::Set(0.25)), lTruncated = L::Trunc(lQuarter);
		// Truncation rounds toward zero, so 1 is taken off when it went up: l = -5 gives -1.25,
		// then -1, then -2, which equals -5 >> 2.
		const V lq = L::Sub(lTruncated, L::And(L::Greater(lTruncated, lQuarter), one));
		const V sum = L::Add(jq, kq);
		const V q = L::Quotient(L::Mul(sum, sum), L::Set(1.0 / 65025));
		const V valid = L::And(L::GreaterOrEqual(L::Add(j, k), L::Set(minModule2_)), L::NotEqual(q, L::Zero()));
		const V twiceL = L::Add(lq, lq), spread = L::Sub(jq, kq);
		// Lanes that are not valid divide by one instead of a possible zero; their result is
		// masked to 0 at the end.
		const V p = L::Trunc(
			L::Div(L::Add(L::Mul(twiceL, twiceL), L::Mul(spread, spread)), L::Select(valid, q, one)));
		// The root rounded to the nearer integer: floor(sqrt(p)) is exact
		// for p below 2^52.
		const V root = L::Trunc(L::Sqrt(p));
		// For integers, p > root * root + root is the same test as in RoundedRoot.
		const V up = L::Greater(p, L::Add(L::Mul(root, root), root));
		const V rounded = L::Min(L::Add(root, L::And(up, one)), L::Set(255));
		NInt32 values[L::count];
		L::StoreInts(values, L::And(valid, rounded));
		for (NInt32 i = 0; i < L::count; ++i) out[i] = static_cast<NByte>(values[i]);
	}

	double inverseArea_, half_, minModule2_;
	bool useOld_;
};

template <typename L>
void OrientationLanesRow(NInt64 area, NByte minModule, bool useOld, const GradientSumsOf<NInt32> *sums,
	NInt32 count, double *means, NByte *orientations, NByte *coherences) noexcept
{
	OrientationLanes<L>(area, minModule, useOld).Row(sums, count, means, orientations, coherences);
}

#if FINGER_HAS_AVX2_LANES

// OrientationRow comes here only when told that AVX2 may be used; other processors take the SSE2
// form.
FINGER_AVX2_ENTRY void OrientationLanesAvx2(NInt64 area, NByte minModule, bool useOld,
	const GradientSumsOf<NInt32> *sums, NInt32 count, double *means, NByte *orientations, NByte *coherences) noexcept
{
	OrientationLanesRow<FingerAvx2Doubles>(area, minModule, useOld, sums, count, means, orientations, coherences);
}

#endif

#endif

// The orientations and coherences (unless null) of one row of window sums;
// means holds 3 width doubles.
template <typename TSum>
void OrientationRow(const AreaMeans &means, NInt64 area, NInt32 width, const GradientSumsOf<TSum> *sums,
	NByte minModule, bool useOld, bool avx2, double *rowMeans, NByte *orientations, NByte *coherences) noexcept
{
	NInt32 x = 0;
#ifdef __SSE2__
	if constexpr (sizeof(TSum) == sizeof(NInt32))
	{
#if FINGER_HAS_AVX2_LANES
		if (avx2)
		{
			// The lanes need a multiple of four pixels: at width 10 they take 8, and the scalar
			// loop below does the last two.
			x = width & ~3;
			OrientationLanesAvx2(area, minModule, useOld, sums, x, rowMeans, orientations, coherences);
		}
		else
#endif
		{
			// Two pixels per step, so at most the last pixel of an odd width is left over.
			x = width & ~1;
			OrientationLanesRow<FingerSse2Doubles>(area, minModule, useOld, sums, x, rowMeans, orientations,
				coherences);
		}
	}
#else
	(void)area;
	(void)rowMeans;
#endif
	(void)avx2;
	// Takes the coherence the scalar form always writes when the caller wants none.
	NByte unused;
	for (; x < width; ++x)
		means.Orientation(sums[x], minModule, useOld, &orientations[x], coherences ? &coherences[x] : &unused);
}

// The orientations of image and, unless null, the coherences, which may
// overwrite the image.
template <typename TSum>
NResult PixelOrientations(NInt32 width, NInt32 height, const FingerImage image, FingerImage orientations,
	FingerImage coherences, NInt32 window, NByte minModule, NBool useOld) noexcept
{
	const NInt64 d = 2 * static_cast<NInt64>(window) + 1;
	// One block holds the three rows of window means the lanes work on and
	// the input row last overwritten with coherences, kept for a window of
	// one pixel, whose next row's gradient still reads it.
	const NSizeType meanCount = 3 * static_cast<NSizeType>(width);
	double *rowMeans = nullptr;
	// Rounds the saved row up to whole doubles: 300 pixels take 38 of them, 304 bytes.
	N_CHECK(NAllocRowRaw(meanCount + (static_cast<NSizeType>(width) + 7) / 8, sizeof(double),
		reinterpret_cast<void **>(&rowMeans)));
	NByte *saved = reinterpret_cast<NByte *>(rowMeans + meanCount);
	// No row is saved yet; -1 matches no row number, so input reads the image itself.
	NInt32 savedRow = -1;
	const AreaMeans means(d * d);
	const bool avx2 = FingerAvx2Lanes();
	auto input = [&](NInt32 r) -> const NByte * { return r == savedRow ? saved : image[r]; };
	const NResult result = FingerWindowSums<GradientSumsOf<TSum>>(width, height, window,
		[&](NInt32 r, GradientSumsOf<TSum> *row)
		{
			// The outer rows have no neighbour on one side, so nothing is written for them.
			if (r == 0 || r == height - 1) return;
			const NByte *up = input(r - 1), *at = input(r), *down = input(r + 1);
			GradientRow<TSum>(up, at, down, width, row);
		},
		[&](NInt32 y, const GradientSumsOf<TSum> *sums, NInt32)
		{
			if (coherences == image)
			{
				// The copy must be taken before OrientationRow overwrites the row. One row is
				// enough, as a gradient looks back no further than the row above.
				memcpy(saved, image[y], static_cast<size_t>(width));
				savedRow = y;
			}
			OrientationRow(means, d * d, width, sums, minModule, useOld != 0, avx2, rowMeans, orientations[y],
				coherences ? coherences[y] : nullptr);
		});
	// The result is held until here so that the block is also released when the summing fails.
	NFree(rowMeans);
	return result;
}

}

NResult FingerPixelOrientations(NInt32 width, NInt32 height, FingerImage image, FingerImage orientations,
	NInt32 window, NByte minModule, NBool useOld) noexcept
{
	// Passing the image as coherences makes the work run in place: the grey values are gone
	// afterwards.
	return FingerRidgeOrientations(width, height, image, orientations, image, window, minModule, useOld);
}

NResult FingerRidgeOrientations(NInt32 width, NInt32 height, const FingerImage image, FingerImage orientations,
	FingerImage coherences, NInt32 window, NByte minModule, NBool useOld) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(orientations);
	if (width <= 0 || height <= 0) return N_OK;
	if (window < 0) window = 0;
	// Bounds d * d, and with it the sums, for any requested window.
	if (window > LongestSide(width, height)) window = LongestSide(width, height);
	const NInt64 d = 2 * static_cast<NInt64>(window) + 1;
	// Chooses 32-bit sums, and with them the vector lanes, when even the largest gradients cannot
	// overflow. Window 14 has 841 pixels and a largest sum of 1968696900, which fits; window 15
	// with 961 pixels would reach 2249604900 and takes 64 bits.
	if (d * d * largestGradientProduct <= 0x7FFFFFFF)
		return PixelOrientations<NInt32>(width, height, image, orientations, coherences, window, minModule, useOld);
	return PixelOrientations<NInt64>(width, height, image, orientations, coherences, window, minModule, useOld);
}

bool FingerNearSingularPoint(NInt32 d, HNFRecord hRecord, NInt32 x, NInt32 y) noexcept
{
	const NFRecordData &record = RecordOf(hRecord);
	const NInt64 d2 = static_cast<NInt64>(d) * d;
	return NearAny<NFCore>(record.cores, d2, x, y) || NearAny<NFDelta>(record.deltas, d2, x, y)
		|| NearAny<NFDoubleCore>(record.doubleCores, d2, x, y);
}

// Keeps a pixel when more than half of its window is coherent, or when it lies near a singular
// point, where ridges bend and coherence is naturally low. The quality is the mean coherence of
// the kept pixels, or 0 if there are none; it is not written when the summing fails.
NResult FingerFlagBadAreas(NInt32 width, NInt32 height, FingerImage orientations, const FingerImage coherences,
	HNFRecord hRecord, NInt32 window, NByte minCoherence, NInt32 spDistance, NByte *pQuality) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(coherences);
	N_CHECK_NULL(pQuality);
	if (window < 0) window = 0;
	if (window > LongestSide(width, height)) window = LongestSide(width, height);
	const NInt64 d = 2 * static_cast<NInt64>(window) + 1;
	NInt64 sum = 0, count = 0;
	N_CHECK(FingerWindowSums<NInt32>(width, height, window,
		[&](NInt32 r, NInt32 *row)
		{
			for (NInt32 x = 0; x < width; ++x) row[x] = coherences[r][x] > minCoherence ? 1 : 0;
		},
		[&](NInt32 y, const NInt32 *sums, NInt32)
		{
			for (NInt32 x = 0; x < width; ++x)
			{
				// Window 16 has 1089 pixels, so at least 545 must be coherent. The search through
				// the points runs only for pixels that miss this.
				if (sums[x] > d * d / 2 || FingerNearSingularPoint(spDistance, hRecord, x, y))
				{
					sum += coherences[y][x];
					++count;
				}
				else orientations[y][x] |= fingerBadFlag;
			}
		}));
	*pQuality = count == 0 ? 0 : static_cast<NByte>(sum / count);
	return N_OK;
}

// The share, of 255, of unflagged pixels whose 3 by 3 neighbourhood in the binary image counts as
// a ridge edge. It depends on flags set beforehand, and the outer pixels are left out because
// their neighbourhood is incomplete.
NByte FingerRecordG(NInt32 width, NInt32 height, const FingerImage binary, const FingerImage orientations) noexcept
{
	NInt64 good = 0, edges = 0;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			if (orientations[y][x] & fingerBadFlag) continue;
			++good;
			NInt32 sum = 0;
			for (NInt32 v = y - 1; v <= y + 1; ++v) sum += binary[v][x - 1] + binary[v][x] + binary[v][x + 1];
			if (FingerIsRidgeEdgeSum(sum)) ++edges;
		}
	}
	return ShareOf(edges, good);
}

// The same share on a grid of twice the size, without its outermost rows and columns. Halving j
// and k finds the source pixel, so one flag covers a square of two by two virtual pixels.
NByte FingerRecordGLight(NInt32 width, NInt32 height, const FingerImage binary, const FingerImage orientations) noexcept
{
	NInt64 good = 0, edges = 0;
	for (NInt32 j = 1; j <= 2 * height - 2; ++j)
	{
		for (NInt32 k = 1; k <= 2 * width - 2; ++k)
		{
			if (orientations[j / 2][k / 2] & fingerBadFlag) continue;
			++good;
			if (FingerIsRidgeEdgeSum(FingerVirtualSum(binary, k, j))) ++edges;
		}
	}
	return ShareOf(edges, good);
}

}
