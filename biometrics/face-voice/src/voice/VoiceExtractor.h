#ifndef VOICE_EXTRACTOR_H_INCLUDED
#define VOICE_EXTRACTOR_H_INCLUDED

// The voice extractor object's data (its three parameter groups' storage)
// as its type and parameter table see it.

#include <NSExtractor.h>

#include "voice/VoiceExtractState.h"

namespace Biometrics
{

extern const NTypeParameters voiceExtractorTypeParameters;

inline VoiceExtractorData &VoiceExtractorOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<VoiceExtractorData *>(hObject);
}

// The initialisation of a new or reset extractor: zeroed work state (nothing
// freed), parameter defaults, derived values, idle stream.
NResult VoiceExtractorInit(VoiceExtractorData &extractor) noexcept;
// Frame length, per-stream factors and the blocks sized by the settings.
NResult VoiceExtractorRecompute(VoiceExtractState &extract) noexcept;

}

#endif
