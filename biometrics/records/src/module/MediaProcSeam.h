#ifndef N_BIOMETRICS_MEDIA_PROC_SEAM_H_INCLUDED
#define N_BIOMETRICS_MEDIA_PROC_SEAM_H_INCLUDED

// The module-of function the biometrics module asks for the image-processing
// library.  NMediaProcModuleOf unless a test puts another one in its place
// to see the module refuse to come up.

#include <NModules.h>

extern NModuleOfProc pBiometricsMediaProcModuleOf;

#endif
