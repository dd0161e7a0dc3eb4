#ifndef N_TEXT_ASCII_RUN_H_INCLUDED
#define N_TEXT_ASCII_RUN_H_INCLUDED

// Bulk copy of a run of ASCII code units between little-endian unit widths of
// 1 and 2 bytes: most text is mostly ASCII, and this lets the converter move it
// sixteen units at a time instead of decoding and encoding each character.

#include <NTypes.h>

#include <stddef.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NText
{

// Copies the leading ASCII units (values below 0x80, zero included) of at most
// maxUnits units from src to dst and returns how many; a NULL dst only counts.
template <unsigned SrcWidth, unsigned DstWidth>
inline size_t CopyAsciiRun(NByte *dst, const NByte *src, size_t maxUnits) noexcept
{
	static_assert((SrcWidth == 1 || SrcWidth == 2) && (DstWidth == 1 || DstWidth == 2));
	size_t i = 0;
#ifdef __SSE2__
	const __m128i zero = _mm_setzero_si128();
	for (; i + 16 <= maxUnits; i += 16)
	{
		const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * SrcWidth));
		__m128i b = zero;
		if constexpr (SrcWidth == 1)
		{
			if (_mm_movemask_epi8(a) != 0)
				break;
		}
		else
		{
			b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * SrcWidth + 16));
			const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
			if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF)
				break;
		}
		if (!dst)
			continue;
		__m128i *out = reinterpret_cast<__m128i *>(dst + i * DstWidth);
		if constexpr (SrcWidth == 1 && DstWidth == 1)
			_mm_storeu_si128(out, a);
		else if constexpr (SrcWidth == 1 && DstWidth == 2)
		{
			_mm_storeu_si128(out, _mm_unpacklo_epi8(a, zero));
			_mm_storeu_si128(out + 1, _mm_unpackhi_epi8(a, zero));
		}
		else if constexpr (SrcWidth == 2 && DstWidth == 1)
			_mm_storeu_si128(out, _mm_packus_epi16(a, b));
		else
		{
			_mm_storeu_si128(out, a);
			_mm_storeu_si128(out + 1, b);
		}
	}
#endif
	for (; i < maxUnits; ++i)
	{
		const NByte *u = src + i * SrcWidth;
		if (u[0] >= 0x80 || (SrcWidth == 2 && u[1] != 0))
			break;
		if (dst)
		{
			dst[i * DstWidth] = u[0];
			if constexpr (DstWidth == 2)
				dst[i * DstWidth + 1] = 0;
		}
	}
	return i;
}

} // namespace NText

#endif
