// The media module: its record, the capture devices the media frameworks
// list, the sources of "VgxMedia.ini", and capturing through one media
// reader per device.

#include "MediaCameraModule.h"

#include <CameraModuleRecord.h>
#include <NCheck.h>
#include <NErrors.h>
#include <NMediaSource.h>
#include <NScoped.hpp>
#include <VgxMedia.h>
#include <configured/CameraConfig.h>
#include <configured/CameraNetwork.h>
#include <configured/ReaderCamera.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace
{

// A device the refresh may find: a listed capture device (pEntry NULL) or
// a configured source.
struct Candidate
{
	NMediaType mediaType;
	HNMediaSource hSource;
	const MediaEntry *pEntry;
};

class MediaCameras final : public CameraModule
{
public:
	MediaCameras() noexcept : CameraModule("VgxMedia") {}

protected:
	NResult PlugSteps(const NWChar *szPath) noexcept override;
	void UnplugSteps() noexcept override { entries_.clear(); }
	NResult GatherCandidates(std::vector<const void *> &candidates) noexcept override;
	bool Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept override;
	NResult CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept override;
	void ReleaseCandidates() noexcept override;
	bool StopDevice(CameraDevice *pDevice) noexcept override;

private:
	NResult AddSection(const CameraConfigSection &section) noexcept;
	NResult List(NMediaType mediaType, NUInt32 flags) noexcept;

	std::vector<std::unique_ptr<MediaEntry>> entries_;
	// Set by the file's [AudioSource] and [VideoSource]; kept across plugs.
	NUInt32 audioFlags_ = 0, videoFlags_ = 0;
	std::vector<Candidate> candidates_;
	std::vector<std::pair<HNMediaSource *, NInt>> listings_;
};

MediaCameras &TheModule() noexcept
{
	return *CameraModuleSlot<MediaCameras>();
}

HNModule hMediaModule;

const char *const textKeys[] = {"Id", "DisplayName", "Filename", "Url", nullptr};
const char *const booleanKeys[] = {"UseDirectShow", "UseWindowsMediaFoundation", "PreferDirectShow",
	"AllowDuplicateDevices", nullptr};

// A URL as it may be shown: without the user name and password that may
// come before its host.
std::u16string WithoutCredentials(const std::u16string &url)
{
	const size_t scheme = url.find(u"://");
	const size_t authority = scheme == std::u16string::npos ? 0 : scheme + 3;
	const size_t at = url.find(u'@', authority), path = url.find(u'/', authority);
	if (at == std::u16string::npos || (path != std::u16string::npos && at > path)) return url;
	return url.substr(0, authority) + url.substr(at + 1);
}

NUInt32 SourceFlags(const CameraConfigSection &section) noexcept
{
	return (section.Boolean("UseDirectShow", true) ? 0 : 0x1u) |
		(section.Boolean("UseWindowsMediaFoundation", true) ? 0 : 0x2u) |
		(section.Boolean("PreferDirectShow", false) ? 0x4u : 0) |
		(section.Boolean("AllowDuplicateDevices", false) ? 0x8u : 0);
}

NResult MediaCameras::AddSection(const CameraConfigSection &section) noexcept
{
	const NUInt32 flags = SourceFlags(section);
	if (section.IsNamed("AudioSource")) audioFlags_ = flags;
	if (section.IsNamed("VideoSource")) videoFlags_ = flags;
	const bool camera = section.IsNamed("Camera");
	if (!camera && !section.IsNamed("Microphone")) return N_OK;
	// Of "Url" and "Filename", the one the section gives first counts.
	const char *key = section.FirstGiven("Url", "Filename");
	if (!key) return N_OK;
	auto entry = std::unique_ptr<MediaEntry>(new (std::nothrow) MediaEntry);
	if (!entry) return NSetError(N_E_OUT_OF_MEMORY);
	const NWChar *szName = section.Text(key)->c_str();
	N_CHECK(key[0] == 'U' ? NMediaSourceCreateFromUrl(szName, flags, &entry->hSource)
						  : NMediaSourceCreateFromFile(szName, flags, &entry->hSource));
	try
	{
		if (const std::u16string *pId = section.Text("Id")) entry->id = *pId;
		if (const std::u16string *pName = section.Text("DisplayName")) entry->displayName = *pName;
		entry->mediaType = camera ? nmtVideo : nmtAudio;
		if (key[0] != 'U') entry->fileName = szName;
		else entry->url = WithoutCredentials(szName);
		entries_.push_back(std::move(entry));
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult MediaCameras::PlugSteps(const NWChar *szPath) noexcept
{
	CameraConfigSection section(textKeys, booleanKeys);
	return CameraConfigRead(
		szPath, u"VgxMedia.ini", section, [this](const CameraConfigSection &read) { return AddSection(read); }, true);
}

NResult MediaCameras::List(NMediaType mediaType, NUInt32 flags) noexcept
{
	HNMediaSource *arhDevices = nullptr;
	NInt count = 0;
	N_CHECK(NMediaSourceGetDevices(mediaType, flags, &arhDevices, &count));
	try
	{
		listings_.emplace_back(arhDevices, count);
	}
	catch (...)
	{
		NObjectFreeArray(arhDevices, count);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	try
	{
		for (NInt i = 0; i < count; ++i) candidates_.push_back({mediaType, arhDevices[i], nullptr});
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

// Candidates point into candidates_, which must not move once gathered.
NResult MediaCameras::GatherCandidates(std::vector<const void *> &candidates) noexcept
{
	NResult result = List(nmtAudio, audioFlags_);
	if (result >= 0) result = List(nmtVideo, videoFlags_);
	try
	{
		for (const auto &entry : entries_)
			if (result >= 0) candidates_.push_back({entry->mediaType, entry->hSource, entry.get()});
		for (const Candidate &candidate : candidates_) candidates.push_back(&candidate);
	}
	catch (...)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	return result;
}

// Configured sources match only their own devices, listed devices only the
// device whose source equals theirs.
bool MediaCameras::Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept
{
	const auto &device = *static_cast<const MediaDevice *>(pDevice);
	const auto &candidate = *static_cast<const Candidate *>(pCandidate);
	if (candidate.pEntry || device.pEntry) return candidate.pEntry == device.pEntry;
	NBool equal = NFalse;
	return NObjectEquals(device.hSource, candidate.hSource, &equal) >= 0 && equal;
}

NResult EnsureReader(MediaDevice &device) noexcept;

NResult MediaCameras::CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept
{
	const auto &candidate = *static_cast<const Candidate *>(pCandidate);
	auto device = std::unique_ptr<MediaDevice>(new (std::nothrow) MediaDevice);
	if (!device) return NSetError(N_E_OUT_OF_MEMORY);
	device->pEntry = candidate.pEntry;
	device->mediaType = candidate.mediaType;
	N_CHECK(NObjectClone(candidate.hSource, &device->hSource));
	// A configured file that cannot be read is offered as no device: the
	// reason is reported, and the next refresh tries again.  (A URL is
	// reached only when capturing starts.)
	if (candidate.pEntry && !candidate.pEntry->fileName.empty())
		if (const NResult result = EnsureReader(*device); result < 0)
		{
			try
			{
				const std::u16string message = u"Cannot read the configured file " + candidate.pEntry->fileName;
				NErrorSetLastW(result, message.c_str(), nullptr, 0, nullptr, NTrue);
			}
			catch (...)
			{
				// The reader's own error is reported alone.
			}
			NErrorSuppress(result);
			return N_OK;
		}
	*ppDevice = device.release();
	return N_OK;
}

void MediaCameras::ReleaseCandidates() noexcept
{
	candidates_.clear();
	for (const auto &[arhDevices, count] : listings_) NObjectFreeArray(arhDevices, count);
	listings_.clear();
}

MediaDevice *Device(CameraDevice *pDevice) noexcept
{
	return static_cast<MediaDevice *>(pDevice);
}

// A stop the reader refuses is not reported: the device ends capturing
// all the same, as it does when it goes.
bool MediaCameras::StopDevice(CameraDevice *pDevice) noexcept
{
	NKeptError kept;
	if (MediaDevice &device = *Device(pDevice); device.hReader) NMediaReaderStop(device.hReader);
	const bool wasCapturing = pDevice->capturing;
	pDevice->capturing = false;
	return wasCapturing;
}

// The device's reader, made on first need (device lock held): for a file
// when the device is made, so that a file that cannot be read is no device.
NResult EnsureReader(MediaDevice &device) noexcept
{
	if (device.hReader) return N_OK;
	return NMediaReaderCreate(device.hSource, device.mediaType, 1, 0, &device.hReader);
}

// What a call makes without the device lock: a reader over a copy of the
// device's source (a stream's is made over the network), started when the
// call is a start.
struct MediaReaderJob
{
	HNMediaSource hSource = nullptr;
	NMediaType mediaType = nmtVideo;
	HNMediaReader hReader = nullptr;

	MediaReaderJob() = default;
	MediaReaderJob(const MediaReaderJob &) = delete;
	MediaReaderJob &operator=(const MediaReaderJob &) = delete;
	~MediaReaderJob()
	{
		NObjectFree(hReader);
		NObjectFree(hSource);
	}
};

// Keeps why the device's reader could not be made (the current error).
void KeepOpenFailure(MediaDevice &device, NResult result) noexcept
{
	try
	{
		const HNError hError = NErrorGetLast();
		const NResult length = NErrorGetMessageA(hError, nullptr, 0);
		std::string message(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
		if (length > 0 && NErrorGetMessageA(hError, message.data(), static_cast<NInt>(message.size())) >= 0)
			message.resize(static_cast<size_t>(length));
		else
			message.clear();
		device.openFailureMessage = std::move(message);
		device.openFailure = result;
	}
	catch (...)
	{
		// Not kept: the next call tries again.
	}
}

// A stream at a Url that could not be reached names its camera (by its Url,
// never its credentials) and what to check; so does one that answered with
// what is not a stream's answer (made: the reader was being made).  The
// code stays.
NResult NamedStreamFailure(const MediaEntry &entry, NResult result, bool made) noexcept
{
	const char16_t *szWhat = nullptr;
	if (result == N_E_TIMEOUT)
		szWhat = u"did not answer in time: check that the camera is on and that the address and port of its Url in "
				 u"VgxMedia.ini are right";
	else if (result == N_E_SOCKET || result == N_E_WIN32 || result == N_E_SYS)
		szWhat = u"could not be reached: check that the camera is on and that the address and port of its Url in "
				 u"VgxMedia.ini are right";
	else if (result == N_E_FAILED && made)
		return CameraNamedFailure(result, u"The", entry.displayName.value_or(entry.id.value_or(u"")), {},
			u"gave no stream at its Url: check that Url in VgxMedia.ini names a stream that the camera serves");
	if (!szWhat) return result;
	std::string url;
	bool narrowed;
	{
		NKeptError kept;
		narrowed = CameraConfigSection::Narrow(entry.url, &url) >= 0;
	}
	if (!narrowed) return result;
	return CameraNamedFailure(result, u"The", entry.displayName.value_or(entry.id.value_or(u"")), url, szWhat);
}

// Runs the reader's making (and, for a start, its start) on a job thread
// and waits for it without the device lock, so that the device's other
// calls answer meanwhile and a stop or the device's end ends the wait at
// once.  hReader is the device's reader, handed to a start (NULL: the job
// makes one).  true: the device lock is held again and *pResult is the
// job's result, its reader in *pMade; false: no lock is held and *pResult
// says why.
bool ReaderOffLock(NModuleDeviceHandle hDevice, CameraDevice *&pDevice, HNMediaReader hReader, bool start,
	std::shared_ptr<MediaReaderJob> *pMade, NResult *pResult) noexcept
{
	MediaDevice &device = *Device(pDevice);
	std::shared_ptr<MediaReaderJob> made;
	std::shared_ptr<CameraJob> job;
	NResult result = N_OK;
	try
	{
		made = std::make_shared<MediaReaderJob>();
		made->hReader = hReader;
		made->mediaType = device.mediaType;
		if (!hReader) result = NObjectClone(device.hSource, &made->hSource);
		if (result >= 0 && !start) device.waits.reserve(device.waits.size() + 1);
	}
	catch (...)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	if (result >= 0)
		result = CameraJob::Start(
			[made, start] {
				MediaReaderJob &work = *made;
				if (!work.hReader) N_CHECK(NMediaReaderCreate(work.hSource, work.mediaType, 1, 0, &work.hReader));
				return start ? NMediaReaderStart(work.hReader) : N_OK;
			},
			[made, start] {
				if (start && made->hReader) NMediaReaderStop(made->hReader);
			},
			&job);
	if (result < 0)
	{
		// A start that could not begin leaves the device its reader.
		if (made)
			std::swap(Device(pDevice)->hReader, made->hReader);
		else
			Device(pDevice)->hReader = hReader;
		*pResult = result;
		return true;
	}
	if (start)
		pDevice->startWait = job;
	else
		pDevice->waits.push_back(job);
	CameraWait::Outcome outcome;
	if (!TheModule().AwaitCamera(hDevice, pDevice, job, -1, &outcome))
	{
		*pResult = CameraModule::Stopped();
		return false;
	}
	*pResult = job->Take();
	const MediaEntry *pEntry = Device(pDevice)->pEntry;
	if (pEntry && pEntry->fileName.empty()) *pResult = NamedStreamFailure(*pEntry, *pResult, !made->hReader);
	if (*pResult < 0 && !made->hReader) KeepOpenFailure(*Device(pDevice), *pResult);
	*pMade = std::move(made);
	return true;
}

// Whether the calling thread wants no camera reached over the network and
// the device's reader would be made over it (a configured Url).
bool AnswersFromKnown(const MediaDevice &device) noexcept
{
	return CameraAnswerFromKnown::Active() && device.pEntry && device.pEntry->fileName.empty();
}

// Runs work on a device's reader with the device lock held.  A reader that could not be made is not tried again (a stream that
// does not answer would hold every call for its wait): the call fails at
// once as the making did, until a start.  While the device starts, its
// reader is the start's: work is not run and the call answers as for a
// device without a reader (success), as it does when the thread answers
// from what is known and the reader would be made over the network.
template <typename Work>
NResult WithReader(NModuleDeviceHandle hDevice, Work work) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	NResult result = N_OK;
	if (!Device(pDevice)->hReader && !pDevice->startWait && Device(pDevice)->openFailure < 0)
	{
		const MediaDevice &device = *Device(pDevice);
		result = NSetError(device.openFailure, device.openFailureMessage.empty() ? nullptr : device.openFailureMessage.c_str());
	}
	else if (!Device(pDevice)->hReader && !pDevice->startWait && !AnswersFromKnown(*Device(pDevice)))
	{
		std::shared_ptr<MediaReaderJob> made;
		if (!ReaderOffLock(hDevice, pDevice, nullptr, false, &made, &result)) return result;
		// A reader made meanwhile by another call, or a start under way,
		// keeps the device's; this one goes.
		if (result >= 0 && !Device(pDevice)->hReader && !pDevice->startWait)
		{
			Device(pDevice)->hReader = made->hReader;
			made->hReader = nullptr;
		}
	}
	if (result >= 0 && !pDevice->startWait && Device(pDevice)->hReader) result = work(*Device(pDevice));
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NDeviceType GetSupportedTypes() noexcept
{
	return ndtCamera | ndtMicrophone;
}

NResult GetDeviceType(NModuleDeviceHandle hDevice, NDeviceType *pValue) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::module, &pDevice));
	NResult result = N_OK;
	if (!pValue)
		result = NSetErrorArgNull("pValue");
	else
		*pValue = Device(pDevice)->mediaType == nmtAudio ? ndtMicrophone : ndtCamera;
	TheModule().LeaveModule();
	return result;
}

// The configured Id or display name, else the source's own.
template <bool id, typename TChar>
NInt DeviceText(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::module, &pDevice));
	const MediaDevice &device = *Device(pDevice);
	const auto *pText = device.pEntry ? &(id ? device.pEntry->id : device.pEntry->displayName) : nullptr;
	NInt result;
	if (pText && *pText)
		result = CameraCopyText(**pText, szValue, valueSize);
	else if constexpr (std::is_same_v<TChar, NAChar>)
		result = (id ? NMediaSourceGetIdA : NMediaSourceGetDisplayNameA)(device.hSource, szValue, valueSize);
	else
		result = (id ? NMediaSourceGetIdW : NMediaSourceGetDisplayNameW)(device.hSource, szValue, valueSize);
	TheModule().LeaveModule();
	return result;
}

NResult StartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged, void *pParam) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	NResult result = CameraModule::BeginStart(pDevice, pCapturingChanged, pParam);
	if (result >= 0)
	{
		// The device's reader goes with the start and comes back with it; a
		// start that a stop ended takes it along.
		MediaDevice &device = *Device(pDevice);
		const HNMediaReader hReader = device.hReader;
		device.hReader = nullptr;
		// A start reaches the stream again, whatever failed before.
		device.openFailure = N_OK;
		device.openFailureMessage.clear();
		std::shared_ptr<MediaReaderJob> made;
		if (!ReaderOffLock(hDevice, pDevice, hReader, true, &made, &result)) return result;
		MediaDevice &started = *Device(pDevice);
		if (made && made->hReader)
		{
			// A reader made for another call meanwhile gives way to the
			// start's.
			NObjectFree(started.hReader);
			started.hReader = made->hReader;
			made->hReader = nullptr;
		}
	}
	if (result >= 0) pDevice->capturing = true;
	CameraModule::LeaveDeviceNotifying(pDevice, result >= 0);
	return result;
}

