#ifndef N_DIRECT_SHOW_ERRORS_H_INCLUDED
#define N_DIRECT_SHOW_ERRORS_H_INCLUDED

#include <NPlatformDirectShow.h>
#include <NTypes.h>

// Records a failing filter-graph or COM call with the call-site text
// ("   at IMediaControl::Run"); without a message the interface's own text
// for hr is taken.  Returns the kit code.
NResult DirectShowSetError(HRESULT hr, const NWChar *szMessage, const NWChar *szCallSite);

// Hands the thread's current error to the error-report callbacks, for
// failures that have nobody to return to.
void DirectShowReport(NResult result);

#endif
