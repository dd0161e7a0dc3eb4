#ifndef FINGER_DOUBLE_LANES_H_INCLUDED
#define FINGER_DOUBLE_LANES_H_INCLUDED

// Double lanes of two widths behind one set of operations, so that a pass
// writes its lane code once as a template over the width: two lanes with
// SSE2, which every x86_64 has, and four with AVX2 where the processor
// offers it.  The four-lane operations are compiled for AVX2 alone; a pass
// reaches them only through a function marked FINGER_AVX2_ENTRY, which
// inlines the whole template into itself, and calls that function only
// when FingerAvx2Lanes() says so.  The template's own functions hold lanes
// in local variables only and pass rows by pointer: a lane passed by value
// between functions built for different widths would change the calling
// convention.

#include "fingerprint/ExactDivider.h"

#include <NTypes.h>

// clang compiles a template's body for its own target before inlining it
// into the entry, and refuses lanes passed at the wider width there: its
// builds (the fuzzers) take the two-lane form.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(__clang__)
#define FINGER_HAS_AVX2_LANES 1
#include <immintrin.h>
#else
#define FINGER_HAS_AVX2_LANES 0
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#endif

namespace Biometrics
{

// Whether the passes take their AVX2 lanes: the processor has AVX2 and no
// test has turned them off.
bool FingerAvx2Lanes() noexcept;
// Tests run the passes through both widths and compare them; returns the
// setting before.
bool FingerAllowAvx2Lanes(bool allow) noexcept;

#ifdef __SSE2__

struct FingerSse2Doubles
{
	using V = __m128d;
	static constexpr NInt32 count = 2;
	static V Set(double value) noexcept { return _mm_set1_pd(value); }
	static V Zero() noexcept { return _mm_setzero_pd(); }
	static V Load(const double *p) noexcept { return _mm_loadu_pd(p); }
	static void Store(double *p, V v) noexcept { _mm_storeu_pd(p, v); }
	static V Add(V a, V b) noexcept { return _mm_add_pd(a, b); }
	static V Sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
	static V Mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
	static V Div(V a, V b) noexcept { return _mm_div_pd(a, b); }
	static V Sqrt(V a) noexcept { return _mm_sqrt_pd(a); }
	static V Min(V a, V b) noexcept { return _mm_min_pd(a, b); }
	static V Max(V a, V b) noexcept { return _mm_max_pd(a, b); }
	static V And(V a, V b) noexcept { return _mm_and_pd(a, b); }
	static V Or(V a, V b) noexcept { return _mm_or_pd(a, b); }
	// ~a & b.
	static V AndNot(V a, V b) noexcept { return _mm_andnot_pd(a, b); }
	static V Less(V a, V b) noexcept { return _mm_cmplt_pd(a, b); }
	static V Greater(V a, V b) noexcept { return _mm_cmpgt_pd(a, b); }
	static V GreaterOrEqual(V a, V b) noexcept { return _mm_cmpge_pd(a, b); }
	static V NotEqual(V a, V b) noexcept { return _mm_cmpneq_pd(a, b); }
	// yes where mask is set, no elsewhere.
	static V Select(V mask, V yes, V no) noexcept { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
	// Toward zero, for magnitudes below 2^31.
	static V Trunc(V v) noexcept { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
	// n / d toward zero given 1 / d, within FingerQuotientLanes' bounds.
	static V Quotient(V n, V inverse) noexcept { return _mm_cvtepi32_pd(FingerQuotientLanes(n, inverse)); }
	// The lanes toward zero as count integers.
	static void StoreInts(NInt32 *p, V v) noexcept
	{
		_mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_cvttpd_epi32(v));
	}
};

#endif

#if FINGER_HAS_AVX2_LANES

// The template's functions for four lanes take their lanes from these
// operations, which the compiler warns of as calls across widths although
// they only ever run inlined into an AVX2 entry.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define FINGER_AVX2 __attribute__((target("avx2")))
#define FINGER_AVX2_ENTRY __attribute__((target("avx2"), flatten))

struct FingerAvx2Doubles
{
	using V = __m256d;
	static constexpr NInt32 count = 4;
	FINGER_AVX2 static V Set(double value) noexcept { return _mm256_set1_pd(value); }
	FINGER_AVX2 static V Zero() noexcept { return _mm256_setzero_pd(); }
	FINGER_AVX2 static V Load(const double *p) noexcept { return _mm256_loadu_pd(p); }
	FINGER_AVX2 static void Store(double *p, V v) noexcept { _mm256_storeu_pd(p, v); }
	FINGER_AVX2 static V Add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
	FINGER_AVX2 static V Sub(V a, V b) noexcept { return _mm256_sub_pd(a, b); }
	FINGER_AVX2 static V Mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
	FINGER_AVX2 static V Div(V a, V b) noexcept { return _mm256_div_pd(a, b); }
	FINGER_AVX2 static V Sqrt(V a) noexcept { return _mm256_sqrt_pd(a); }
	FINGER_AVX2 static V Min(V a, V b) noexcept { return _mm256_min_pd(a, b); }
	FINGER_AVX2 static V Max(V a, V b) noexcept { return _mm256_max_pd(a, b); }
	FINGER_AVX2 static V And(V a, V b) noexcept { return _mm256_and_pd(a, b); }
	FINGER_AVX2 static V Or(V a, V b) noexcept { return _mm256_or_pd(a, b); }
	FINGER_AVX2 static V AndNot(V a, V b) noexcept { return _mm256_andnot_pd(a, b); }
	FINGER_AVX2 static V Less(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
	FINGER_AVX2 static V Greater(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
	FINGER_AVX2 static V GreaterOrEqual(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
	FINGER_AVX2 static V NotEqual(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
	FINGER_AVX2 static V Select(V mask, V yes, V no) noexcept { return _mm256_blendv_pd(no, yes, mask); }
	FINGER_AVX2 static V Trunc(V v) noexcept { return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v)); }
	FINGER_AVX2 static V Quotient(V n, V inverse) noexcept { return _mm256_cvtepi32_pd(FingerQuotientLanes(n, inverse)); }
	FINGER_AVX2 static void StoreInts(NInt32 *p, V v) noexcept
	{
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_cvttpd_epi32(v));
	}
};

#endif

}

#endif