// A device that does not capture for hObject gives nothing, and needs no
// reader to say so (one over a URL would reach the network); a capturing
// device has the reader its start made.
template <typename THandle, NResult (*read)(CameraDevice &, HNMediaReader, HNDevice, THandle *, bool *)>
NResult ReadEntry(NModuleDeviceHandle hDevice, THandle *phValue, HNDevice hObject) noexcept
{
	if (!phValue) return NSetErrorArgNull(std::is_same_v<THandle, HNImage> ? "phImage" : "phSoundBuffer");
	*phValue = nullptr;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	MediaDevice &device = *Device(pDevice);
	bool ended = false;
	const NResult result = device.hReader ? read(device, device.hReader, hObject, phValue, &ended) : N_OK;
	CameraModule::LeaveDeviceNotifying(pDevice, ended);
	return result;
}

NResult GetFormats(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) noexcept
{
	if (!parhFormats) return NSetErrorArgNull("parhFormats");
	if (!pFormatCount) return NSetErrorArgNull("pFormatCount");
	*parhFormats = nullptr;
	*pFormatCount = 0;
	return WithReader(hDevice, [&](MediaDevice &device) {
		return NMediaReaderGetFormats(device.hReader, device.mediaType, parhFormats, pFormatCount);
	});
}

NResult GetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat) noexcept
{
	if (!phFormat) return NSetErrorArgNull("phFormat");
	*phFormat = nullptr;
	return WithReader(hDevice, [&](MediaDevice &device) {
		return NMediaReaderGetCurrentFormat(device.hReader, device.mediaType, phFormat);
	});
}

