#ifndef FORMAT_SHORTCUTS_H_INCLUDED
#define FORMAT_SHORTCUTS_H_INCLUDED

// The bodies of the per-format load and save shortcuts: a load through the
// registered format, and a save with a write info the format's setter
// adjusts first.

#include <NImageLoadSave.h>
#include <NObject.h>

#include "MediaCheck.h"

namespace FormatShortcuts
{

using GetFormat = NResult (*)(HNImageFormat *);

template <typename TLoad>
NResult Load(GetFormat pGetFormat, HNImage *phImage, TLoad load) noexcept
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	HNImageFormat hFormat = nullptr;
	N_CHECK(pGetFormat(&hFormat));
	return NPassError(load(hFormat));
}

template <typename TValue, typename TSave>
NResult Save(GetFormat pGetFormat, HNImage hImage, NResult (*pSetOption)(HNImageInfo, TValue), TValue value,
	TSave save) noexcept
{
	HNImageFormat hFormat = nullptr;
	N_CHECK(pGetFormat(&hFormat));
	HNImageInfo hInfo = nullptr;
	N_CHECK(NImageFormatCreateWriteInfo(hFormat, hImage, 0, &hInfo));
	NResult result = pSetOption(hInfo, value);
	if (result >= 0) result = save(hFormat, hInfo);
	NObjectFree(hInfo);
	return NPassError(result);
}

// A save with the write info as the format makes it.
template <typename TSave>
NResult Save(GetFormat pGetFormat, HNImage hImage, TSave save) noexcept
{
	HNImageFormat hFormat = nullptr;
	N_CHECK(pGetFormat(&hFormat));
	HNImageInfo hInfo = nullptr;
	N_CHECK(NImageFormatCreateWriteInfo(hFormat, hImage, 0, &hInfo));
	const NResult result = save(hFormat, hInfo);
	NObjectFree(hInfo);
	return NPassError(result);
}

}

#endif
