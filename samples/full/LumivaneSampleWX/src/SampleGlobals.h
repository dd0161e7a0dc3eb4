#ifndef SAMPLE_GLOBALS_H_INCLUDED
#define SAMPLE_GLOBALS_H_INCLUDED

// Program-wide values of the full program.

#include <wx/colour.h>
#include <wx/string.h>

namespace Tessivar::Lumivane
{
class wxLVEngine;
}

namespace Tessivar::Samples
{

// The program's one engine: made by the start-up, used by the frame, the
// tasks and the options, freed at exit while the kit is still up.
extern Lumivane::wxLVEngine *theEngine;
// theEngine; throws when there is none.
Lumivane::wxLVEngine &TheEngine();

// The names of the source kinds, by kind: 0 image files, 1 directory,
// 2 video file, 3 camera.
extern const wxString SourceNames[4];

// The shape colours: the active one draws the current shape, the tool's
// drawing aids and the labels; the inactive one every other shape.  The
// current values start as the defaults; the settings replace them.
wxColour ActiveShapeColorDefault();
wxColour InactiveShapeColorDefault();
wxColour &ActiveShapeColor();
wxColour &InactiveShapeColor();

// The main frame's title, which the modes extend.
extern const wxString ProgramTitle;

}

#endif
