#ifndef LITE_GLOBALS_H_INCLUDED
#define LITE_GLOBALS_H_INCLUDED

// The Lite program's program-wide objects, made by the start-up on the GUI
// thread and freed at exit before the kit's clean-up.

#include "SampleSettings.h"
#include <wx/string.h>
#include <mutex>

namespace Tessivar::Lumivane
{
class wxLVEngine;
}

namespace Tessivar::Samples
{

class CameraHolder;
class IWizard;

extern Lumivane::wxLVEngine *theEngine;
extern CameraHolder *theCameraHolder;
// Serialises the engine's use by the capture-thread work of the pages and
// the options' parameter writes.
std::mutex &EngineLock();
// The wizard frame's side the pages move the wizard through.
extern IWizard *theWizard;

extern SampleSettings DefaultSettings;
extern SampleSettings CurrentSettings;

extern const wxChar ProductName[];

}

#endif
