// The simulated camera library.  One lock guards the camera list and every
// camera's state; callbacks run on the library's own threads with that lock
// released, and clearing, ending and uninitialising wait for callbacks that
// are running to return.

#include <PvApi.h>

#include "PngFrames.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct QueuedFrame
{
	tPvFrame *pFrame;
	tPvFrameCallback pCallback;
};

struct Camera
{
	tPvTestCamera description{};
	std::string name, model, serial;
	std::vector<std::string> formats;
	std::vector<PvSimulation::Picture> pictures;
	std::string failFunction;
	tPvErr failCode = ePvErrSuccess;
	unsigned failFrom = 0;
	bool failGone = false; // the failing call finds the camera unplugged
	std::map<std::string, unsigned> calls;
	double unplugSeconds = 0;
	bool fromTest = false;

	std::string pixelFormat;
	bool open = false;
	bool started = false;   // between PvCaptureStart and PvCaptureEnd
	bool acquiring = false; // between AcquisitionStart and AcquisitionStop/Abort
	bool gone = false;
	std::deque<QueuedFrame> queue;
	tPvUint32 frameIndex = 0;
	unsigned requested = 0;
	tPvErr requestedStatus = ePvErrSuccess;
	unsigned delivering = 0; // callbacks running
	bool stopThread = false;
	std::thread worker;
	std::thread::id workerId;
};

// A camera of PvApi.ini the library could not use, kept for
// PvLeftOutCameraGet.
struct LeftOutCamera
{
	std::string uniqueId, file, reason;
};

struct LinkRegistration
{
	tPvLinkCallback pCallback;
	tPvLinkEvent event;
	void *pContext;
};

struct Library
{
	std::mutex lock;
	std::condition_variable changed;
	bool initialized = false;
	std::vector<std::shared_ptr<Camera>> cameras;
	std::vector<LeftOutCamera> leftOut;
	// Where PvApi.ini is read from when a test chose; else the library's folder.
	std::string iniFolder;
	std::vector<LinkRegistration> links;
	unsigned linkCallsRunning = 0;
	// The timer runs detached: one that has ended is nobody's to join when
	// a program ends without PvUnInitialize.  Uninitialising waits for it.
	bool timerRunning = false;
	bool stopTimer = false;
};

// Never destroyed, and the library is never unmapped (-z nodelete): a
// program may end without PvUnInitialize while the timer, a capture worker
// or a link callback runs, and those threads go on using this state and
// this code until the process is gone.  A destroyed std::thread that still
// runs would end the program with an abort, and a joined one could wait for
// the very thread that is ending the program.
Library &library = *new Library;
std::mutex &lock = library.lock;
std::condition_variable &changed = library.changed;
bool &initialized = library.initialized;
std::vector<std::shared_ptr<Camera>> &cameras = library.cameras;
std::vector<LeftOutCamera> &leftOut = library.leftOut;
std::string &iniFolder = library.iniFolder;
std::vector<LinkRegistration> &links = library.links;
unsigned &linkCallsRunning = library.linkCallsRunning;
bool &timerRunning = library.timerRunning;
bool &stopTimer = library.stopTimer;

unsigned BytesPerPixel(const std::string &format)
{
	if (format == "Mono16") return 2;
	if (format == "Rgb24") return 3;
	if (format == "Rgb48") return 6;
	return 1;
}

tPvUint32 FormatValue(const std::string &format)
{
	if (format == "Mono16") return ePvFmtMono16;
	if (format == "Rgb24") return ePvFmtRgb24;
	if (format == "Rgb48") return ePvFmtRgb48;
	return ePvFmtMono8;
}

bool IsKnownFormat(const std::string &format)
{
	return format == "Mono8" || format == "Mono16" || format == "Rgb24" || format == "Rgb48";
}

std::string Trim(const std::string &text)
{
	const size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string::npos) return {};
	return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> SplitList(const char *list)
{
	std::vector<std::string> items;
	std::stringstream stream(list ? list : "");
	for (std::string item; std::getline(stream, item, ',');)
		if (!Trim(item).empty()) items.push_back(Trim(item));
	return items;
}

