#ifndef N_VALUE_MESSAGES_H_INCLUDED
#define N_VALUE_MESSAGES_H_INCLUDED

// Message texts of the value records' text, as the system gives them.

namespace NValues::Messages
{

inline constexpr char GuidFormatTooLong[] = "NGuid format string length is greater than one";
inline constexpr char GuidFormatInvalid[] = "Invalid NGuid format character in format string";
inline constexpr char ValueSizeInsufficient[] = "valueSize is insufficient";
inline constexpr char NonHexCharacter[] = "Non hex character inside string";
inline constexpr char InvalidGuidLength[] = "Invalid GUID length";
inline constexpr char MisplacedDashes[] = "Dashes are not found or placed in invalid positions in GUID";

} // namespace NValues::Messages

#endif
