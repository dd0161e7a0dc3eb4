#ifndef SCORE_UTILITIES_H_INCLUDED
#define SCORE_UTILITIES_H_INCLUDED

// What the matchers share: counting the equal bits of two feature blocks,
// and correcting a score for the number of scores or comparisons behind it
// (on a 10 log10 scale).

#include <NTypes.h>

namespace Biometrics
{

// The SSE2 counter's masks and its accumulator, one per thread at a time.
struct EqualBitsSse2Table;

// Equal bits of the first byteLength bytes of pA and pB: 16-bit words
// through a table, then an odd last byte.  pContext is not used.
NInt32 EqualBitsCount(const void *pA, const void *pB, NSizeType byteLength, void *pContext) noexcept;
// The same with SSE2 when pA is 16-byte aligned and byteLength is a
// multiple of 4 below 8192, the lengths stored face blocks have; other calls
// go to the plain counter.
NInt32 EqualBitsCountSse2(const void *pA, const void *pB, NSizeType byteLength, void *pMaskTable) noexcept;
NResult EqualBitsSse2TableCreate(EqualBitsSse2Table **ppTable) noexcept;
void EqualBitsSse2TableFree(EqualBitsSse2Table *pTable) noexcept;

using EqualBitsCountProc = NInt32 (*)(const void *pA, const void *pB, NSizeType byteLength, void *pContext) noexcept;

// s - 10 log10(sum of x^i / i! for i < n), x = s ln10 / 10; n < 2 keeps s.
NInt32 ScoreCorrectForCount(NUInt32 count, NUInt32 score) noexcept;
// s - 10 log10(n); n < 2 keeps s.
NInt32 ScoreCorrectForLogCount(NUInt32 count, NUInt32 score) noexcept;

}

#endif