// Reads the camera's frame files; relative paths start at folder.
void LoadPictures(Camera &camera, const char *frames, const std::string &folder)
{
	for (const std::string &file : SplitList(frames))
	{
		const std::string path = file[0] == '/' || folder.empty() ? file : folder + "/" + file;
		PvSimulation::Picture picture = PvSimulation::ReadPng(path);
		if (!camera.description.Width && !camera.description.Height)
		{
			camera.description.Width = picture.width;
			camera.description.Height = picture.height;
		}
		if (picture.width != camera.description.Width || picture.height != camera.description.Height)
			throw std::runtime_error(path + " is not of the camera's size");
		camera.pictures.push_back(std::move(picture));
	}
}

// Throws when the description names frame files that cannot be used.
std::shared_ptr<Camera> MakeCamera(const tPvTestCamera &description, const std::string &folder)
{
	auto camera = std::make_shared<Camera>();
	camera->name = description.Name ? description.Name : "";
	camera->model = description.Model ? description.Model : "";
	camera->serial = description.Serial ? description.Serial : "";
	// Only the numbers are kept: the texts belong to the caller.
	camera->description = description;
	camera->description.Name = camera->description.Model = camera->description.Serial = nullptr;
	camera->description.Formats = camera->description.Fail = camera->description.Frames = nullptr;
	camera->formats = SplitList(description.Formats);
	LoadPictures(*camera, description.Frames, folder);
	// Such a camera would be listed, and then never give a frame.
	if (!camera->description.Width || !camera->description.Height)
		throw std::runtime_error("it has no picture size: give Width and Height, or Frames");
	if (std::none_of(camera->formats.begin(), camera->formats.end(), IsKnownFormat))
		throw std::runtime_error("none of its Formats is one it can give (Mono8, Mono16, Rgb24, Rgb48)");
	if (description.Fail)
	{
		std::stringstream fail(description.Fail);
		int code = 0;
		std::string gone;
		fail >> camera->failFunction >> code >> camera->failFrom >> gone;
		camera->failCode = static_cast<tPvErr>(code);
		camera->failGone = gone == "gone";
	}
	// A camera starts in the first format its description lists, as the
	// description's reader expects.
	camera->pixelFormat = *std::find_if(camera->formats.begin(), camera->formats.end(), IsKnownFormat);
	return camera;
}

// Counts the call and tells the injected failure, if one is due (lock held).
tPvErr Injected(Camera &camera, const char *function)
{
	const unsigned n = ++camera.calls[function];
	if (camera.failCode != ePvErrSuccess && camera.failFunction == function && n >= camera.failFrom)
	{
		// Unplugged in the middle of the call: listed no more, and the test
		// meets the camera module before any link event could.
		if (camera.failGone) camera.gone = true;
		return camera.failCode;
	}
	return ePvErrSuccess;
}

Camera *Find(tPvUint32 uniqueId)
{
	for (auto &camera : cameras)
		if (camera->description.UniqueId == uniqueId) return camera.get();
	return nullptr;
}

Camera *FromHandle(tPvHandle handle)
{
	for (auto &camera : cameras)
		if (camera.get() == handle && camera->open) return camera.get();
	return nullptr;
}

void FillPattern(const Camera &camera, tPvFrame &frame, tPvUint32 k)
{
	const unsigned bytes = BytesPerPixel(camera.pixelFormat);
	const unsigned channels = bytes % 3 == 0 ? 3 : 1;
	const bool wide = bytes == 2 || bytes == 6;
	auto *pOut = static_cast<unsigned char *>(frame.ImageBuffer);
	const size_t needed = size_t(frame.Width) * frame.Height * bytes;
	if (!pOut || frame.ImageBufferSize < needed)
	{
		frame.Status = ePvErrBufferTooSmall;
		return;
	}
	const PvSimulation::Picture *pPicture =
		camera.pictures.empty() ? nullptr : &camera.pictures[k % camera.pictures.size()];
	for (tPvUint32 y = 0; y < frame.Height; ++y)
		for (tPvUint32 x = 0; x < frame.Width; ++x)
			for (unsigned c = 0; c < channels; ++c)
			{
				const unsigned word = pPicture ? PvSimulation::Sample(*pPicture, size_t(y) * frame.Width + x, channels, c)
											   : (x + 3 * y + 85 * c + k) % 256 * 257;
				if (wide)
				{
					*pOut++ = static_cast<unsigned char>(word & 0xFF);
					*pOut++ = static_cast<unsigned char>(word >> 8);
				}
				else
					*pOut++ = static_cast<unsigned char>((word + 128) / 257);
			}
	frame.ImageSize = static_cast<tPvUint32>(needed);
}

