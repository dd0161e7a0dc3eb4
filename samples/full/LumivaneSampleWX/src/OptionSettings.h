#ifndef OPTION_SETTINGS_H_INCLUDED
#define OPTION_SETTINGS_H_INCLUDED

// The options: the engine's learning and recognition settings, the matching
// threshold and the shape colours (SampleGlobals.h).  The engine holds its
// settings itself; the program keeps the start-up values they return to and
// the matching threshold, which reaches the engine only when the options
// dialog ends with OK.  The configuration file keeps them between runs.

#include <NTypes.h>
#include <wx/colour.h>
#include <wx/string.h>
#include <vector>

class wxWindow;

namespace Tessivar::Samples
{

struct OptionSettings
{
	NInt32 matchingThreshold = 0;
	NInt32 matchingThresholdDefault = 0;
	NInt32 lrnFeatureTypeDefault = 0;
	NInt32 recFeatureTypeDefault = 0;
	NInt32 numThreadsDefault = 0;
	NDouble lrnImageRescaleFactorDefault = 0;
	NDouble recImageRescaleFactorDefault = 0;
	// The rescale factors as the dialog's fields show them.
	wxString lrnRescaleText, recRescaleText;
};

OptionSettings &Options();

// The options as they are at its making: the settings, the colours and
// every engine setting the configuration keeps.  Restore puts them back,
// so that a change that fails half way leaves nothing behind.
class OptionsSnapshot
{
public:
	OptionsSnapshot();
	// Throws what the engine refuses.
	void Restore() const;

private:
	OptionSettings settings_;
	wxColour activeColour_, inactiveColour_;
	std::vector<NDouble> engineValues_;
};

// The start-up values, from the engine (theEngine); once, before the
// settings are loaded.
void ReadOptionDefaults();
// From the global configuration: the colours, the matching threshold, and
// every engine setting, which is written into the engine at once.  A stored
// setting that cannot be used (a text that is no number of its kind, a
// value out of the dialog's range for the threshold and the rescale
// factors, one the engine refuses) is replaced by its start value, and one
// line on the standard error stream names the setting and both values; no
// stored value makes the load throw.
void LoadOptionSettings();
// Into the global configuration, the engine settings as the engine holds
// them.
void SaveOptionSettings();
// Writes the engine settings' start-up values into the engine.
void ResetEngineOptions();
// The options dialog's road: shown modally; on OK the engine's recognition
// threshold takes the matching threshold.  Whether it ended with OK.
bool ShowOptionsDialog(wxWindow *parent);

// "%.2f" of a rescale factor.
wxString FormatRescale(NDouble value);
// The rescale factors the engine can work with.  A factor of 0 makes an
// empty working image, which the engine refuses at every frame; one below
// 0.01 is shown, and saved back, as "0.00"; above 5 a large picture no
// longer fits in memory.
constexpr NDouble MinRescaleFactor = 0.01;
constexpr NDouble MaxRescaleFactor = 5.0;
bool IsUsableRescaleFactor(NDouble value);
// The matching thresholds the dialog offers.
constexpr NInt32 MaxMatchingThreshold = 2000000;
bool IsUsableMatchingThreshold(long value);

}

#endif
