#ifndef N_SOUND_CHANNELS_H_INCLUDED
#define N_SOUND_CHANNELS_H_INCLUDED

// One channel of a run of interleaved sound samples to normalised values
// (0 at the channel's minimum, 1 at its maximum) and back.  The channel
// starts at pChannel and its values lie step bytes apart; pMin and pMax
// point at the channel's own minimum and maximum.  Both fail with -5 for a
// channel format or width that sound does not have.

#include <NSoundFormat.h>

namespace NMediaSound
{

NResult ReadChannel(NSoundFormat soundFormat, const NByte *pChannel, NSizeType step, const NByte *pMin,
	const NByte *pMax, NInt length, double *pOut) noexcept;
NResult WriteChannel(NSoundFormat soundFormat, NByte *pChannel, NSizeType step, const NByte *pMin, const NByte *pMax,
	NInt length, const double *pIn) noexcept;

}

#endif
