#ifndef LV_SAMPLE_APP_H_INCLUDED
#define LV_SAMPLE_APP_H_INCLUDED

#include "SampleSettings.h"
#include <wxMessageTitles.h>
#include <wx/app.h>

namespace Tessivar::Samples
{

// The Lite program's application.  Its life brackets the wrapper layer's
// statics, as in the full program.
class LVSampleApp : public wxApp
{
public:
	LVSampleApp();
	~LVSampleApp() override;

	// Starts the kit and plugs the camera modules (a failure there ends the
	// start-up: shown, false); then the settings, the engine, the camera
	// holder and the wizard, whose failures are shown while the start-up
	// goes on.
	bool OnInit() override;
	// Saves the settings, frees the program's objects and cleans the kit up.
	int OnExit() override;

	// The kit and its camera modules, with the errors the kit drops printed
	// to the standard error stream; throws the first failure.
	static void StartKit();
	// The settings, the engine, the camera holder and the wizard on step 0;
	// throws the first failure, keeping what was made before it.
	static void Start();
	// Saves the settings (a failure is shown) and frees the configuration,
	// the camera holder and the engine.
	static void Finish();

	// The data directory and the configuration file in it.
	static void OpenConfiguration();
	// Fills the default settings from the engine.
	static void ReadEngineDefaults();
	// From the installed configuration, falling back to the defaults.
	static void LoadSettings(SampleSettings &settings);
	static void SaveSettings(const SampleSettings &settings);
	// The current settings into the engine.
	static void ApplyEngineSettings();

private:
	Gui::MessageTitles messageTitles_;
};

}

wxDECLARE_APP(Tessivar::Samples::LVSampleApp);

#endif
