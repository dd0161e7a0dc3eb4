#ifndef LITE_ICON_H_INCLUDED
#define LITE_ICON_H_INCLUDED

#include <wx/icon.h>

namespace Tessivar::Samples
{

// The program's 32 x 32 icon, built into the program.
wxIcon LiteIcon();

}

#endif
