#ifndef N_MEDIA_HANDLES_H_INCLUDED
#define N_MEDIA_HANDLES_H_INCLUDED

/* Handles of the media library's objects: aliases of the one handle type. */

#include <NTypes.h>

typedef HNObject HNImage;
typedef HNObject HNImageFile;
typedef HNObject HNImageFormat;
typedef HNObject HNImageInfo;
typedef HNObject HNImageReader;
typedef HNObject HNImageWriter;

#endif
