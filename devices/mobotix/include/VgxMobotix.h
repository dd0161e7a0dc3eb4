#ifndef VGX_MOBOTIX_H_INCLUDED
#define VGX_MOBOTIX_H_INCLUDED

/* The MOBOTIX camera module: cameras listed in "VgxMobotix.ini", whose live
   MxPEG stream it reads over HTTP and decodes itself.  Programs add it to
   the device manager's plug-in manager as a static plug-in.
   A program may end (return from main, exit, or from a callback) while its
   threads are inside any call of the module: its object is never destroyed
   at the process's end. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxMobotixModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
