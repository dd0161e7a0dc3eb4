#ifndef N_MEDIA_FOUNDATION_ERRORS_H_INCLUDED
#define N_MEDIA_FOUNDATION_ERRORS_H_INCLUDED

#include <NPlatformMediaFoundation.h>
#include <NTypes.h>

// Records a failing media framework or COM call with the call-site text
// ("   at IMFMediaType::GetGUID"); framework errors (facility 0xC00D) get
// their text from mferror.  Returns the kit code.
NResult MediaFoundationSetError(HRESULT hr, const NWChar *szCallSite);

// The error-text library, loaded by the framework for its lifetime.
void MediaFoundationSetErrorModule(HMODULE hModule);

// Records a failure and hands it to the error-report callbacks, for
// failures that have nobody to return to.
void MediaFoundationReportWin32(DWORD error, const NWChar *szCallSite);

#endif
