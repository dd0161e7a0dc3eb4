#ifndef WSQ_FILTERS_H_INCLUDED
#define WSQ_FILTERS_H_INCLUDED

// The two-band filter bank of WSQ and the 2-D transform over the node tree:
// analysis for the encoder, synthesis for the decoder.

#include <NTypes.h>

#include "wsq/WsqGeometry.h"

namespace Wsq
{

constexpr int maxFilterLength = 256;

struct FilterBank
{
	NDouble highpass[maxFilterLength];
	NDouble negatedHighpass[maxFilterLength];
	NDouble lowpass[maxFilterLength];
	NByte highpassLength;
	NByte lowpassLength;
};

// The 9/7 analysis bank every encoder stream is written with.
const FilterBank &AnalysisBank() noexcept;

// Fills the negated highpass copy from the highpass taps.
void FillNegatedHighpass(FilterBank &bank) noexcept;

// Decomposes a width x height image (row pitch = width) over nodes 0..20 in
// place; fails with -10 for an even lowpass length.
NResult Decompose(NDouble *pImage, NInt32 width, NInt32 height, const FilterBank &bank, const Tree &tree) noexcept;

// Undoes Decompose with the synthesis bank read from a stream; fails with
// -6 for filter lengths it cannot invert.
NResult Reconstruct(NDouble *pImage, NInt32 width, NInt32 height, const FilterBank &bank, const Tree &tree) noexcept;

}

#endif
