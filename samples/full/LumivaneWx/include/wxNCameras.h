#ifndef WX_N_CAMERAS_H_INCLUDED
#define WX_N_CAMERAS_H_INCLUDED

// The legacy camera manager's cameras for the programs: a counted start and
// end of the manager and one borrowed wrapper per camera it lists.

#include <NCameraMan.h>
#include <wxNImages.h>
#include <wxNPlugins.h>
#include <span>
#include <vector>

namespace Tessivar::DeviceManager
{

// One camera of the manager; the manager owns the handle.
class N_CLASS_EXPORT wxCamera : public wxNObject
{
public:
	explicit wxCamera(HCamera handle);

	// The number of formats; with arFormats, the records too (ask for the
	// number first).
	NInt GetVideoFormats(CameraVideoFormat *arFormats);
	// All the records, in order.
	std::vector<CameraVideoFormat> GetVideoFormatList();
	CameraVideoFormat GetCurrentVideoFormat();
	void SetCurrentVideoFormat(const CameraVideoFormat &format);
	// The name of the media subtype (the pixel layout, such as RGB24 or L8)
	// of each format of GetVideoFormats, in its order: what tells apart
	// formats of the same size and rate, which the records cannot.  Read
	// from the camera's device; not while it captures.
	std::vector<wxString> GetVideoFormatSubtypeNames();
	// For each of formats (GetVideoFormatList), the subtype name when
	// another format has the same record, else empty: what a list of the
	// formats shows to tell those apart.  The device is asked only when two
	// records are the same; not while the camera captures.
	std::vector<wxString> GetVideoFormatDistinctions(const std::vector<CameraVideoFormat> &formats);
	// Makes the format at index of GetVideoFormats current, also where
	// another format has the same record.  Not while the camera captures.
	void SetCurrentVideoFormatAt(NInt index);
	// The index in GetVideoFormats of the format the camera is in, its
	// pixel layout included where formats share a record (the device is
	// then asked; not while the camera captures); -1 when none is.
	NInt GetCurrentVideoFormatIndex();
	void StartCapturing();
	void StopCapturing();
	// False once capturing stopped, also by itself: a camera over a video
	// file stops at the file's end and gives no frame after it.
	bool IsCapturing();
	// Empty while the camera can be used; else why not, in the kit's words
	// ("Device is not available" once its device went).  A camera stays in
	// the collection when its device goes (NCameraMan.h), so a camera
	// choice asks this of each camera it would offer.  Reaches the device;
	// not while another thread starts the camera.
	wxString GetUnavailableReason();

	wxString GetId();
	// The camera's current frame, the caller's; NULL when it has none.
	Images::wxNImage *GetFrame();
	// Whether the camera mirrors the frames it delivers, left-right and
	// top-bottom; a change holds from the next frame taken.
	bool GetMirrorHorizontal();
	void SetMirrorHorizontal(bool value);
	bool GetMirrorVertical();
	void SetMirrorVertical(bool value);

	wxDECLARE_ABSTRACT_CLASS(wxCamera);
};

// Whether two records are the same format to the camera: size and rate,
// compared exactly.
inline bool SameVideoFormat(const CameraVideoFormat &a, const CameraVideoFormat &b) noexcept
{
	return a.Width == b.Width && a.Height == b.Height && a.FrameRate == b.FrameRate;
}

// What a camera choice offers (wxCameraMan::GetChoice).
struct wxCameraChoice
{
	// The collection's cameras that can be used, in its order; borrowed
	// from the collection, valid while it is.
	std::vector<wxCamera *> cameras;
	// What the user is told where the camera is chosen: "No cameras
	// found." when none can be used, then the kit's reports
	// (wxCameraMan::GetReports), then one line for each camera left out
	// because its device went, naming it: "<camera id>: <why>", also for a
	// camera whose device had gone when the last collection was dropped
	// and that is not listed again.  Empty when there is nothing to tell.
	wxString text;
};

// What a program tells the user of a camera whose start failed, as both
// programs say it: the camera's id, the kit's reason, what to check on the
// camera and its settings, and then what the user can do next (then, the end
// of the sentence without its full stop, such as "click Next again, or
// choose another camera").
N_CLASS_EXPORT wxString CameraStartFailureText(const wxString &cameraId, const wxString &reason, const wxString &then);

// The wrappers of the manager's cameras, in its order, made on first use.
class N_CLASS_EXPORT wxCameraCollection
{
public:
	explicit wxCameraCollection(NInt count) : cameras_(count) {}
	~wxCameraCollection();
	wxCameraCollection(const wxCameraCollection &) = delete;
	wxCameraCollection &operator=(const wxCameraCollection &) = delete;

	NInt GetCount() const noexcept { return static_cast<NInt>(cameras_.size()); }
	wxCamera *Get(NInt index);

private:
	std::vector<wxCamera *> cameras_;
};

class N_CLASS_EXPORT wxCameraMan
{
public:
	// Counts one reference of the camera manager; the first also builds the
	// collection.  A failure throws and counts nothing.
	static void Initialize();
	// Drops one reference; the last deletes the collection and lets the
	// manager go.  It first notes the cameras whose devices went, which the
	// next choice names (GetChoice); the kit's reports made while the
	// manager lets its cameras go are printed but not kept for the next
	// listing: they name no camera, and say no more than those lines.
	static void Uninitialize();
	// NULL while nobody holds a reference.
	static wxCameraCollection *GetCameras() noexcept;
	// The messages of the kit's reports made up to the last building of the
	// collection since the one before, each once, in order: why cameras
	// are missing from it (a configured file that cannot be read, a camera
	// that cannot start).  Kept from StartCameraReports on.
	static std::vector<wxString> GetReports();
	// The cameras a camera choice offers now, and what it tells the user
	// about them; no cameras and the reports alone while nobody holds a
	// reference.  Asks each camera of the collection whether it can be used
	// (wxCamera::GetUnavailableReason).
	static wxCameraChoice GetChoice();
	// GetChoice's text.
	static wxString GetListingText();
};

// The kit's reports of what it drops rather than returns (a camera a module
// leaves out, and why) are printed on the standard error stream from
// StartCameraReports on, and those of a camera listing kept; the programs
// call it right after the kit's start and StopCameraReports before its
// clean-up.
N_CLASS_EXPORT void StartCameraReports();
N_CLASS_EXPORT void StopCameraReports() noexcept;

// The wrapper of the device manager's plug-in manager, made on first use
// (the first plugging) and mirroring every plug-in added after it.
N_CLASS_EXPORT Plugins::wxNPluginManager *DevicePluginManager();
// Frees that wrapper; the programs call it before the kit's clean-up.
N_CLASS_EXPORT void FreeDevicePluginManager() noexcept;

// A camera module the programs carry, with the file name it is plugged
// under (NULL: none).
struct CameraModuleEntry
{
	HNModule (*moduleOf)();
	const NChar *fileName;
};

// The camera modules built into the kit, in the order the programs plug
// them.
N_CLASS_EXPORT std::span<const CameraModuleEntry> KitCameraModules() noexcept;
// Adds each module to the device manager's plug-in manager in order; the
// first failure throws its wrapper exception, and the modules added before
// it stay added.
N_CLASS_EXPORT void PlugCameraModules(std::span<const CameraModuleEntry> modules);

}

#endif
