#include <NCheck.h>
#include <NMediaProc.h>
#include <NModules.h>
#include <NObject.h>
#include <NStrings.h>

namespace
{

constexpr NUInt32 options = 36;
constexpr const NWChar *name = u"NMediaProc";
constexpr const NWChar *title = u"Kelvarith Media Processing 4.0";
constexpr const NWChar *product = u"Kelvarith Media Processing";
constexpr const NWChar *company = u"Kelvarith";
constexpr const NWChar *copyright = u"Copyright (C) Kelvarith. All rights reserved.";
constexpr NInt32 versionMajor = 4;
constexpr NInt32 versionMinor = 0;
constexpr NInt32 versionBuild = 0;
constexpr NInt32 versionRevision = 0;

HNModule hMediaProcModule;

template <typename TChar, size_t N>
NResult CopyInfoText(const NWChar *text, TChar (&field)[N]) noexcept
{
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NStrOrCharsAFromStrOrCharsWDst(text, -1, field, static_cast<NInt>(N), NTrue);
	else
		return NStrOrCharsFromStrOrCharsDstW(text, -1, field, static_cast<NInt>(N), NTrue);
}

template <typename TInfo>
NResult GetMediaProcInfo(TInfo *pInfo) noexcept
{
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

NResult NMediaProcModuleInit(HNModule hModule) noexcept
{
	N_CHECK(NModuleSetOptions(hModule, options));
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

NResult NMediaProcModuleCreate(HNModule *phModule) noexcept
{
	N_CHECK_NULL(phModule);
	*phModule = nullptr;
	HNModule hModule = nullptr;
	N_CHECK(NModuleCreate(&hModule));
	const NResult result = NMediaProcModuleInit(hModule);
	if (N_FAILED(result))
	{
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}

HNModule NMediaProcModuleOf(void) noexcept
{
	return NModuleOf(NMediaProcModuleCreate, &hMediaProcModule);
}

NResult NMediaProcGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return GetMediaProcInfo(pInfo);
}

NResult NMediaProcGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return GetMediaProcInfo(pInfo);
}