NResult SetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject) noexcept
{
	return WithReader(hDevice, [&](MediaDevice &device) {
		return ReaderCameraSetFormat(device, device.hReader, device.mediaType, hFormat, hObject);
	});
}

CameraModule &Module() noexcept
{
	return TheModule();
}

using Entries = CameraModuleEntries<Module, VgxMediaModuleOf>;

NDeviceModuleOperations MakeOperations() noexcept
{
	NDeviceModuleOperations ops{};
	ops.GetSupportedDeviceTypes = GetSupportedTypes;
	ops.RefreshDevices = Entries::RefreshDevices;
	ops.GetDeviceType = GetDeviceType;
	ops.GetDeviceIdA = DeviceText<true, NAChar>;
	ops.GetDeviceIdW = DeviceText<true, NWChar>;
	ops.GetDeviceDisplayNameA = DeviceText<false, NAChar>;
	ops.GetDeviceDisplayNameW = DeviceText<false, NWChar>;
	ops.StartCameraCapturing = StartCapturing;
	ops.GetCameraFrame = ReadEntry<HNImage, ReaderCameraReadImage>;
	ops.StopCameraCapturing = Entries::StopCapturing;
	ops.IsCameraCapturing = Entries::IsCapturing;
	ops.GetCaptureDeviceFormats = GetFormats;
	ops.GetCaptureDeviceCurrentFormat = GetCurrentFormat;
	ops.SetCaptureDeviceCurrentFormat = SetCurrentFormat;
	ops.GetMicrophoneSoundSample = ReadEntry<HNSoundBuffer, ReaderCameraReadSound>;
	return ops;
}

constexpr CameraModuleTexts texts = {
	.szName = u"VgxMedia",
	.szTitle = u"Kelvarith Devices Media Module 4.1",
	.szPluginName = u"Media",
	.szProduct = u"Kelvarith Devices General Modules",
	.priority = 1,
	.szIncompatiblePlugins = u"VgxVideoCapture"};

constexpr NModuleCreateProc ModuleCreate = CameraModuleCreate<Module, VgxMediaModuleOf, MakeOperations, texts>;

}

HNModule VgxMediaModuleOf(void) noexcept
{
	return NModuleOf(ModuleCreate, &hMediaModule);
}
