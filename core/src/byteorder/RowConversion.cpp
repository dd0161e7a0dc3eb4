// Exact widening conversions of rows.

#include <NByteOrder.h>

#include "byteorder/RowCheck.h"

namespace {

// In place (same start address) the row is walked from its end, so each
// wider result only covers source elements already converted.
template <typename TFrom, typename TTo>
NResult ConvertRow(TTo *pDstRow, const TFrom *pSrcRow, NInt length) noexcept
{
	// The in-place walk depends on this size rule. Converting three 8-bit values to 32 bits in
	// place writes bytes 8 to 11, then 4 to 7, then 0 to 3; each write starts at or beyond the
	// element just read, so the lower elements are still intact.
	static_assert(sizeof(TTo) >= sizeof(TFrom));
	N_CHECK_ROWS(pDstRow, pSrcRow, length);
	// Only an equal start address selects the backward walk. Rows that overlap in another way
	// would take the forward loop, where a wide write can cover elements not yet read, so rows
	// must share their start or be disjoint.
	if (static_cast<const void *>(pDstRow) == static_cast<const void *>(pSrcRow))
		for (NInt i = length - 1; i >= 0; i--) pDstRow[i] = static_cast<TTo>(pSrcRow[i]);
	else
		for (NInt i = 0; i < length; i++) pDstRow[i] = static_cast<TTo>(pSrcRow[i]);
	return N_OK;
}

}

// Src and Dst only form the function name, while TSrc and TDst select the template instance, so
// each line below must keep the two pairs in step.
#define N_DEFINE_CONVERT_ROW(Src, Dst, TSrc, TDst) \
	NResult NConvertRow##Src##To##Dst(TDst *pDstRow, const TSrc *pSrcRow, NInt length) noexcept \
	{ \
		return ConvertRow(pDstRow, pSrcRow, length); \
	}
// Each pair listed keeps every source value exact. The 32-bit integers therefore go to Double but
// not to Single, whose 24-bit significand would turn 16777217 into 16777216.
N_DEFINE_CONVERT_ROW(UInt8, UInt16, NUInt8, NUInt16)
N_DEFINE_CONVERT_ROW(UInt8, Int16, NUInt8, NInt16)
N_DEFINE_CONVERT_ROW(UInt8, UInt32, NUInt8, NUInt32)
N_DEFINE_CONVERT_ROW(UInt8, Int32, NUInt8, NInt32)
N_DEFINE_CONVERT_ROW(UInt8, UInt64, NUInt8, NUInt64)
N_DEFINE_CONVERT_ROW(UInt8, Int64, NUInt8, NInt64)
N_DEFINE_CONVERT_ROW(UInt8, Single, NUInt8, NSingle)
N_DEFINE_CONVERT_ROW(UInt8, Double, NUInt8, NDouble)
N_DEFINE_CONVERT_ROW(Int8, Int16, NInt8, NInt16)
N_DEFINE_CONVERT_ROW(Int8, Int32, NInt8, NInt32)
N_DEFINE_CONVERT_ROW(Int8, Int64, NInt8, NInt64)
N_DEFINE_CONVERT_ROW(Int8, Single, NInt8, NSingle)
N_DEFINE_CONVERT_ROW(Int8, Double, NInt8, NDouble)
N_DEFINE_CONVERT_ROW(UInt16, UInt32, NUInt16, NUInt32)
N_DEFINE_CONVERT_ROW(UInt16, Int32, NUInt16, NInt32)
N_DEFINE_CONVERT_ROW(UInt16, UInt64, NUInt16, NUInt64)
N_DEFINE_CONVERT_ROW(UInt16, Int64, NUInt16, NInt64)
N_DEFINE_CONVERT_ROW(UInt16, Single, NUInt16, NSingle)
N_DEFINE_CONVERT_ROW(UInt16, Double, NUInt16, NDouble)
N_DEFINE_CONVERT_ROW(Int16, Int32, NInt16, NInt32)
N_DEFINE_CONVERT_ROW(Int16, Int64, NInt16, NInt64)
N_DEFINE_CONVERT_ROW(Int16, Single, NInt16, NSingle)
N_DEFINE_CONVERT_ROW(Int16, Double, NInt16, NDouble)
N_DEFINE_CONVERT_ROW(UInt32, UInt64, NUInt32, NUInt64)
N_DEFINE_CONVERT_ROW(UInt32, Int64, NUInt32, NInt64)
N_DEFINE_CONVERT_ROW(UInt32, Double, NUInt32, NDouble)
N_DEFINE_CONVERT_ROW(Int32, Int64, NInt32, NInt64)
N_DEFINE_CONVERT_ROW(Int32, Double, NInt32, NDouble)
N_DEFINE_CONVERT_ROW(Single, Double, NSingle, NDouble)
