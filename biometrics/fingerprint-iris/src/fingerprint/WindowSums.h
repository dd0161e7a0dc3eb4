#ifndef FINGER_WINDOW_SUMS_H_INCLUDED
#define FINGER_WINDOW_SUMS_H_INCLUDED

// Sums over the clipped (2w + 1)-square window of every pixel, at a fixed
// cost per pixel whatever w: column sums over the window's rows are updated
// as rows enter and leave, and a horizontal sum slides along them.
//
// Each row's contributions are computed once, when the row enters the
// window, and kept in a ring until it leaves; so the caller may overwrite
// row y of its input when it is handed the sums of row y, as long as a
// contribution of row r reads input rows no higher than r - 1 (rows up to
// y + w are read before row y is handed over).

#include "fingerprint/RowImage.h"

#include <NCheck.h>
#include <NMemory.h>

#include <new>
#include <type_traits>

namespace Biometrics
{

// The pixel count of a clipped window along one axis at position p.
inline NInt32 ClippedSpan(NInt32 p, NInt32 w, NInt32 length) noexcept
{
	const NInt32 first = p - w < 0 ? 0 : p - w;
	const NInt32 last = static_cast<NInt64>(p) + w >= length ? length - 1 : p + w;
	return last - first + 1;
}

// Values made of n 32-bit integers summed member by member may declare
// static constexpr NInt32 int32Lanes = n: their rows then enter and leave
// the column sums as flat arrays of integers, which the compiler turns into
// vector code.
template <typename TValue, typename = void>
struct FingerWindowLanes
{
	static constexpr NInt32 value = 0;
};

template <typename TValue>
struct FingerWindowLanes<TValue, std::void_t<decltype(TValue::int32Lanes)>>
{
	static constexpr NInt32 value = TValue::int32Lanes;
	static_assert(value == 0 || sizeof(TValue) == value * sizeof(NInt32));
};

// A row of bytes as window values.
template <typename TValue>
inline void FingerWidenRow(const NByte *__restrict bytes, TValue *__restrict values, NInt32 width) noexcept
{
	for (NInt32 x = 0; x < width; ++x) values[x] = bytes[x];
}

// Adds (sign 1) or takes away (sign -1) a row of values from another.
template <NInt32 Sign, typename TValue>
inline void FingerWindowRowUpdate(TValue *__restrict into, const TValue *__restrict row, NInt32 width) noexcept
{
	constexpr NInt32 lanes = FingerWindowLanes<TValue>::value;
	if constexpr (lanes > 0)
	{
		NInt32 *__restrict flatInto = reinterpret_cast<NInt32 *>(into);
		const NInt32 *__restrict flatRow = reinterpret_cast<const NInt32 *>(row);
		const NInt32 count = lanes * width;
		for (NInt32 i = 0; i < count; ++i)
			flatInto[i] = Sign > 0 ? flatInto[i] + flatRow[i] : flatInto[i] - flatRow[i];
	}
	else
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if constexpr (Sign > 0) into[x] += row[x];
			else into[x] -= row[x];
		}
	}
}

