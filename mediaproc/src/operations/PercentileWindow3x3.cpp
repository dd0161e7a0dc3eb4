#include "PercentileWindow.h"

#include "Histogram.h"
#include "NumericRules.h"
#include "SourceRows.h"

#include <NMemory.h>

#include <cstring>
#include <utility>

namespace MediaProc
{

namespace
{

// The percentiles of a window of n values sorted ascending, by the sliding
// histogram's rules: with t = (n percent + 50) / 100 the lower percentile is
// the t-th smallest value (0 when t is 0), the upper the t-th largest (255
// when t is 0).
struct Ranks
{
	uint64_t t;

	NByte Lower(const NByte *sorted) const noexcept { return t == 0 ? 0 : sorted[t - 1]; }
	NByte Upper(const NByte *sorted, uint64_t n) const noexcept { return t == 0 ? 255 : sorted[n - t]; }
};

// The range's upper end is searched no lower than its lower end.
NByte Output(PercentileOutput output, NByte lo, NByte upper, NByte centre) noexcept
{
	if (output == PercentileOutput::lower) return lo;
	if (output == PercentileOutput::upper) return upper;
	const int hi = upper > lo ? upper : lo;
	const int d = lo < hi ? hi - lo : 0;
	return output == PercentileOutput::range ? static_cast<NByte>(d) : StretchedValue(centre, lo, d);
}

// A window cut by the border: its values gathered and sorted one by one.
NByte BorderPixel(const SourceRows &rows, NUInt32 width, NUInt32 top, NUInt32 bottom, NUInt32 x, NUInt32 y,
	NInt32 percent, PercentileOutput output) noexcept
{
	NByte values[9];
	uint64_t n = 0;
	const NUInt32 left = x > 0 ? x - 1 : 0, right = x + 1 < width ? x + 1 : width - 1;
	for (NUInt32 r = top; r <= bottom; ++r)
		for (NUInt32 c = left; c <= right; ++c) values[n++] = rows.Row(r)[c];
	for (uint64_t i = 1; i < n; ++i)
		for (uint64_t j = i; j > 0 && values[j - 1] > values[j]; --j) std::swap(values[j - 1], values[j]);
	const Ranks ranks{PercentileTarget(n, percent)};
	return Output(output, ranks.Lower(values), ranks.Upper(values, n), rows.Row(y)[x]);
}

// Sixteen columns at a time, in vector registers (the compiler's vector
// extension: element-wise comparisons and selections).
using Bytes16 = NByte __attribute__((vector_size(16)));
constexpr NUInt32 lanes = 16;

inline Bytes16 Load16(const NByte *p) noexcept
{
	Bytes16 v;
	memcpy(&v, p, sizeof(v));
	return v;
}

inline void SortPair(Bytes16 &a, Bytes16 &b) noexcept
{
	const Bytes16 low = a < b ? a : b;
	b = a < b ? b : a;
	a = low;
}

// The ranks lowerRank and upperRank (counted from 0, smallest first) of the
// sixteen windows whose top-left pixels start at above, row and below, by
// the nine-input sorting network with the fewest steps (25).
inline void SortSixteenWindows(const NByte *above, const NByte *row, const NByte *below, uint64_t lowerRank,
	uint64_t upperRank, NByte *lower, NByte *upper) noexcept
{
	Bytes16 v[9] = {Load16(above), Load16(above + 1), Load16(above + 2), Load16(row), Load16(row + 1), Load16(row + 2),
		Load16(below), Load16(below + 1), Load16(below + 2)};
	SortPair(v[0], v[3]), SortPair(v[1], v[7]), SortPair(v[2], v[5]), SortPair(v[4], v[8]);
	SortPair(v[0], v[7]), SortPair(v[2], v[4]), SortPair(v[3], v[8]), SortPair(v[5], v[6]);
	SortPair(v[0], v[2]), SortPair(v[1], v[3]), SortPair(v[4], v[5]), SortPair(v[7], v[8]);
	SortPair(v[1], v[4]), SortPair(v[3], v[6]), SortPair(v[5], v[7]);
	SortPair(v[0], v[1]), SortPair(v[2], v[4]), SortPair(v[3], v[5]), SortPair(v[6], v[8]);
	SortPair(v[2], v[3]), SortPair(v[4], v[5]), SortPair(v[6], v[7]);
	SortPair(v[1], v[2]), SortPair(v[3], v[4]), SortPair(v[5], v[6]);
	memcpy(lower, &v[lowerRank], lanes);
	memcpy(upper, &v[upperRank], lanes);
}

// lower[x] and upper[x] = the values of ranks lowerRank and upperRank of the
// 3 x 3 window around column x + 1 of the three rows, for x < count.
void SortInnerWindows(const NByte *above, const NByte *row, const NByte *below, NUInt32 count, uint64_t lowerRank,
	uint64_t upperRank, NByte *lower, NByte *upper) noexcept
{
	NUInt32 x = 0;
	for (; x + lanes <= count; x += lanes)
		SortSixteenWindows(above + x, row + x, below + x, lowerRank, upperRank, lower + x, upper + x);
	if (x == count) return;
	// The last columns through padded copies of the rows' ends.
	const NUInt32 rest = count - x;
	NByte ends[3][lanes + 2] = {}, lowerEnd[lanes], upperEnd[lanes];
	memcpy(ends[0], above + x, rest + 2);
	memcpy(ends[1], row + x, rest + 2);
	memcpy(ends[2], below + x, rest + 2);
	SortSixteenWindows(ends[0], ends[1], ends[2], lowerRank, upperRank, lowerEnd, upperEnd);
	memcpy(lower + x, lowerEnd, rest);
	memcpy(upper + x, upperEnd, rest);
}

// The inner pixels of a row from the two percentiles of their windows.
template <PercentileOutput output>
void InnerOutputs(const NByte *lower, const NByte *upper, const NByte *centre, NByte *out, NUInt32 count) noexcept
{
	for (NUInt32 x = 0; x < count; ++x) out[x] = Output(output, lower[x], upper[x], centre[x]);
}

} // namespace

NResult RunPercentileWindow3x3(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst,
	NSizeType dstStride, NInt32 percent, bool inPlace, PercentileOutput output) noexcept
{
	if (width == 0 || height == 0) return N_OK;
	SourceRows rows;
	N_CHECK(rows.Init(width, height, src, stride, 1, inPlace));
	const NUInt32 inner = width >= 3 ? width - 2 : 0;
	NByte *block = nullptr;
	if (inner > 0) N_CHECK(NAllocRowRaw(static_cast<NSizeType>(inner) * 2, 1, reinterpret_cast<void **>(&block)));
	NByte *const innerLower = block, *const innerUpper = block + inner;
	// Every inner window holds nine values, so its ranks are the same; a
	// target count of 0 makes the percentiles 0 and 255 whatever the values.
	const uint64_t t = PercentileTarget(9, percent);
	if (inner > 0 && t == 0)
	{
		memset(innerLower, 0, inner);
		memset(innerUpper, 255, inner);
	}
	rows.Load(0);
	if (height > 1) rows.Load(1);
	for (NUInt32 y = 0; y < height; ++y)
	{
		if (y > 0 && y + 1 < height) rows.Load(y + 1);
		const NUInt32 top = y > 0 ? y - 1 : 0, bottom = y + 1 < height ? y + 1 : height - 1;
		NByte *out = dst + y * dstStride;
		if (bottom - top < 2 || inner == 0)
		{
			for (NUInt32 x = 0; x < width; ++x) out[x] = BorderPixel(rows, width, top, bottom, x, y, percent, output);
			continue;
		}
		const NByte *centre = rows.Row(y);
		if (t > 0) SortInnerWindows(rows.Row(top), centre, rows.Row(bottom), inner, t - 1, 9 - t, innerLower, innerUpper);
		out[0] = BorderPixel(rows, width, top, bottom, 0, y, percent, output);
		switch (output)
		{
		case PercentileOutput::lower:
			InnerOutputs<PercentileOutput::lower>(innerLower, innerUpper, centre + 1, out + 1, inner);
			break;
		case PercentileOutput::upper:
			InnerOutputs<PercentileOutput::upper>(innerLower, innerUpper, centre + 1, out + 1, inner);
			break;
		case PercentileOutput::range:
			InnerOutputs<PercentileOutput::range>(innerLower, innerUpper, centre + 1, out + 1, inner);
			break;
		case PercentileOutput::stretch:
			InnerOutputs<PercentileOutput::stretch>(innerLower, innerUpper, centre + 1, out + 1, inner);
			break;
		}
		out[width - 1] = BorderPixel(rows, width, top, bottom, width - 1, y, percent, output);
	}
	NFree(block);
	return N_OK;
}

} // namespace MediaProc
