#ifndef VGX_MEDIA_H_INCLUDED
#define VGX_MEDIA_H_INCLUDED

/* The media camera module: the capture devices the media frameworks list
   (webcams and microphones) and the files and URLs "VgxMedia.ini" names, as
   cameras and microphones read through media readers.  A camera at a URL
   whose stream could not be reached (-30: it did not answer in time; a
   socket failure: the connect was refused or failed) fails with the
   failure's code and "The camera <DisplayName> at <Url> did not answer in
   time" or "could not be reached", then what to check (that the camera is
   on and that the address and port of its Url are right); the Url is shown
   without any user name and password.  A capture whose camera closed its
   stream ends then (NMediaReader.h), and the next start opens a new
   session or fails with its reason.  Programs add it to
   the device manager's plug-in manager as a static plug-in.
   A program may end (return from main, exit, or from a callback) while its
   threads are inside any call of the module: its object is never destroyed
   at the process's end. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxMediaModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
