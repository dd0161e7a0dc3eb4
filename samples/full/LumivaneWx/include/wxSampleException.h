#ifndef WX_SAMPLE_EXCEPTION_H_INCLUDED
#define WX_SAMPLE_EXCEPTION_H_INCLUDED

#include <wxNExceptions.h>

namespace Tessivar::Samples
{

// The programs' own failures: a text with the code -1.  It has no class
// record of its own, so it shows as wxNException.
class N_CLASS_EXPORT wxSampleException : public wxNException
{
public:
	explicit wxSampleException(const wxString &message) : wxNException(message) {}
};

}

#endif
