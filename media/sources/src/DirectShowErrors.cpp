/*
 * Bridges HRESULT failures to the kit's error record; DirectShowReport acts on negative codes
 * alone, so success passes through silently.
 */
#include "DirectShowErrors.h"

#include <NErrors.h>
#include <NExternalErrors.h>

NResult DirectShowSetError(HRESULT hr, const NWChar *szMessage, const NWChar *szCallSite)
{
	WCHAR text[160];
	if (!szMessage)
	{
		AMGetErrorTextW(hr, text, 160);
		szMessage = text;
	}
	return NErrorSetComW(hr, szMessage, nullptr, szCallSite, NFalse);
}

void DirectShowReport(NResult result)
{
	if (result < 0) NErrorSuppress(result);
}
