#ifndef N_MEDIA_H_INCLUDED
#define N_MEDIA_H_INCLUDED

/* The media library's module "NMedia": registered on the first use of any
   media type; its init builds the image-format registry, its deferred init
   (run by the first request for the media framework) the media framework
   and the list of open media readers. */

#include <NCore.h>

N_BEGIN_C

N_API HNModule NMediaModuleOf(void) N_NOEXCEPT;
/* The module's record and procedures, for those who register it themselves.
   Create builds an unlocked module filled by Define; Init builds the
   image-format registry once, whoever calls it first: a program's own call
   registers the module (whose registration builds the registry) and a call
   while the registry stands changes nothing; DeferredInit the media framework, then the list
   of open media readers; Uninit with flag 0 frees the three, with any
   other flag (the process is ending) nothing. */
N_API NResult NMediaModuleCreate(HNModule *phModule) N_NOEXCEPT;
N_API NResult NMediaModuleDefine(HNModule hModule) N_NOEXCEPT;
N_API NResult NMediaModuleInit(void) N_NOEXCEPT;
N_API NResult NMediaModuleDeferredInit(void) N_NOEXCEPT;
N_API NResult NMediaModuleUninit(NBool flag) N_NOEXCEPT;
N_API NResult NMediaGetInfoA(NLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult NMediaGetInfoW(NLibraryInfoW *pInfo) N_NOEXCEPT;

N_END_C

#endif