// Hands one queued frame to its callback (lock held on entry and exit).
void Complete(std::unique_lock<std::mutex> &held, Camera &camera, tPvErr status)
{
	QueuedFrame queued = camera.queue.front();
	camera.queue.pop_front();
	tPvFrame &frame = *queued.pFrame;
	frame.Status = status;
	frame.Format = FormatValue(camera.pixelFormat);
	if (status == ePvErrSuccess) FillPattern(camera, frame, camera.frameIndex);
	frame.FrameCount = camera.frameIndex;
	if (status == ePvErrSuccess && frame.Status == ePvErrSuccess) ++camera.frameIndex;
	++camera.delivering;
	held.unlock();
	if (queued.pCallback) queued.pCallback(&frame);
	held.lock();
	--camera.delivering;
	changed.notify_all();
}

// Whether the worker's loop has something to do (lock held).  Its wait
// checks this first: a change made while a callback ran with the lock
// released was signalled before the worker waited again.
bool HasWork(const Camera &camera)
{
	if (camera.stopThread || camera.requested) return true;
	return camera.gone ? !camera.queue.empty() : camera.description.Rate && camera.acquiring;
}

void Worker(Camera *pCamera)
{
	Camera &camera = *pCamera;
	std::unique_lock<std::mutex> held(lock);
	const auto period = std::chrono::microseconds(camera.description.Rate ? 1000000 / camera.description.Rate : 0);
	auto next = std::chrono::steady_clock::now() + period;
	while (!camera.stopThread)
	{
		if (camera.gone)
		{
			while (!camera.queue.empty()) Complete(held, camera, ePvErrUnplugged);
			camera.requested = 0;
			changed.notify_all();
		}
		else if (camera.requested && camera.acquiring && !camera.queue.empty())
		{
			Complete(held, camera, camera.requestedStatus);
			if (camera.requested) --camera.requested;
			changed.notify_all();
			continue;
		}
		else if (camera.requested && (!camera.acquiring || camera.queue.empty()))
		{
			camera.requested = 0; // nothing to complete: the request ends here
			changed.notify_all();
		}
		if (camera.description.Rate && camera.acquiring && !camera.gone)
		{
			if (changed.wait_until(held, next) == std::cv_status::timeout)
			{
				next += period;
				if (camera.acquiring && !camera.queue.empty() && !camera.gone) Complete(held, camera, ePvErrSuccess);
			}
		}
		else
			changed.wait(held, [&] { return HasWork(camera); });
	}
}

void DeliverLinkEvent(tPvLinkEvent event, tPvUint32 uniqueId)
{
	std::thread([event, uniqueId] {
		std::unique_lock<std::mutex> held(lock);
		const std::vector<LinkRegistration> registered = links;
		++linkCallsRunning;
		held.unlock();
		for (const auto &link : registered)
			if (link.event == event) link.pCallback(link.pContext, 1, event, uniqueId);
		held.lock();
		--linkCallsRunning;
		changed.notify_all();
	}).join();
}

// Ends a camera's capture thread (lock held; the caller is not that thread).
void EndCapture(std::unique_lock<std::mutex> &held, Camera &camera)
{
	camera.queue.clear();
	camera.acquiring = false;
	camera.started = false;
	if (!camera.worker.joinable()) return;
	camera.stopThread = true;
	changed.notify_all();
	std::thread worker = std::move(camera.worker);
	held.unlock();
	worker.join();
	held.lock();
	camera.stopThread = false;
}

tPvErr RemoveCamera(tPvUint32 uniqueId, bool raiseEvent)
{
	std::unique_lock<std::mutex> held(lock);
	Camera *pCamera = Find(uniqueId);
	if (!pCamera) return ePvErrNotFound;
	pCamera->gone = true;
	changed.notify_all();
	changed.wait(held, [&] { return pCamera->queue.empty() || !pCamera->worker.joinable(); });
	const bool raise = raiseEvent && initialized;
	held.unlock();
	if (raise) DeliverLinkEvent(ePvLinkRemove, uniqueId);
	return ePvErrSuccess;
}

