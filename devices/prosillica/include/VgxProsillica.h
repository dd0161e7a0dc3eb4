#ifndef VGX_PROSILLICA_H_INCLUDED
#define VGX_PROSILLICA_H_INCLUDED

/* The Prosillica camera module: GigE cameras through the vendor library
   PvApi, loaded from the folder of the plug path when plugged.  Programs
   add it to the device manager's plug-in manager with the file name
   "Cameras/VgxProsillica"; the plug-in library VgxProsillica exports the
   same function.

   A listed camera that cannot be opened and probed is left out and tried
   again at every later refresh; the error-report callbacks hear of it once
   per plug, with a message that names it ("The GigE camera <unique id>
   (<name>) cannot be used and is left out") and the vendor's failure as its
   inner error.  A camera that goes between the vendor's listing and its
   probe (unplugged during a refresh) is not reported: it is simply not
   listed.  It counts as gone when the vendor lists it no more after the
   failure, or when the failure says so (the open finds no such camera, or
   a later step finds it unplugged).

   A program may end (return from main, exit, or from a callback) while its
   threads are inside any call of the module, with the module linked in or
   loaded from the plug-in library: the module object is never destroyed at
   the process's end, and the library's unload code frees the module and
   unregisters it only when the program unloads the library, never at the
   process's end, where it neither waits for the plug-in lock a rescan may
   hold nor frees what running threads use. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxProsillicaModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
