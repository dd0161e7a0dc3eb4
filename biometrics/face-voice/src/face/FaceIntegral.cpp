/*
 * Builds a bordered summed-area table from a gray image, and separately smooths interlaced lines
 * in place. Both read the picture through FaceGrayRead. The table is allocated here and goes back
 * through FaceIntegralImageFree.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "face/FaceGrayImage.h"
#include "face/FaceIntegral.h"

#include <algorithm>

using namespace Biometrics;

NResult Biometrics::FaceIntegralImageCreate(HNImage hImage, NInt32 borderX, NInt32 borderY, NInt32 **ppIntegral) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(ppIntegral);
	*ppIntegral = nullptr;
	if (borderX < 0 || borderY < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "border is out of range", "border");
	const NSizeType width = image.width, height = image.height;
	const NSizeType bx = static_cast<NSizeType>(borderX), by = static_cast<NSizeType>(borderY);
	const NSizeType rowLength = width + 2 * bx + 1, rows = height + 2 * by + 1;
	void *pBlock = nullptr;
	// The table has to start as zeros: the top and left borders are never written, and the first
	// picture row adds the row above it.
	N_CHECK(NCAllocRowRaw(rowLength * rows, sizeof(NUInt32), &pBlock));
	NUInt32 *pTable = static_cast<NUInt32 *>(pBlock);
	for (NSizeType r = 0; r < height; ++r)
	{
		const NByte *pRow = image.pPixels + r * image.stride;
		NUInt32 *pOut = pTable + (by + 1 + r) * rowLength + bx + 1;
		const NUInt32 *pAbove = pOut - rowLength;
		NUInt32 running = 0;
		for (NSizeType j = 0; j < width; ++j)
		{
			running += pRow[j];
			// Row sum so far plus the total above: rows 1 2 and 3 4 give 1 3 and 4 10.
			pOut[j] = pAbove[j] + running;
		}
		// No pixels lie in the right border, so the sums stay at the row's last value.
		std::fill(pOut + width, pOut + width + bx, width ? pOut[width - 1] : 0u);
	}
	if (height > 0)
	{
		const NUInt32 *pLast = pTable + (by + height) * rowLength + bx + 1;
		// The bottom border adds nothing either and repeats the last picture row's sums.
		for (NSizeType r = 1; r <= by; ++r) std::copy(pLast, pLast + width + bx, pTable + (by + height + r) * rowLength + bx + 1);
	}
	*ppIntegral = reinterpret_cast<NInt32 *>(pTable);
	return N_OK;
}

void Biometrics::FaceIntegralImageFree(NInt32 *pIntegral) noexcept
{
	NFree(pIntegral);
}

NResult Biometrics::FaceImageDeinterlace(HNImage hImage, NBool columns) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	// The sum is formed as int, so it cannot overflow a byte; halves round up, 10 and 13 giving
	// 12.
	auto mean = [](NByte a, NByte b) noexcept { return static_cast<NByte>((a + b + 1) >> 1); };
	if (!columns)
	{
		// Only odd rows change, so both neighbours still hold their original values. With 4 rows
		// only row 1 is replaced, as row 3 has none below.
		for (NSizeType r = 1; r + 1 < image.height; r += 2)
		{
			NByte *pRow = image.pPixels + r * image.stride;
			const NByte *pAbove = pRow - image.stride, *pBelow = pRow + image.stride;
			for (NSizeType c = 0; c < image.width; ++c) pRow[c] = mean(pAbove[c], pBelow[c]);
		}
	}
	else
	{
		for (NSizeType r = 0; r < image.height; ++r)
		{
			NByte *pRow = image.pPixels + r * image.stride;
			for (NSizeType c = 1; c + 1 < image.width; c += 2) pRow[c] = mean(pRow[c - 1], pRow[c + 1]);
		}
	}
	return N_OK;
}
