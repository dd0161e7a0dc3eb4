#ifndef N_CORE_H_INCLUDED
#define N_CORE_H_INCLUDED

#include <NModules.h>

/* Library information: texts in place, terminated, then the version. */
#define N_LIBRARY_INFO_TITLE_LENGTH 128
#define N_LIBRARY_INFO_PRODUCT_LENGTH 128
#define N_LIBRARY_INFO_COMPANY_LENGTH 64
#define N_LIBRARY_INFO_COPYRIGHT_LENGTH 192

typedef struct NLibraryInfoA_
{
	NAChar Title[N_LIBRARY_INFO_TITLE_LENGTH];
	NAChar Product[N_LIBRARY_INFO_PRODUCT_LENGTH];
	NAChar Company[N_LIBRARY_INFO_COMPANY_LENGTH];
	NAChar Copyright[N_LIBRARY_INFO_COPYRIGHT_LENGTH];
	NInt32 VersionMajor;
	NInt32 VersionMinor;
	NInt32 VersionBuild;
	NInt32 VersionRevision;
} NLibraryInfoA;

typedef struct NLibraryInfoW_
{
	NWChar Title[N_LIBRARY_INFO_TITLE_LENGTH];
	NWChar Product[N_LIBRARY_INFO_PRODUCT_LENGTH];
	NWChar Company[N_LIBRARY_INFO_COMPANY_LENGTH];
	NWChar Copyright[N_LIBRARY_INFO_COPYRIGHT_LENGTH];
	NInt32 VersionMajor;
	NInt32 VersionMinor;
	NInt32 VersionBuild;
	NInt32 VersionRevision;
} NLibraryInfoW;

N_BEGIN_C

/* Counted start-up and clean-up of the core, called from one thread (program
   start and exit).  It may be started from main, from the program's own
   static constructors or from a library's constructor before main (a
   library linked or preloaded at start-up): the first start arms the core's
   process-end mark (NProcessEnd.hpp), which a plug-in library's unload code
   reads to tell the program's end from an unload, and the kit's later use
   on other threads arms it again, so the program may end anywhere whoever
   started the core.  NCoreUninit with flag 0
   takes the core down fully when the count reaches zero; with a nonzero
   flag it only runs the modules' uninit procedures and keeps the core's
   state.  Modules end last registered first, and a module registers the
   modules whose objects it keeps before itself (NModules.h), so each ends
   before what it uses, whichever library the program used first: the
   camera modules stop their cameras and wait for every camera job (a start
   given up, a stop's logout) before the media library frees its readers,
   also with device managers or CameraMan still alive. */
N_API NResult NCoreInit(void) N_NOEXCEPT;
N_API NResult NCoreUninit(NBool flag) N_NOEXCEPT;

/* Every thread that uses the kit, other than the one that called NCoreInit,
   calls NCoreThreadInit first and NCoreThreadUninit last. */
N_API NResult NCoreThreadInit(void) N_NOEXCEPT;
N_API void NCoreThreadUninit(void) N_NOEXCEPT;

/* A new array (free with NFree) of the registered modules, in registration
   order; the modules stay owned by themselves. */
N_API NResult NCoreGetModules(HNModule **parhModules, NInt32 *pCount) N_NOEXCEPT;

N_API NResult NCoreGetInfoA(NLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult NCoreGetInfoW(NLibraryInfoW *pInfo) N_NOEXCEPT;

N_END_C

#endif
