#ifndef N_BYTE_ORDER_H_INCLUDED
#define N_BYTE_ORDER_H_INCLUDED

#include <NTypes.h>

/* Byte order of stored values, and stateless functions over rows (arrays of
   `length` elements; zero or a negative length does nothing) and buffers
   (arrays of bytes).  Row and buffer functions take the destination first;
   swaps and bit functions work element by element, so the destination may be
   the source itself.  Widening conversions may also run in place when the
   destination starts at the source's address; other overlaps are not
   supported. */

typedef enum NByteOrder_ N_ENUM_INT32
{
	nboLittleEndian = 0,
	nboBigEndian = 1
} NByteOrder;

N_BEGIN_C

N_API NBool NByteOrderIsValid(NByteOrder value) N_NOEXCEPT;
/* The host's byte order: little endian on every supported host. */
N_API NByteOrder NByteOrderGetNative(void) N_NOEXCEPT;
/* Whether values in byteOrder must be reversed on this host (any non-zero
   value counts as big endian). */
N_API NBool NByteOrderNeedsSwap(NByteOrder byteOrder) N_NOEXCEPT;

N_API NResult NSwapRowBytes16(void *pDstRow, const void *pSrcRow, NInt length) N_NOEXCEPT;
N_API NResult NSwapRowBytes32(void *pDstRow, const void *pSrcRow, NInt length) N_NOEXCEPT;
N_API NResult NSwapRowBytes64(void *pDstRow, const void *pSrcRow, NInt length) N_NOEXCEPT;
N_API NResult NSwapRowBytesSingle(NSingle *pDstRow, const NSingle *pSrcRow, NInt length) N_NOEXCEPT;
N_API NResult NSwapRowBytesDouble(NDouble *pDstRow, const NDouble *pSrcRow, NInt length) N_NOEXCEPT;

/* The value whose bits are the word as read from big-endian storage. */
N_API NSingle NBigEndianToSingle(NUInt32 value) N_NOEXCEPT;
N_API NDouble NBigEndianToDouble(NUInt64 value) N_NOEXCEPT;

N_API NByte NReverseBits(NByte value) N_NOEXCEPT;
N_API NResult NReverseBitsBuffer(NByte *pDstBuffer, const NByte *pSrcBuffer, NUInt32 length) N_NOEXCEPT;
N_API NResult NInvertBitsBuffer(NByte *pDstBuffer, const NByte *pSrcBuffer, NUInt32 length) N_NOEXCEPT;

/* Exact widening conversions. */
#define N_DECLARE_CONVERT_ROW(Src, Dst, TSrc, TDst) \
	N_API NResult NConvertRow##Src##To##Dst(TDst *pDstRow, const TSrc *pSrcRow, NInt length) N_NOEXCEPT;
N_DECLARE_CONVERT_ROW(UInt8, UInt16, NUInt8, NUInt16)
N_DECLARE_CONVERT_ROW(UInt8, Int16, NUInt8, NInt16)
N_DECLARE_CONVERT_ROW(UInt8, UInt32, NUInt8, NUInt32)
N_DECLARE_CONVERT_ROW(UInt8, Int32, NUInt8, NInt32)
N_DECLARE_CONVERT_ROW(UInt8, UInt64, NUInt8, NUInt64)
N_DECLARE_CONVERT_ROW(UInt8, Int64, NUInt8, NInt64)
N_DECLARE_CONVERT_ROW(UInt8, Single, NUInt8, NSingle)
N_DECLARE_CONVERT_ROW(UInt8, Double, NUInt8, NDouble)
N_DECLARE_CONVERT_ROW(Int8, Int16, NInt8, NInt16)
N_DECLARE_CONVERT_ROW(Int8, Int32, NInt8, NInt32)
N_DECLARE_CONVERT_ROW(Int8, Int64, NInt8, NInt64)
N_DECLARE_CONVERT_ROW(Int8, Single, NInt8, NSingle)
N_DECLARE_CONVERT_ROW(Int8, Double, NInt8, NDouble)
N_DECLARE_CONVERT_ROW(UInt16, UInt32, NUInt16, NUInt32)
N_DECLARE_CONVERT_ROW(UInt16, Int32, NUInt16, NInt32)
N_DECLARE_CONVERT_ROW(UInt16, UInt64, NUInt16, NUInt64)
N_DECLARE_CONVERT_ROW(UInt16, Int64, NUInt16, NInt64)
N_DECLARE_CONVERT_ROW(UInt16, Single, NUInt16, NSingle)
N_DECLARE_CONVERT_ROW(UInt16, Double, NUInt16, NDouble)
N_DECLARE_CONVERT_ROW(Int16, Int32, NInt16, NInt32)
N_DECLARE_CONVERT_ROW(Int16, Int64, NInt16, NInt64)
N_DECLARE_CONVERT_ROW(Int16, Single, NInt16, NSingle)
N_DECLARE_CONVERT_ROW(Int16, Double, NInt16, NDouble)
N_DECLARE_CONVERT_ROW(UInt32, UInt64, NUInt32, NUInt64)
N_DECLARE_CONVERT_ROW(UInt32, Int64, NUInt32, NInt64)
N_DECLARE_CONVERT_ROW(UInt32, Double, NUInt32, NDouble)
N_DECLARE_CONVERT_ROW(Int32, Int64, NInt32, NInt64)
N_DECLARE_CONVERT_ROW(Int32, Double, NInt32, NDouble)
N_DECLARE_CONVERT_ROW(Single, Double, NSingle, NDouble)
#undef N_DECLARE_CONVERT_ROW

/* Writes value's four hexadecimal digits, most significant first, at
   szValue[index] .. szValue[index + 3] and returns index + 4.  Checks
   nothing: the caller provides the room. */
N_API NInt HexWriteUInt16A(NAChar *szValue, NInt index, NUInt16 value, NBool lowerCase) N_NOEXCEPT;
N_API NInt HexWriteUInt16W(NWChar *szValue, NInt index, NUInt16 value, NBool lowerCase) N_NOEXCEPT;

N_END_C

#endif
