/*
 * Converts between bit-packed rows, most significant bit first with 1 as black, and lists of the
 * positions where the colour changes. Reading alternates span searches from white on; writing
 * clears the row and then sets each black run. Bits beyond the width neither count nor change.
 */
#include "CcittLines.h"

#include <string.h>

namespace NMediaCodecs
{

NUInt32 CcittFindSpan(const NByte *pRow, NUInt32 position, NUInt32 width, NUInt colour)
{
	const NByte skip = colour ? 0xFF : 0x00;
	NUInt32 p = position;
	while (p < width)
	{
		const NUInt bit = p & 7;
		NByte b = pRow[p >> 3];
		if (colour) b = static_cast<NByte>(~b);
		// b holds 0 bits where the run continues.
		b = static_cast<NByte>(b << bit);
		if (b == 0)
		{
			// The rest of this byte belongs to the run, so p moves to a byte boundary and whole
			// bytes can be compared.
			p += 8 - bit;
			while (p + 8 <= width && pRow[p >> 3] == skip) p += 8;
			continue;
		}
		// The byte sits in the low 8 of 32 bits, hence the 24: b = 0x10 has 27 leading zeros, so p
		// advances by 3.
		p += static_cast<NUInt32>(__builtin_clz(static_cast<unsigned>(b)) - 24);
		break;
	}
	// Padding bits can carry p past the width, so the result is cut there.
	return (p < width ? p : width) - position;
}

void CcittRowChanges(const NByte *pRow, NUInt32 width, CcittChanges &changes)
{
	changes.clear();
	NUInt colour = 0;
	for (NUInt32 p = 0; p < width;)
	{
		p += CcittFindSpan(pRow, p, width, colour);
		if (p >= width) break;
		changes.push_back(p);
		colour ^= 1;
	}
}

namespace
{

void SetBits(NByte *pRow, NUInt32 from, NUInt32 to, bool black)
{
	if (from >= to) return;
	NUInt32 firstByte = from >> 3;
	const NUInt32 lastByte = (to - 1) >> 3;
	const NByte headMask = static_cast<NByte>(0xFF >> (from & 7));
	const NByte tailMask = static_cast<NByte>(0xFF << (7 - ((to - 1) & 7)));
	auto apply = [&](NUInt32 index, NByte mask) {
		if (black) pRow[index] = static_cast<NByte>(pRow[index] | mask);
		else pRow[index] = static_cast<NByte>(pRow[index] & ~mask);
	};
	if (firstByte == lastByte)
	{
		// Bits 3 to 12 give head mask 0x1F and tail mask 0xF8; within a single byte both limits
		// apply at once.
		apply(firstByte, static_cast<NByte>(headMask & tailMask));
		return;
	}
	apply(firstByte++, headMask);
	if (lastByte > firstByte) memset(pRow + firstByte, black ? 0xFF : 0x00, lastByte - firstByte);
	apply(lastByte, tailMask);
}

}

void CcittFillRow(NByte *pRow, NUInt32 width, const CcittChanges &changes)
{
	SetBits(pRow, 0, width, false);
	const size_t count = changes.size();
	for (size_t k = 0; k < count; k += 2)
		SetBits(pRow, changes[k], k + 1 < count ? changes[k + 1] : width, true);
}

}