// The sums of a row of column sums over the clipped span of 2w + 1 columns
// round each x.  Integers and values made of 32-bit integers take the
// change from x - 1 to x first, for every x at once (no step waits on
// another), then the running total; other values slide one step at a time.
template <typename TValue>
inline void FingerWindowRowSlide(const TValue *__restrict columns, TValue *__restrict sums, NInt32 width,
	NInt32 w) noexcept
{
	constexpr bool integer = std::is_integral_v<TValue>;
	constexpr NInt32 lanes = integer ? 1 : FingerWindowLanes<TValue>::value;
	if constexpr (lanes > 0)
	{
		using Flat = std::conditional_t<integer, TValue, NInt32>;
		const Flat *__restrict in = reinterpret_cast<const Flat *>(columns);
		Flat *__restrict out = reinterpret_cast<Flat *>(sums);
		Flat running[lanes] = {};
		const NInt32 firstRight = w < width ? w : width - 1;
		for (NInt32 i = 0; i < (firstRight + 1) * lanes; ++i) running[i % lanes] += in[i];
		// Column x + w enters at x for x < enters, column x - w - 1 leaves
		// for x >= leaves.
		const NInt64 enterEnd = static_cast<NInt64>(width) - w;
		const NInt32 enters = enterEnd < 1 ? 1 : static_cast<NInt32>(enterEnd);
		const NInt32 leaves = static_cast<NInt64>(w) + 1 < width ? w + 1 : width;
		const NInt64 enter = static_cast<NInt64>(w) * lanes, leave = (static_cast<NInt64>(w) + 1) * lanes;
		for (NInt32 x = 1; x < width; ++x)
		{
			if (x == leaves && leaves < enters)
			{
				for (NInt64 i = static_cast<NInt64>(leaves) * lanes; i < static_cast<NInt64>(enters) * lanes; ++i)
					out[i] = in[i + enter] - in[i - leave];
				x = enters - 1;
				continue;
			}
			for (NInt64 i = static_cast<NInt64>(x) * lanes; i < (static_cast<NInt64>(x) + 1) * lanes; ++i)
				out[i] = (x < enters ? in[i + enter] : 0) - (x >= leaves ? in[i - leave] : 0);
		}
		for (NInt32 l = 0; l < lanes; ++l) out[l] = running[l];
		for (NInt32 x = 1; x < width; ++x)
		{
			for (NInt32 l = 0; l < lanes; ++l)
			{
				running[l] += out[x * lanes + l];
				out[x * lanes + l] = running[l];
			}
		}
	}
	else
	{
		TValue running = TValue();
		const NInt32 firstRight = w < width ? w : width - 1;
		for (NInt32 x = 0; x <= firstRight; ++x) running += columns[x];
		for (NInt32 x = 0; x < width; ++x)
		{
			sums[x] = running;
			const NInt64 entering = static_cast<NInt64>(x) + w + 1;
			if (entering < width) running += columns[entering];
			const NInt64 leavingColumn = static_cast<NInt64>(x) - w;
			if (leavingColumn >= 0) running -= columns[leavingColumn];
		}
	}
}

// TValue: an arithmetic type or a struct with += and -= and value-initialised
// zero.  contribute(r, TValue *row) fills the width contributions of input
// row r; emit(y, const TValue *sums, rows) gets the window sums of row y
// and the number of rows its window covers.
template <typename TValue, typename TContribute, typename TEmit>
NResult FingerWindowSums(NInt32 width, NInt32 height, NInt32 w, TContribute contribute, TEmit emit) noexcept
{
	if (width <= 0 || height <= 0) return N_OK;
	if (w < 0) w = 0;
	// A window wider than the image covers all of it.
	const NInt32 longest = width > height ? width : height;
	if (w > longest) w = longest;
	const NInt64 span = 2 * static_cast<NInt64>(w) + 1;
	const NInt32 ringRows = span < height ? static_cast<NInt32>(span) : height;
	const NSizeType count = static_cast<NSizeType>(ringRows + 2) * static_cast<NSizeType>(width);
	TValue *block = nullptr;
	N_CHECK(NAllocRowRaw(count, sizeof(TValue), reinterpret_cast<void **>(&block)));
	for (NSizeType i = 0; i < count; ++i) new (block + i) TValue();
	TValue *columns = block;
	TValue *sums = block + width;
	TValue *ring = block + 2 * static_cast<NSizeType>(width);
	auto slot = [&](NInt32 r) { return ring + static_cast<NSizeType>(r % ringRows) * width; };

	NInt32 added = 0; // rows 0..added-1 have entered
	for (NInt32 y = 0; y < height; ++y)
	{
		const NInt64 leaving = static_cast<NInt64>(y) - w - 1;
		if (leaving >= 0) FingerWindowRowUpdate<-1>(columns, slot(static_cast<NInt32>(leaving)), width);
		const NInt64 lastRow = static_cast<NInt64>(y) + w < height ? y + w : height - 1;
		for (; added <= lastRow; ++added)
		{
			TValue *row = slot(added);
			for (NInt32 x = 0; x < width; ++x) row[x] = TValue();
			contribute(added, row);
			FingerWindowRowUpdate<1>(columns, static_cast<const TValue *>(row), width);
		}
		FingerWindowRowSlide(columns, sums, width, w);
		emit(y, static_cast<const TValue *>(sums), ClippedSpan(y, w, height));
	}
	NFree(block);
	return N_OK;
}

}

#endif
