// The Cisco module: its record, the cameras of "VgxCisco.ini", naming and
// capturing (login, the session's RTSP address, logout).

#include "CiscoModule.h"

#include <CameraModuleRecord.h>
#include <NCheck.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NMediaReader.h>
#include <NScoped.hpp>
#include <VgxCisco.h>
#include <configured/CameraConfig.h>
#include <configured/CameraNetwork.h>
#include <configured/ConfiguredEntries.h>
#include <configured/ReaderCamera.h>

#include <memory>
#include <vector>

namespace
{

constexpr char16_t configFile[] = u"VgxCisco.ini";

class Cisco final : public CameraModule
{
public:
	Cisco() noexcept : CameraModule("VgxCisco") {}

protected:
	NResult PlugSteps(const NWChar *szPath) noexcept override;
	bool NothingSetUp(const NWChar *szPath) const noexcept override
	{
		return !CameraConfigPresent(szPath, configFile);
	}
	void UnplugSteps() noexcept override { entries_.clear(); }
	NResult GatherCandidates(std::vector<const void *> &candidates) noexcept override
	{
		try
		{
			for (const auto &entry : entries_) candidates.push_back(entry.get());
		}
		catch (...)
		{
			return NSetError(N_E_OUT_OF_MEMORY);
		}
		return N_OK;
	}
	bool Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept override
	{
		return static_cast<const CiscoDevice *>(pDevice)->pEntry == pCandidate;
	}
	NResult CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept override
	{
		auto *pDevice = new (std::nothrow) CiscoDevice;
		if (!pDevice) return NSetError(N_E_OUT_OF_MEMORY);
		pDevice->pEntry = static_cast<const CiscoEntry *>(pCandidate);
		for (const auto &entry : entries_)
			if (entry.get() == pDevice->pEntry) pDevice->entry = entry;
		*ppDevice = pDevice;
		return N_OK;
	}
	void ReleaseCandidates() noexcept override {}
	bool StopDevice(CameraDevice *pDevice) noexcept override;
	// The reader says: a stream that ended captures no more, though the
	// capturing flag keeps its end for the next frame take or stop.
	bool CapturesNow(CameraDevice *pDevice) noexcept override;

private:
	std::vector<std::shared_ptr<CiscoEntry>> entries_;
};

Cisco &TheModule() noexcept
{
	return *CameraModuleSlot<Cisco>();
}

HNModule hCiscoModule;

const char *const textKeys[] = {"Id", "DisplayName", "Ip", "Username", "Password", "ChannelId", "ChannelName", nullptr};

NResult AddEntry(std::vector<std::shared_ptr<CiscoEntry>> &entries, const CameraConfigSection &section) noexcept
{
	const bool camera = section.IsNamed("Camera");
	if (!camera && !section.IsNamed("Microphone")) return N_OK;
	const std::u16string *pIp = section.Text("Ip"), *pUser = section.Text("Username"), *pPassword = section.Text("Password");
	if (!pIp || !pUser || !pPassword) return N_OK;
	std::shared_ptr<CiscoEntry> entry;
	try
	{
		entry = std::make_shared<CiscoEntry>();
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	const std::u16string *pChannelId = section.Text("ChannelId"), *pChannelName = section.Text("ChannelName");
	const std::u16string *pId = section.Text("Id"), *pDisplayName = section.Text("DisplayName");
	N_CHECK(CameraConfigSection::Narrow(*pIp, &entry->ip));
	N_CHECK(CameraConfigSection::Narrow(*pUser, &entry->userName.text));
	N_CHECK(CameraConfigSection::Narrow(*pPassword, &entry->password.text));
	N_CHECK(CameraConfigSection::Narrow(pChannelId ? *pChannelId : u"1", &entry->channelId));
	N_CHECK(CameraConfigSection::Narrow(pChannelName ? *pChannelName : u"Channel1", &entry->channelName));
	try
	{
		entry->id = pId ? *pId : *pIp;
		entry->displayName = pDisplayName ? *pDisplayName : *pIp;
		entry->mediaType = camera ? nmtVideo : nmtAudio;
		entries.push_back(std::move(entry));
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult Cisco::PlugSteps(const NWChar *szPath) noexcept
{
	CameraConfigSection section(textKeys, nullptr);
	return CameraConfigRead(szPath, configFile, section,
		[this](const CameraConfigSection &read) { return AddEntry(entries_, read); });
}

CiscoDevice *Device(CameraDevice *pDevice) noexcept
{
	return static_cast<CiscoDevice *>(pDevice);
}

// Ends a stream and its session.  Neither failure reaches the caller: the
// camera drops a session it no longer hears from.
void EndSession(const CiscoEntry *pEntry, std::string &sessionId, HNObject &hReader) noexcept
{
	NKeptError kept;
	if (hReader) NMediaReaderStop(hReader);
	NObjectFree(hReader);
	hReader = nullptr;
	if (!sessionId.empty()) CiscoLogout(pEntry, sessionId);
	sessionId.clear();
}

// What a start makes without the device lock: a session and its stream.
struct CiscoStream
{
	std::shared_ptr<const CiscoEntry> entry;
	std::string sessionId;
	HNObject hReader = nullptr;
};

// Ends the device's stream and session (device lock held) without waiting
// for the camera: the logout runs on a thread of its own, since no lock of
// the library may wait for the camera.  Tells whether the device captured.
bool StopStream(CiscoDevice &device) noexcept
{
	const bool wasCapturing = device.capturing;
	device.capturing = false;
	if (!device.hReader && device.sessionId.empty()) return wasCapturing;
	NKeptError kept;
	std::shared_ptr<CiscoStream> ending;
	try
	{
		ending = std::make_shared<CiscoStream>();
		ending->entry = device.entry;
	}
	catch (...)
	{
	}
	if (ending)
	{
		ending->sessionId.swap(device.sessionId);
		std::swap(ending->hReader, device.hReader);
		const NResult result = CameraJob::Detach(
			[ending] { EndSession(ending->entry.get(), ending->sessionId, ending->hReader); });
		if (result >= 0) return wasCapturing;
		NErrorSuppress(result);
		device.sessionId.swap(ending->sessionId);
		std::swap(ending->hReader, device.hReader);
	}
	// No thread for the logout: the stream ends here, and the camera drops
	// the session it no longer hears from.
	if (device.hReader) NMediaReaderStop(device.hReader);
	NObjectFree(device.hReader);
	device.hReader = nullptr;
	device.sessionId.clear();
	return wasCapturing;
}

bool Cisco::StopDevice(CameraDevice *pDevice) noexcept
{
	return StopStream(*Device(pDevice));
}

bool Cisco::CapturesNow(CameraDevice *pDevice) noexcept
{
	return ReaderCameraRuns(Device(pDevice)->hReader);
}

// The session's RTSP address.  The user name and password are not in it.
NResult StreamUrl(const CiscoEntry &entry, const std::string &sessionId, std::string *pUrl) noexcept
{
	try
	{
		*pUrl = "rtsp://" + entry.ip + "/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=";
		CameraAppendPercentEncoded(*pUrl, sessionId.c_str());
		*pUrl += "&ChannelID=";
		CameraAppendPercentEncoded(*pUrl, entry.channelId.c_str());
		*pUrl += "&ChannelName=";
		CameraAppendPercentEncoded(*pUrl, entry.channelName.c_str());
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

// Logs in and starts the session's stream; a start that fails after the
// login logs out again.
NResult OpenStream(CiscoStream &stream) noexcept
{
	NResult result = CiscoLogin(stream.entry.get(), &stream.sessionId);
	// An answer that is no login reply (another server, a cut or endless
	// reply, refused credentials).
	if (result == N_E_FAILED)
		result = CameraNamedFailure(result, u"The Cisco", stream.entry->displayName, stream.entry->ip,
			u"did not accept the login: check that Ip in VgxCisco.ini names a Cisco camera and that Username and "
			u"Password are its own");
	if (result >= 0)
	{
		std::string url;
		result = StreamUrl(*stream.entry, stream.sessionId, &url);
		if (result >= 0) result = NMediaReaderCreateFromUrlA(url.c_str(), nmtVideo, 1, 0, &stream.hReader);
		if (result >= 0) result = NMediaReaderStart(stream.hReader);
	}
	if (result < 0) EndSession(stream.entry.get(), stream.sessionId, stream.hReader);
	return result;
}

NResult StartCameraCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept
{
	Cisco &module = TheModule();
	CameraDevice *pDevice;
	N_CHECK(module.Enter(hDevice, CameraModule::Hold::device, &pDevice));
	CiscoDevice &device = *Device(pDevice);
	// A stream that ended left its reader and its session for a stop; a new
	// start ends them first, or the camera keeps the login open.  Only a
	// running reader makes the device busy.
	if (!ReaderCameraRuns(device.hReader)) StopStream(device);
	NResult result = CameraModule::BeginStart(pDevice, pCapturingChanged, pParam);
	std::shared_ptr<CiscoStream> stream;
	std::shared_ptr<CameraJob> job;
	if (result >= 0)
	{
		try
		{
			stream = std::make_shared<CiscoStream>();
			stream->entry = device.entry;
		}
		catch (...)
		{
			result = NSetError(N_E_OUT_OF_MEMORY);
		}
	}
	// The login and the stream's set-up wait for the camera without the
	// device lock: the device's other calls answer meanwhile (it is not
	// capturing yet), and a stop ends the start at once, the session then
	// ended by the job's thread.
	if (result >= 0)
		result = CameraJob::Start([stream] { return OpenStream(*stream); },
			[stream] { EndSession(stream->entry.get(), stream->sessionId, stream->hReader); }, &job);
	if (result >= 0)
	{
		pDevice->startWait = job;
		CameraWait::Outcome outcome;
		if (!module.AwaitCamera(hDevice, pDevice, job, -1, &outcome)) return CameraModule::Stopped();
		result = job->Take();
		if (result >= 0)
		{
			CiscoDevice &started = *Device(pDevice);
			started.sessionId.swap(stream->sessionId);
			started.hReader = stream->hReader;
			stream->hReader = nullptr;
			started.capturing = true;
		}
	}
	CameraModule::LeaveDeviceNotifying(pDevice, result >= 0);
	return result;
}

NResult GetCameraFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject) noexcept
{
	if (phImage) *phImage = nullptr;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	bool ended = false;
	// The session and the reader of an ended stream stay until the stop,
	// which logs out.
	const NResult result = phImage ? ReaderCameraReadImage(*pDevice, Device(pDevice)->hReader, hObject, phImage, &ended)
								   : NSetErrorArgNull("phImage");
	CameraModule::LeaveDeviceNotifying(pDevice, ended);
	return result;
}

CameraModule &Module() noexcept
{
	return TheModule();
}

constexpr char16_t make[] = u"Cisco";

// Formats come from the media reader; without one there are none.
NResult GetFormats(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) noexcept
{
	if (!parhFormats) return NSetErrorArgNull("parhFormats");
	if (!pFormatCount) return NSetErrorArgNull("pFormatCount");
	*parhFormats = nullptr;
	*pFormatCount = 0;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	const CiscoDevice &device = *Device(pDevice);
	NResult result = N_OK;
	if (device.hReader) result = NMediaReaderGetFormats(device.hReader, device.pEntry->mediaType, parhFormats, pFormatCount);
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NResult GetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat) noexcept
{
	if (!phFormat) return NSetErrorArgNull("phFormat");
	*phFormat = nullptr;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	const CiscoDevice &device = *Device(pDevice);
	NResult result = N_OK;
	if (device.hReader) result = NMediaReaderGetCurrentFormat(device.hReader, device.pEntry->mediaType, phFormat);
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NResult SetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	const CiscoDevice &device = *Device(pDevice);
	const NResult result =
		device.hReader ? ReaderCameraSetFormat(device, device.hReader, device.pEntry->mediaType, hFormat, hObject) : N_OK;
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NDeviceModuleOperations MakeOperations() noexcept
{
	NDeviceModuleOperations ops{};
	FillConfiguredCameraOperations<Module, VgxCiscoModuleOf, CiscoDevice, make>(ops);
	ops.StartCameraCapturing = StartCameraCapturing;
	ops.GetCameraFrame = GetCameraFrame;
	ops.GetCaptureDeviceFormats = GetFormats;
	ops.GetCaptureDeviceCurrentFormat = GetCurrentFormat;
	ops.SetCaptureDeviceCurrentFormat = SetCurrentFormat;
	return ops;
}

constexpr CameraModuleTexts texts = {
	.szName = u"VgxCisco", .szTitle = u"Kelvarith Devices Cisco Module 4.1", .szPluginName = u"Cisco"};

constexpr NModuleCreateProc ModuleCreate = CameraModuleCreate<Module, VgxCiscoModuleOf, MakeOperations, texts>;

}

HNModule VgxCiscoModuleOf(void) noexcept
{
	return NModuleOf(ModuleCreate, &hCiscoModule);
}
