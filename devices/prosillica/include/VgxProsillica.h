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
   a later step finds it unplugged).  A camera event that meets the module
   unplugged (a rescan between its unplug and its plug) is dropped without
   a report: the next plug lists the cameras afresh.

   A program may end (return from main, exit, from another thread or from
   a callback or listener) while its threads are inside any call of the
   module, with the module linked into NDevices or taken from the plug-in
   library, whether the program loads that library by name, links it (a
   NEEDED entry) or has it preloaded: the module object is never destroyed
   at the process's end, and the library's unload code frees the module and
   unregisters it only when the program unloads the library (dlclose),
   never at the process's end, where it neither waits for the plug-in lock
   a rescan may hold nor frees what running threads use.  It tells the end
   by the core's process-end mark, which the core arms, whoever started it
   and when (from main or from a library's constructor before main; NCore.h,
   NProcessEnd.hpp), so that it is set before this library's destructor
   function runs at the end. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxProsillicaModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
