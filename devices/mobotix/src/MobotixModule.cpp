// The MOBOTIX module: its record, the cameras of "VgxMobotix.ini", naming,
// the formats of the capture and the MxPEG component framework.

#include "MobotixModule.h"

#include <CameraModuleRecord.h>
#include <NCheck.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NScoped.hpp>
#include <VgxMobotix.h>
#include <configured/CameraConfig.h>
#include <configured/ConfiguredEntries.h>

#include <memory>
#include <vector>

// Turns the sections of the configuration file into entries, builds a device record for an entry
// and answers the format calls on it. PlugSteps fills entries_ and framework_, and UnplugSteps
// drops both. GatherCandidates offers the entries' addresses, and CreateDevice stores such an
// address in the device, where Matches compares it later. The format functions bracket their use
// of hCurrentFormat with Enter and LeaveDevice. MakeOperations joins them with the capture
// functions for the module's creation.
MobotixDevice::~MobotixDevice()
{
	// Goes first, because it takes queueLock, which the last step disposes of.
	EmptyQueue();
	NObjectFree(hFrameEvent);
	NObjectFree(hCurrentFormat);
	NObjectFree(hReceiveError);
	NObjectFree(hDecodeError);
	NMonitorDispose(&queueLock);
}

// Frees the pixels before the clear drops the pointers to them, and resets queuedBytes in the same
// lock so that the count matches the queue. hFrameEvent is left as it is, so a caller that goes on
// using the device has to see to the event itself.
void MobotixDevice::EmptyQueue() noexcept
{
	NMonitorLock held(&queueLock);
	for (Mxm::Frame &frame : queue) Mxm::MxmFreeFrame(frame.pPixels);
	queue.clear();
	queuedBytes = 0;
	refusal.clear();
	refused = false;
}

