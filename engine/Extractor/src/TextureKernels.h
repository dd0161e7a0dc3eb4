#ifndef TEXTURE_KERNELS_H_INCLUDED
#define TEXTURE_KERNELS_H_INCLUDED

// The filter steps of the texture bank over images of 4-float pixels (side
// c, rows of c pixels without padding, 16-byte aligned), each in a plain and
// an SSE form that give the same bits: both do the same float operations in
// the same order, four lanes at a time.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

// The pixel layout both forms work on.
namespace TextureLayout
{

constexpr NInt32 Lanes = 4;

inline NSizeType PixelIndex(NInt32 side, NInt32 y, NInt32 x) noexcept
{
	return (static_cast<NSizeType>(y) * static_cast<NSizeType>(side) + static_cast<NSizeType>(x)) * Lanes;
}

}

struct TextureRecursiveFilter
{
	float a1, a2, a3, b;
	// Row by row, the Triggs-Sdika boundary matrix.
	const float *pMatrix;
};

struct TextureKernelSet
{
	// 2 x 2 mean of a side-c image into a side-c/2 image.
	void (*pyramidDown)(const float *pSource, NInt32 side, float *pDestination) noexcept;
	// Row pairs averaged into pHalf (side/2 rows), smoothed down the columns
	// with weights[0..8] (taps -4..4, those outside dropped), each result
	// written to both rows of its pair in pDestination.
	void (*smoothRowPairs)(const float *pSource, NInt32 side, const float *pWeights, float *pHalf,
		float *pDestination) noexcept;
	// The recursive Gaussian down the columns; pScratch holds 4 rows.
	void (*recursiveColumns)(const float *pSource, NInt32 side, const TextureRecursiveFilter &filter,
		float *pScratch, float *pDestination) noexcept;
	// The even Gabor taps along the rows, for columns h..side-h-1 only;
	// pKernel: 8 floats per tap -h..h, the even coefficient first (4 times).
	void (*gaborRows)(const float *pSource, NInt32 side, const float *pKernel, NInt32 halfWidth,
		float *pDestination) noexcept;
	// Per pixel, image k channel l <-> image l channel k.
	void (*transpose)(float *const *ppImages, NInt32 side) noexcept;
};

const TextureKernelSet &TextureKernelsPlain() noexcept;
const TextureKernelSet &TextureKernelsSse() noexcept;

}

#endif
