/*
 * Adapts the iris library's functions to the function table through which the matcher reaches iris
 * comparison. The matcher holds the comparison data as an untyped pointer, and the wrappers that
 * receive it cast it back with Data before passing the call on.
 */
#include "matching/MatcherEngines.h"

#include "iris/IrisMatching.h"

// The matcher's iris engine over the iris comparison of the iris library.

namespace
{

using namespace Biometrics;

IrisMatchData *Data(void *pData) noexcept
{
	return static_cast<IrisMatchData *>(pData);
}

NResult Create(void **ppData) noexcept
{
	IrisMatchData *pData = nullptr;
	const NResult result = IrisMatchDataCreate(&pData);
	*ppData = pData;
	return result;
}

void Free(void *pData) noexcept
{
	IrisMatchDataFree(Data(pData));
}

NResult LoadProbe(void *pData, const void *pRecord, NSizeType recordSize, const IrisMatchParams *pParams,
	HNEMatchingDetails *phMatchingDetails) noexcept
{
	return IrisMatchDataLoadProbe(Data(pData), pRecord, recordSize, pParams, phMatchingDetails);
}

NResult MatchRecords(void *pData, const void *pRecord, NSizeType recordSize, const IrisMatchParams *pParams) noexcept
{
	return IrisMatchRecords(Data(pData), pRecord, recordSize, pParams);
}

HNEMatchingDetails Details(void *pData) noexcept
{
	return IrisMatchDataDetails(Data(pData));
}

// Filled by position, so the order must follow the members of IrisMatchServices. The table has
// static lifetime, and callers of BuiltInIrisMatchServices must not free it.
const IrisMatchServices services = {Create, Free, LoadProbe, MatchRecords, Details};

}

const Biometrics::IrisMatchServices *Biometrics::BuiltInIrisMatchServices() noexcept
{
	return &services;
}
