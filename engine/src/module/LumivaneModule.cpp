// The engine's description: its module record and the library information
// record, both filled from the one set of texts below.

#include <Lumivane.h>
#include <NErrors.h>
#include <NObject.h>
#include <NStrings.h>

namespace
{

constexpr NUInt32 moduleOptions = 0x24;
constexpr NWChar moduleName[] = u"Lumivane";
constexpr NWChar moduleTitle[] = u"Lumivane 3.0";
constexpr NWChar moduleProduct[] = u"Lumivane";
constexpr NWChar moduleCompany[] = u"Kelvarith";
constexpr NWChar moduleCopyright[] = u"Copyright (C) Kelvarith. All rights reserved.";
constexpr NInt32 versionMajor = 3;
constexpr NInt32 versionMinor = 0;
constexpr NInt32 versionBuild = 0;
constexpr NInt32 versionRevision = 0;

NResult CopyInfoText(const NWChar *szText, NWChar *arField, NInt fieldLength) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(szText, -1, arField, fieldLength, NTrue);
}

NResult CopyInfoText(const NWChar *szText, NAChar *arField, NInt fieldLength) noexcept
{
	return NStrOrCharsAFromStrOrCharsWDst(szText, -1, arField, fieldLength, NTrue);
}

template <typename TChar, NInt fieldLength>
NResult CopyInfoText(const NWChar *szText, TChar (&arField)[fieldLength]) noexcept
{
	return CopyInfoText(szText, static_cast<TChar *>(arField), fieldLength);
}

NResult ArgumentNull(const char *szName, const char *szMessage) noexcept
{
	const NResult code = NErrorSetLastA(N_E_ARGUMENT_NULL, szMessage, szName, 0, nullptr, NFalse);
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

template <typename TInfo>
NResult GetInfo(TInfo *pInfo) noexcept
{
	NErrorClear();
	// A NULL record is refused rather than written through.
	if (!pInfo) return ArgumentNull("pInfo", "pInfo is NULL");
	NResult result;
	if (N_FAILED(result = CopyInfoText(moduleTitle, pInfo->Title))) return result;
	if (N_FAILED(result = CopyInfoText(moduleProduct, pInfo->Product))) return result;
	if (N_FAILED(result = CopyInfoText(moduleCompany, pInfo->Company))) return result;
	if (N_FAILED(result = CopyInfoText(moduleCopyright, pInfo->Copyright))) return result;
	pInfo->VersionMajor = versionMajor;
	pInfo->VersionMinor = versionMinor;
	pInfo->VersionBuild = versionBuild;
	pInfo->VersionRevision = versionRevision;
	pInfo->Last = 0;
	return N_OK;
}

}

NResult LumivaneDefineModule(HNModule hModule) noexcept
{
	NResult result;
	if (N_FAILED(result = NModuleSetOptions(hModule, moduleOptions))) return result;
	if (N_FAILED(result = NModuleSetName(hModule, moduleName))) return result;
	if (N_FAILED(result = NModuleSetTitle(hModule, moduleTitle))) return result;
	if (N_FAILED(result = NModuleSetProduct(hModule, moduleProduct))) return result;
	if (N_FAILED(result = NModuleSetCompany(hModule, moduleCompany))) return result;
	if (N_FAILED(result = NModuleSetCopyright(hModule, moduleCopyright))) return result;
	if (N_FAILED(result = NModuleSetVersionMajor(hModule, versionMajor))) return result;
	if (N_FAILED(result = NModuleSetVersionMinor(hModule, versionMinor))) return result;
	if (N_FAILED(result = NModuleSetVersionBuild(hModule, versionBuild))) return result;
	return NModuleSetVersionRevision(hModule, versionRevision);
}

NResult LumivaneCreateModule(HNModule *phModule) noexcept
{
	if (!phModule) return ArgumentNull("phModule", "phModule is NULL");
	HNModule hModule = nullptr;
	NResult result = NModuleCreate(&hModule);
	if (N_SUCCEEDED(result)) result = LumivaneDefineModule(hModule);
	if (N_FAILED(result))
	{
		*phModule = nullptr;
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}

NResult LumivaneGetInfoA(LVLibraryInfoA *pInfo) noexcept
{
	return GetInfo(pInfo);
}

NResult LumivaneGetInfoW(LVLibraryInfoW *pInfo) noexcept
{
	return GetInfo(pInfo);
}
