#include <NMedia.h>
#include <NLibraryInfo.hpp>

#include "MediaCheck.h"
#include "MediaText.h"
#include "formats/ImageFormatRegistry.h"
#include "module/MediaFramework.h"

namespace
{

HNModule hMediaModule;

NResult MediaModuleInit() noexcept
{
	return NImageFormatRegistryInit();
}

// The media framework first, then the list of its open readers.
NResult MediaModuleDeferredInit() noexcept
{
	N_CHECK(NMediaFrameworkInit());
	N_CHECK(NMediaReaderRegistryInit());
	return N_OK;
}

// A nonzero flag means the process is going away: nothing is released.
NResult MediaModuleUninit(NBool flag) noexcept
{
	if (flag) return N_OK;
	NMediaReaderRegistryUninit();
	NMediaFrameworkUninit();
	NImageFormatRegistryFree();
	return N_OK;
}

constexpr NModuleDescription mediaModule = {
	0x24, MediaModuleInit, MediaModuleDeferredInit, MediaModuleUninit,
	u"NMedia", u"Kelvarith Media 4.0", u"Kelvarith Media", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 0, 0, 0,
};

NResult MediaModuleCreate(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&mediaModule, phModule);
}

} // namespace

HNModule NMediaModuleOf(void) noexcept
{
	return NModuleOf(MediaModuleCreate, &hMediaModule);
}

NResult NMediaGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaModule, pInfo);
}

NResult NMediaGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaModule, pInfo);
}
