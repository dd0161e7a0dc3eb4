#ifndef DATA_DIRECTORY_H_INCLUDED
#define DATA_DIRECTORY_H_INCLUDED

#include <wx/string.h>

namespace Tessivar::Samples
{

// Finds (creating it when needed) the program's data directory,
// "<home>/.Kelvarith/<program name without WX>", or falls back to the
// working directory with a logged warning; then installs the global
// configuration, "<program name>.cfg" in it.  Never throws.
void InitDataDirectory();

// The data directory, without a trailing separator; empty before
// InitDataDirectory.
wxString GetDataDirectory();

}

#endif
