#ifndef VGX_MEDIA_H_INCLUDED
#define VGX_MEDIA_H_INCLUDED

/* The media camera module: the capture devices the media frameworks list
   (webcams and microphones) and the files and URLs "VgxMedia.ini" names, as
   cameras and microphones read through media readers.  Programs add it to
   the device manager's plug-in manager as a static plug-in.
   A program may end (return from main, exit, or from a callback) while its
   threads are inside any call of the module: its object is never destroyed
   at the process's end. */

#include <NTypes.h>

N_BEGIN_C

N_API HNModule VgxMediaModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
