#ifndef VGX_CISCO_H_INCLUDED
#define VGX_CISCO_H_INCLUDED

/* The Cisco IP camera module: cameras listed in "VgxCisco.ini", logged in
   over HTTP and read over RTSP.  A capture whose camera closed its RTSP
   stream ends then (NMediaReader.h); each start logs in and opens a new
   session.  Programs add it to the device manager's
   plug-in manager as a static plug-in.  A program may end (return from
   main, exit, or from a callback) while its threads are inside any call of
   the module: its object is never destroyed at the process's end. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxCiscoModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
