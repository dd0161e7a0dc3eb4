/*
 * Filters an unwrapped iris image with two kernels, keeps the signs of the responses as bits and
 * stores them packed in the record. IrisEncode runs the sequence: IrisEncodeFilters makes two
 * IrisFilterBits passes, the mask is widened, masked cells get noise bits, and IrisPackBlock
 * appends the two blocks. The order matters, since the filter passes add cells to the mask and the
 * noise must cover the widened mask before packing.
 */
#include "iris/IrisCode.h"

#include "iris/IrisHighlights.h"

#include "features/NERecordData.h"

#include <cmath>
#include <cstring>

namespace Biometrics
{

namespace
{

constexpr NInt32 kernelRows = 6;
constexpr NInt32 rowWeights[kernelRows] = {1, 1, 2, 2, 1, 1};
// The weights of each column set sum to 0, so an evenly grey area gives no response whatever its
// brightness.
constexpr NInt32 oddColumns[8] = {1, 1, -3, -3, 3, 3, -1, -1};
constexpr NInt32 evenColumns[12] = {1, 1, 1, 1, -2, -2, -2, -2, 1, 1, 1, 1};

// Builds the full kernel at compile time as row weight times column weight: row 2, column 2 of the
// odd one is 2 * -3 = -6.
template <NInt32 n>
struct Kernel
{
	NInt32 values[kernelRows * n];
	constexpr explicit Kernel(const NInt32 (&columns)[n]) : values{}
	{
		for (NInt32 j = 0; j < kernelRows; ++j)
			for (NInt32 i = 0; i < n; ++i) values[j * n + i] = rowWeights[j] * columns[i];
	}
};

constexpr Kernel<8> oddKernel(oddColumns);
constexpr Kernel<12> evenKernel(evenColumns);

// The image's own generator: 15-bit draws of a 32-bit linear congruence.
class IrisNoise
{
public:
	explicit IrisNoise(NUInt32 seed) noexcept : state_(seed) {}
	NByte Bit() noexcept
	{
		// The unsigned state wraps by design. The draw is taken from its upper half, and the limit
		// splits the 32768 possible draws evenly between 0 and 255.
		state_ = state_ * 214013u + 2531011u;
		return ((state_ >> 16) & 0x7FFF) > 0x3FFF ? 255 : 0;
	}

private:
	NUInt32 state_;
};

} // namespace

// Computes all responses before writing a bit, because the outlier limit depends on their spread
// over the whole image.
NResult IrisFilterBits(NInt32 W, NInt32 n, NInt32 rows, const NInt32 *kernel, NInt32 H, const NByte *pImage,
	NByte *pMask, NByte *pBits, NByte *pHalf, NInt32 step) noexcept
{
	if (!kernel || !pImage || !pMask || !pBits) return NSetError(N_E_ARGUMENT_NULL);
	if (W < 1 || H < 1 || n < 1 || rows < 1) return NSetError(N_E_ARGUMENT);
	const NSizeType cells = static_cast<NSizeType>(W) * H;
	IrisArray<NInt32> responses;
	N_CHECK(responses.Alloc(cells, false));
	double sum = 0, squares = 0;
	for (NInt32 y = 0; y < H; ++y)
		for (NInt32 x = 0; x < W; ++x)
		{
			NInt32 r = 0;
			for (NInt32 j = 0; j < rows; ++j)
			{
				// Kernel rows above or below the image are left out: at y = 0 a kernel of 6 rows
				// uses just its last 3.
				const NInt32 row = y - rows / 2 + j;
				if (row < 0 || row >= H) continue;
				const NByte *line = pImage + static_cast<NSizeType>(row) * W;
				const NInt32 *weights = kernel + static_cast<NSizeType>(j) * n;
				for (NInt32 i = 0; i < n; ++i)
				{
					// Columns are angles and wrap around: for W 256 and n 8, x = 0 starts at
					// column 252. The added W is needed because a negative remainder stays
					// negative in C++.
					const NInt32 column = ((x - n / 2 + i) % W + W) % W;
					r += weights[i] * line[column];
				}
			}
			responses[static_cast<NSizeType>(y) * W + x] = r;
			sum += r;
			squares += static_cast<double>(r) * r;
		}
	const double mean = sum / static_cast<double>(cells);
	const double variance = squares / static_cast<double>(cells) - mean * mean;
	// Rounding can push the variance of a flat image just below 0, which would make the root NaN.
	const double limit = 4 * std::sqrt(variance > 0 ? variance : 0);
	for (NSizeType i = 0; i < cells; ++i)
	{
		// Cells are only ever added to the mask, so the marks of the caller and of both passes
		// accumulate.
		if (std::fabs(static_cast<double>(responses[i])) > limit) pMask[i] = 255;
		pBits[static_cast<NSizeType>(step) * i] = responses[i] > 0 ? 255 : 0;
	}
	if (pHalf)
		for (NInt32 y2 = 0; y2 < H / 2; ++y2)
			for (NInt32 x2 = 0; x2 < W / 2; ++x2)
			{
				const NInt32 *top = responses.Get() + static_cast<NSizeType>(2 * y2) * W + 2 * x2;
				const NInt32 total = top[0] + top[1] + top[W] + top[W + 1];
				pHalf[static_cast<NSizeType>(y2) * (W / 2) + x2] = total > 0 ? 255 : 0;
			}
	return N_OK;
}

NResult IrisEncodeFilters(NByte *pCode, NInt32 W, NByte *pMask, NInt32 H, const NByte *pImage, NByte *pHalf) noexcept
{
	// The step of 2 interleaves the passes: odd bits go to even positions, even bits to the ones
	// between.
	N_CHECK(IrisFilterBits(W, 8, kernelRows, oddKernel.values, H, pImage, pMask, pCode, nullptr, 2));
	return IrisFilterBits(W, 12, kernelRows, evenKernel.values, H, pImage, pMask, pCode + 1, pHalf, 2);
}

NResult IrisPackBlock(NInt32 bitsPerRow, NInt32 rows, const NByte *pBits, HNERecord hRecord) noexcept
{
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	N_CHECK_NULL(pBits);
	const NInt32 rowBytes = bitsPerRow / 8;
	// The record holds both sizes in 16 bits, so larger ones are refused before the casts.
	if (bitsPerRow % 8 != 0 || rowBytes < 1 || rowBytes > 0xFFFF || rows < 1 || rows > 0xFFFF)
		return NSetError(N_E_ARGUMENT);
	const NSizeType bytes = static_cast<NSizeType>(rowBytes) * rows;
	IrisArray<NByte> packed;
	N_CHECK(packed.Alloc(bytes));
	for (NSizeType i = 0; i < bytes; ++i)
	{
		NByte value = 0;
		// The first bit-byte becomes the highest bit: 255, six zeros and 255 pack to 129.
		for (NInt32 b = 0; b < 8; ++b) value = static_cast<NByte>((value << 1) | (pBits[8 * i + b] ? 1 : 0));
		packed[i] = value;
	}
	NERecordData &record = IrisRecordOf(hRecord);
	NESubrecord entry{static_cast<NUInt16>(rowBytes), static_cast<NUInt16>(rows), {}};
	N_CHECK(CopyBlock(entry.block, packed.Get(), bytes));
	const NResult result = NListAdd(&record.subrecords, sizeof(NESubrecord), &entry);
	if (N_FAILED(result))
	{
		// The list did not take the entry, so its copied block must be released here.
		ReleaseBlock(entry.block);
		return NPassError(result);
	}
	return N_OK;
}

NResult IrisEncode(const NByte *pImage, NByte *pMask, NInt32 W, NInt32 H, HNERecord hRecord) noexcept
{
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	if (!pImage || !pMask) return NSetError(N_E_ARGUMENT_NULL);
	if (W != irisCodeWidth || H != irisCodeHeight) return NSetError(N_E_ARGUMENT, nullptr, "W");
	const NSizeType cells = static_cast<NSizeType>(W) * H;
	IrisArray<NByte> code, half;
	N_CHECK(code.Alloc(2 * cells));
	N_CHECK(half.Alloc(cells / 4));
	N_CHECK(IrisEncodeFilters(code.Get(), W, pMask, H, pImage, half.Get()));

	NUInt32 seed = 0;
	for (NInt32 y = 0; y < H; ++y)
	{
		NUInt32 rowSum = 0;
		for (NInt32 x = 0; x < W; ++x) rowSum += pImage[static_cast<NSizeType>(y) * W + x];
		// Adds the whole-number mean of each row, so the seed depends on the image alone; a row
		// sum of 25700 adds 100.
		seed += rowSum / static_cast<NUInt32>(W);
	}
	IrisNoise noise(seed);
	N_CHECK(IrisMaskDilate(W, H, pMask, 2));
	for (NInt32 y = 0; y < H; ++y)
		for (NInt32 x = 0; x < W; ++x)
		{
			const NSizeType cell = static_cast<NSizeType>(y) * W + x;
			// The noise is drawn in cell order and only for masked cells, so changing this order
			// changes the codes.
			if (!pMask[cell]) continue;
			code[2 * cell] = noise.Bit();
			code[2 * cell + 1] = noise.Bit();
			// One masked cell is enough to replace the shared bit; with several, the last one
			// visited decides.
			half[static_cast<NSizeType>(y / 2) * (W / 2) + x / 2] = noise.Bit();
		}
	// Block order is fixed: 64 bytes by 32 rows first, then 16 by 16.
	N_CHECK(IrisPackBlock(2 * W, H, code.Get(), hRecord));
	return IrisPackBlock(W / 2, H / 2, half.Get(), hRecord);
}

}
