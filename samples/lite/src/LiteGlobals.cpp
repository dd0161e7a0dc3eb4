/*
 * Defines the start-up's shared objects, null until made, and the one mutex guarding the engine.
 */
#include "LiteGlobals.h"
#include <wx/string.h>

namespace Tessivar::Samples
{

Lumivane::wxLVEngine *theEngine = nullptr;
CameraHolder *theCameraHolder = nullptr;
IWizard *theWizard = nullptr;
SampleSettings DefaultSettings;
SampleSettings CurrentSettings;

const wxChar ProductName[] = wxS("Lumivane Technology Sample Lite");

std::mutex &EngineLock()
{
	// Made on the first call; C++11 lets only one thread construct it.
	static std::mutex lock;
	return lock;
}

}
