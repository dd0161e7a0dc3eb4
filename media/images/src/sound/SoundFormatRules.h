#ifndef N_SOUND_FORMAT_RULES_H_INCLUDED
#define N_SOUND_FORMAT_RULES_H_INCLUDED

// Checks and sizes shared by the sound formats, the conversion and the
// sound buffer.

#include <NSoundFormat.h>

namespace NMediaSound
{

// -10 "<name> is invalid" (parameter <name>) unless the sound format is valid.
NResult CheckSoundFormat(NSoundFormat soundFormat, const char *name) noexcept;

// The bytes of count samples, in 64 bits (count is at most 2^31 - 1 and a
// sample at most 16 bytes, so it cannot overflow).
inline NUInt64 SamplesBytes(NSoundFormat soundFormat, NInt count) noexcept
{
	return static_cast<NUInt64>(count < 0 ? 0 : count) * NSampleFormatGetBytesPerSample(soundFormat);
}

}

#endif
