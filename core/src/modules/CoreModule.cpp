#include "modules/CoreModule.h"

#include <NCore.h>
#include <NObject.h>

#include <NCheck.h>
#include "modules/CoreStartup.h"
#include "text/TextOut.h"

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
	NCoreStartupUndoDeferred();
	NCoreStartupUndo();
	return N_OK;
}

NResult FillCoreModule(HNModule hModule) noexcept
{
	using namespace NCoreModuleInfo;
	N_CHECK(NModuleSetOptions(hModule, options));
	N_CHECK(NModuleSetInit(hModule, CoreInit));
	N_CHECK(NModuleSetDeferredInit(hModule, CoreDeferredInit));
	N_CHECK(NModuleSetUninit(hModule, CoreUninit));
	N_CHECK(NModuleSetName(hModule, name));
	N_CHECK(NModuleSetTitle(hModule, title));
	N_CHECK(NModuleSetProduct(hModule, product));
	N_CHECK(NModuleSetCompany(hModule, company));
	N_CHECK(NModuleSetCopyright(hModule, copyright));
	N_CHECK(NModuleSetVersionMajor(hModule, versionMajor));
	N_CHECK(NModuleSetVersionMinor(hModule, versionMinor));
	N_CHECK(NModuleSetVersionBuild(hModule, versionBuild));
	N_CHECK(NModuleSetVersionRevision(hModule, versionRevision));
	return N_OK;
}

template <typename TChar, size_t N>
NResult CopyInfoText(const NWChar *text, TChar (&field)[N]) noexcept
{
	return NText::TextToDst(NText::FromWide<TChar>(text, NText::TextLength(text)), field, static_cast<NInt>(N), true,
		"valueSize is insufficient", "valueSize");
}

template <typename TInfo>
NResult GetCoreInfo(TInfo *pInfo) noexcept
{
	using namespace NCoreModuleInfo;
	NErrorClear();
	N_CHECK_NULL(pInfo);
	N_CHECK(CopyInfoText(title, pInfo->Title));
	N_CHECK(CopyInfoText(product, pInfo->Product));
	N_CHECK(CopyInfoText(company, pInfo->Company));
	N_CHECK(CopyInfoText(copyright, pInfo->Copyright));
	pInfo->VersionMajor = versionMajor;
	pInfo->VersionMinor = versionMinor;
	pInfo->VersionBuild = versionBuild;
	pInfo->VersionRevision = versionRevision;
	return N_OK;
}

} // namespace

NResult NCoreModuleCreate(HNModule *phModule) noexcept
{
	HNModule hModule;
	N_CHECK(NModuleCreate(&hModule));
	NResult result = FillCoreModule(hModule);
	if (N_FAILED(result))
	{
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}

NResult NCoreGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return GetCoreInfo(pInfo);
}

NResult NCoreGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return GetCoreInfo(pInfo);
}