std::string LibraryFolder()
{
	Dl_info info{};
	if (!dladdr(reinterpret_cast<const void *>(&LibraryFolder), &info) || !info.dli_fname) return ".";
	std::string path = info.dli_fname;
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Adds the camera of one [Camera] section; throws when it cannot be used.
void ReadCamera(std::map<std::string, std::string> &values, const std::string &folder);

void ReadIni()
{
	leftOut.clear();
	const std::string folder = iniFolder.empty() ? LibraryFolder() : iniFolder;
	const std::string file = folder + "/PvApi.ini";
	std::ifstream in(file);
	if (!in) return;
	std::vector<std::map<std::string, std::string>> sections;
	for (std::string line; std::getline(in, line);)
	{
		line = Trim(line);
		if (line.empty() || line[0] == ';' || line[0] == '#') continue;
		if (line[0] == '[')
		{
			if (line == "[Camera]") sections.emplace_back();
			continue;
		}
		const size_t equal = line.find('=');
		if (equal == std::string::npos || sections.empty()) continue;
		sections.back()[Trim(line.substr(0, equal))] = Trim(line.substr(equal + 1));
	}
	for (auto &values : sections)
		try
		{
			ReadCamera(values, folder);
		}
		catch (const std::exception &e)
		{
			// One camera set up wrongly costs that camera only; the camera
			// module asks why and tells the user.
			leftOut.push_back({values["UniqueId"], file, e.what()});
		}
}

// The number a key gives (read by read), 0 when it is absent.
template <typename TRead>
auto Number(std::map<std::string, std::string> &values, const std::string &key, TRead read)
{
	const std::string &text = values[key];
	if (text.empty()) return decltype(read(text)){};
	try
	{
		return read(text);
	}
	catch (const std::logic_error &)
	{
		throw std::runtime_error(key + " is not a number: " + text);
	}
}

unsigned long Number(std::map<std::string, std::string> &values, const std::string &key)
{
	return Number(values, key, [](const std::string &text) { return std::stoul(text); });
}

// Seconds from the library's start; more than the clock can add to its
// time is refused rather than cast.
double Seconds(std::map<std::string, std::string> &values, const std::string &key)
{
	const double seconds = Number(values, key, [](const std::string &text) { return std::stod(text); });
	const double most = std::chrono::duration<double>(std::chrono::steady_clock::duration::max()).count() / 2;
	if (std::isnan(seconds)) throw std::runtime_error(key + " is not a number: " + values[key]);
	if (!(seconds <= most)) throw std::runtime_error(key + " is out of range: " + values[key]);
	return seconds;
}

void ReadCamera(std::map<std::string, std::string> &values, const std::string &folder)
{
	tPvTestCamera description{};
	description.UniqueId = static_cast<tPvUint32>(Number(values, "UniqueId"));
	description.Name = values["Name"].c_str();
	description.Model = values["Model"].c_str();
	description.Serial = values["Serial"].c_str();
	description.Width = static_cast<tPvUint32>(Number(values, "Width"));
	description.Height = static_cast<tPvUint32>(Number(values, "Height"));
	description.Formats = values["Formats"].c_str();
	description.Rate = static_cast<tPvUint32>(Number(values, "Rate"));
	description.Fail = values.count("Fail") ? values["Fail"].c_str() : nullptr;
	description.Frames = values["Frames"].c_str();
	auto camera = MakeCamera(description, folder);
	camera->unplugSeconds = Seconds(values, "Unplug");
	cameras.push_back(camera);
}

void UnplugCamerasWhenDue(std::unique_lock<std::mutex> &held)
{
	const auto start = std::chrono::steady_clock::now();
	for (;;)
	{
		double nextSeconds = -1;
		tPvUint32 due = 0;
		bool found = false;
		for (auto &camera : cameras)
			if (camera->unplugSeconds > 0 && !camera->gone && (!found || camera->unplugSeconds < nextSeconds))
			{
				nextSeconds = camera->unplugSeconds;
				due = camera->description.UniqueId;
				found = true;
			}
		if (!found) return;
		const auto when = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
			std::chrono::duration<double>(nextSeconds));
		if (changed.wait_until(held, when, [] { return stopTimer; })) return;
		held.unlock();
		RemoveCamera(due, true);
		held.lock();
	}
}

