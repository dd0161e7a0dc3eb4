#include <NCheck.h>
#include <NMemory.h>

#include "face/FaceBoxSums.h"
#include "face/FaceGrayImage.h"
#include "face/FaceInterlace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace Biometrics;

namespace
{

struct Span
{
	NInt64 start, end;
};

// The line-pair difference's clip: the far edge from the clipped start.
Span ClipFromStart(NInt32 origin, NInt32 extent, NUInt32 size) noexcept
{
	const NInt64 start = std::max<NInt64>(origin, 0);
	return {start, std::min<NInt64>(start + extent, size)};
}

// The interlace measure's clip: a region out on the near side loses as much
// on the far side, which keeps it centred on the same point.
Span ClipSymmetric(NInt32 origin, NInt32 extent, NUInt32 size) noexcept
{
	if (origin >= 0) return {origin, std::min<NInt64>(static_cast<NInt64>(origin) + extent, size)};
	return {0, std::min<NInt64>(2 * static_cast<NInt64>(origin) + extent, size)};
}

struct BlockFree
{
	void operator()(NInt32 *p) const noexcept { NFree(p); }
};
using Block = std::unique_ptr<NInt32, BlockFree>;

NResult AllocBlock(NSizeType count, Block *pBlock) noexcept
{
	void *p = nullptr;
	N_CHECK(NAllocRowRaw(count, sizeof(NInt32), &p));
	pBlock->reset(static_cast<NInt32 *>(p));
	return N_OK;
}

} // namespace

NResult Biometrics::FaceImageLinePairDifference(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height,
	NInt32 *pValue, NBool columns) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pValue);
	const Span xs = ClipFromStart(x, width, image.width), ys = ClipFromStart(y, height, image.height);
	NInt64 sum = 0, count = 0;
	if (!columns)
	{
		for (NInt64 r = ys.start; r < ys.end - 1; r += 2)
		{
			const NByte *pRow = image.Row(static_cast<NSizeType>(r)), *pNext = pRow + image.stride;
			for (NInt64 c = xs.start; c < xs.end; ++c, ++count) sum += std::abs(pNext[c] - pRow[c]);
		}
	}
	else
	{
		for (NInt64 r = ys.start; r < ys.end; ++r)
		{
			const NByte *pRow = image.Row(static_cast<NSizeType>(r));
			for (NInt64 c = xs.start + 1; c < xs.end - 1; c += 2, ++count) sum += std::abs(pRow[c - 1] - pRow[c]);
		}
	}
	*pValue = count ? static_cast<NInt32>((count / 2 + sum) / count) : 0;
	return N_OK;
}

NResult Biometrics::FaceFieldSmooth(const NInt32 *pSource, NInt32 lineLength, NInt32 lineCount, NInt32 *pDestination,
	NInt32 radius) noexcept
{
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(pDestination);
	const NInt64 side = 2 * static_cast<NInt64>(radius) + 1, full = side * side;
	const NSizeType length = lineLength > 0 ? static_cast<NSizeType>(lineLength) : 0;
	return FaceBoxSums(pSource, lineLength, lineCount, radius, [&](NSizeType k, NSizeType i, NInt64 sum, NInt64 count) {
		pDestination[k * length + i] = static_cast<NInt32>(count == full ? sum : (sum * full + count / 2) / count);
	});
}

NResult Biometrics::FaceImageInterlaceMeasure(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height,
	NFloat *pMeasure, NBool columns) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pMeasure);
	*pMeasure = 1.0f;
	const Span xs = ClipSymmetric(x, width, image.width), ys = ClipSymmetric(y, height, image.height);
	// Lines across the interlacing direction, values along them.
	const Span across = columns ? xs : ys, along = columns ? ys : xs;
	const NInt64 n = std::max<NInt64>(across.end - across.start, 0) & ~NInt64(1);
	const NInt64 half = n / 2, length = along.end - along.start;
	if (half <= 14 || length <= 0) return N_OK;
	const NInt64 lineStep = columns ? 1 : static_cast<NInt64>(image.stride);
	const NInt64 valueStep = columns ? static_cast<NInt64>(image.stride) : 1;
	const NByte *pOrigin = image.pPixels + ys.start * static_cast<NInt64>(image.stride) + xs.start;
	const NSizeType count = static_cast<NSizeType>(half * length);
	Block fieldA, fieldB, scratch;
	N_CHECK(AllocBlock(count, &fieldA));
	N_CHECK(AllocBlock(count, &fieldB));
	N_CHECK(AllocBlock(count, &scratch));
	for (NInt64 k = 0; k < half; ++k)
	{
		const NByte *pEven = pOrigin + 2 * k * lineStep, *pOdd = pEven + lineStep;
		NInt32 *pA = fieldA.get() + k * length, *pB = fieldB.get() + k * length;
		for (NInt64 i = 0; i < length; ++i)
		{
			pA[i] = pEven[i * valueStep];
			pB[i] = pOdd[i * valueStep];
		}
	}
	const NInt32 lines = static_cast<NInt32>(half), values = static_cast<NInt32>(length);
	for (Block *pField : {&fieldA, &fieldB})
	{
		for (int pass = 0; pass < 3; ++pass)
		{
			N_CHECK(FaceFieldSmooth(pField->get(), values, lines, scratch.get(), 2));
			pField->swap(scratch);
		}
	}
	const NInt32 *a = fieldA.get(), *b = fieldB.get();
	double gradient = 0, comb = 0;
	for (NInt64 k = 7; k < half - 7; ++k)
	{
		for (NInt64 i = 7; i < length - 7; ++i)
		{
			const NInt64 at = k * length + i;
			const NInt64 dy = static_cast<NInt64>(a[at + length]) - a[at - length];
			const NInt64 dx = static_cast<NInt64>(a[at + 1]) - a[at - 1];
			const NInt64 q = 4 * (static_cast<NInt64>(b[at]) - a[at]);
			gradient += static_cast<double>(16 * (dy * dy + dx * dx));
			comb += static_cast<double>((q - dy) * (q - dy));
		}
	}
	if (gradient >= 1) *pMeasure = 2.0f * static_cast<float>(std::sqrt(comb / gradient)) - 0.5f;
	return N_OK;
}
