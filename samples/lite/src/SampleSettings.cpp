/*
 * Moves the user's settings between the engine, the configuration file and a SampleSettings. The
 * keys table drives both LoadSettings and SaveSettings, so one row there is enough for a setting
 * to be read and written. What ReadEngineDefaults returns has the form LoadSettings takes for its
 * fallbacks, and ApplyEngineSettings carries the result back to the engine.
 */
#include "SampleSettings.h"
#include <LVEngine.h>
#include <wxNObject.h>
#include <wx/config.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessivar::Samples
{

namespace
{

// The keys in the file's order; each names a flag or a number.
struct Key
{
	const wxChar *name;
	// One of flag and number is set in each row and the other is null. Loading and saving test
	// flag, then use number without a test, so a row with neither must not be added.
	bool SampleSettings::*flag;
	NInt32 SampleSettings::*number;
};

constexpr Key keys[] = {
	{wxS("UseTracking"), &SampleSettings::UseTracking, nullptr},
	{wxS("EnhanceMask"), &SampleSettings::EnhanceMask, nullptr},
	{wxS("UseAdaptiveSeparationAlgorithm"), &SampleSettings::UseAdaptiveSeparationAlgorithm, nullptr},
	{wxS("UseImageCount"), &SampleSettings::UseImageCount, nullptr},
	{wxS("RecognitionSimilarityThreshold"), nullptr, &SampleSettings::RecognitionSimilarityThreshold},
	{wxS("LearnHandFramesCount"), nullptr, &SampleSettings::LearnHandFramesCount},
	{wxS("LearnObjectFramesCount"), nullptr, &SampleSettings::LearnObjectFramesCount},
	{wxS("LearnHandSeconds"), nullptr, &SampleSettings::LearnHandSeconds},
	{wxS("LearnObjectSeconds"), nullptr, &SampleSettings::LearnObjectSeconds},
};

// Truncated toward zero; NaN gives 0 and values beyond the range its end.
NInt32 TruncateToInt32(double value)
{
	// Clamping would let NaN through, as its comparisons are all false, and converting NaN to an
	// integer is undefined.
	if (std::isnan(value)) return 0;
	constexpr double low = std::numeric_limits<NInt32>::min(), high = std::numeric_limits<NInt32>::max();
	// With the range clamped first the conversion cannot overflow: 3e9 gives 2147483647, and -2.7
	// gives -2.
	return static_cast<NInt32>(std::trunc(std::clamp(value, low, high)));
}

}

SampleSettings ReadEngineDefaults(wxNObject &engine)
{
	SampleSettings settings;
	settings.UseTracking = engine.GetParameter<bool>(LV_ENGINE_PARAMETER_USE_TRACKING);
	settings.EnhanceMask = engine.GetParameter<bool>(LV_ENGINE_PARAMETER_ENHANCE_MASK);
	settings.RecognitionSimilarityThreshold =
		TruncateToInt32(engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD));
	return settings;
}

SampleSettings LoadSettings(wxConfigBase &config, const SampleSettings &defaults)
{
	SampleSettings settings;
	for (const Key &key : keys)
	{
		const long fallback = key.flag ? (defaults.*key.flag ? 1 : 0) : defaults.*key.number;
		long value = fallback;
		// Where long has 64 bits, 5000000000 reads well but does not fit, so it takes the fallback
		// rather than being cut by the later cast.
		if (!config.Read(key.name, &value, fallback) || value < std::numeric_limits<NInt32>::min() ||
			value > std::numeric_limits<NInt32>::max())
			value = fallback;
		if (key.flag)
			settings.*key.flag = value != 0;
		else
			settings.*key.number = static_cast<NInt32>(value);
	}
	return settings;
}

void SaveSettings(wxConfigBase &config, const SampleSettings &settings)
{
	// Both branches yield a long, the type LoadSettings reads back.
	for (const Key &key : keys)
		config.Write(key.name, key.flag ? (settings.*key.flag ? 1L : 0L) : static_cast<long>(settings.*key.number));
}

// A throw part way leaves the parameters written before it in force.
void ApplyEngineSettings(wxNObject &engine, const SampleSettings &settings)
{
	engine.SetParameter<bool>(LV_ENGINE_PARAMETER_ADAPTING_SEP, settings.UseAdaptiveSeparationAlgorithm);
	engine.SetParameter<bool>(LV_ENGINE_PARAMETER_ENHANCE_MASK, settings.EnhanceMask);
	engine.SetParameter<bool>(LV_ENGINE_PARAMETER_USE_TRACKING, settings.UseTracking);
	engine.SetParameter<NDouble>(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, settings.RecognitionSimilarityThreshold);
}

}