void UnplugTimer()
{
	std::unique_lock<std::mutex> held(lock);
	UnplugCamerasWhenDue(held);
	timerRunning = false;
	changed.notify_all();
}

}

extern "C" {

tPvErr PvInitialize(void)
{
	std::lock_guard<std::mutex> held(lock);
	if (initialized) return ePvErrSuccess;
	cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [](auto &c) { return !c->fromTest; }), cameras.end());
	try
	{
		ReadIni();
	}
	catch (...)
	{
		return ePvErrInternalFault;
	}
	stopTimer = false;
	timerRunning = true;
	try
	{
		std::thread(UnplugTimer).detach();
	}
	catch (...)
	{
		timerRunning = false;
		return ePvErrResources;
	}
	initialized = true;
	return ePvErrSuccess;
}

void PvUnInitialize(void)
{
	std::unique_lock<std::mutex> held(lock);
	if (!initialized) return;
	initialized = false;
	stopTimer = true;
	changed.notify_all();
	changed.wait(held, [] { return !timerRunning; });
	for (auto &camera : cameras)
	{
		EndCapture(held, *camera);
		camera->open = false;
	}
	changed.wait(held, [] { return linkCallsRunning == 0; });
	links.clear();
}

tPvErr PvLinkCallbackRegister(tPvLinkCallback Callback, tPvLinkEvent Event, void *Context)
{
	std::lock_guard<std::mutex> held(lock);
	if (!initialized) return ePvErrBadSequence;
	if (!Callback) return ePvErrBadParameter;
	links.push_back({Callback, Event, Context});
	return ePvErrSuccess;
}

tPvErr PvLinkCallbackUnRegister(tPvLinkCallback Callback, tPvLinkEvent Event)
{
	std::unique_lock<std::mutex> held(lock);
	if (!initialized) return ePvErrBadSequence;
	auto it = std::find_if(links.begin(), links.end(),
		[&](const LinkRegistration &link) { return link.pCallback == Callback && link.event == Event; });
	if (it == links.end()) return ePvErrNotFound;
	links.erase(it);
	changed.wait(held, [] { return linkCallsRunning == 0; });
	return ePvErrSuccess;
}

tPvUint32 PvCameraCount(void)
{
	std::lock_guard<std::mutex> held(lock);
	if (!initialized) return 0;
	return static_cast<tPvUint32>(
		std::count_if(cameras.begin(), cameras.end(), [](auto &camera) { return !camera->gone; }));
}

tPvUint32 PvCameraListEx(tPvCameraInfoEx *List, tPvUint32 ListLength, tPvUint32 *pConnectedNum, tPvUint32 Size)
{
	std::lock_guard<std::mutex> held(lock);
	if (!initialized || Size != sizeof(tPvCameraInfoEx)) return 0;
	tPvUint32 filled = 0, connected = 0;
	for (auto &camera : cameras)
	{
		if (camera->gone) continue;
		++connected;
		if (!List || filled >= ListLength) continue;
		tPvCameraInfoEx &info = List[filled++];
		std::memset(&info, 0, sizeof info);
		info.StructVer = 1;
		info.UniqueId = camera->description.UniqueId;
		std::strncpy(info.CameraName, camera->name.c_str(), sizeof info.CameraName - 1);
		std::strncpy(info.ModelName, camera->model.c_str(), sizeof info.ModelName - 1);
		std::strncpy(info.SerialNumber, camera->serial.c_str(), sizeof info.SerialNumber - 1);
		info.PermittedAccess = ePvAccessMaster | ePvAccessMonitor;
	}
	if (pConnectedNum) *pConnectedNum = connected;
	return filled;
}

tPvErr PvCameraOpen(tPvUint32 UniqueId, tPvAccessFlags AccessFlag, tPvHandle *pCamera)
{
	std::lock_guard<std::mutex> held(lock);
	if (!initialized) return ePvErrBadSequence;
	if (!pCamera) return ePvErrBadParameter;
	Camera *camera = Find(UniqueId);
	if (!camera || camera->gone) return ePvErrNotFound;
	if (tPvErr code = Injected(*camera, "PvCameraOpen")) return code;
	if (camera->open && AccessFlag == ePvAccessMaster) return ePvErrAccessDenied;
	camera->open = true;
	*pCamera = camera;
	return ePvErrSuccess;
}

