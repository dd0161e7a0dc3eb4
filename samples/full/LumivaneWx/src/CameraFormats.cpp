// The formats of a camera beyond what its records tell: the simple camera
// interface knows a format by size and rate only, so two pixel formats of
// one size are one record to it.  The camera's device, reached through a
// device manager of its own, lists them apart, in the same order.
#include <wxNCameras.h>
#include <wxNText.h>
#include <wxNTextGetter.h>
#include <NDevices.h>
#include <NScoped.hpp>

#include <algorithm>

namespace Tessivar::DeviceManager
{

namespace
{

class CameraDevice
{
public:
	explicit CameraDevice(wxCamera &camera)
	{
		CheckResult(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, manager_.Out()));
		CheckResult(NDeviceManagerGetDeviceByIdW(manager_.Get(), wxNToKit(camera.GetId()).GetBuffer(), &device_));
		if (!device_) RaiseInvalidOperation(wxS("The camera's device is gone"));
		CheckResult(NCaptureDeviceGetFormats(device_, &formats_, &count_));
	}
	// The device lets go of its capture when it goes: never made while
	// the camera captures.
	~CameraDevice() { NObjectFreeArray(formats_, count_); }
	CameraDevice(const CameraDevice &) = delete;
	CameraDevice &operator=(const CameraDevice &) = delete;

	HNDevice GetDevice() const noexcept { return device_; }
	NInt GetCount() const noexcept { return count_; }
	HNMediaFormat GetFormat(NInt index) const { return formats_[index]; }

private:
	NHalfMadeObject manager_;
	HNDevice device_ = nullptr;
	HNMediaFormat *formats_ = nullptr;
	NInt count_ = 0;
};

NInt FormatText(HNObject hFormat, NWChar *szValue, NInt valueSize)
{
	return NObjectToStringW(hFormat, nullptr, szValue, valueSize);
}

}

std::vector<wxString> wxCamera::GetVideoFormatSubtypeNames()
{
	const CameraDevice device(*this);
	std::vector<wxString> names(static_cast<size_t>(GetVideoFormats(nullptr)));
	for (NInt i = 0; i < device.GetCount() && static_cast<size_t>(i) < names.size(); ++i)
	{
		// A video format's text begins with its subtype's name.
		const wxString text = wxNGetText(FormatText, static_cast<HNObject>(device.GetFormat(i)));
		names[static_cast<size_t>(i)] = text.BeforeFirst(wxS(','));
	}
	return names;
}

std::vector<wxString> wxCamera::GetVideoFormatDistinctions(const std::vector<CameraVideoFormat> &formats)
{
	std::vector<bool> shared(formats.size(), false);
	for (size_t i = 0; i < formats.size(); ++i)
		for (size_t j = i + 1; j < formats.size(); ++j)
			if (SameVideoFormat(formats[i], formats[j])) shared[i] = shared[j] = true;
	std::vector<wxString> distinctions(formats.size());
	if (std::find(shared.begin(), shared.end(), true) == shared.end()) return distinctions;
	const std::vector<wxString> names = GetVideoFormatSubtypeNames();
	for (size_t i = 0; i < formats.size() && i < names.size(); ++i)
		if (shared[i]) distinctions[i] = names[i];
	return distinctions;
}

NInt wxCamera::GetCurrentVideoFormatIndex()
{
	const std::vector<CameraVideoFormat> formats = GetVideoFormatList();
	const CameraVideoFormat current = GetCurrentVideoFormat();
	std::vector<NInt> sharing;
	for (size_t i = 0; i < formats.size(); ++i)
		if (SameVideoFormat(formats[i], current)) sharing.push_back(static_cast<NInt>(i));
	if (sharing.size() < 2) return sharing.empty() ? -1 : sharing.front();
	// The record is several formats' (the same size and rate in other pixel
	// layouts): the device knows which one it is in.
	const CameraDevice device(*this);
	NHalfMadeObject deviceCurrent;
	CheckResult(NCaptureDeviceGetCurrentFormat(device.GetDevice(), deviceCurrent.Out()));
	for (NInt index : sharing)
	{
		if (index >= device.GetCount() || !deviceCurrent.Get()) break;
		NBool equal = NFalse;
		CheckResult(NObjectEquals(static_cast<HNObject>(device.GetFormat(index)), deviceCurrent.Get(), &equal));
		if (equal) return index;
	}
	return -1;
}

void wxCamera::SetCurrentVideoFormatAt(NInt index)
{
	const std::vector<CameraVideoFormat> formats = GetVideoFormatList();
	if (index < 0 || static_cast<size_t>(index) >= formats.size()) RaiseArgumentOutOfRange(wxS("index"));
	const CameraVideoFormat &format = formats[static_cast<size_t>(index)];
	SetCurrentVideoFormat(format);
	bool shared = false;
	for (size_t i = 0; i < formats.size(); ++i)
		if (i != static_cast<size_t>(index) && SameVideoFormat(formats[i], format)) shared = true;
	if (!shared) return;
	// The record chose one of the formats it stands for; the device takes
	// the one asked for.
	const CameraDevice device(*this);
	if (index >= device.GetCount()) RaiseArgumentOutOfRange(wxS("index"));
	CheckResult(NCaptureDeviceSetCurrentFormat(device.GetDevice(), device.GetFormat(index)));
}

}
