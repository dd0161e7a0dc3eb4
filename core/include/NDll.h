#ifndef N_DLL_H_INCLUDED
#define N_DLL_H_INCLUDED

/* Libraries loaded at run time.  An NDll holds one reference to a loaded
   library; NDynamicBindings loads libraries by name, resolves a caller's
   table of symbol names into the caller's table of function pointers and,
   when freed, unloads them and clears those tables again.

   A library is loaded from exactly the name or path the caller gives: a
   bare name through the system's library search, a path as it is ("\" is
   taken as "/"). */

#include <NTypes.h>

/* The suffix added to a bare library name that has no extension. */
#define N_DLL_SUFFIX_A ".so"
#define N_DLL_SUFFIX_W u".so"

typedef struct NDynamicBindingsSymbolA_
{
	const NAChar *szName;
	NBool optional;
} NDynamicBindingsSymbolA;

typedef struct NDynamicBindingsSymbolW_
{
	const NWChar *szName;
	NBool optional;
} NDynamicBindingsSymbolW;

N_BEGIN_C

N_API HNType NDllTypeOf(void) N_NOEXCEPT;
N_API NResult NDllCreateA(const NAChar *szFileName, HNDll *phDll) N_NOEXCEPT;
N_API NResult NDllCreateW(const NWChar *szFileName, HNDll *phDll) N_NOEXCEPT;
/* One more reference to a library that is already loaded; a NULL or empty
   name is the program itself. */
N_API NResult NDllCreateForModuleA(const NAChar *szModuleName, HNDll *phDll) N_NOEXCEPT;
N_API NResult NDllCreateForModuleW(const NWChar *szModuleName, HNDll *phDll) N_NOEXCEPT;
/* One more reference to the loaded library (or program) holding pAddress. */
N_API NResult NDllCreateForAddress(const void *pAddress, HNDll *phDll) N_NOEXCEPT;
/* A name the library does not export gives NULL and success. */
N_API NResult NDllGetProcAddressA(HNDll hDll, const NAChar *szName, void **pAddr) N_NOEXCEPT;
N_API NResult NDllGetProcAddressW(HNDll hDll, const NWChar *szName, void **pAddr) N_NOEXCEPT;

/* The full file name of the library (or program) holding pAddress. */
N_API NResult NDllGetFileNameOfAddressDstA(const void *pAddress, NAChar *szFileName, NInt fileNameSize) N_NOEXCEPT;
N_API NResult NDllGetFileNameOfAddressDstW(const void *pAddress, NWChar *szFileName, NInt fileNameSize) N_NOEXCEPT;
N_API NResult NDllGetFileNameOfAddressA(const void *pAddress, NAChar **pszFileName) N_NOEXCEPT;
N_API NResult NDllGetFileNameOfAddressW(const void *pAddress, NWChar **pszFileName) N_NOEXCEPT;

N_API HNType NDynamicBindingsTypeOf(void) N_NOEXCEPT;
N_API NResult NDynamicBindingsCreate(HNDynamicBindings *phDynamicBindings) N_NOEXCEPT;
/* Loads szFileName (a bare name without extension gets N_DLL_SUFFIX),
   joined to szDirectory when that is given, and stores the address of each
   symbol in pFunctionTable at the same position.  A missing optional symbol
   leaves NULL; a missing required one fails with -28 and leaves nothing
   bound. */
N_API NResult NDynamicBindingsAddA(HNDynamicBindings hDynamicBindings, const NAChar *szFileName,
	const NAChar *szDirectory, const NDynamicBindingsSymbolA *arSymbols, NInt symbolCount,
	void **pFunctionTable) N_NOEXCEPT;
N_API NResult NDynamicBindingsAddW(HNDynamicBindings hDynamicBindings, const NWChar *szFileName,
	const NWChar *szDirectory, const NDynamicBindingsSymbolW *arSymbols, NInt symbolCount,
	void **pFunctionTable) N_NOEXCEPT;
/* As Add, but a library that cannot be loaded is no failure: *pResult
   stays 0 (the thread's current error tells why); 1 once bound. */
N_API NResult NDynamicBindingsTryAddA(HNDynamicBindings hDynamicBindings, const NAChar *szFileName,
	const NAChar *szDirectory, const NDynamicBindingsSymbolA *arSymbols, NInt symbolCount,
	void **pFunctionTable, NBool *pResult) N_NOEXCEPT;
N_API NResult NDynamicBindingsTryAddW(HNDynamicBindings hDynamicBindings, const NWChar *szFileName,
	const NWChar *szDirectory, const NDynamicBindingsSymbolW *arSymbols, NInt symbolCount,
	void **pFunctionTable, NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