tPvErr PvCameraClose(tPvHandle Camera)
{
	std::unique_lock<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (tPvErr code = Injected(*camera, "PvCameraClose")) return code;
	EndCapture(held, *camera);
	camera->open = false;
	return ePvErrSuccess;
}

tPvErr PvAttrUint32Get(tPvHandle Camera, const char *Name, tPvUint32 *pValue)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!Name || !pValue) return ePvErrBadParameter;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvAttrUint32Get")) return code;
	const std::string name = Name;
	if (name == "TotalBytesPerFrame")
		*pValue = camera->description.Width * camera->description.Height * BytesPerPixel(camera->pixelFormat);
	else if (name == "PacketSize")
		*pValue = 8228;
	else if (name == "Width")
		*pValue = camera->description.Width;
	else if (name == "Height")
		*pValue = camera->description.Height;
	else
		return ePvErrNotFound;
	return ePvErrSuccess;
}

tPvErr PvAttrEnumGet(tPvHandle Camera, const char *Name, char *pBuffer, unsigned long BufferSize, unsigned long *pSize)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!Name || std::strcmp(Name, "PixelFormat") != 0) return ePvErrNotFound;
	if (pSize) *pSize = camera->pixelFormat.size();
	if (!pBuffer || BufferSize <= camera->pixelFormat.size()) return ePvErrBadParameter;
	std::strcpy(pBuffer, camera->pixelFormat.c_str());
	return ePvErrSuccess;
}

tPvErr PvAttrEnumSet(tPvHandle Camera, const char *Name, const char *Value)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!Name || !Value) return ePvErrBadParameter;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvAttrEnumSet")) return code;
	const std::string name = Name;
	if (name == "PixelFormat")
	{
		if (!IsKnownFormat(Value) ||
			std::find(camera->formats.begin(), camera->formats.end(), Value) == camera->formats.end())
			return ePvErrOutOfRange;
		if (camera->started) return ePvErrForbidden;
		camera->pixelFormat = Value;
		return ePvErrSuccess;
	}
	if (name == "AcquisitionMode" || name == "FrameStartTriggerMode" || name == "ExposureMode") return ePvErrSuccess;
	return ePvErrNotFound;
}

tPvErr PvAttrFloat32Get(tPvHandle Camera, const char *Name, tPvFloat32 *pValue)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!Name || !pValue) return ePvErrBadParameter;
	if (std::strcmp(Name, "FrameRate") != 0) return ePvErrNotFound;
	*pValue = static_cast<tPvFloat32>(camera->description.Rate);
	return ePvErrSuccess;
}

tPvErr PvCaptureAdjustPacketSize(tPvHandle Camera, tPvUint32 MaximumPacketSize)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvCaptureAdjustPacketSize")) return code;
	return MaximumPacketSize ? ePvErrSuccess : ePvErrBadParameter;
}

tPvErr PvCaptureStart(tPvHandle Camera)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvCaptureStart")) return code;
	if (camera->started) return ePvErrBadSequence;
	camera->started = true;
	camera->frameIndex = 0;
	camera->worker = std::thread(Worker, camera);
	return ePvErrSuccess;
}

tPvErr PvCaptureQueueFrame(tPvHandle Camera, tPvFrame *pFrame, tPvFrameCallback Callback)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!pFrame) return ePvErrBadParameter;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvCaptureQueueFrame")) return code;
	if (!camera->started) return ePvErrBadSequence;
	if (camera->queue.size() >= 16) return ePvErrQueueFull;
	// The frame's geometry is known as soon as it is queued.
	pFrame->Width = camera->description.Width;
	pFrame->Height = camera->description.Height;
	pFrame->Format = FormatValue(camera->pixelFormat);
	pFrame->Status = ePvErrSuccess;
	camera->queue.push_back({pFrame, Callback});
	changed.notify_all();
	return ePvErrSuccess;
}

tPvErr PvCommandRun(tPvHandle Camera, const char *Command)
{
	std::lock_guard<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (!Command) return ePvErrBadParameter;
	if (camera->gone) return ePvErrUnplugged;
	if (tPvErr code = Injected(*camera, "PvCommandRun")) return code;
	const std::string command = Command;
	if (command == "AcquisitionStart")
		camera->acquiring = true;
	else if (command == "AcquisitionStop" || command == "AcquisitionAbort")
		camera->acquiring = false;
	else
		return ePvErrNotFound;
	changed.notify_all();
	return ePvErrSuccess;
}

