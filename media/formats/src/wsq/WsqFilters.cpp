// Lines are filtered through a contiguous copy extended symmetrically at
// both ends, so the inner loops need no bound tests.

#include "wsq/WsqFilters.h"

#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>

namespace Wsq
{

namespace {


FilterBank MakeAnalysisBank() noexcept
{
	static const NDouble lowpass[9] = {0.03782845550699546, -0.02384946501938, -0.11062440441842342,
		0.3774028556126538, 0.8526986790094034, 0.3774028556126538, -0.11062440441842342, -0.02384946501938,
		0.03782845550699546};
	static const NDouble highpass[7] = {0.06453888262893845, -0.04068941760955844, -0.4180922732222122,
		0.7884856164056644, -0.4180922732222122, -0.04068941760955844, 0.06453888262893845};
	FilterBank bank = {};
	memcpy(bank.lowpass, lowpass, sizeof(lowpass));
	memcpy(bank.highpass, highpass, sizeof(highpass));
	bank.lowpassLength = 9;
	bank.highpassLength = 7;
	FillNegatedHighpass(bank);
	return bank;
}

// Index k of an extended row of n values folded back into 0..n-1.  Each end
// mirrors either about its sample (whole) or about the half step past it.
inline NInt32 Fold(NInt32 k, NInt32 n, bool halfLeft, bool halfRight) noexcept
{
	if (n == 1) return 0;
	while (k < 0 || k >= n)
	{
		if (k < 0) k = halfLeft ? -1 - k : -k;
		else k = halfRight ? 2 * n - 1 - k : 2 * (n - 1) - k;
	}
	return k;
}

// Working memory for one line: the extended input and the output.
struct LineBuffers
{
	NDouble *pExtended = nullptr; // pad + n + pad values
	NDouble *pOutput = nullptr;
	NDouble *pExtendedHigh = nullptr;
	NInt32 pad = 0;

	~LineBuffers()
	{
		NFree(pExtended);
		NFree(pOutput);
		NFree(pExtendedHigh);
	}

	NResult Allocate(NInt32 maxLength, NInt32 padding) noexcept
	{
		pad = padding;
		const NSizeType extended = static_cast<NSizeType>(maxLength) + 2 * static_cast<NSizeType>(padding);
		N_CHECK(NAllocRowRaw(extended, sizeof(NDouble), reinterpret_cast<void **>(&pExtended)));
		N_CHECK(NAllocRowRaw(extended, sizeof(NDouble), reinterpret_cast<void **>(&pExtendedHigh)));
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(maxLength), sizeof(NDouble), reinterpret_cast<void **>(&pOutput)));
		return N_OK;
	}
};

// Analyses n samples taken every `step` values from pSource into pTarget
// (same step): low outputs then high outputs, or the other way round.
void AnalyseLine(const NDouble *pSource, NDouble *pTarget, NInt32 n, NSizeType step, bool invert,
	const FilterBank &bank, LineBuffers &buffers) noexcept
{
	if (n <= 0) return;
	const NInt32 pad = buffers.pad;
	NDouble *extended = buffers.pExtended + pad;
	for (NInt32 i = 0; i < n; i++) extended[i] = pSource[static_cast<NSizeType>(i) * step];
	for (NInt32 i = 1; i <= pad; i++)
	{
		extended[-i] = extended[Fold(-i, n, false, false)];
		extended[n - 1 + i] = extended[Fold(n - 1 + i, n, false, false)];
	}
	const NInt32 lowCount = (n + 1) / 2, highCount = n / 2;
	const NInt32 l0 = bank.lowpassLength, l1 = bank.highpassLength;
	const NInt32 c0 = (l0 - 1) / 2, c1 = (l1 - 1) / 2;
	NDouble *low = buffers.pOutput + (invert ? highCount : 0);
	NDouble *high = buffers.pOutput + (invert ? 0 : lowCount);
	for (NInt32 k = 0; k < lowCount; k++)
	{
		const NDouble *x = extended + 2 * k - c0;
		NDouble sum = 0;
		for (NInt32 i = 0; i < l0; i++) sum += bank.lowpass[i] * x[i];
		low[k] = sum;
	}
	for (NInt32 k = 0; k < highCount; k++)
	{
		const NDouble *x = extended + 2 * k + 1 - c1;
		NDouble sum = 0;
		for (NInt32 i = 0; i < l1; i++) sum += bank.highpass[i] * x[i];
		high[k] = sum;
	}
	for (NInt32 i = 0; i < n; i++) pTarget[static_cast<NSizeType>(i) * step] = buffers.pOutput[i];
}

