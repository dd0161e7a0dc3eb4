#ifndef N_MEDIA_H_INCLUDED
#define N_MEDIA_H_INCLUDED

/* The media library's module "NMedia": registered on the first use of any
   media type; its init builds the image-format registry, its deferred init
   (run by the first request for the media framework) the media framework
   and the list of open media readers. */

#include <NCore.h>

N_BEGIN_C

N_API HNModule NMediaModuleOf(void) N_NOEXCEPT;
N_API NResult NMediaGetInfoA(NLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult NMediaGetInfoW(NLibraryInfoW *pInfo) N_NOEXCEPT;

N_END_C

#endif
