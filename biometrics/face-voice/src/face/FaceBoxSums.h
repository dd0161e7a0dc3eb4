#ifndef FACE_BOX_SUMS_H_INCLUDED
#define FACE_BOX_SUMS_H_INCLUDED

// Sums of the (2 radius + 1)-square around every value of a row-major int32
// array, clipped to the array, at a constant cost per value: column sums
// over the window's rows, kept up to date row by row, and a running sum
// along the row.  emit(row, column, sum, count) receives each sum with the
// number of values inside.

#include <NCheck.h>
#include <NMemory.h>

#include <algorithm>
#include <memory>

namespace Biometrics
{

template <typename Emit>
NResult FaceBoxSums(const NInt32 *pValues, NInt32 width, NInt32 height, NInt32 radius, Emit emit) noexcept
{
	if (width <= 0 || height <= 0) return N_OK;
	if (radius < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "radius is out of range", "radius");
	const NSizeType length = static_cast<NSizeType>(width);
	void *p = nullptr;
	N_CHECK(NCAllocRowRaw(length, sizeof(NInt64), &p));
	std::unique_ptr<NInt64, void (*)(void *)> columnSums(static_cast<NInt64 *>(p), NFree);
	NInt64 *pSums = columnSums.get();
	const NInt64 r = radius;
	auto addRow = [&](NInt64 k, NInt64 sign) {
		const NInt32 *pRow = pValues + static_cast<NSizeType>(k) * length;
		for (NSizeType i = 0; i < length; ++i) pSums[i] += sign * pRow[i];
	};
	for (NInt64 k = 0; k < std::min<NInt64>(r, height); ++k) addRow(k, 1);
	for (NInt64 k = 0; k < height; ++k)
	{
		if (k + r < height) addRow(k + r, 1);
		if (k - r - 1 >= 0) addRow(k - r - 1, -1);
		const NInt64 rows = std::min<NInt64>(height - 1, k + r) - std::max<NInt64>(0, k - r) + 1;
		NInt64 running = 0;
		for (NInt64 i = 0; i < std::min<NInt64>(r, width); ++i) running += pSums[i];
		for (NInt64 i = 0; i < width; ++i)
		{
			if (i + r < width) running += pSums[i + r];
			if (i - r - 1 >= 0) running -= pSums[i - r - 1];
			const NInt64 columns = std::min<NInt64>(width - 1, i + r) - std::max<NInt64>(0, i - r) + 1;
			emit(static_cast<NSizeType>(k), static_cast<NSizeType>(i), running, rows * columns);
		}
	}
	return N_OK;
}

}

#endif
