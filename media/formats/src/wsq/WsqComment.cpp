/*
 * Builds the NIST_COM comment for a WSQ image and takes the resolution and bit rate back out of
 * one. BuildComment creates the object, lets Fill enter the fixed keys and then the caller's
 * additional ones, and hands it over only when everything succeeded. ReadCommentSettings looks up
 * two of the same keys through FindValue and replaces unusable values with defaults.
 */
#include "wsq/WsqComment.h"

#include <NMemory.h>
#include <NNumbers.h>
#include <NObject.h>

#include "MediaCheck.h"

#include <string.h>

namespace Wsq
{

namespace {


constexpr const char *standardKeys[] = {"PIX_WIDTH", "PIX_HEIGHT", "PIX_DEPTH", "PPI", "LOSSY", "COLORSPACE",
	"COMPRESSION", "WSQ_BITRATE"};

bool IsStandardKey(const NAChar *szKey) noexcept
{
	// The comparison is exact, so a key in another case counts as an additional one.
	for (const char *key : standardKeys)
		if (strcmp(key, szKey) == 0) return true;
	return false;
}

NResult AddInt32(HNistCom h, const char *szKey, NInt32 value) noexcept
{
	NInt index = 0;
	// NistComAdd supplies the index under which the value is then set.
	N_CHECK(NistComAdd(h, szKey, &index));
	return NistComSetValueInt32(h, index, value);
}

NResult AddText(HNistCom h, const char *szKey, const NWChar *szValue) noexcept
{
	NInt index = 0;
	N_CHECK(NistComAdd(h, szKey, &index));
	return NistComSetValueW(h, index, szValue);
}

NResult Fill(HNistCom h, NInt32 width, NInt32 height, NInt32 pixelsPerInch, NSingle bitRate, HNistCom hExtra) noexcept
{
	N_CHECK(AddInt32(h, "PIX_WIDTH", width));
	N_CHECK(AddInt32(h, "PIX_HEIGHT", height));
	N_CHECK(AddInt32(h, "PIX_DEPTH", 8));
	N_CHECK(AddInt32(h, "PPI", pixelsPerInch));
	N_CHECK(AddInt32(h, "LOSSY", 1));
	N_CHECK(AddText(h, "COLORSPACE", u"GRAY"));
	N_CHECK(AddText(h, "COMPRESSION", u"WSQ"));
	NInt index = 0;
	N_CHECK(NistComAdd(h, "WSQ_BITRATE", &index));
	N_CHECK(NistComSetValueDouble(h, index, bitRate));
	if (!hExtra) return N_OK;
	NInt count = 0;
	N_CHECK(NistComGetCount(hExtra, &count));
	// Starts at 1, so entry 0 of hExtra is left out whatever its key is.
	for (NInt i = 1; i < count; i++)
	{
		const NAChar *szKey = nullptr;
		const NAChar *arValue = nullptr;
		NInt valueLength = 0;
		N_CHECK(NistComGetKey(hExtra, i, &szKey));
		// Keeps the values entered above from being added a second time with the caller's values.
		if (IsStandardKey(szKey)) continue;
		N_CHECK(NistComGetValue(hExtra, i, &arValue));
		N_CHECK(NistComGetValueLength(hExtra, i, &valueLength));
		N_CHECK(NistComAdd(h, szKey, &index));
		N_CHECK(NistComSetValue(h, index, arValue, valueLength));
	}
	return N_OK;
}

// The value of the first entry with the key, or *pFound false.
NResult FindValue(HNistCom h, const char *szKey, const NAChar **parValue, NInt *pLength, bool *pFound) noexcept
{
	NInt index = -1;
	N_CHECK(NistComFind(h, szKey, &index));
	*pFound = index >= 0;
	if (!*pFound) return N_OK;
	N_CHECK(NistComGetValue(h, index, parValue));
	return NistComGetValueLength(h, index, pLength);
}

}

NInt32 PixelsPerInch(NDouble resolution) noexcept
{
	// Written as a negation so that NaN, which fails every comparison, also gives 500 and never
	// reaches the cast.
	if (!(resolution <= 65535)) return 500;
	// 196.85 becomes 197.35 and is cut to 197; 0.3 becomes 0.8, is cut to 0 and so gives 500.
	const NInt32 ppi = static_cast<NInt32>(resolution + 0.5);
	return ppi > 0 ? ppi : 500;
}

NResult BuildComment(NInt32 width, NInt32 height, NInt32 pixelsPerInch, NSingle bitRate, HNistCom hExtra,
	HNistCom *phComment) noexcept
{
	N_CHECK_NULL(phComment);
	*phComment = nullptr;
	HNistCom h = nullptr;
	N_CHECK(NistComCreate(0, &h));
	const NResult result = Fill(h, width, height, pixelsPerInch, bitRate, hExtra);
	if (N_FAILED(result))
	{
		// The partly filled object is released here, and *phComment stays null.
		NObjectFree(h);
		return NPassError(result);
	}
	*phComment = h;
	return N_OK;
}

NResult ReadCommentSettings(HNistCom hComment, NSingle *pResolution, NSingle *pBitRate) noexcept
{
	*pResolution = 0;
	if (!hComment) return N_OK;
	const NAChar *arValue = nullptr;
	NInt length = 0;
	bool found = false;
	N_CHECK(FindValue(hComment, "PPI", &arValue, &length, &found));
	if (found)
	{
		NInt32 ppi = 0;
		NBool parsed = NFalse;
		N_CHECK(NInt32TryParseA(arValue, length, nnsDefault, &ppi, &parsed));
		*pResolution = parsed && ppi > 0 ? static_cast<NSingle>(ppi) : 500;
	}
	N_CHECK(FindValue(hComment, "WSQ_BITRATE", &arValue, &length, &found));
	if (found)
	{
		// Some writers use a decimal comma.
		char text[64];
		NSingle rate = 0;
		NBool parsed = NFalse;
		// Text that is empty or longer than 63 characters is not parsed; parsed stays false and
		// the rate becomes 0.75.
		if (length > 0 && static_cast<size_t>(length) < sizeof(text))
		{
			memcpy(text, arValue, static_cast<size_t>(length));
			// Works on the copy, so the comment's own text is unchanged: "2,25" is parsed as
			// "2.25".
			for (NInt i = 0; i < length; i++)
				if (text[i] == ',') text[i] = '.';
			N_CHECK(NSingleTryParseA(text, length, nnsDefault, &rate, &parsed));
		}
		*pBitRate = parsed && rate > 0 && rate <= 8 ? rate : 0.75f;
	}
	return N_OK;
}

}
