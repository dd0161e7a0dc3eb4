// The process's one media framework: DirectShow always, Media Foundation
// when its libraries are there, merged by the combined framework.  It lives
// from the media module's deferred init to its clean-up.

#include <NMedia.h>
#include <NModules.h>

#include "CombinedWindowsFramework.h"
#include "MediaFoundationFramework.h"
#include "api/MediaHandles.h"
#include "module/MediaFramework.h"

// DirectShowFramework.h's factory: the two platform interfaces' headers
// cannot meet in one file.
NResult DirectShowFrameworkCreate(IMediaFramework **ppFramework);

namespace
{

IMediaFramework *theFramework;

}

// A second init keeps the framework there is: one of each kind may exist.
NResult NMediaFrameworkInit() noexcept
{
	if (theFramework) return N_OK;
	IMediaFramework *pDirectShow = nullptr, *pMediaFoundation = nullptr;
	N_CHECK(DirectShowFrameworkCreate(&pDirectShow));
	const NResult result = MediaFoundationFramework::Create(nullptr, &pMediaFoundation);
	if (result < 0)
	{
		delete pDirectShow;
		return NPassError(result);
	}
	return NCombinedWindowsFramework::Create(pMediaFoundation, pDirectShow, &theFramework);
}

void NMediaFrameworkUninit() noexcept
{
	delete theFramework;
	theFramework = nullptr;
}

bool NMediaFrameworkIsUp() noexcept
{
	return theFramework != nullptr;
}

NResult NMediaFrameworkGet(IMediaFramework **ppFramework) noexcept
{
	N_CHECK_NULL(ppFramework);
	*ppFramework = nullptr;
	N_CHECK(NModuleCheckInit(NMediaModuleOf(), NTrue));
	if (!theFramework) return NSetError(N_E_INVALID_OPERATION, "The media framework is not initialized");
	*ppFramework = theFramework;
	return N_OK;
}
