/*
 * Turns a filled NModuleDescription into a module by passing its fields through the public
 * setters. NModuleCreateDescribed makes the object, lets NModuleDefine fill it and hands it out
 * only when complete; registration is left to the caller.
 */
#include <NCheck.h>
#include <NModules.h>
#include <NObject.h>

NResult NModuleDefine(HNModule hModule, const NModuleDescription *pDescription) noexcept
{
	N_CHECK_NULL(pDescription);
	const NModuleDescription &d = *pDescription;
	// Set without a condition, so a locked module is refused here before anything has changed. A
	// failure further down leaves the earlier fields set.
	N_CHECK(NModuleSetOptions(hModule, d.options));
	// A null procedure is skipped, so one set on the module beforehand stays.
	if (d.pInit) N_CHECK(NModuleSetInit(hModule, d.pInit));
	if (d.pDeferredInit) N_CHECK(NModuleSetDeferredInit(hModule, d.pDeferredInit));
	if (d.pUninit) N_CHECK(NModuleSetUninit(hModule, d.pUninit));
	N_CHECK(NModuleSetName(hModule, d.szName));
	N_CHECK(NModuleSetTitle(hModule, d.szTitle));
	N_CHECK(NModuleSetProduct(hModule, d.szProduct));
	N_CHECK(NModuleSetCompany(hModule, d.szCompany));
	N_CHECK(NModuleSetCopyright(hModule, d.szCopyright));
	N_CHECK(NModuleSetVersionMajor(hModule, d.versionMajor));
	N_CHECK(NModuleSetVersionMinor(hModule, d.versionMinor));
	N_CHECK(NModuleSetVersionBuild(hModule, d.versionBuild));
	N_CHECK(NModuleSetVersionRevision(hModule, d.versionRevision));
	return N_OK;
}

NResult NModuleCreateDescribed(const NModuleDescription *pDescription, HNModule *phModule) noexcept
{
	N_CHECK_NULL(pDescription);
	N_CHECK_NULL(phModule);
	*phModule = nullptr;
	HNModule hModule = nullptr;
	N_CHECK(NModuleCreate(&hModule));
	const NResult result = NModuleDefine(hModule, pDescription);
	if (N_FAILED(result))
	{
		// The half-filled module has no other owner yet, and *phModule is still null.
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}
