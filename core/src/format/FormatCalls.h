/*
 * Lets the engine's templates pick a formatter by character type at compile time. CharacterText
 * and ValueText in FormatItemText.h name a member of FormatCalls<TChar>, and the specialization
 * for the engine's width supplies the matching function, so one body serves both widths. A member
 * must have the same name in both specializations, or one width stops compiling.
 */
#ifndef N_FORMAT_CALLS_H_INCLUDED
#define N_FORMAT_CALLS_H_INCLUDED

// The formatters that the engine hands its values to, in each width: the
// number, boolean and object text functions, and the character conversions.

#include <NCharacters.h>
#include <NNumbers.h>
#include <NObject.h>
#include <NStrings.h>

namespace NFormatting
{

// Has no general definition, so a character type other than NAChar and NWChar fails to compile.
template <typename TChar>
struct FormatCalls;

template <>
struct FormatCalls<NAChar>
{
	static constexpr auto UInt8 = NUInt8ToStringDstA;
	static constexpr auto Int8 = NInt8ToStringDstA;
	static constexpr auto UInt16 = NUInt16ToStringDstA;
	static constexpr auto Int16 = NInt16ToStringDstA;
	static constexpr auto UInt32 = NUInt32ToStringDstA;
	static constexpr auto Int32 = NInt32ToStringDstA;
	static constexpr auto UInt64 = NUInt64ToStringDstA;
	static constexpr auto Int64 = NInt64ToStringDstA;
	static constexpr auto SizeType = NSizeTypeToStringDstA;
	static constexpr auto IntPtr = NIntPtrToStringDstA;
	static constexpr auto Single = NSingleToStringDstA;
	static constexpr auto Double = NDoubleToStringDstA;
	static constexpr auto Boolean = NBooleanToStringDstA;
	// ValueText calls this one without the trailing NFalse that the number functions take, and
	// goes through a temporary block.
	static constexpr auto Object = NObjectToStringA;
	static NResult FromNarrowChar(NAChar value, NAChar *pDst) noexcept { return NCharFromCharA(value, pDst); }
	static NResult FromWideChar(NWChar value, NAChar *pDst) noexcept { return NCharAFromCharW(value, pDst); }
};

template <>
struct FormatCalls<NWChar>
{
	static constexpr auto UInt8 = NUInt8ToStringDstW;
	static constexpr auto Int8 = NInt8ToStringDstW;
	static constexpr auto UInt16 = NUInt16ToStringDstW;
	static constexpr auto Int16 = NInt16ToStringDstW;
	static constexpr auto UInt32 = NUInt32ToStringDstW;
	static constexpr auto Int32 = NInt32ToStringDstW;
	static constexpr auto UInt64 = NUInt64ToStringDstW;
	static constexpr auto Int64 = NInt64ToStringDstW;
	static constexpr auto SizeType = NSizeTypeToStringDstW;
	static constexpr auto IntPtr = NIntPtrToStringDstW;
	static constexpr auto Single = NSingleToStringDstW;
	static constexpr auto Double = NDoubleToStringDstW;
	static constexpr auto Boolean = NBooleanToStringDstW;
	static constexpr auto Object = NObjectToStringW;
	// The name tells the width of the source; the target is the specialization's own, so here a
	// narrow value is widened.
	static NResult FromNarrowChar(NAChar value, NWChar *pDst) noexcept { return NCharWFromCharA(value, pDst); }
	static NResult FromWideChar(NWChar value, NWChar *pDst) noexcept { return NCharFromCharW(value, pDst); }
};

} // namespace NFormatting

#endif