tPvErr PvCaptureQueueClear(tPvHandle Camera)
{
	std::unique_lock<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (tPvErr code = Injected(*camera, "PvCaptureQueueClear")) return code;
	camera->queue.clear();
	if (std::this_thread::get_id() != camera->worker.get_id())
		changed.wait(held, [&] { return camera->delivering == 0; });
	return ePvErrSuccess;
}

tPvErr PvCaptureEnd(tPvHandle Camera)
{
	std::unique_lock<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	if (tPvErr code = Injected(*camera, "PvCaptureEnd")) return code;
	if (std::this_thread::get_id() == camera->worker.get_id()) return ePvErrBadSequence;
	EndCapture(held, *camera);
	return ePvErrSuccess;
}

tPvErr PvCaptureWaitForFrameDone(tPvHandle Camera, tPvFrame *pFrame, unsigned long Timeout)
{
	std::unique_lock<std::mutex> held(lock);
	::Camera *camera = FromHandle(Camera);
	if (!camera) return ePvErrBadHandle;
	auto queued = [&] {
		return std::any_of(camera->queue.begin(), camera->queue.end(),
			[&](const QueuedFrame &q) { return q.pFrame == pFrame; });
	};
	if (!changed.wait_for(held, std::chrono::milliseconds(Timeout), [&] { return !queued(); })) return ePvErrTimeout;
	return ePvErrSuccess;
}

tPvErr PvLeftOutCameraGet(tPvUint32 Index, tPvLeftOutCamera *pCamera)
{
	if (!pCamera) return ePvErrBadParameter;
	std::lock_guard<std::mutex> held(lock);
	if (Index >= leftOut.size()) return ePvErrNotFound;
	const LeftOutCamera &camera = leftOut[Index];
	std::memset(pCamera, 0, sizeof *pCamera);
	std::strncpy(pCamera->UniqueId, camera.uniqueId.c_str(), sizeof pCamera->UniqueId - 1);
	std::strncpy(pCamera->File, camera.file.c_str(), sizeof pCamera->File - 1);
	std::strncpy(pCamera->Reason, camera.reason.c_str(), sizeof pCamera->Reason - 1);
	return ePvErrSuccess;
}

tPvErr PvTestAddCamera(const tPvTestCamera *pCamera)
{
	if (!pCamera) return ePvErrBadParameter;
	{
		std::lock_guard<std::mutex> held(lock);
		if (Find(pCamera->UniqueId)) return ePvErrBadParameter;
		std::shared_ptr<Camera> camera;
		try
		{
			camera = MakeCamera(*pCamera, {});
		}
		catch (...)
		{
			return ePvErrBadParameter;
		}
		camera->fromTest = true;
		cameras.push_back(camera);
		if (!initialized) return ePvErrSuccess;
	}
	DeliverLinkEvent(ePvLinkAdd, pCamera->UniqueId);
	return ePvErrSuccess;
}

tPvErr PvTestRemoveCamera(tPvUint32 UniqueId)
{
	return RemoveCamera(UniqueId, true);
}

tPvErr PvTestCompleteFrames(tPvUint32 UniqueId, tPvUint32 Count, tPvErr Status)
{
	std::unique_lock<std::mutex> held(lock);
	Camera *camera = Find(UniqueId);
	if (!camera) return ePvErrNotFound;
	if (!camera->worker.joinable()) return ePvErrBadSequence;
	camera->requestedStatus = Status;
	camera->requested = Count;
	changed.notify_all();
	changed.wait(held, [&] { return camera->requested == 0 || !camera->worker.joinable(); });
	return ePvErrSuccess;
}

const char *PvTestPixelFormat(tPvUint32 UniqueId)
{
	std::lock_guard<std::mutex> held(lock);
	Camera *camera = Find(UniqueId);
	return camera ? camera->pixelFormat.c_str() : nullptr;
}

void PvTestSetIniFolder(const char *Folder)
{
	std::lock_guard<std::mutex> held(lock);
	iniFolder = Folder ? Folder : "";
}

void PvTestReset(void)
{
	std::unique_lock<std::mutex> held(lock);
	for (auto &camera : cameras) EndCapture(held, *camera);
	cameras.clear();
	iniFolder.clear();
}

}
