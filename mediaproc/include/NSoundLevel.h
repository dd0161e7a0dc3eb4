#ifndef N_SOUND_LEVEL_H_INCLUDED
#define N_SOUND_LEVEL_H_INCLUDED

/* The level of a sound buffer: its samples converted to one channel of
   floats in -1..1, A the sum of their magnitudes and S their sum (in single
   precision), L = (2 A - S) / n, and the level log10(9 L + 1): 0 for
   silence, 1 for a constant full positive signal. */

#include <NMediaProc.h>
#include <NSoundBuffer.h>

N_BEGIN_C

N_API NResult NSoundBufferGetLevel(HNSoundBuffer hSoundBuffer, NDouble *pSoundLevel) N_NOEXCEPT;

N_END_C

#endif
