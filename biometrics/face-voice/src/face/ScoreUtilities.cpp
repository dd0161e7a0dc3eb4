/*
 * Counts the bits two blocks have in common and lowers a score by the number of comparisons behind
 * it. The plain counter sums a 16-bit table; the vector one counts differing bits, subtracts them
 * from 8 * byteLength, and hands calls outside its limits to the plain one. Its mask table comes
 * from EqualBitsSse2TableCreate and is written during a count, so concurrent calls must not share
 * one. Both corrections end in RoundScore, which keeps results between 0 and the NInt32 maximum.
 */
#include <NErrors.h>
#include <NMemory.h>

#include "face/ScoreUtilities.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <emmintrin.h>

// Equal-bit counters and score corrections.  The SSE2 counter sums byte
// counts straight into 64-bit lanes.

using namespace Biometrics;

struct Biometrics::EqualBitsSse2Table
{
	// Four masks, each repeated over four words to fill one vector; the 16-byte alignment lets
	// them be read as __m128i directly.
	alignas(16) NUInt32 masks[16];
	// Scratch for the two 64-bit totals, overwritten by each vector count.
	alignas(16) NUInt32 accumulator[4];
};

namespace
{

// Zero bits of every 16-bit value: the equal bits of two words whose XOR
// it is.
constexpr std::array<NByte, 65536> MakeEqualBitsTable16() noexcept
{
	std::array<NByte, 65536> table{};
	for (NUInt32 v = 0; v < 65536; ++v) table[v] = static_cast<NByte>(16 - std::popcount(v));
	return table;
}

constexpr std::array<NByte, 65536> equalBitsTable16 = MakeEqualBitsTable16();

// Exclusive: with lengths also a multiple of 4, 8188 is the longest that takes the vector path.
constexpr NSizeType sse2LengthLimit = 8192;

// Differing bits of two 32-bit words, by the same pair, nibble and byte
// reductions as the vector path.
NUInt32 DifferingBits32(NUInt32 x) noexcept
{
	// For 0xF0000001 the steps give 0xA0000001, 0x40000001 and 0x04000001, whose bytes add up to
	// 5.
	x = (x & 0x55555555u) + ((x >> 1) & 0x55555555u);
	x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
	x = (x & 0x0F0F0F0Fu) + ((x >> 4) & 0x0F0F0F0Fu);
	return (x & 0xFFu) + ((x >> 8) & 0xFFu) + ((x >> 16) & 0xFFu) + (x >> 24);
}

// Per-byte differing bits of a vector, each at most 8.
__m128i DifferingBitsPerByte(__m128i x, const EqualBitsSse2Table &table) noexcept
{
	const __m128i *pMasks = reinterpret_cast<const __m128i *>(table.masks);
	// A pair with bits h and l holds 2h + l, so taking h away leaves its count: 3 - 1 = 2. The
	// mask also drops bits that the 64-bit shift carries over from the neighbouring byte.
	x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi64(x, 1), pMasks[0]));
	x = _mm_add_epi8(_mm_and_si128(x, pMasks[1]), _mm_and_si128(_mm_srli_epi64(x, 2), pMasks[1]));
	// Nibble counts of at most 4 add up to at most 8, which still fits a nibble, so one mask after
	// the addition is enough.
	return _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi64(x, 4)), pMasks[2]);
}

NInt32 RoundScore(long double value) noexcept
{
	// Clamped in floating point first: NaN and negatives give 0.
	if (!(value > 0)) return 0;
	const long double rounded = std::round(value);
	// Tested before the cast, because converting an out-of-range or infinite value to an integer
	// is undefined.
	if (rounded >= static_cast<long double>(std::numeric_limits<NInt32>::max()))
		return std::numeric_limits<NInt32>::max();
	return static_cast<NInt32>(rounded);
}

// Reciprocal factors: the first turns a 10 log10 score into a natural logarithm, the second turns
// it back.
constexpr double lnTenOverTen = 0.23025850929940458;
constexpr double tenOverLnTen = 4.3429448190325175;

} // namespace

