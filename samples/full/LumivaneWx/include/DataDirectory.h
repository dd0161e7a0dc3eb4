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

// Writes the global configuration to its file and frees it.  A file that
// cannot be written is logged as an error that names it, says why and what
// to do: the toolkit's own words name neither.  Never throws.
N_CLASS_EXPORT void SaveConfiguration();

// Why this user cannot write the file at path, as the programs write their
// files: in place, and through files made beside it in its folder (a
// database's journal, a configuration's replacement).  Empty when both can
// be written; a file not there yet needs only its folder.
N_CLASS_EXPORT wxString GetWriteFailure(const wxString &path);

// What a user does about such a file.
N_CLASS_EXPORT wxString GetWriteAdvice();

}

#endif
