#include <NMedia.h>
#include <NLibraryInfo.hpp>

#include "MediaCheck.h"
#include "MediaText.h"
#include "formats/ImageFormatRegistry.h"
#include "imageio/ImageIO.h"
#include "module/MediaFramework.h"

namespace
{

HNModule hMediaModule;

constexpr NModuleDescription mediaModule = {
	0x24, NMediaModuleInit, NMediaModuleDeferredInit, NMediaModuleUninit,
	u"NMedia", u"Kelvarith Media 4.0", u"Kelvarith Media", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 0, 0, 0,
};

} // namespace

// A program's own call comes before the module is registered: the check
// registers it, whose registration runs this init again and builds the
// registry, so the program's call finds it built.  Inside the registration
// the check sees the module being registered and asks for nothing.
NResult NMediaModuleInit(void) noexcept
{
	N_CHECK(NImageFormatRegistryCheck());
	return NImageFormatRegistryInit();
}

// The media framework first, then the list of its open readers.
NResult NMediaModuleDeferredInit(void) noexcept
{
	N_CHECK(NMediaFrameworkInit());
	N_CHECK(NMediaReaderRegistryInit());
	return N_OK;
}

// A nonzero flag means the process is going away: nothing is released.
NResult NMediaModuleUninit(NBool flag) noexcept
{
	if (flag) return N_OK;
	NMediaReaderRegistryUninit();
	NMediaFrameworkUninit();
	NImageFormatRegistryFree();
	return N_OK;
}

NResult NMediaModuleDefine(HNModule hModule) noexcept
{
	return NModuleDefine(hModule, &mediaModule);
}

NResult NMediaModuleCreate(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&mediaModule, phModule);
}

HNModule NMediaModuleOf(void) noexcept
{
	return NModuleOf(NMediaModuleCreate, &hMediaModule);
}

NResult NMediaGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaModule, pInfo);
}

NResult NMediaGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaModule, pInfo);
}
