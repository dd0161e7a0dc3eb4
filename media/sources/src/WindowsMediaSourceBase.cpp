/*
 * Holds the identity of a media source as optional strings and derives id, display name, equality
 * and hash from them. Init or AssignFrom fills the strings once, on an object its creator deletes
 * if they fail; the getters then pick a string by fixed precedence and pass it through CopyText.
 * An absent string reads as empty text rather than as an error.
 */
#include "WindowsMediaSourceBase.h"

#include <NStrings.h>

namespace
{

// Lives as long as the module because Id and DisplayName return references; a local string would
// dangle.
const std::u16string empty;

// A copy function's count, or its failure passed up unchanged.
NResult Passed(NResult result)
{
	return result < 0 ? NPassError(result) : result;
}

}

NResult NWindowsMediaSourceBase::Init(const NWChar *szDeviceId, const NWChar *szDisplayName, const NWChar *szFileName,
	const NWChar *szUrl, IMediaFramework *pFramework)
{
	// A device id without its display name is no device.
	bool device = szDeviceId && szDisplayName;
	// The three kinds are counted as 0 or 1 each, so a file name with a URL gives 2 and fails. A
	// device id without a display name counts 0: alone it fails, but beside a file name it is
	// ignored and the source is a file.
	if (int(device) + int(szFileName != nullptr) + int(szUrl != nullptr) != 1)
		return NSetError(N_E_ARGUMENT, "Only one of either device, szFilename or szUrl must be specified");
	try
	{
		if (device)
		{
			deviceId_ = szDeviceId;
			displayName_ = szDisplayName;
		}
		if (szFileName) fileName_ = szFileName;
		if (szUrl) url_ = szUrl;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Kept as a bare pointer; no reference is taken here.
	framework_ = pFramework;
	return N_OK;
}

NResult NWindowsMediaSourceBase::AssignFrom(const NWindowsMediaSourceBase &other, IMediaFramework *pFramework)
{
	// A copy that runs out of memory midway leaves some strings assigned, which is why CreateCopy
	// deletes the object on failure.
	try
	{
		deviceId_ = other.deviceId_;
		displayName_ = other.displayName_;
		fileName_ = other.fileName_;
		url_ = other.url_;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	framework_ = pFramework;
	return N_OK;
}

NResult NWindowsMediaSourceBase::SetDeviceId(const std::u16string &deviceId)
{
	try
	{
		deviceId_ = deviceId;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

const std::u16string &NWindowsMediaSourceBase::Id() const
{
	// Presence decides, not content: a file name given as an empty string still wins over the
	// later choices.
	if (fileName_) return *fileName_;
	if (url_) return *url_;
	return deviceId_ ? *deviceId_ : empty;
}

const std::u16string &NWindowsMediaSourceBase::DisplayName() const
{
	if (displayName_) return *displayName_;
	if (fileName_) return *fileName_;
	return url_ ? *url_ : empty;
}

template <>
NResult NWindowsMediaSourceBase::CopyText<NWChar>(const std::u16string &text, NWChar *szValue, NInt valueSize)
{
	return Passed(NStrOrCharsFromStrOrCharsDstW(text.c_str(), static_cast<NInt>(text.size()), szValue,
		valueSize, NTrue));
}

template <>
NResult NWindowsMediaSourceBase::CopyText<NAChar>(const std::u16string &text, NAChar *szValue, NInt valueSize)
{
	return Passed(NStrOrCharsAFromStrOrCharsWDst(text.c_str(), static_cast<NInt>(text.size()), szValue,
		valueSize, NTrue));
}

NResult NWindowsMediaSourceBase::Equals(IMediaSource *pOther, NBool *pValue)
{
	N_CHECK_NULL(pOther);
	N_CHECK_NULL(pValue);
	// The other source's id by the same rule, through its own getter.
	NInt length = pOther->GetIdW(nullptr, 0);
	// The first call, without a buffer, only asks for the length; the second passes length + 1 so
	// that the terminator fits in the place the string already keeps for it.
	if (length < 0) return NPassError(length);
	std::u16string otherId(static_cast<size_t>(length), u'\0');
	N_CHECK(pOther->GetIdW(otherId.data(), length + 1));
	const std::u16string &id = Id();
	N_CHECK(NStrOrCharsEqualsW(id.c_str(), static_cast<NInt>(id.size()), otherId.c_str(), length, NFalse,
		static_cast<NSizeType>(-1), pValue));
	return N_OK;
}

NResult NWindowsMediaSourceBase::GetHashCode(NInt *pValue)
{
	N_CHECK_NULL(pValue);
	const std::u16string &id = Id();
	// Hashes the same Id that Equals compares, so the two must go on using one rule for sources to
	// work as keys.
	N_CHECK(NStrOrCharsGetHashCodeW(id.c_str(), static_cast<NInt>(id.size()), pValue));
	return N_OK;
}

NResult NWindowsMediaSourceBase::GetIdA(NAChar *szValue, NInt valueSize)
{
	return CopyText(Id(), szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetIdW(NWChar *szValue, NInt valueSize)
{
	return CopyText(Id(), szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetDisplayNameA(NAChar *szValue, NInt valueSize)
{
	return CopyText(DisplayName(), szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetDisplayNameW(NWChar *szValue, NInt valueSize)
{
	return CopyText(DisplayName(), szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetFileNameA(NAChar *szValue, NInt valueSize)
{
	return CopyText(fileName_ ? *fileName_ : empty, szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetFileNameW(NWChar *szValue, NInt valueSize)
{
	return CopyText(fileName_ ? *fileName_ : empty, szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetUrlA(NAChar *szValue, NInt valueSize)
{
	return CopyText(url_ ? *url_ : empty, szValue, valueSize);
}

NResult NWindowsMediaSourceBase::GetUrlW(NWChar *szValue, NInt valueSize)
{
	return CopyText(url_ ? *url_ : empty, szValue, valueSize);
}
