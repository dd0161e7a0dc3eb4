/*
 * Converts packed 8-bit rows with SSSE3 byte shuffles: three-byte pixels to weighted gray, gray to
 * three equal bytes, and three-byte pixels to another byte order. Each public function asks the
 * processor once-cached question of HasSsse3 and then runs its vector loop or returns 0. The
 * result is the index of the first pixel not finished, from which the caller must carry on with
 * its own scalar loop.
 */
#include "conversion/PackedRowKernels.h"

#include <immintrin.h>

namespace NMediaConversion
{

namespace
{

// The static local makes the query run once, with thread-safe initialisation. It has to guard
// every call of the ssse3 functions, which would otherwise hit an illegal instruction on older
// processors.
bool HasSsse3() noexcept
{
	static const bool has = __builtin_cpu_supports("ssse3");
	return has;
}

// The bytes of offset 0, 1 and 2 of 16 packed pixels (48 bytes), each
// gathered from the three loads and merged.
__attribute__((target("ssse3"))) inline void Deinterleave(const NByte *p, __m128i &x0, __m128i &x1, __m128i &x2) noexcept
{
	const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
	const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
	constexpr char z = -1; // pshufb writes 0 for a set high bit
	// Offset 0 lives in bytes 0, 3 to 45. Six of them fall in a, five in b starting at its byte 2
	// (18 - 16), and five in c starting at its byte 1 (33 - 32). The three results occupy separate
	// positions, so OR joins them.
	x0 = _mm_or_si128(_mm_or_si128(
		_mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, z, z, z, z, z, z, z, z, z, z)),
		_mm_shuffle_epi8(b, _mm_setr_epi8(z, z, z, z, z, z, 2, 5, 8, 11, 14, z, z, z, z, z))),
		_mm_shuffle_epi8(c, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 1, 4, 7, 10, 13)));
	x1 = _mm_or_si128(_mm_or_si128(
		_mm_shuffle_epi8(a, _mm_setr_epi8(1, 4, 7, 10, 13, z, z, z, z, z, z, z, z, z, z, z)),
		_mm_shuffle_epi8(b, _mm_setr_epi8(z, z, z, z, z, 0, 3, 6, 9, 12, 15, z, z, z, z, z))),
		_mm_shuffle_epi8(c, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 2, 5, 8, 11, 14)));
	x2 = _mm_or_si128(_mm_or_si128(
		_mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, z, z, z, z, z, z, z, z, z, z, z)),
		_mm_shuffle_epi8(b, _mm_setr_epi8(z, z, z, z, z, 1, 4, 7, 10, 13, z, z, z, z, z, z))),
		_mm_shuffle_epi8(c, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 0, 3, 6, 9, 12, 15)));
}

// floor((w0 x0 + w1 x1 + w2 x2 + 500) / 1000) for four pixels given as
// 16-bit pairs (x0, x1) and (x2, 1): the sum fits 18 bits, so its eighth
// fits 15 and the division by 125 is a high multiply by 33555 and a shift
// of 6 (exact below 59074).
__attribute__((target("ssse3"))) inline __m128i Gray4(__m128i x01, __m128i x2one, __m128i w01, __m128i w2round) noexcept
{
	// Each madd multiplies signed 16-bit pairs and adds them, giving w0 x0 + w1 x1 and w2 x2 +
	// 500. For white with weights summing to 1000 the total is 255500.
	const __m128i sum = _mm_add_epi32(_mm_madd_epi16(x01, w01), _mm_madd_epi16(x2one, w2round));
	// The caller finishes the division. The largest eighth, 31937, stays below 32767, so the
	// signed pack that follows does not saturate.
	return _mm_srli_epi32(sum, 3);
}