// Synthesises n samples from the low and high values stored every `step`
// values in pSource (high values first when inverted) into pTarget.  g0 is
// the synthesis lowpass, g1 the synthesis highpass, both of odd length.
void SynthesiseLine(const NDouble *pSource, NDouble *pTarget, NInt32 n, NSizeType step, bool invert,
	const FilterBank &bank, LineBuffers &buffers) noexcept
{
	if (n <= 0) return;
	const NInt32 lowCount = (n + 1) / 2, highCount = n / 2;
	const NInt32 pad = buffers.pad;
	const bool odd = (n % 2) != 0;
	const NDouble *lowSource = pSource + (invert ? static_cast<NSizeType>(highCount) * step : 0);
	const NDouble *highSource = pSource + (invert ? 0 : static_cast<NSizeType>(lowCount) * step);
	NDouble *low = buffers.pExtended + pad;
	NDouble *high = buffers.pExtendedHigh + pad;
	for (NInt32 k = -pad; k < lowCount + pad; k++)
		low[k] = lowSource[static_cast<NSizeType>(Fold(k, lowCount, false, !odd)) * step];
	if (highCount > 0)
	{
		for (NInt32 k = -pad; k < highCount + pad; k++)
			high[k] = highSource[static_cast<NSizeType>(Fold(k, highCount, true, odd)) * step];
	}
	const NInt32 c0 = (bank.lowpassLength - 1) / 2, c1 = (bank.highpassLength - 1) / 2;
	for (NInt32 x = 0; x < n; x++)
	{
		NDouble sum = 0;
		// The k whose filter index x - 2k + c0 lies in 0..m0-1 (m0 = 2 c0 + 1).
		for (NInt32 k = (x - c0 + 1) >> 1; 2 * k <= x + c0; k++) sum += low[k] * bank.lowpass[x - 2 * k + c0];
		if (highCount > 0)
		{
			// The k whose filter index x - 2k - 1 + c1 lies in 0..m1-1.
			for (NInt32 k = (x - c1) >> 1; 2 * k <= x - 1 + c1; k++) sum += high[k] * bank.highpass[x - 2 * k - 1 + c1];
		}
		buffers.pOutput[x] = sum;
	}
	for (NInt32 x = 0; x < n; x++) pTarget[static_cast<NSizeType>(x) * step] = buffers.pOutput[x];
}

enum class Direction
{
	analysis,
	synthesis
};

// Rows of a node from one image to the other, then its columns back (the
// decoder runs columns first).
NResult TransformNodes(NDouble *pImage, NInt32 width, NInt32 height, const FilterBank &bank, const Tree &tree,
	Direction direction) noexcept
{
	const NSizeType pixels = static_cast<NSizeType>(width) * static_cast<NSizeType>(height);
	NDouble *pScratch = nullptr;
	N_CHECK(NAllocRowRaw(pixels, sizeof(NDouble), reinterpret_cast<void **>(&pScratch)));
	LineBuffers buffers;
	const NInt32 longest = width > height ? width : height;
	// Half the longest filter on either side, for analysis and synthesis.
	const NInt32 longestFilter = bank.lowpassLength > bank.highpassLength ? bank.lowpassLength : bank.highpassLength;
	const NInt32 padding = longestFilter / 2 + 2;
	NResult result = buffers.Allocate(longest, padding);
	if (N_FAILED(result))
	{
		NFree(pScratch);
		return result;
	}
	const NSizeType pitch = static_cast<NSizeType>(width);
	for (int step = 0; step < nodeCount; step++)
	{
		const int node = direction == Direction::analysis ? step : nodeCount - 1 - step;
		const Rect &r = tree.nodes[node];
		const bool invertRows = nodeRowInversion[node] != 0, invertColumns = nodeColumnInversion[node] != 0;
		const NSizeType origin = static_cast<NSizeType>(r.y) * pitch + static_cast<NSizeType>(r.x);
		if (direction == Direction::analysis)
		{
			for (NInt32 y = 0; y < r.height; y++)
				AnalyseLine(pImage + origin + y * pitch, pScratch + origin + y * pitch, r.width, 1, invertRows, bank, buffers);
			for (NInt32 x = 0; x < r.width; x++)
				AnalyseLine(pScratch + origin + x, pImage + origin + x, r.height, pitch, invertColumns, bank, buffers);
		}
		else
		{
			for (NInt32 x = 0; x < r.width; x++)
				SynthesiseLine(pImage + origin + x, pScratch + origin + x, r.height, pitch, invertColumns, bank, buffers);
			for (NInt32 y = 0; y < r.height; y++)
				SynthesiseLine(pScratch + origin + y * pitch, pImage + origin + y * pitch, r.width, 1, invertRows, bank, buffers);
		}
	}
	NFree(pScratch);
	return N_OK;
}

}

const FilterBank &AnalysisBank() noexcept
{
	static const FilterBank bank = MakeAnalysisBank();
	return bank;
}

void FillNegatedHighpass(FilterBank &bank) noexcept
{
	for (int i = 0; i < bank.highpassLength; i++) bank.negatedHighpass[i] = -bank.highpass[i];
}

NResult Decompose(NDouble *pImage, NInt32 width, NInt32 height, const FilterBank &bank, const Tree &tree) noexcept
{
	if (bank.lowpassLength % 2 == 0) return NSetError(N_E_ARGUMENT, "Even encoding filters not supported");
	return TransformNodes(pImage, width, height, bank, tree, Direction::analysis);
}

NResult Reconstruct(NDouble *pImage, NInt32 width, NInt32 height, const FilterBank &bank, const Tree &tree) noexcept
{
	if (bank.lowpassLength % 2 == 0 || bank.highpassLength % 2 == 0)
		return NSetError(N_E_NOT_SUPPORTED, "Even-length WSQ filters are not supported");
	return TransformNodes(pImage, width, height, bank, tree, Direction::synthesis);
}

}
