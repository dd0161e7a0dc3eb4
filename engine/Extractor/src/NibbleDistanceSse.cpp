/*
 * Computes the descriptor distances 16 packed bytes at a time. Both routines take absolute nibble
 * differences, square and add them in four 32-bit lanes, and fold the lanes into one number at the
 * end. Loads are unaligned, so the descriptors need no special alignment.
 */
#include "NibbleDistance.h"
#include <emmintrin.h>
#include <tmmintrin.h>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Sum of squares of 16 bytes of at most 15, as four 32-bit lanes.
inline __m128i SquaresSse2(__m128i d) noexcept
{
	const __m128i zero = _mm_setzero_si128();
	// Widened to 16 bits because the multiply-and-add works on 16-bit lanes.
	const __m128i low = _mm_unpacklo_epi8(d, zero), high = _mm_unpackhi_epi8(d, zero);
	return _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high));
}

// Larger minus smaller cannot wrap in unsigned bytes, whichever operand is greater.
inline __m128i AbsoluteDifference(__m128i a, __m128i b) noexcept
{
	return _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
}

// Adds the upper half to the lower, then neighbouring lanes: 1, 2, 3, 4 become 4 and 6 in the low
// lanes, then 10 in lane 0.
inline NInt32 HorizontalSum(__m128i v) noexcept
{
	v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
	v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
	return _mm_cvtsi128_si32(v);
}

}

NInt32 PackedDistanceSse2(const NByte *pA, const NByte *pB, NInt32 packedLength) noexcept
{
	const __m128i mask = _mm_set1_epi8(15);
	__m128i sum = _mm_setzero_si128();
	for (NInt32 k = 0; k < packedLength; k += 16)
	{
		const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + k));
		const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + k));
		const __m128i lowDifference = AbsoluteDifference(_mm_and_si128(a, mask), _mm_and_si128(b, mask));
		// There is no byte shift, so 16-bit lanes are shifted and the mask removes the bits that
		// come in from the neighbouring byte.
		const __m128i highDifference =
			AbsoluteDifference(_mm_and_si128(_mm_srli_epi16(a, 4), mask), _mm_and_si128(_mm_srli_epi16(b, 4), mask));
		sum = _mm_add_epi32(sum, _mm_add_epi32(SquaresSse2(lowDifference), SquaresSse2(highDifference)));
	}
	return HorizontalSum(sum) * 256;
}

// The attribute allows SSSE3 in this function alone, so callers must make sure that the processor
// has it.
__attribute__((target("ssse3"))) NInt32 ExpandedDistanceSsse3(const NByte *pExpanded, const NByte *pPacked,
	NInt32 packedLength) noexcept
{
	const __m128i mask = _mm_set1_epi8(15);
	const __m128i ones = _mm_set1_epi16(1);
	__m128i sum = _mm_setzero_si128();
	for (NInt32 k = 0; k < packedLength; k += 16)
	{
		const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pPacked + k));
		const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pExpanded + 2 * k));
		const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pExpanded + 2 * k + 16));
		const __m128i lowDifference = AbsoluteDifference(low, _mm_and_si128(packed, mask));
		const __m128i highDifference = AbsoluteDifference(high, _mm_and_si128(_mm_srli_epi16(packed, 4), mask));
		// Differences of at most 15 square without overflow in 16 bits.
		const __m128i squares =
			_mm_add_epi16(_mm_maddubs_epi16(lowDifference, lowDifference), _mm_maddubs_epi16(highDifference, highDifference));
		// Multiplying by ones adds neighbouring 16-bit values into 32-bit lanes. Each input is at
		// most 4 * 225 = 900, far from overflow.
		sum = _mm_add_epi32(sum, _mm_madd_epi16(squares, ones));
	}
	return HorizontalSum(sum) * 256;
}

}
