#ifndef CCITT_LINES_H_INCLUDED
#define CCITT_LINES_H_INCLUDED

// A coded row as its changing elements: the strictly ascending positions
// where the colour changes, starting from white, so even entries start black
// runs and odd entries white ones.  The reference line of two-dimensional
// coding carries three sentinels at the width so that b1 and b2 always
// exist.

#include <NTypes.h>
#include <vector>

namespace NMediaCodecs
{

using CcittChanges = std::vector<NUInt32>;

// Appends a change at position; one at the last change's position cancels
// it (a run of length 0).
inline void CcittAddChange(CcittChanges &changes, NUInt32 position)
{
	if (!changes.empty() && changes.back() == position) changes.pop_back();
	else changes.push_back(position);
}

inline void CcittAddSentinels(CcittChanges &changes, NUInt32 width)
{
	changes.insert(changes.end(), 3, width);
}

// b1: the first change on the reference line beyond a0 (-1 before the row)
// whose colour is opposite to colourOfA0 (0 white, 1 black); b2 the one
// after it.  index remembers where the last search ended.
inline void CcittFindB1B2(const CcittChanges &reference, NInt64 a0, NUInt colourOfA0, size_t &index, NUInt32 &b1,
	NUInt32 &b2)
{
	size_t k = index;
	while (k > 0 && reference[k - 1] > a0) k--;
	while (reference[k] <= a0) k++;
	if ((k & 1) != colourOfA0) k++;
	index = k;
	b1 = reference[k];
	b2 = reference[k + 1];
}

// Length of the run of colour's bits (0 or 1) from position, up to width.
NUInt32 CcittFindSpan(const NByte *pRow, NUInt32 position, NUInt32 width, NUInt colour);
// The changes of a bit-packed row.
void CcittRowChanges(const NByte *pRow, NUInt32 width, CcittChanges &changes);
// Writes a row: clears bits [0, width) and sets the black runs.
void CcittFillRow(NByte *pRow, NUInt32 width, const CcittChanges &changes);

}

#endif