NInt32 Biometrics::EqualBitsCount(const void *pA, const void *pB, NSizeType byteLength, void *) noexcept
{
	const NByte *a = static_cast<const NByte *>(pA);
	const NByte *b = static_cast<const NByte *>(pB);
	const NSizeType words = byteLength / 2;
	NUInt32 sum0 = 0, sum1 = 0;
	NSizeType w = 0;
	// Copying with memcpy lets both blocks start at any address.
	auto word = [](const NByte *p, NSizeType index) noexcept {
		NUInt16 value;
		std::memcpy(&value, p + 2 * index, sizeof value);
		return value;
	};
	for (; w + 4 <= words; w += 4)
	{
		sum0 += equalBitsTable16[word(a, w) ^ word(b, w)] + equalBitsTable16[word(a, w + 1) ^ word(b, w + 1)];
		sum1 += equalBitsTable16[word(a, w + 2) ^ word(b, w + 2)] + equalBitsTable16[word(a, w + 3) ^ word(b, w + 3)];
	}
	for (; w < words; ++w) sum0 += equalBitsTable16[word(a, w) ^ word(b, w)];
	// The XOR of two bytes has no bits above the eighth, so 8 minus its popcount is the equal
	// bits. Three identical bytes give 16 + 8 = 24.
	if (byteLength % 2) sum1 += 8 - std::popcount(static_cast<NUInt32>(a[byteLength - 1] ^ b[byteLength - 1]));
	return static_cast<NInt32>(sum0 + sum1);
}

NInt32 Biometrics::EqualBitsCountSse2(const void *pA, const void *pB, NSizeType byteLength, void *pMaskTable) noexcept
{
	// The aligned load of pA would fault on another address, and the tail loop reads whole 4-byte
	// words; pB may have any alignment.
	if (byteLength % 4 != 0 || byteLength >= sse2LengthLimit || reinterpret_cast<std::uintptr_t>(pA) % 16 != 0
		|| !pMaskTable)
		return EqualBitsCount(pA, pB, byteLength, nullptr);
	EqualBitsSse2Table &table = *static_cast<EqualBitsSse2Table *>(pMaskTable);
	const NByte *a = static_cast<const NByte *>(pA);
	const NByte *b = static_cast<const NByte *>(pB);
	const auto differingVector = [&](NSizeType index) noexcept {
		return _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(a) + index),
			_mm_loadu_si128(reinterpret_cast<const __m128i *>(b) + index));
	};
	const auto byteSums = [&](__m128i x) noexcept {
		// The sum against zero adds the eight byte counts of each half into its 64-bit lane, at
		// most 64 per lane.
		return _mm_sad_epu8(DifferingBitsPerByte(x, table), _mm_setzero_si128());
	};
	// Four 64-byte blocks at a time go through carry-save adders, so one
	// count serves sixteen vectors (the bits of weight 16); the weights
	// below 16 are counted once at the end.
	const auto carrySave = [](__m128i &high, __m128i &low, __m128i b, __m128i c) noexcept {
		// For each bit position low + b + c becomes 2 * high + low, so 1 + 1 + 1 gives high 1, low
		// 1. The old low is needed for both u and high, so it is replaced last.
		const __m128i u = _mm_xor_si128(low, b);
		high = _mm_or_si128(_mm_and_si128(low, b), _mm_and_si128(u, c));
		low = _mm_xor_si128(u, c);
	};
	__m128i ones = _mm_setzero_si128(), twos = ones, fours = ones, eights = ones, sixteens = ones;
	const NSizeType blocks = byteLength / 64;
	NSizeType vector = 0;
	// With 340 bytes there are 5 blocks, or 20 vectors: one round here takes 16, the loop after it
	// 4, and the last 20 bytes go as five words.
	for (; vector + 16 <= blocks * 4; vector += 16)
	{
		__m128i twosA, twosB, foursA, foursB, eightsA, eightsB, sixteen;
		carrySave(twosA, ones, differingVector(vector), differingVector(vector + 1));
		carrySave(twosB, ones, differingVector(vector + 2), differingVector(vector + 3));
		carrySave(foursA, twos, twosA, twosB);
		carrySave(twosA, ones, differingVector(vector + 4), differingVector(vector + 5));
		carrySave(twosB, ones, differingVector(vector + 6), differingVector(vector + 7));
		carrySave(foursB, twos, twosA, twosB);
		carrySave(eightsA, fours, foursA, foursB);
		carrySave(twosA, ones, differingVector(vector + 8), differingVector(vector + 9));
		carrySave(twosB, ones, differingVector(vector + 10), differingVector(vector + 11));
		carrySave(foursA, twos, twosA, twosB);
		carrySave(twosA, ones, differingVector(vector + 12), differingVector(vector + 13));
		carrySave(twosB, ones, differingVector(vector + 14), differingVector(vector + 15));
		carrySave(foursB, twos, twosA, twosB);
		carrySave(eightsB, fours, foursA, foursB);
		carrySave(sixteen, eights, eightsA, eightsB);
		sixteens = _mm_add_epi64(sixteens, byteSums(sixteen));
	}
	// Each shift multiplies by the weight of its counter: 16, 8, 4, 2, then 1 for ones.
	__m128i accumulator = _mm_slli_epi64(sixteens, 4);
	accumulator = _mm_add_epi64(accumulator, _mm_slli_epi64(byteSums(eights), 3));
	accumulator = _mm_add_epi64(accumulator, _mm_slli_epi64(byteSums(fours), 2));
	accumulator = _mm_add_epi64(accumulator, _mm_slli_epi64(byteSums(twos), 1));
	accumulator = _mm_add_epi64(accumulator, byteSums(ones));
	// The remaining whole blocks, one vector at a time.
	for (; vector < blocks * 4; ++vector) accumulator = _mm_add_epi64(accumulator, byteSums(differingVector(vector)));
	_mm_store_si128(reinterpret_cast<__m128i *>(table.accumulator), accumulator);
	NUInt64 halves[2];
	std::memcpy(halves, table.accumulator, sizeof halves);
	const NUInt64 differing = halves[0] + halves[1];
	NUInt32 rest = 0;
	for (NSizeType offset = blocks * 64; offset < byteLength; offset += 4)
	{
		NUInt32 x, y;
		std::memcpy(&x, a + offset, 4);
		std::memcpy(&y, b + offset, 4);
		rest += DifferingBits32(x ^ y);
	}
	// The differing bits never exceed 8 * byteLength, so the unsigned subtraction cannot wrap.
	return static_cast<NInt32>(8 * byteLength - differing - rest);
}

