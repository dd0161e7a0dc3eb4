#ifndef N_ENCODINGS_H_INCLUDED
#define N_ENCODINGS_H_INCLUDED

/* Text encodings: one converter between the eight encoding values with exact
   byte accounting (so data that arrives in pieces can be converted piece by
   piece), preambles, size bounds, and decoding to and encoding from the kit's
   narrow (UTF-8) and wide (UTF-16) characters. */

#include <NTypes.h>

typedef enum NEncoding_ N_ENUM_INT32
{
	neSystemCodePage = 0, /* the narrow texts of the kit: UTF-8 */
	neUtf8 = 1,
	neAscii = 2,
	neNoConversion = 3, /* a valid value that every conversion refuses with -5 */
	neUtf16BE = 4,
	neUtf16LE = 5, /* the kit's wide texts (NChar) */
	neUtf32BE = 6,
	neUtf32LE = 7
} NEncoding;

N_BEGIN_C

N_API NBool NEncodingIsValid(NEncoding value) N_NOEXCEPT;

/* Converts srcDataSize bytes (-1: up to and including the first zero
   character) of pSrcData.  A NULL pDstData measures.  With bPartialSrc a
   sequence cut off at the end of the source, and with bPartialDst a character
   that does not fit, ends the conversion early with *pCompleted false; the
   unconverted bytes are the caller's to pass again. */
N_API NResult NEncodingConvert(NEncoding srcEncoding, const void *pSrcData, NSSizeType srcDataSize, NBool bPartialSrc,
	NSizeType *pSrcDataUsed, NEncoding dstEncoding, void *pDstData, NSizeType dstDataSize, NBool bPartialDst,
	NSizeType *pDstDataUsed, NBool bTerminate, NBool *pCompleted) N_NOEXCEPT;

N_API NResult NEncodingFromPreamble(const void *pData, NSizeType dataSize, NSizeType *pPreambleLength,
	NEncoding *pEncoding) N_NOEXCEPT;
N_API NResult NEncodingGetPreamble(NEncoding encoding, void *pData, NSizeType dataSize, NSizeType *pDataWritten) N_NOEXCEPT;

N_API NResult NEncodingIsSingleByte(NEncoding encoding, NBool *pValue) N_NOEXCEPT;
N_API NResult NEncodingGetMaxByteCountA(NEncoding encoding, NInt charCount, NInt *pByteCount) N_NOEXCEPT;
N_API NResult NEncodingGetMaxByteCountW(NEncoding encoding, NInt charCount, NInt *pByteCount) N_NOEXCEPT;
N_API NResult NEncodingGetMaxCharCountA(NEncoding encoding, NInt byteCount, NInt *pCharCount) N_NOEXCEPT;
N_API NResult NEncodingGetMaxCharCountW(NEncoding encoding, NInt byteCount, NInt *pCharCount) N_NOEXCEPT;

N_API NResult NEncodingGetCharsA(NEncoding encoding, const void *pData, NSSizeType dataSize, NBool bPartialSrc,
	NSizeType *pDataUsed, NAChar *arChars, NInt charsLength, NInt *pCharsUsed, NBool bTerminate) N_NOEXCEPT;
N_API NResult NEncodingGetCharsW(NEncoding encoding, const void *pData, NSSizeType dataSize, NBool bPartialSrc,
	NSizeType *pDataUsed, NWChar *arChars, NInt charsLength, NInt *pCharsUsed, NBool bTerminate) N_NOEXCEPT;
N_API NResult NEncodingGetBytesA(NEncoding encoding, const NAChar *arChars, NInt charsLength, NBool bPartialSrc,
	NInt *pCharsUsed, void *pData, NSizeType dataSize, NSizeType *pDataUsed) N_NOEXCEPT;
N_API NResult NEncodingGetBytesW(NEncoding encoding, const NWChar *arChars, NInt charsLength, NBool bPartialSrc,
	NInt *pCharsUsed, void *pData, NSizeType dataSize, NSizeType *pDataUsed) N_NOEXCEPT;

N_END_C

#endif
