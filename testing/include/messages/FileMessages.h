/*
 * Texts for file functions: argument failures first, then call-site lines that name the function
 * involved. The nested namespace lets names such as PValueIsNull exist here as well as in
 * KitMessages without a redefinition.
 */
#ifndef KIT_FILE_MESSAGES_H_INCLUDED
#define KIT_FILE_MESSAGES_H_INCLUDED

namespace KitMessages::Files
{

inline constexpr char SzPathIsNull[] = "szPath is NULL";
inline constexpr char SzValueIsNull[] = "szValue is NULL";
inline constexpr char PSZValueIsNull[] = "pSZValue is NULL";
inline constexpr char PValueIsNull[] = "pValue is NULL";
/* Concerns a size that was given but is too small, unlike the NULL texts above. */
inline constexpr char ValueSizeIsInsufficient[] = "valueSize is insufficient";
inline constexpr char PhFileEnumeratorIsNull[] = "phFileEnumerator is NULL";
inline constexpr char HFileEnumeratorIsNull[] = "hFileEnumerator is NULL";
inline constexpr char HFileEnumeratorTypeIsNotExpected[] = "hFileEnumerator type is not the one that is expected";

/* The three leading spaces belong to the value, and there is no line break at the end. */
inline constexpr char AtGetFileAttributesA[] = "   at GetFileAttributesA";
inline constexpr char AtGetFileAttributesW[] = "   at GetFileAttributesW";
inline constexpr char AtNFileDeleteA[] = "   at NFileDeleteA";
inline constexpr char AtNFileDeleteW[] = "   at NFileDeleteW";
inline constexpr char AtFindFirstFileW[] = "   at FindFirstFileW";
inline constexpr char AtFindNextFileW[] = "   at FindNextFileW";
inline constexpr char AtFindClose[] = "   at FindClose";

}

#endif
