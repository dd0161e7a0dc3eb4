/*
 * Holds the message texts for loading libraries and binding their symbols, as narrow char arrays
 * that fit the const char * parameters of KitTest::LastErrorIs without conversion.
 */
#ifndef KIT_DLL_MESSAGES_H_INCLUDED
#define KIT_DLL_MESSAGES_H_INCLUDED

namespace KitMessages::Dll
{

inline constexpr char SzFileNameIsNullOrEmpty[] = "szFileName is NULL or an empty string";
/* Not interchangeable with the text above: this one speaks of NULL alone, not of an empty string. */
inline constexpr char SzFileNameIsNull[] = "szFileName is NULL";
inline constexpr char FileNameSizeIsInsufficient[] = "fileNameSize is insufficient";
inline constexpr char PszFileNameIsNull[] = "pszFileName is NULL";
inline constexpr char PhDllIsNull[] = "phDll is NULL";
inline constexpr char HDllIsNull[] = "hDll is NULL";
inline constexpr char HDllTypeIsNotExpected[] = "hDll type is not the one that is expected";
inline constexpr char SzNameIsNull[] = "szName is NULL";
inline constexpr char PAddrIsNull[] = "pAddr is NULL";
inline constexpr char PhDynamicBindingsIsNull[] = "phDynamicBindings is NULL";
inline constexpr char HDynamicBindingsIsNull[] = "hDynamicBindings is NULL";
inline constexpr char HDynamicBindingsTypeIsNotExpected[] = "hDynamicBindings type is not the one that is expected";
inline constexpr char ArSymbolsIsNull[] = "arSymbols is NULL";
inline constexpr char PFunctionTableIsNull[] = "pFunctionTable is NULL";
inline constexpr char PResultIsNull[] = "pResult is NULL";
inline constexpr char RequiredDynamicBindingsSymbolNotFound[] = "Required dynamic bindings symbol not found";

/* The three leading spaces belong to the text, so an exact comparison breaks if they are trimmed;
   the A and W forms stay separate because each names a different function. */
inline constexpr char AtLoadLibraryExA[] = "   at LoadLibraryExA";
inline constexpr char AtLoadLibraryExW[] = "   at LoadLibraryExW";
inline constexpr char AtGetModuleHandleExA[] = "   at GetModuleHandleExA";
inline constexpr char AtGetModuleHandleExW[] = "   at GetModuleHandleExW";

}

#endif
