#ifndef SAMPLE_SETTINGS_H_INCLUDED
#define SAMPLE_SETTINGS_H_INCLUDED

// The user's nine settings, their keys in the configuration file and the
// four engine parameters written from them.

#include <NTypes.h>

class wxConfigBase;

namespace Tessivar
{
class wxNObject;
}

namespace Tessivar::Samples
{

struct SampleSettings
{
	bool UseTracking = false;
	bool EnhanceMask = false;
	bool UseAdaptiveSeparationAlgorithm = true;
	// Hand and object learning end after a number of frames, else after a
	// number of seconds.
	bool UseImageCount = false;
	NInt32 LearnHandFramesCount = 50;
	NInt32 LearnObjectFramesCount = 50;
	NInt32 LearnHandSeconds = 10;
	NInt32 LearnObjectSeconds = 10;
	NInt32 RecognitionSimilarityThreshold = 0;
};

// The defaults: tracking, mask enhancement and the threshold (truncated)
// as the engine has them now, the rest constants.  Throws on a failing read.
SampleSettings ReadEngineDefaults(wxNObject &engine);
// Each key's value, or the default's when it is missing or not an integer
// that fits.  A flag is set by any value but 0.
SampleSettings LoadSettings(wxConfigBase &config, const SampleSettings &defaults);
// Flags as 0 or 1, in the keys' order.
void SaveSettings(wxConfigBase &config, const SampleSettings &settings);
// Writes adaptingSep, enhanceMask, useTracking and recognitionThreshold in
// that order; throws at the first failing write.
void ApplyEngineSettings(wxNObject &engine, const SampleSettings &settings);

}

#endif
