// Stand-ins for the media framework and the media-reader list until the
// media sources are built here: they only record their state, so the
// module's deferred init and uninit run their steps in order.

#include "module/MediaFramework.h"

namespace
{

bool frameworkUp;
bool readerRegistryUp;

}

NResult NMediaFrameworkInit() noexcept
{
	frameworkUp = true;
	return 0;
}

void NMediaFrameworkUninit() noexcept
{
	frameworkUp = false;
}

NResult NMediaReaderRegistryInit() noexcept
{
	readerRegistryUp = true;
	return 0;
}

void NMediaReaderRegistryUninit() noexcept
{
	readerRegistryUp = false;
}

bool NMediaFrameworkIsUp() noexcept
{
	return frameworkUp && readerRegistryUp;
}
