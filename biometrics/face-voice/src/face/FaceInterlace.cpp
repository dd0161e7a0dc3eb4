/*
 * Splits the lines of an image region into two fields, smooths each, and compares their difference
 * with what the gradient alone would explain. The measure is preset to 1, and that value stands
 * whenever the region is too small or flat or a working step fails.
 */
#include "face/FaceInterlace.h"

#include "iris/IrisEdges.h"

#include <cmath>
#include <initializer_list>

namespace Biometrics
{

namespace
{

// [start, end) of one axis of the region.
void Span(NInt32 start, NInt32 size, NInt32 limit, NInt32 *pFrom, NInt32 *pTo) noexcept
{
	const NInt64 from = start < 0 ? 0 : start;
	// A negative start trims the far side by the same amount and so keeps the centre: start -10
	// with size 100 becomes [0, 80), still centred on 40. The 64-bit sum cannot overflow.
	NInt64 to = start < 0 ? 2 * static_cast<NInt64>(start) + size : static_cast<NInt64>(start) + size;
	if (to > limit) to = limit;
	*pFrom = static_cast<NInt32>(from);
	*pTo = static_cast<NInt32>(to < from ? from : to);
}

} // namespace

NResult FaceImageInterlaceMeasure(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height, NSingle *pMeasure,
	NBool columns) noexcept
{
	N_CHECK_NULL(pMeasure);
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	NInt32 x0, x1, y0, y1;
	Span(x, width, image.width, &x0, &x1);
	Span(y, height, image.height, &y0, &y1);
	// Lines run across the fields; with columns the roles of x and y swap.
	const NInt32 lineStart = columns ? x0 : y0, lineEnd = columns ? x1 : y1;
	const NInt32 along0 = columns ? y0 : x0, along1 = columns ? y1 : x1;
	const NInt32 half = (lineEnd - lineStart) / 2, L = along1 - along0;
	*pMeasure = 1.0f;
	if (half <= 14 || L <= 0) return N_OK;
	const NSizeType count = static_cast<NSizeType>(half) * L;
	IrisArray<NInt32> fieldA, fieldB, scratch;
	// An allocation failure leaves the measure at 1.
	if (N_FAILED(fieldA.Alloc(count, false)) || N_FAILED(fieldB.Alloc(count, false)) ||
		N_FAILED(scratch.Alloc(count, false)))
		return N_OK;
	for (NInt32 k = 0; k < half; ++k)
		for (NInt32 i = 0; i < L; ++i)
		{
			const NInt32 a = lineStart + 2 * k, along = along0 + i;
			fieldA[static_cast<NSizeType>(k) * L + i] = columns ? image.At(a, along) : image.At(along, a);
			fieldB[static_cast<NSizeType>(k) * L + i] = columns ? image.At(a + 1, along) : image.At(along, a + 1);
		}
	for (IrisArray<NInt32> *field : {&fieldA, &fieldB})
		for (int pass = 0; pass < 3; ++pass)
		{
			// The sums land in scratch and are copied back, so each pass smooths the previous
			// one's result.
			if (N_FAILED(IrisBoxSum(L, half, field->Get(), scratch.Get(), 2))) return N_OK;
			for (NSizeType j = 0; j < count; ++j) (*field)[j] = scratch[j];
		}
	const auto A = [&](NInt32 k, NInt32 i) noexcept { return static_cast<NInt64>(fieldA[static_cast<NSizeType>(k) * L + i]); };
	const auto B = [&](NInt32 k, NInt32 i) noexcept { return static_cast<NInt64>(fieldB[static_cast<NSizeType>(k) * L + i]); };
	double G = 0, C = 0;
	// The margin of 7 keeps the neighbour reads inside the fields; at half = 15 just k = 7
	// remains.
	for (NInt32 k = 7; k <= half - 8; ++k)
		for (NInt32 i = 7; i <= L - 8; ++i)
		{
			// On a ramp rising g per line, dy spans four lines and is 4g, while B - A is g, so q -
			// dy is 0 and no comb is counted.
			const NInt64 dy = A(k + 1, i) - A(k - 1, i), dx = A(k, i + 1) - A(k, i - 1), q = 4 * (B(k, i) - A(k, i));
			G += 16.0 * (static_cast<double>(dy) * dy + static_cast<double>(dx) * dx);
			C += static_cast<double>(q - dy) * static_cast<double>(q - dy);
		}
	// The terms are integers, so this means no gradient at all, and it guards the division.
	// Otherwise C / G = 1/16 gives 0, and C = 0 gives -0.5.
	if (G < 1) return N_OK;
	*pMeasure = 2 * static_cast<float>(std::sqrt(C / G)) - 0.5f;
	return N_OK;
}

}
