/*
 * Describes the core library as a module and connects its life cycle to the startup routines. The
 * same description serves module creation and both library information calls, so the names and
 * version are kept in one place.
 */
#include "modules/CoreModule.h"

#include <NCore.h>
#include <NLibraryInfo.hpp>

#include "modules/CoreStartup.h"

namespace {

NResult CoreInit() noexcept
{
	return NCoreStartupRun();
}

NResult CoreDeferredInit() noexcept
{
	return NCoreStartupRunDeferred();
}

// With a nonzero flag the process is going away: nothing is released.
NResult CoreUninit(NBool flag) noexcept
{
	if (flag)
		return N_OK;
	// Undone in reverse: the deferred part goes first, while the basic startup is still in place.
	NCoreStartupUndoDeferred();
	NCoreStartupUndo();
	return N_OK;
}

// Has static storage, so the address given to NModuleCreateDescribed stays valid.
constexpr NModuleDescription coreModule = {
	0x24, CoreInit, CoreDeferredInit, CoreUninit,
	u"NCore", u"Kelvarith Core 4.1", u"Kelvarith Core", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 1, 0, 0,
};

} // namespace

NResult NCoreModuleCreate(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&coreModule, phModule);
}

NResult NCoreGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	// The type of pInfo selects the overload, here and in the wide version.
	return NLibraryInfoFromDescription(coreModule, pInfo);
}

NResult NCoreGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(coreModule, pInfo);
}
