#ifndef WSQ_QUANTIZER_H_INCLUDED
#define WSQ_QUANTIZER_H_INCLUDED

// Normalisation of the pixels, subband variances, the bin widths for a bit
// rate, and scalar quantisation of the wavelet coefficients (and its
// inverse for the decoder).

#include <NTypes.h>

#include "wsq/WsqGeometry.h"

namespace Wsq
{

struct QuantizationTable
{
	NDouble binCenter;
	NDouble binWidths[subbandCount];     // Q; 0: the subband is not coded
	NDouble zeroBinWidths[subbandCount]; // Z
};

// The bin centre every encoder stream carries.
constexpr NDouble encoderBinCenter = 0.44;

// (p - M) / R of every pixel into pImage (row pitch = width).  An image of
// one value has no spread; its R is 1 so that the coefficients stay 0.
void Normalize(const NByte *pPixels, NInt32 width, NInt32 height, NSizeType stride, NDouble *pImage,
	NDouble *pMeanShift, NDouble *pRescale) noexcept;

// Variances of subbands 0..59 of the decomposed image.
void SubbandVariances(const NDouble *pImage, NInt32 width, const Tree &tree, NDouble variances[codedSubbandCount]) noexcept;

// Bin widths and zero-bin widths for the bit rate, from the variances.
void ChooseBinWidths(const NDouble variances[codedSubbandCount], NDouble bitRate, QuantizationTable &table) noexcept;

// Quantises subbands 0..59 (those with a bin width) into pCoefficients, in
// stream order; *pCount is the number written, blockSizes[] the share of
// each coded block.
NResult Quantize(const NDouble *pImage, NInt32 width, const Tree &tree, const QuantizationTable &table,
	NInt16 *pCoefficients, NSizeType *pCount, NSizeType blockSizes[blockCount]) noexcept;

// Coefficient values in stream order back into the subbands of pImage
// (zero-filled by the caller).  count is the number of values present.
void Dequantize(const NInt16 *pCoefficients, NSizeType count, NInt32 width, const Tree &tree,
	const QuantizationTable &table, NDouble *pImage) noexcept;

}

#endif
