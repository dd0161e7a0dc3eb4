#ifndef N_MEDIA_CHECK_H_INCLUDED
#define N_MEDIA_CHECK_H_INCLUDED

// The kit's argument-check idiom, plus the one check result only the media
// library's decoders report.

#include <NCheck.h>

// -29 with the message (nullptr: the code's default): malformed content of a
// stored format.
NResult NSetErrorFileFormat(const char *message = nullptr) noexcept;

#endif
