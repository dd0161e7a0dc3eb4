/*
 * Texts for string and character functions and for converting between encodings. The encoding part
 * separates bad arguments from bad data, and within bad data it separates input that ends too
 * early from input whose bytes are wrong. The names sit directly in KitMessages beside those for
 * lists and numbers, so some texts appear again here under a shorter name to avoid a redefinition.
 */
#ifndef KIT_TEXT_MESSAGES_H_INCLUDED
#define KIT_TEXT_MESSAGES_H_INCLUDED

#include "CommonMessages.h"

namespace KitMessages
{

// Strings (with DstLengthIsLessThanZero, DstLengthIsInsufficient and PResultIsNull of
// MemoryMessages.h, PValueIsNull of ObjectsMessages.h).
inline constexpr char ValueLengthBelowMinusOne[] = "valueLength is less than minus one";
inline constexpr char SrcLengthBelowMinusOne[] = "srcLength is less than minus one";
inline constexpr char ArSrcIsNull[] = "arSrc is NULL";
inline constexpr char ArValue1IsNull[] = "arValue1 is NULL";
inline constexpr char ArValue2IsNull[] = "arValue2 is NULL";
inline constexpr char ArAnyOfIsNull[] = "arAnyOf is NULL";
inline constexpr char PHashCodeIsNull[] = "pHashCode is NULL";
inline constexpr char PIndexIsNull[] = "pIndex is NULL";
inline constexpr char PDstValueIsNull[] = "pDstValue is NULL";
inline constexpr char ParDstIsNull[] = "parDst is NULL";
// Same text as CountIsLessThanZero of ListMessages.h, under a name that can be included beside it.
inline constexpr char CountBelowZero[] = "count is less than zero";
inline constexpr char ArszValuesIsNull[] = "arszValues is NULL";
inline constexpr char ValueLengthInsufficient[] = "valueLength is insufficient";

// Characters and booleans.
inline constexpr char ValueLengthBelowOne[] = "valueLength is less than one";
inline constexpr char OnlyTrueString[] = "Format string specifies only True string";

// Encodings: arguments.
inline constexpr char SrcEncodingInvalid[] = "srcEncoding is an invalid enum value";
inline constexpr char DstEncodingInvalid[] = "dstEncoding is an invalid enum value";
inline constexpr char EncodingInvalid[] = "encoding is an invalid enum value";
inline constexpr char PSrcDataIsNull[] = "pSrcData is NULL";
inline constexpr char PSrcDataUsedIsNull[] = "pSrcDataUsed is NULL";
inline constexpr char PDstDataIsNull[] = "pDstData is NULL";
inline constexpr char PDstDataUsedIsNull[] = "pDstDataUsed is NULL";
inline constexpr char PCompletedIsNull[] = "pCompleted is NULL";
inline constexpr char DstDataSizeInsufficient[] = "dstDataSize is insufficient";
inline constexpr char PDataIsNull[] = "pData is NULL";
inline constexpr char PPreambleLengthIsNull[] = "pPreambleLength is NULL";
inline constexpr char PEncodingIsNull[] = "pEncoding is NULL";
inline constexpr char PDataWrittenIsNull[] = "pDataWritten is NULL";
inline constexpr char DataSizeInsufficient[] = "dataSize is insufficient";
inline constexpr char PByteCountIsNull[] = "pByteCount is NULL";
inline constexpr char PCharCountIsNull[] = "pCharCount is NULL";
inline constexpr char CharCountBelowZero[] = "charCount is less than zero";
// Counts -1 as a failure, while the next text lets it through; choose by whether the function
// accepts -1 as a length.
inline constexpr char CharsLengthBelowZero[] = "charsLength is less than zero";
inline constexpr char CharsLengthBelowMinusOne[] = "charsLength is less than minus one";
inline constexpr char PCharsUsedIsNull[] = "pCharsUsed is NULL";

// Encodings: sequences.
inline constexpr char MissingUtf8TwoByte[] = "Missing two-byte UTF-8 sequence bytes";
inline constexpr char MissingUtf8ThreeByte[] = "Missing three-byte UTF-8 sequence bytes";
inline constexpr char MissingUtf8FourByte[] = "Missing four-byte UTF-8 sequence bytes";
// Invalid means that the bytes are there but do not fit: in E2 28 A1 the second byte, 28, is not a
// continuation byte.
inline constexpr char InvalidUtf8TwoByte[] = "Invalid two-byte UTF-8 sequence";
inline constexpr char InvalidUtf8ThreeByte[] = "Invalid three-byte UTF-8 sequence";
inline constexpr char InvalidUtf8FourByte[] = "Invalid four-byte UTF-8 sequence";
// Names no sequence length, so it suits a byte such as FF that cannot start a sequence at all.
inline constexpr char InvalidUtf8[] = "Invalid UTF-8 sequence";
// ASCII ends at 7F, so 80 is the first value that fits.
inline constexpr char InvalidAscii[] = "Invalid ASCII char";
inline constexpr char MissingUtf16BeChar[] = "Missing UTF-16 BE char bytes";
// A char needs two bytes and a pair four: D8 3D with nothing after it is a whole unit but only
// half a pair.
inline constexpr char MissingUtf16BePair[] = "Missing UTF-16 BE surrogate pair bytes";
inline constexpr char InvalidUtf16BeChar[] = "Invalid UTF-16 BE char";
// D8 3D 00 41 fits, since 0041 is not a low surrogate.
inline constexpr char InvalidUtf16BePair[] = "Invalid UTF-16 BE surrogate pair";
// The little-endian texts mirror the big-endian ones; the same high surrogate is stored as 3D D8.
inline constexpr char MissingUtf16LeChar[] = "Missing UTF-16 LE char bytes";
inline constexpr char MissingUtf16LePair[] = "Missing UTF-16 LE surrogate pair bytes";
inline constexpr char InvalidUtf16LeChar[] = "Invalid UTF-16 LE char";
inline constexpr char InvalidUtf16LePair[] = "Invalid UTF-16 LE surrogate pair";
// A UTF-32 char takes four bytes, so one to three bytes left at the end fit this text.
inline constexpr char MissingUtf32BeChar[] = "Missing UTF-32 BE char bytes";
inline constexpr char MissingUtf32LeChar[] = "Missing UTF-32 LE char bytes";

}

#endif
