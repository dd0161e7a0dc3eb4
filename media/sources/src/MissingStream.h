#ifndef N_MISSING_STREAM_H_INCLUDED
#define N_MISSING_STREAM_H_INCLUDED

#include <NMediaFormat.h>

// Records that a reader was asked for a stream of the media type (video or
// audio) that its source does not have; both frameworks' readers fail so.
// Returns the kit code.
NResult MediaSetMissingStreamError(NMediaType mediaType);

#endif
