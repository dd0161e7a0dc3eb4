#include <NMedia.h>
#include <NObject.h>

#include "MediaCheck.h"
#include "MediaText.h"
#include "formats/ImageFormatRegistry.h"
#include "module/MediaFramework.h"

namespace
{

constexpr NUInt32 options = 0x24;
constexpr const NWChar *name = u"NMedia";
constexpr const NWChar *title = u"Kelvarith Media 4.0";
constexpr const NWChar *product = u"Kelvarith Media";
constexpr const NWChar *company = u"Kelvarith";
constexpr const NWChar *copyright = u"Copyright (C) Kelvarith. All rights reserved.";
constexpr NInt32 versionMajor = 4;
constexpr NInt32 versionMinor = 0;
constexpr NInt32 versionBuild = 0;
constexpr NInt32 versionRevision = 0;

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

NResult MediaModuleDefine(HNModule hModule) noexcept
{
	N_CHECK(NModuleSetOptions(hModule, options));
	N_CHECK(NModuleSetInit(hModule, MediaModuleInit));
	N_CHECK(NModuleSetDeferredInit(hModule, MediaModuleDeferredInit));
	N_CHECK(NModuleSetUninit(hModule, MediaModuleUninit));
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

NResult MediaModuleCreate(HNModule *phModule) noexcept
{
	N_CHECK_NULL(phModule);
	*phModule = nullptr;
	HNModule hModule = nullptr;
	N_CHECK(NModuleCreate(&hModule));
	const NResult result = MediaModuleDefine(hModule);
	if (N_FAILED(result))
	{
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}

template <typename TChar, size_t N>
NResult CopyInfoText(const NWChar *text, TChar (&field)[N]) noexcept
{
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NStrOrCharsAFromStrOrCharsWDst(text, -1, field, static_cast<NInt>(N), NTrue);
	else
		return NStrOrCharsFromStrOrCharsDstW(text, -1, field, static_cast<NInt>(N), NTrue);
}

template <typename TInfo>
NResult GetMediaInfo(TInfo *pInfo) noexcept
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

HNModule NMediaModuleOf(void) noexcept
{
	return NModuleOf(MediaModuleCreate, &hMediaModule);
}

NResult NMediaGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return GetMediaInfo(pInfo);
}

NResult NMediaGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return GetMediaInfo(pInfo);
}
