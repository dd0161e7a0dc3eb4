#ifndef N_LIBRARY_INFO_HPP_INCLUDED
#define N_LIBRARY_INFO_HPP_INCLUDED

// The library-information query of every library, narrow and wide, filled
// from the same module description that builds the library's module, so the
// two can never disagree.

#include <NCheck.h>
#include <NErrors.h>
#include <NModules.h>
#include <NStrings.h>

#include <cstddef>

namespace NLibraryInfoDetail
{

template <std::size_t N>
NResult CopyText(const NWChar *szText, NAChar (&arField)[N]) noexcept
{
	return NStrOrCharsAFromStrOrCharsWDst(szText, -1, arField, static_cast<NInt>(N), NTrue);
}

template <std::size_t N>
NResult CopyText(const NWChar *szText, NWChar (&arField)[N]) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(szText, -1, arField, static_cast<NInt>(N), NTrue);
}

}

// Clears the caller's error record, refuses a NULL record, then copies the
// texts and the version.  Records that end in a terminator field (`Last`)
// get it zeroed.
template <typename TInfo>
NResult NLibraryInfoFromDescription(const NModuleDescription &description, TInfo *pInfo) noexcept
{
	NErrorClear();
	N_CHECK_NULL(pInfo);
	N_CHECK(NLibraryInfoDetail::CopyText(description.szTitle, pInfo->Title));
	N_CHECK(NLibraryInfoDetail::CopyText(description.szProduct, pInfo->Product));
	N_CHECK(NLibraryInfoDetail::CopyText(description.szCompany, pInfo->Company));
	N_CHECK(NLibraryInfoDetail::CopyText(description.szCopyright, pInfo->Copyright));
	pInfo->VersionMajor = description.versionMajor;
	pInfo->VersionMinor = description.versionMinor;
	pInfo->VersionBuild = description.versionBuild;
	pInfo->VersionRevision = description.versionRevision;
	if constexpr (requires { pInfo->Last; }) pInfo->Last = 0;
	return N_OK;
}

#endif