__attribute__((target("ssse3"))) NInt WeightedGraySsse3(const NByte *pSrc, NByte *pGray, NInt length,
	const NUInt32 (&weights)[3]) noexcept
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i one = _mm_set1_epi16(1);
	// The low half of each pair goes with x0 and the high half with x1, matching the unpack order
	// in the loop.
	const __m128i w01 = _mm_set1_epi32(static_cast<int>(weights[0] | weights[1] << 16));
	const __m128i w2round = _mm_set1_epi32(static_cast<int>(weights[2] | 500u << 16));
	// 33555 is beyond a signed short, but only its bit pattern matters because the multiply reads
	// it as unsigned.
	const __m128i divide = _mm_set1_epi16(static_cast<short>(33555));
	NInt i = 0;
	for (; i + 16 <= length; i += 16)
	{
		__m128i x0, x1, x2;
		Deinterleave(pSrc + 3 * i, x0, x1, x2);
		__m128i eighths[4];
		for (int half = 0; half < 2; half++)
		{
			const __m128i a = half ? _mm_unpackhi_epi8(x0, zero) : _mm_unpacklo_epi8(x0, zero);
			const __m128i b = half ? _mm_unpackhi_epi8(x1, zero) : _mm_unpacklo_epi8(x1, zero);
			const __m128i c = half ? _mm_unpackhi_epi8(x2, zero) : _mm_unpacklo_epi8(x2, zero);
			eighths[2 * half] = Gray4(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(c, one), w01, w2round);
			eighths[2 * half + 1] = Gray4(_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(c, one), w01, w2round);
		}
		// The high multiply drops 16 bits and the shift 6 more, 22 in all. Packing in order keeps
		// the pixels in sequence.
		const __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(eighths[0], eighths[1]), divide), 6);
		const __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(eighths[2], eighths[3]), divide), 6);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(pGray + i), _mm_packus_epi16(lo, hi));
	}
	return i;
}

__attribute__((target("ssse3"))) NInt PackedFromGraySsse3(const NByte *pGray, NByte *pDst, NInt length) noexcept
{
	// Each gray byte is repeated three times over 48 output bytes. The 16-byte borders cut through
	// grays 5 and 10, so their copies are split between neighbouring masks.
	const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
	const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
	const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
	NInt i = 0;
	for (; i + 16 <= length; i += 16)
	{
		const __m128i gray = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pGray + i));
		NByte *out = pDst + 3 * i;
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(gray, first));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_shuffle_epi8(gray, second));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_shuffle_epi8(gray, third));
	}
	return i;
}

// 16 bytes read and written a step of five pixels: the 16th, the first of
// the sixth pixel, is written back as it was read and made right by the
// next step.
__attribute__((target("ssse3"))) NInt ReorderedPackedSsse3(const NByte *pSrc, NByte *pDst, NInt length,
	const NSizeType (&from)[3]) noexcept
{
	alignas(16) char order[16];
	// For from = {2, 1, 0} the order begins 2, 1, 0, 5, 4, 3, which swaps the outer bytes of every
	// pixel.
	for (int pixel = 0; pixel < 5; pixel++)
		for (int o = 0; o < 3; o++) order[3 * pixel + o] = static_cast<char>(3 * pixel + static_cast<int>(from[o]));
	order[15] = 15;
	const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(order));
	NInt i = 0;
	// Six pixels must remain because the 16-byte access reaches into the sixth. The load completes
	// before the store, which is what lets both rows be the same. With 6 pixels it returns 5, and
	// the caller still has to finish the last.
	for (; i + 6 <= length; i += 5)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(pDst + 3 * i),
			_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pSrc + 3 * i)), shuffle));
	return i;
}

} // namespace

NInt ReorderedPacked(const NByte *pSrc, NByte *pDst, NInt length, const NSizeType (&from)[3]) noexcept
{
	return HasSsse3() ? ReorderedPackedSsse3(pSrc, pDst, length, from) : 0;
}

// The 16-bit arithmetic relies on the weights summing to 1000; larger ones could saturate the pack
// or leave the exact range of the division.
NInt WeightedGrayFromPacked(const NByte *pSrc, NByte *pGray, NInt length, const NUInt32 (&weights)[3]) noexcept
{
	return HasSsse3() ? WeightedGraySsse3(pSrc, pGray, length, weights) : 0;
}

NInt PackedFromGray(const NByte *pGray, NByte *pDst, NInt length) noexcept
{
	return HasSsse3() ? PackedFromGraySsse3(pGray, pDst, length) : 0;
}

}