NResult Biometrics::EqualBitsSse2TableCreate(EqualBitsSse2Table **ppTable) noexcept
{
	*ppTable = nullptr;
	void *pBlock = nullptr;
	// The structure's vectors need this 16-byte alignment, which is why the block is released with
	// NAlignedFree.
	const NResult result = NAlignedOffsetCAlloc(sizeof(EqualBitsSse2Table), 16, 0, &pBlock);
	if (N_FAILED(result)) return result;
	EqualBitsSse2Table *pTable = static_cast<EqualBitsSse2Table *>(pBlock);
	const NUInt32 masks[4] = {0x55555555u, 0x33333333u, 0x0F0F0F0Fu, 0x00FF00FFu};
	for (int i = 0; i < 16; ++i) pTable->masks[i] = masks[i / 4];
	*ppTable = pTable;
	return N_OK;
}

void Biometrics::EqualBitsSse2TableFree(EqualBitsSse2Table *pTable) noexcept
{
	NAlignedFree(pTable);
}

// Score 10 with count 2 gives x = 2.303 and sum 3.303, so 10 - 5.19 = 4.81 rounds to 5. As count
// grows the sum nears e^x = 10^(score/10) and the result nears 0.
NInt32 Biometrics::ScoreCorrectForCount(NUInt32 count, NUInt32 score) noexcept
{
	if (count < 2) return RoundScore(score);
	const long double x = static_cast<long double>(score) * lnTenOverTen;
	long double term = 1, sum = 1;
	for (NUInt32 i = 1; i < count; ++i)
	{
		// Builds x^i / i! from the previous term, avoiding separate powers and factorials.
		term = term * x / i;
		const long double next = sum + term;
		// Once the terms fall (i above x) and no longer change the sum, no
		// later one does; an infinite sum stays infinite.
		if ((next == sum && i > x) || std::isinf(next))
		{
			sum = next;
			break;
		}
		sum = next;
	}
	// An infinite sum makes the difference minus infinity, which RoundScore turns into 0.
	return RoundScore(score - std::log(sum) * tenOverLnTen);
}

NInt32 Biometrics::ScoreCorrectForLogCount(NUInt32 count, NUInt32 score) noexcept
{
	if (count < 2) return RoundScore(score);
	// Score 50 with count 100 gives 50 - 20 = 30; score 20 with count 1000 would be -10 and
	// becomes 0.
	return RoundScore(score - std::log(static_cast<long double>(count)) * tenOverLnTen);
}