namespace
{

constexpr char16_t configFile[] = u"VgxMobotix.ini";

class Mobotix final : public CameraModule
{
public:
	Mobotix() noexcept : CameraModule("VgxMobotix") {}
	Mxm::ComponentFramework *Framework() noexcept { return framework_.get(); }

protected:
	NResult PlugSteps(const NWChar *szPath) noexcept override;
	bool NothingSetUp(const NWChar *szPath) const noexcept override
	{
		return !CameraConfigPresent(szPath, configFile);
	}
	// Devices hold plain pointers to these entries, so pEntry must not be followed after this.
	void UnplugSteps() noexcept override
	{
		entries_.clear();
		framework_.reset();
	}
	NResult GatherCandidates(std::vector<const void *> &candidates) noexcept override
	{
		try
		{
			// The addresses stay valid while entries_ grows, since the vector moves its
			// unique_ptrs and not the entries.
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
		// Compares addresses, not ids, so two sections with the same Ip remain two cameras.
		return static_cast<const MobotixDevice *>(pDevice)->pEntry == pCandidate;
	}
	NResult CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept override
	{
		std::unique_ptr<MobotixDevice> device(new (std::nothrow) MobotixDevice);
		if (!device) return NSetError(N_E_OUT_OF_MEMORY);
		device->pEntry = static_cast<const MobotixEntry *>(pCandidate);
		// A failure here returns early, and the unique_ptr deletes the new device; *ppDevice is
		// written on success alone.
		N_CHECK(NSyncEventCreate(NTrue, NFalse, &device->hFrameEvent));
		*ppDevice = device.release();
		return N_OK;
	}
	// Candidates are borrowed from entries_, so there is nothing to give back.
	void ReleaseCandidates() noexcept override {}
	bool StopDevice(CameraDevice *pDevice) noexcept override
	{
		return MobotixStopDevice(static_cast<MobotixDevice *>(pDevice));
	}

private:
	std::vector<std::unique_ptr<MobotixEntry>> entries_;
	std::unique_ptr<Mxm::ComponentFramework> framework_;
};

Mobotix &TheModule() noexcept
{
	return *CameraModuleSlot<Mobotix>();
}

CameraModule &Module() noexcept
{
	return TheModule();
}

HNModule hMobotixModule;

const char *const textKeys[] = {"Id", "DisplayName", "Ip", "Channel", nullptr};
const char *const booleanKeys[] = {"UseMxPEG", nullptr};

// Skips a section that is not named Camera or has no Ip, with N_OK and not as an error. A Camera
// section holding just an Ip gives channel "right", useMxpeg true, and the Ip as both id and
// displayName.
NResult AddEntry(std::vector<std::unique_ptr<MobotixEntry>> &entries, const CameraConfigSection &section) noexcept
{
	const std::u16string *pIp = section.Text("Ip");
	if (!section.IsNamed("Camera") || !pIp) return N_OK;
	auto entry = std::unique_ptr<MobotixEntry>(new (std::nothrow) MobotixEntry);
	if (!entry) return NSetError(N_E_OUT_OF_MEMORY);
	const std::u16string *pChannel = section.Text("Channel"), *pId = section.Text("Id"),
						 *pDisplayName = section.Text("DisplayName");
	N_CHECK(CameraConfigSection::Narrow(*pIp, &entry->ip));
	N_CHECK(CameraConfigSection::Narrow(pChannel ? *pChannel : u"right", &entry->channel));
	entry->useMxpeg = section.Boolean("UseMxPEG", true);
	try
	{
		entry->id = pId ? *pId : *pIp;
		entry->displayName = pDisplayName ? *pDisplayName : *pIp;
		// Comes after the fields are filled, since the move leaves entry empty.
		entries.push_back(std::move(entry));
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult Mobotix::PlugSteps(const NWChar *szPath) noexcept
{
	CameraConfigSection section(textKeys, booleanKeys);
	// A failed read returns before the framework is created; entries added until then stay until
	// UnplugSteps.
	N_CHECK(CameraConfigRead(szPath, configFile, section,
		[this](const CameraConfigSection &read) { return AddEntry(entries_, read); }));
	// Create may throw or return null. Both leave framework_ null on a fresh plug and meet in the
	// one error below.
	try
	{
		framework_ = Mxm::ComponentFramework::Create();
	}
	catch (...)
	{
	}
	if (!framework_) return NSetError(N_E_FAILED, "Failed to initialize Mobotix framework");
	return N_OK;
}

MobotixDevice *Device(CameraDevice *pDevice) noexcept
{
	return static_cast<MobotixDevice *>(pDevice);
}

NResult GetFormats(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) noexcept
{
	if (!parhFormats) return NSetErrorArgNull("parhFormats");
	if (!pFormatCount) return NSetErrorArgNull("pFormatCount");
	*parhFormats = nullptr;
	*pFormatCount = 0;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	NResult result = N_OK;
	// Without a current format the call succeeds with a null array and a count of 0.
	if (HNVideoFormat hFormat = Device(pDevice)->hCurrentFormat)
	{
		void *pBlock = nullptr;
		result = NCAllocRowRaw(1, sizeof(HNMediaFormat), &pBlock);
		auto *arhFormats = static_cast<HNMediaFormat *>(pBlock);
		// When the clone fails the block is freed at once, as the caller gets no pointer to it.
		if (result >= 0 && (result = NObjectClone(hFormat, &arhFormats[0])) < 0) NFree(pBlock);
		if (result >= 0)
		{
			*parhFormats = arhFormats;
			*pFormatCount = 1;
		}
	}
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NResult GetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat) noexcept
{
	if (!phFormat) return NSetErrorArgNull("phFormat");
	*phFormat = nullptr;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	HNVideoFormat hFormat = Device(pDevice)->hCurrentFormat;
	// Hands out a clone, so the caller's format does not depend on the device after LeaveDevice.
	const NResult result = hFormat ? NObjectClone(hFormat, phFormat) : N_OK;
	CameraModule::LeaveDevice(pDevice);
	return result;
}

// Checks the format but stores nothing. The check applies if hObject is the device's own object
// and a current format is known; otherwise the answer is N_OK.
NResult SetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	NResult result = N_OK;
	HNVideoFormat hCurrent = Device(pDevice)->hCurrentFormat;
	if (pDevice->hObject == hObject && hCurrent)
	{
		NBool compatible = NFalse;
		result = NMediaFormatIsCompatibleWith(hFormat, hCurrent, &compatible);
		if (result >= 0 && !compatible) result = NSetError(N_E_ARGUMENT, "Provided media format is not supported");
	}
	CameraModule::LeaveDevice(pDevice);
	return result;
}

constexpr char16_t make[] = u"Mobotix";

NDeviceModuleOperations MakeOperations() noexcept
{
	NDeviceModuleOperations ops{};
	// Runs before the assignments below, so that they have the last word on their entries.
	FillConfiguredCameraOperations<Module, VgxMobotixModuleOf, MobotixDevice, make>(ops);
	ops.StartCameraCapturing = MobotixStartCapturing;
	ops.GetCameraFrame = MobotixGetFrame;
	ops.GetCaptureDeviceFormats = GetFormats;
	ops.GetCaptureDeviceCurrentFormat = GetCurrentFormat;
	ops.SetCaptureDeviceCurrentFormat = SetCurrentFormat;
	return ops;
}

constexpr CameraModuleTexts texts = {
	.szName = u"VgxMobotix", .szTitle = u"Kelvarith Devices Mobotix Module 4.1", .szPluginName = u"Mobotix"};

constexpr NModuleCreateProc ModuleCreate = CameraModuleCreate<Module, VgxMobotixModuleOf, MakeOperations, texts>;

}

CameraModule &MobotixModule() noexcept
{
	return TheModule();
}

// Null until a plug has succeeded and again after an unplug; the module keeps ownership.
Mxm::ComponentFramework *MobotixFramework() noexcept
{
	return TheModule().Framework();
}

HNModule VgxMobotixModuleOf(void) noexcept
{
	return NModuleOf(ModuleCreate, &hMobotixModule);
}
