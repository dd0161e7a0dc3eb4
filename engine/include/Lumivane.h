#ifndef LUMIVANE_H_INCLUDED
#define LUMIVANE_H_INCLUDED

/* The engine library as a module of the core, and its identity in a fixed
   record. */

#include <NModules.h>

#define LV_LIBRARY_INFO_TITLE_LENGTH 128
#define LV_LIBRARY_INFO_PRODUCT_LENGTH 128
#define LV_LIBRARY_INFO_COMPANY_LENGTH 64
#define LV_LIBRARY_INFO_COPYRIGHT_LENGTH 192

/* Texts terminated in place, the version, then one zero character. */
typedef struct LVLibraryInfoA_
{
	NAChar Title[LV_LIBRARY_INFO_TITLE_LENGTH];
	NAChar Product[LV_LIBRARY_INFO_PRODUCT_LENGTH];
	NAChar Company[LV_LIBRARY_INFO_COMPANY_LENGTH];
	NAChar Copyright[LV_LIBRARY_INFO_COPYRIGHT_LENGTH];
	NUInt32 VersionMajor;
	NUInt32 VersionMinor;
	NUInt32 VersionBuild;
	NUInt32 VersionRevision;
	NAChar Last;
} LVLibraryInfoA;

typedef struct LVLibraryInfoW_
{
	NWChar Title[LV_LIBRARY_INFO_TITLE_LENGTH];
	NWChar Product[LV_LIBRARY_INFO_PRODUCT_LENGTH];
	NWChar Company[LV_LIBRARY_INFO_COMPANY_LENGTH];
	NWChar Copyright[LV_LIBRARY_INFO_COPYRIGHT_LENGTH];
	NUInt32 VersionMajor;
	NUInt32 VersionMinor;
	NUInt32 VersionBuild;
	NUInt32 VersionRevision;
	NWChar Last;
} LVLibraryInfoW;

N_BEGIN_C

/* Registers the engine's module on first use; NULL while that fails.  The
   calling thread's error record is the same after the call as before. */
N_API HNModule LumivaneModuleOf(void) N_NOEXCEPT;
/* The create procedure handed to NModuleRegister. */
N_API NResult LumivaneCreateModule(HNModule *phModule) N_NOEXCEPT;
/* Fills an unlocked module with the engine's description. */
N_API NResult LumivaneDefineModule(HNModule hModule) N_NOEXCEPT;

N_API NResult LumivaneGetInfoA(LVLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult LumivaneGetInfoW(LVLibraryInfoW *pInfo) N_NOEXCEPT;

N_END_C

#endif
