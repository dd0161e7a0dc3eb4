/*
 * Wraps the camera manager's C functions in objects: a counted start and stop, a list that makes a
 * camera's wrapper when it is first asked for, and calls on one camera. wxCameraMan::Initialize
 * must come before GetCameras gives a list. The last Uninitialize deletes that list and its
 * wrappers, so a wxCamera pointer taken from it must not be used afterwards. The rest names the
 * kit's camera modules and adds modules to the device manager's plug-in manager, whose wrapper is
 * shared and made on demand.
 */
#include <wxNCameras.h>
#include "CameraListing.h"
#include <wxNText.h>
#include <NDevices.h>
#include <NPluginManager.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>

namespace Tessivar::DeviceManager
{

wxIMPLEMENT_ABSTRACT_CLASS(wxCamera, wxNObject);

wxCamera::wxCamera(HCamera handle) : wxNObject(handle, CameraTypeOf(), false)
{
}

NInt wxCamera::GetVideoFormats(CameraVideoFormat *arFormats)
{
	return CheckResult(CameraGetVideoFormats(GetHandle(), arFormats));
}

std::vector<CameraVideoFormat> wxCamera::GetVideoFormatList()
{
	// The first call, with no array, gives the count that sizes the vector; the second fills it.
	// The second count wins: with room for 8 and 6 filled in, the list is cut to 6 rather than
	// ending in blank entries.
	std::vector<CameraVideoFormat> formats(static_cast<size_t>(GetVideoFormats(nullptr)));
	if (!formats.empty()) formats.resize(static_cast<size_t>(GetVideoFormats(formats.data())));
	return formats;
}

CameraVideoFormat wxCamera::GetCurrentVideoFormat()
{
	CameraVideoFormat format{};
	CheckResult(CameraGetCurrentVideoFormat(GetHandle(), &format));
	return format;
}

void wxCamera::SetCurrentVideoFormat(const CameraVideoFormat &format)
{
	CheckResult(CameraSetCurrentVideoFormat(GetHandle(), &format));
}

void wxCamera::StartCapturing()
{
	CheckResult(CameraStartCapturing(GetHandle()));
}

void wxCamera::StopCapturing()
{
	CheckResult(CameraStopCapturing(GetHandle()));
}

bool wxCamera::IsCapturing()
{
	NBool capturing = NFalse;
	CheckResult(CameraIsCapturing(GetHandle(), &capturing));
	return capturing != NFalse;
}

wxString wxCamera::GetId()
{
	const HCamera handle = GetHandle();
	const NInt length = CheckResult(CameraGetIdW(handle, nullptr));
	// One unit more than the reported length, for the closing null: an id of 10 units takes a
	// buffer of 11, and the string is built from the first 10.
	std::u16string id(static_cast<size_t>(length) + 1, u'\0');
	CheckResult(CameraGetIdW(handle, id.data()));
	return wxNToString(id.data(), static_cast<NSizeType>(length));
}

Images::wxNImage *wxCamera::GetFrame()
{
	HNImage hImage = nullptr;
	CheckResult(CameraGetFrame(GetHandle(), &hImage));
	try
	{
		return Images::wxNImage::FromHandle(hImage);
	}
	catch (...)
	{
		// No wrapper took the image, so its handle is freed here before the exception goes on.
		NObjectFree(hImage);
		throw;
	}
}

bool wxCamera::GetMirrorHorizontal()
{
	return GetParameter<bool>(CAMERA_PARAMETER_MIRROR_HORIZONTAL);
}

void wxCamera::SetMirrorHorizontal(bool value)
{
	SetParameter<bool>(CAMERA_PARAMETER_MIRROR_HORIZONTAL, value);
}

bool wxCamera::GetMirrorVertical()
{
	return GetParameter<bool>(CAMERA_PARAMETER_MIRROR_VERTICAL);
}

void wxCamera::SetMirrorVertical(bool value)
{
	SetParameter<bool>(CAMERA_PARAMETER_MIRROR_VERTICAL, value);
}

wxCameraCollection::~wxCameraCollection()
{
	for (wxCamera *pCamera : cameras_) delete pCamera;
}

wxCamera *wxCameraCollection::Get(NInt index)
{
	if (index < 0 || index >= GetCount()) RaiseArgumentOutOfRange(wxS("index"));
	wxCamera *&pCamera = cameras_[static_cast<size_t>(index)];
	// A slot stays null until its camera is first asked for; later calls return the same wrapper,
	// which the collection deletes.
	if (!pCamera)
	{
		HCamera hCamera = nullptr;
		CheckResult(CameraManGetCamera(index, &hCamera));
		pCamera = new wxCamera(hCamera);
	}
	return pCamera;
}

namespace
{

// Initialize and Uninitialize come from one thread, as the manager's own.
int references = 0;
wxCameraCollection *cameras = nullptr;

}

void wxCameraMan::Initialize()
{
	if (references == 0)
	{
		// Only the first reference lists the cameras.
		const NResult listed = CameraManInitialize();
		CloseCameraListing();
		CheckResult(listed);
		try
		{
			NInt count = 0;
			CheckResult(CameraManGetCameraCount(&count));
			cameras = new wxCameraCollection(count);
		}
		catch (...)
		{
			// Undoes the start above: references is still 0, so a later Uninitialize would return
			// without doing it.
			CameraManUninitialize();
			throw;
		}
	}
	else
		CheckResult(CameraManInitialize());
	++references;
}

void wxCameraMan::Uninitialize()
{
	if (references == 0) return;
	// The count drops before the manager is stopped, so it stays dropped even when the check at
	// the end throws.
	const bool last = --references == 0;
	if (last)
	{
		// Reads the list, so it has to come before the delete.
		NoteGoneCameras(*cameras);
		delete cameras;
		cameras = nullptr;
	}
	SetReportsAside(last);
	const NResult result = CameraManUninitialize();
	SetReportsAside(false);
	CheckResult(result);
}

wxCameraCollection *wxCameraMan::GetCameras() noexcept
{
	return cameras;
}

namespace
{

constexpr CameraModuleEntry kitCameraModules[] = {
	{VgxMediaModuleOf, nullptr},
	{VgxCiscoModuleOf, nullptr},
	{VgxMobotixModuleOf, nullptr},
	{VgxProsillicaModuleOf, u"Cameras/VgxProsillica"},
};

Plugins::wxNPluginManager *devicePluginManager = nullptr;

}

std::span<const CameraModuleEntry> KitCameraModules() noexcept
{
	return kitCameraModules;
}

Plugins::wxNPluginManager *DevicePluginManager()
{
	if (!devicePluginManager)
	{
		HNPluginManager hPluginManager = nullptr;
		CheckResult(NDeviceManagerGetPluginManager(&hPluginManager));
		devicePluginManager = new Plugins::wxNPluginManager(hPluginManager);
	}
	return devicePluginManager;
}

void FreeDevicePluginManager() noexcept
{
	delete devicePluginManager;
	// Null lets the next DevicePluginManager call make a new wrapper.
	devicePluginManager = nullptr;
}

// Modules are added in the order given; an exception leaves those before it added.
void PlugCameraModules(std::span<const CameraModuleEntry> modules)
{
	DevicePluginManager();
	for (const CameraModuleEntry &entry : modules)
	{
		HNPluginManager hPluginManager = nullptr;
		CheckResult(NDeviceManagerGetPluginManager(&hPluginManager));
		HNPlugin hPlugin = nullptr;
		CheckResult(NPluginManagerAddModuleW(hPluginManager, entry.moduleOf(), entry.fileName, &hPlugin));
	}
}

}
