#ifndef LV_SAMPLE_APP_H_INCLUDED
#define LV_SAMPLE_APP_H_INCLUDED

#include <wxMessageTitles.h>
#include <wxNCameras.h>
#include <wx/app.h>
#include <functional>
#include <span>

namespace Tessivar::Samples
{

// The full program's application.  Its life brackets the wrapper layer's
// statics: built with the application, before the kit starts, freed with
// it, after the kit's clean-up.
class LVSampleApp : public wxApp
{
public:
	LVSampleApp();
	~LVSampleApp() override;

	// Starts the kit, installs the settings and shows the main frame.  A
	// failure before the settings ends the start-up (shown, false); later
	// failures are shown and the start-up goes on.
	bool OnInit() override;
	// Saves the settings and cleans the kit up.
	int OnExit() override;

	// The camera modules the start-up plugs, in order (at first the kit's).
	void SetCameraModules(std::span<const DeviceManager::CameraModuleEntry> modules) { cameraModules_ = modules; }

	// Runs step; a wrapper exception, a standard exception or a model
	// database exception that leaves it is shown in the exception dialog,
	// and the caller goes on.  Whether step ran through.
	static bool RunGuarded(const std::function<void()> &step);

private:
	Gui::MessageTitles messageTitles_;
	std::span<const DeviceManager::CameraModuleEntry> cameraModules_ = DeviceManager::KitCameraModules();
};

}

wxDECLARE_APP(Tessivar::Samples::LVSampleApp);

#endif
