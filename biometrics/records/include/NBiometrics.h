#ifndef N_BIOMETRICS_H_INCLUDED
#define N_BIOMETRICS_H_INCLUDED

/* The biometrics library's module "NBiometrics".  Every type of the
   library names it as its module, so it registers on first use of any of
   them.  It cannot come up without the image-processing library. */

#include <NCore.h>

N_BEGIN_C

/* Never fails outwards: NULL when the module cannot be registered, with the
   caller's error left as it was. */
N_API HNModule NBiometricsModuleOf(void) N_NOEXCEPT;
N_API NResult NBiometricsModuleCreate(HNModule *phModule) N_NOEXCEPT;
/* The module's init: -1 unless the image-processing module is there.  The
   handle is not used. */
N_API NResult NBiometricsModuleInit(HNModule hModule) N_NOEXCEPT;
N_API NResult NBiometricsGetInfoA(NLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult NBiometricsGetInfoW(NLibraryInfoW *pInfo) N_NOEXCEPT;

N_END_C

#endif
