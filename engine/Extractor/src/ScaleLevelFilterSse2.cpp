// The recursive Gaussian with one line per vector lane: the operations and
// their order are those of the plain routines, so the results agree to the
// bit.
#include <ScaleLevelFilter.hpp>
#include <emmintrin.h>

namespace Tessivar::Lumivane::Internal
{

namespace
{

struct VectorCoefficients
{
	__m128 b1, b2, b3, B, BB, d, m[3][3];

	explicit VectorCoefficients(const RecursiveGaussCoefficients &c)
		: b1(_mm_set1_ps(c.b1)), b2(_mm_set1_ps(c.b2)), b3(_mm_set1_ps(c.b3)), B(_mm_set1_ps(c.B)),
		  BB(_mm_set1_ps(c.BB)), d(_mm_set1_ps(c.d))
	{
		for (int r = 0; r < 3; r++)
			for (int k = 0; k < 3; k++) m[r][k] = _mm_set1_ps(c.m[r][k]);
	}
};

// How far ahead the column pass fetches rows.
constexpr NInt32 PrefetchRows = 8;

// Fetches the line of p for writing (a processor without the instruction
// takes it for a no-op), so that the pass, which writes what it reads,
// needs no second round to take the line from the core that last wrote it.
inline void FetchForWriting(float *p) noexcept
{
	asm volatile("prefetchw %0" : : "m"(*p));
}

// x + b1 w1 + b2 w2 + b3 w3, left to right.
inline __m128 Step(const VectorCoefficients &v, __m128 x, __m128 w1, __m128 w2, __m128 w3)
{
	__m128 sum = _mm_add_ps(x, _mm_mul_ps(v.b1, w1));
	sum = _mm_add_ps(sum, _mm_mul_ps(v.b2, w2));
	return _mm_add_ps(sum, _mm_mul_ps(v.b3, w3));
}

// B² (m[r] · (d0, d1, d2) + v)
inline __m128 Boundary(const VectorCoefficients &c, int r, __m128 d0, __m128 d1, __m128 d2, __m128 v)
{
	__m128 sum = _mm_mul_ps(c.m[r][0], d0);
	sum = _mm_add_ps(sum, _mm_mul_ps(c.m[r][1], d1));
	sum = _mm_add_ps(sum, _mm_mul_ps(c.m[r][2], d2));
	return _mm_mul_ps(c.BB, _mm_add_ps(sum, v));
}

// Four rows as the lanes of one vector.
struct RowQuad
{
	const float *src[4];
	float *dst[4];

