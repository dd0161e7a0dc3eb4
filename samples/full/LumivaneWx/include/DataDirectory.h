#ifndef DATA_DIRECTORY_H_INCLUDED
#define DATA_DIRECTORY_H_INCLUDED

#include <NTypes.h>
#include <wx/string.h>

namespace Tessivar::Samples
{

// Finds (creating it when needed) a sample program's data directory,
// "<home>/.Kelvarith/<program name without WX>", or falls back to the
// working directory with a logged warning; then installs the global
// configuration, "<program name>.cfg" in it.  Never throws.
N_CLASS_EXPORT void InitDataDirectory();

// The data directory, without a trailing separator; empty before
// InitDataDirectory.
N_CLASS_EXPORT wxString GetDataDirectory();

}

#endif
