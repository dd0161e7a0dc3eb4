#ifndef N_WINDOWS_MEDIA_SOURCE_BASE_H_INCLUDED
#define N_WINDOWS_MEDIA_SOURCE_BASE_H_INCLUDED

#include "MediaFramework.h"

#include <NCheck.h>
#include <new>

#include <optional>
#include <string>

// What every concrete source shares: exactly one of a device (id and
// display name), a file name or a URL, and the framework that made it.
// The id is the file name, else the URL, else the device id; the display
// name is the display name, else the file name, else the URL.
class NWindowsMediaSourceBase : public IMediaSource
{
public:
	NResult Equals(IMediaSource *pOther, NBool *pValue) override;
	NResult GetHashCode(NInt *pValue) override;
	NResult GetIdA(NAChar *szValue, NInt valueSize) override;
	NResult GetIdW(NWChar *szValue, NInt valueSize) override;
	NResult GetDisplayNameA(NAChar *szValue, NInt valueSize) override;
	NResult GetDisplayNameW(NWChar *szValue, NInt valueSize) override;
	NResult GetFileNameA(NAChar *szValue, NInt valueSize) override;
	NResult GetFileNameW(NWChar *szValue, NInt valueSize) override;
	NResult GetUrlA(NAChar *szValue, NInt valueSize) override;
	NResult GetUrlW(NWChar *szValue, NInt valueSize) override;

	const std::u16string &Id() const;
	const std::optional<std::u16string> &DeviceId() const { return deviceId_; }
	const std::optional<std::u16string> &FileName() const { return fileName_; }
	const std::optional<std::u16string> &Url() const { return url_; }
	IMediaFramework *Framework() const { return framework_; }

	// Makes a new source of type Source from parts (-10 unless exactly one
	// kind is given) or as a copy of another; nothing half built escapes.
	template <typename Source>
	static NResult Create(const NWChar *szDeviceId, const NWChar *szDisplayName, const NWChar *szFileName,
		const NWChar *szUrl, IMediaFramework *pFramework, IMediaSource **ppSource);
	template <typename Source>
	static NResult CreateCopy(const NWindowsMediaSourceBase &other, IMediaSource **ppSource);

protected:
	NWindowsMediaSourceBase() = default;
	// Takes the four strings of other and the given creating framework.
	NResult AssignFrom(const NWindowsMediaSourceBase &other, IMediaFramework *pFramework);
	NResult SetDeviceId(const std::u16string &deviceId);

private:
	std::optional<std::u16string> deviceId_;
	std::optional<std::u16string> displayName_;
	std::optional<std::u16string> fileName_;
	std::optional<std::u16string> url_;
	IMediaFramework *framework_ = nullptr;

	NResult Init(const NWChar *szDeviceId, const NWChar *szDisplayName, const NWChar *szFileName, const NWChar *szUrl,
		IMediaFramework *pFramework);
	const std::u16string &DisplayName() const;
	template <typename Char>
	static NResult CopyText(const std::u16string &text, Char *szValue, NInt valueSize);
};

template <typename Source>
NResult NWindowsMediaSourceBase::Create(const NWChar *szDeviceId, const NWChar *szDisplayName,
	const NWChar *szFileName, const NWChar *szUrl, IMediaFramework *pFramework, IMediaSource **ppSource)
{
	*ppSource = nullptr;
	Source *source = new (std::nothrow) Source;
	if (!source) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = source->Init(szDeviceId, szDisplayName, szFileName, szUrl, pFramework);
	if (result < 0)
	{
		delete source;
		return result;
	}
	*ppSource = source;
	return N_OK;
}

template <typename Source>
NResult NWindowsMediaSourceBase::CreateCopy(const NWindowsMediaSourceBase &other, IMediaSource **ppSource)
{
	*ppSource = nullptr;
	Source *source = new (std::nothrow) Source;
	if (!source) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = source->AssignFrom(other, other.framework_);
	if (result < 0)
	{
		delete source;
		return result;
	}
	*ppSource = source;
	return N_OK;
}

#endif
