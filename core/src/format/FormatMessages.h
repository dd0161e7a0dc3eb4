/*
 * Holds the texts that the parser, the item writers and the entry checks pass to NSetError, narrow
 * for both engine widths.
 */
#ifndef N_FORMAT_MESSAGES_H_INCLUDED
#define N_FORMAT_MESSAGES_H_INCLUDED

// Message texts of the format engine, as the system gives them.

namespace NFormatting::Messages
{

inline constexpr char NonAscii[] = "Non-ASCII character inside format string";
inline constexpr char UnexpectedRightBrace[] = "Unexpected right brace found in format string";
// For a "{" inside an open placeholder, as in "{a{".
inline constexpr char UnexpectedLeftBrace[] = "Unexpected left brace found in format string";
inline constexpr char NoEnclosingBrace[] = "Enclosing right brace not found in format string";
inline constexpr char BadAlignment[] = "Alignment is not a valid interger in format string";
// Covers both unknown names and names longer than kMaxTypeName.
inline constexpr char BadType[] = "Invalid format type in format string";
inline constexpr char ValueLengthInsufficient[] = "valueLength is insufficient";
inline constexpr char ValueLengthBelowZero[] = "valueLength is less than zero";
// For a writing call that gives another length than the measuring one.
inline constexpr char CountMismatch[] = "Written char count is not equal to previously calculated one";

} // namespace NFormatting::Messages

#endif
