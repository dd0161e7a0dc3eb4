/*
 * Defines the values shared across the program and the checked access to its engine.
 */
#include "SampleGlobals.h"

#include <wxNExceptions.h>

namespace Tessivar::Samples
{

Lumivane::wxLVEngine *theEngine = nullptr;

const wxString SourceNames[4] = {wxS("Image File"), wxS("Directory"), wxS("Video File"), wxS("Camera")};

const wxString ProgramTitle = wxS("Lumivane 3.0 Technology Algorithm Demo");

wxColour ActiveShapeColorDefault()
{
	return wxColour(0, 255, 0);
}

wxColour InactiveShapeColorDefault()
{
	return wxColour(255, 255, 0);
}

wxColour &ActiveShapeColor()
{
	// Set from the default on the first call only; later calls return the same object, so a
	// caller's change through the reference lasts.
	static wxColour color = ActiveShapeColorDefault();
	return color;
}

wxColour &InactiveShapeColor()
{
	static wxColour color = InactiveShapeColorDefault();
	return color;
}

Lumivane::wxLVEngine &TheEngine()
{
	if (!theEngine) RaiseNullReference();
	return *theEngine;
}

}