	__m128 Gather(float *const *rows, NInt32 k) const
	{
		return _mm_setr_ps(rows[0][k], rows[1][k], rows[2][k], rows[3][k]);
	}
	__m128 GatherSource(NInt32 k) const
	{
		return _mm_setr_ps(src[0][k], src[1][k], src[2][k], src[3][k]);
	}
	void Scatter(NInt32 k, __m128 value) const
	{
		alignas(16) float lanes[4];
		_mm_store_ps(lanes, value);
		for (int i = 0; i < 4; i++) dst[i][k] = lanes[i];
	}
};

void FilterRowQuad(const VectorCoefficients &c, const RowQuad &q, NInt32 count)
{
	const __m128 last = q.GatherSource(count - 1);
	__m128 w1 = _mm_div_ps(q.GatherSource(0), c.B), w2 = w1, w3 = w1;

	NInt32 k = 0;
	for (; k + 4 <= count; k += 4)
	{
		__m128 r0 = _mm_loadu_ps(q.src[0] + k), r1 = _mm_loadu_ps(q.src[1] + k);
		__m128 r2 = _mm_loadu_ps(q.src[2] + k), r3 = _mm_loadu_ps(q.src[3] + k);
		_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
		const __m128 x[4] = {r0, r1, r2, r3};
		__m128 out[4];
		for (int j = 0; j < 4; j++)
		{
			out[j] = Step(c, x[j], w1, w2, w3);
			w3 = w2;
			w2 = w1;
			w1 = out[j];
		}
		_MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
		for (int i = 0; i < 4; i++) _mm_storeu_ps(q.dst[i] + k, out[i]);
	}
	for (; k < count; k++)
	{
		const __m128 w = Step(c, q.GatherSource(k), w1, w2, w3);
		q.Scatter(k, w);
		w3 = w2;
		w2 = w1;
		w1 = w;
	}

	const __m128 u = _mm_div_ps(last, c.d), v = _mm_div_ps(u, c.d);
	const __m128 d0 = _mm_sub_ps(w1, u), d1 = _mm_sub_ps(w2, u), d2 = _mm_sub_ps(w3, u);
	__m128 y1 = Boundary(c, 0, d0, d1, d2, v), y2 = Boundary(c, 1, d0, d1, d2, v), y3 = Boundary(c, 2, d0, d1, d2, v);
	q.Scatter(count - 1, y1);

	auto back = [&](__m128 w) {
		const __m128 y = Step(c, _mm_mul_ps(c.BB, w), y1, y2, y3);
		y3 = y2;
		y2 = y1;
		y1 = y;
		return y;
	};
	// Single values down to a multiple of 4, then blocks of 4.
	k = count - 2;
	for (; k >= 0 && (k + 1) % 4 != 0; k--) q.Scatter(k, back(q.Gather(q.dst, k)));
	for (; k >= 3; k -= 4)
	{
		__m128 r0 = _mm_loadu_ps(q.dst[0] + k - 3), r1 = _mm_loadu_ps(q.dst[1] + k - 3);
		__m128 r2 = _mm_loadu_ps(q.dst[2] + k - 3), r3 = _mm_loadu_ps(q.dst[3] + k - 3);
		_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
		__m128 out[4] = {r0, r1, r2, r3};
		for (int j = 3; j >= 0; j--) out[j] = back(out[j]);
		_MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
		for (int i = 0; i < 4; i++) _mm_storeu_ps(q.dst[i] + k - 3, out[i]);
	}
}

}

void RecursiveGaussRowsSse2(const RecursiveGaussCoefficients &c, const FloatImage *pSource,
	FloatImage *pDestination, NInt32 width, NInt32 height) noexcept
{
	const VectorCoefficients vc(c);
	NInt32 y = 0;
	for (; y + 4 <= height; y += 4)
	{
		RowQuad q;
		for (int i = 0; i < 4; i++)
		{
			q.src[i] = pSource->Row(y + i);
			q.dst[i] = pDestination->Row(y + i);
		}
		FilterRowQuad(vc, q, width);
	}
	for (; y < height; y++) RecursiveGaussLine(c, pSource->Row(y), pDestination->Row(y), width);
}

void RecursiveGaussColumnsSse2(const RecursiveGaussCoefficients &c, FloatImage *pImage, NInt32 width,
	NInt32 height, float *const *pLines) noexcept
{
	if (height <= 0) return;
	const VectorCoefficients vc(c);
	const NInt32 vectorWidth = width & ~3;
	float *w1 = pLines[0], *w2 = pLines[1], *w3 = pLines[2], *u = pLines[3];

	const float *pFirst = pImage->Row(0);
	for (NInt32 x = 0; x < vectorWidth; x += 4)
	{
		const __m128 w = _mm_div_ps(_mm_load_ps(pFirst + x), vc.B);
		_mm_store_ps(w1 + x, w);
		_mm_store_ps(w2 + x, w);
		_mm_store_ps(w3 + x, w);
	}
	for (NInt32 y = 0; y < height; y++)
	{
		float *pRow = pImage->Row(y);
		// A band of columns takes a few lines of every row, which the
		// processor does not fetch ahead by itself; after the row pass on
		// other threads they come from other cores' caches, so the wait
		// for each would cost more than the filtering.
		if (y + PrefetchRows < height)
		{
			float *pAhead = pImage->Row(y + PrefetchRows);
			for (NInt32 x = 0; x < width; x += CacheLineFloats) FetchForWriting(pAhead + x);
		}
		if (y == height - 1)
			for (NInt32 x = 0; x < vectorWidth; x += 4) _mm_store_ps(u + x, _mm_div_ps(_mm_load_ps(pRow + x), vc.d));
		for (NInt32 x = 0; x < vectorWidth; x += 4)
		{
			const __m128 p1 = _mm_load_ps(w1 + x), p2 = _mm_load_ps(w2 + x);
			const __m128 w = Step(vc, _mm_load_ps(pRow + x), p1, p2, _mm_load_ps(w3 + x));
			_mm_store_ps(pRow + x, w);
			_mm_store_ps(w3 + x, p2);
			_mm_store_ps(w2 + x, p1);
			_mm_store_ps(w1 + x, w);
		}
	}
	float *pLast = pImage->Row(height - 1);
	for (NInt32 x = 0; x < vectorWidth; x += 4)
	{
		const __m128 ux = _mm_load_ps(u + x), v = _mm_div_ps(ux, vc.d);
		const __m128 d0 = _mm_sub_ps(_mm_load_ps(w1 + x), ux), d1 = _mm_sub_ps(_mm_load_ps(w2 + x), ux),
					 d2 = _mm_sub_ps(_mm_load_ps(w3 + x), ux);
		const __m128 y1 = Boundary(vc, 0, d0, d1, d2, v);
		_mm_store_ps(pLast + x, y1);
		_mm_store_ps(w1 + x, y1);
		_mm_store_ps(w2 + x, Boundary(vc, 1, d0, d1, d2, v));
		_mm_store_ps(w3 + x, Boundary(vc, 2, d0, d1, d2, v));
	}
	for (NInt32 y = height - 2; y >= 0; y--)
	{
		float *pRow = pImage->Row(y);
		for (NInt32 x = 0; x < vectorWidth; x += 4)
		{
			const __m128 p1 = _mm_load_ps(w1 + x), p2 = _mm_load_ps(w2 + x);
			const __m128 value = Step(vc, _mm_mul_ps(vc.BB, _mm_load_ps(pRow + x)), p1, p2, _mm_load_ps(w3 + x));
			_mm_store_ps(pRow + x, value);
			_mm_store_ps(w3 + x, p2);
			_mm_store_ps(w2 + x, p1);
			_mm_store_ps(w1 + x, value);
		}
	}
	RecursiveGaussColumnsPlain(c, pImage, vectorWidth, width, height, pLines);
}

}
