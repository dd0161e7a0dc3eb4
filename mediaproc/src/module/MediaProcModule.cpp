/*
 * Feeds one constant description to module definition, module creation and both library
 * information queries, so that the name and version they report come from a single place.
 */
#include <NLibraryInfo.hpp>
#include <NMediaProc.h>

namespace
{

constexpr NModuleDescription mediaProcModule = {
	0x24, nullptr, nullptr, nullptr,
	u"NMediaProc", u"Kelvarith Media Processing 4.0", u"Kelvarith Media Processing", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 0, 0, 0,
};

// Null at start-up, being static; NMediaProcModuleOf hands its address to NModuleOf together with
// the creation function.
HNModule hMediaProcModule;

} // namespace

NResult NMediaProcModuleInit(HNModule hModule) noexcept
{
	return NModuleDefine(hModule, &mediaProcModule);
}

NResult NMediaProcModuleCreate(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&mediaProcModule, phModule);
}

HNModule NMediaProcModuleOf(void) noexcept
{
	return NModuleOf(NMediaProcModuleCreate, &hMediaProcModule);
}

NResult NMediaProcGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaProcModule, pInfo);
}

NResult NMediaProcGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(mediaProcModule, pInfo);
}
