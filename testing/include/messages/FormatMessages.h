/*
 * Texts for failures in format strings, GUID strings and boolean strings, and in the buffers that
 * take the results. Inside this namespace, PValueIsNull and PResultIsNull hide the same names in
 * KitMessages.
 */
#ifndef KIT_FORMAT_MESSAGES_H_INCLUDED
#define KIT_FORMAT_MESSAGES_H_INCLUDED

#include "CommonMessages.h"

// The format engine, value record text and boolean parsing.
namespace KitMessages::Format
{

inline constexpr char NonAscii[] = "Non-ASCII character inside format string";
inline constexpr char UnexpectedRightBrace[] = "Unexpected right brace found in format string";
inline constexpr char UnexpectedLeftBrace[] = "Unexpected left brace found in format string";
// Differs from the unexpected-brace texts: here an item was opened but never closed, as in "{0".
inline constexpr char NoEnclosingBrace[] = "Enclosing right brace not found in format string";
inline constexpr char BadAlignment[] = "Alignment is not a valid interger in format string";
inline constexpr char BadType[] = "Invalid format type in format string";
inline constexpr char ValueLengthInsufficient[] = "valueLength is insufficient";
inline constexpr char ValueLengthBelowZero[] = "valueLength is less than zero";
// Compares two counts of the same output, for example 12 characters calculated and 11 written.
inline constexpr char CountMismatch[] = "Written char count is not equal to previously calculated one";
inline constexpr char SzFormatIsNull[] = "szFormat is NULL";

// Concerns length alone: "DD" fits it, while a single unknown letter fits the next text.
inline constexpr char GuidFormatTooLong[] = "NGuid format string length is greater than one";
inline constexpr char GuidFormatInvalid[] = "Invalid NGuid format character in format string";
inline constexpr char ValueSizeInsufficient[] = "valueSize is insufficient";
inline constexpr char NonHexCharacter[] = "Non hex character inside string";
inline constexpr char InvalidGuidLength[] = "Invalid GUID length";
// In the usual 36-character GUID form the dashes sit at offsets 8, 13, 18 and 23.
inline constexpr char MisplacedDashes[] = "Dashes are not found or placed in invalid positions in GUID";
inline constexpr char PValueIsNull[] = "pValue is NULL";
inline constexpr char PResultIsNull[] = "pResult is NULL";

inline constexpr char BooleanNotRecognized[] = "Boolean value not recognized in the string";

}

#endif
