#ifndef N_FORMAT_H_INCLUDED
#define N_FORMAT_H_INCLUDED

/* The placeholder format engine, as narrow (A) and wide (W) twins.

   A format string is ASCII text in which "{{" and "}}" stand for one brace
   and "{TYPE[*][,ALIGN][:FORMAT]}" formats the next variable argument by
   TYPE (matched without regard to case):
     O                object handle (its ToString with FORMAT)
     P                NIntPtr (pointer formatter, FORMAT)
     ST, SST          NSizeType
     UI8/BT, I8/SB, UI16/US, I16/SH, UI32/UI, I32/I, UI64/UL, I64/L
                      integers (FORMAT is a number format string)
     SN/F, D          double, formatted as single or double precision
     BL/B             NBool (FORMAT "TrueText/FalseText")
     NC/WC, AC, C     NChar, narrow character, the engine's own character
     NS/WS, AS, S     NChar, narrow and the engine's own zero-terminated string
   A positive ALIGN pads the text with spaces on the left up to ALIGN
   characters, a negative one on the right.  A TYPE ending in "*" takes one
   more argument after the value: an NFormatCallbackA (narrow engine) or
   NFormatCallbackW (wide engine) that formats the value itself.

   The format string must be a literal of the program: outside text (file
   names, device replies) is passed as a "{S}" argument, never as the format.

   Results follow the string library: Dst functions write into arValue of
   valueLength characters (a NULL arValue measures), the others allocate the
   text, which the caller frees with NFree.  Str forms add a terminator, Chars
   forms do not, StrOrChars forms as bTerminate says.  Every function returns
   the number of characters produced without the terminator. */

#include <NTypes.h>

#include <stdarg.h>

typedef enum NFormatTypeId_
{
	nftObject = 4,
	nftIntPtr = 5,
	nftSizeType = 6,
	nftUInt8 = 8,
	nftInt8 = 9,
	nftUInt16 = 10,
	nftInt16 = 11,
	nftUInt32 = 12,
	nftInt32 = 13,
	nftUInt64 = 14,
	nftInt64 = 15,
	nftSingle = 16,
	nftDouble = 17,
	nftBoolean = 18,
	nftNChar = 19,
	nftAChar = 20,
	nftWChar = 21,
	nftNString = 22,
	nftAString = 23,
	nftWString = 24
} NFormatTypeId;

/* The value handed to a formatter callback, in the member of its kind. */
typedef union NFormatValue_
{
	NUInt8 u8;
	NInt8 i8;
	NUInt16 u16;
	NInt16 i16;
	NUInt32 u32;
	NInt32 i32;
	NUInt64 u64;
	NInt64 i64;
	NSingle single;
	NDouble dbl;
	NBool boolean;
	NIntPtr intPtr;
	NSizeType size;
	HNObject hObject;
	NAChar aChar;
	NWChar wChar;
	const void *pointer; /* strings */
} NFormatValue;

/* Formats value with szFormat (FORMAT zero-terminated, or NULL) into pBuffer
   of bufferLength characters and returns the number of characters it
   produced; with a NULL pBuffer, the number it would produce.  A negative
   result code fails the whole format call (record the error first). */
typedef NInt (*NFormatCallbackA)(NFormatValue value, const NAChar *szFormat, NAChar *pBuffer, NInt bufferLength);
typedef NInt (*NFormatCallbackW)(NFormatValue value, const NWChar *szFormat, NWChar *pBuffer, NInt bufferLength);

N_BEGIN_C

N_API NResult NStrFormatDstA(NAChar *arValue, NInt valueLength, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrFormatDstW(NWChar *arValue, NInt valueLength, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NCharsFormatDstA(NAChar *arValue, NInt valueLength, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NCharsFormatDstW(NWChar *arValue, NInt valueLength, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatDstA(NAChar *arValue, NInt valueLength, NBool bTerminate, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatDstW(NWChar *arValue, NInt valueLength, NBool bTerminate, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatVDstA(NAChar *arValue, NInt valueLength, NBool bTerminate, const NAChar *szFormat,
	va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatVDstW(NWChar *arValue, NInt valueLength, NBool bTerminate, const NWChar *szFormat,
	va_list args) N_NOEXCEPT;

N_API NResult NStrFormatA(NAChar **parValue, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrFormatW(NWChar **parValue, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NCharsFormatA(NAChar **parValue, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NCharsFormatW(NWChar **parValue, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatA(NAChar **parValue, NBool bTerminate, const NAChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatW(NWChar **parValue, NBool bTerminate, const NWChar *szFormat, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatVA(NAChar **parValue, NBool bTerminate, const NAChar *szFormat, va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsFormatVW(NWChar **parValue, NBool bTerminate, const NWChar *szFormat, va_list args) N_NOEXCEPT;

N_END_C

#endif
