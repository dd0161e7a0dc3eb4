/*
 * Lists the capture devices of a Linux machine, cameras through V4L2 and sound inputs through
 * ALSA, and mixes in simulated devices that play a clip. ListDevices scans the hardware afresh at
 * each call, then appends the simulated devices of the requested kind; FindDevice searches that
 * same list by id. The exported functions at the end edit one process-wide state, which holds the
 * simulated devices, the directory to scan and whether sound is scanned. A mutex guards that state
 * and is not held while hardware is scanned or a clip is probed.
 */
#include "NMediaBackend.h"
#include "Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include <alsa/asoundlib.h>
#include <libv4l2.h>
#include <linux/videodev2.h>

namespace NMediaBackend
{

namespace
{

// Every field below the mutex is read and written with it held.
struct Simulated
{
	std::mutex mutex;
	std::vector<Device> devices;
	std::string deviceDirectory = "/dev";
	bool scanSound = true;
};

Simulated &State()
{
	// Allocated once and never deleted, so the state stays usable while other static objects are
	// being destroyed at exit.
	static Simulated *state = new Simulated;
	return *state;
}

std::u16string Widen(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

// Repeats a call that a signal interrupted; without this, an EINTR would look like the end of an
// enumeration and cut a list short.
int Ioctl(int fd, unsigned long request, void *argument)
{
	int result;
	do
		result = v4l2_ioctl(fd, request, argument);
	while (result < 0 && errno == EINTR);
	return result;
}

// Appends one type for each frame rate the driver offers at this format and size, and at least one
// type in any case.
void AddIntervals(int fd, uint32_t pixelFormat, uint32_t width, uint32_t height, std::vector<VideoType> &types)
{
	VideoType type;
	type.subtype = VideoSubtypeOfV4l2(pixelFormat);
	type.width = width;
	type.height = height;
	type.interlaceMode = 2;
	v4l2_frmivalenum interval = {};
	interval.pixel_format = pixelFormat;
	interval.width = width;
	interval.height = height;
	bool any = false;
	for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index)
	{
		// For a range of intervals the shortest one is taken, which is the highest rate.
		const v4l2_fract &f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
		// A zero numerator would become a zero rate denominator below.
		if (f.numerator == 0) continue;
		// An interval of n/d seconds is a rate of d/n frames a second.
		type.rateNumerator = f.denominator;
		// For example, an interval of 1/30 s gives the rate 30/1, and 1001/30000 s gives
		// 30000/1001.
		type.rateDenominator = f.numerator;
		types.push_back(type);
		any = true;
		// A range is described by a single entry, so there is no further index to ask for.
		if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
	}
	// A driver that lists no usable interval still gets its size listed, with the rate left as
	// VideoType initialises it.
	if (!any) types.push_back(type);
}

void AddVideoDevice(const std::string &path, std::vector<Device> &devices)
{
	int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) return;
	v4l2_capability capability = {};
	if (Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0)
	{
		// capabilities covers the whole physical device, device_caps just this node. One camera
		// may have several nodes, and those that don't capture video are dropped by the test
		// below.
		uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
		if (caps & V4L2_CAP_VIDEO_CAPTURE)
		{
			Device device;
			device.video = true;
			device.path = path;
			device.id = Widen("v4l2#" + path + "#");
			device.name = Widen(reinterpret_cast<const char *>(capability.card));
			v4l2_fmtdesc format = {};
			format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
			for (format.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index)
			{
				v4l2_frmsizeenum size = {};
				size.pixel_format = format.pixelformat;
				for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
				{
					if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
					{
						AddIntervals(fd, format.pixelformat, size.discrete.width, size.discrete.height, device.videoTypes);
					}
					else
					{
						// A range of sizes is represented by its two extremes alone; sizes in
						// between are not listed.
						AddIntervals(fd, format.pixelformat, size.stepwise.min_width, size.stepwise.min_height,
							device.videoTypes);
						AddIntervals(fd, format.pixelformat, size.stepwise.max_width, size.stepwise.max_height,
							device.videoTypes);
						break;
					}
				}
			}
			// Added even when the enumeration yielded no types, so videoTypes may be empty.
			devices.push_back(std::move(device));
		}
	}
	v4l2_close(fd);
}

void ListVideoDevices(const std::string &directory, std::vector<Device> &devices)
{
	DIR *dir = opendir(directory.c_str());
	if (!dir) return;
	std::vector<std::pair<int, std::string>> nodes;
	while (dirent *entry = readdir(dir))
	{
		const char *name = entry->d_name;
		// Skips a bare "video", which has no number to parse.
		if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
		char *end = nullptr;
		long number = std::strtol(name + 5, &end, 10);
		// Text after the digits, as in "video0x", rules the entry out.
		if (*end) continue;
		nodes.emplace_back(static_cast<int>(number), directory + "/" + name);
	}
	closedir(dir);
	// Pairs sort by number first, so video2 comes before video10, which sorting by name would
	// reverse.
	std::sort(nodes.begin(), nodes.end());
	for (const auto &node : nodes) AddVideoDevice(node.second, devices);
}

void ListSoundDevices(std::vector<Device> &devices)
{
	int card = -1;
	// snd_card_next moves card on to the next one and sets it to -1 after the last, so the
	// continue below can't repeat a card.
	while (snd_card_next(&card) == 0 && card >= 0)
	{
		std::string control = "hw:" + std::to_string(card);
		snd_ctl_t *handle = nullptr;
		if (snd_ctl_open(&handle, control.c_str(), 0) < 0) continue;
		snd_ctl_card_info_t *cardInfo;
		snd_ctl_card_info_alloca(&cardInfo);
		std::string cardName = snd_ctl_card_info(handle, cardInfo) == 0 ? snd_ctl_card_info_get_name(cardInfo) : control;
		int pcm = -1;
		while (snd_ctl_pcm_next_device(handle, &pcm) == 0 && pcm >= 0)
		{
			snd_pcm_info_t *pcmInfo;
			snd_pcm_info_alloca(&pcmInfo);
			snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(pcm));
			snd_pcm_info_set_subdevice(pcmInfo, 0);
			snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
			// Fails for a PCM device with no capture stream, such as a playback-only output, which
			// is thereby left out.
			if (snd_ctl_pcm_info(handle, pcmInfo) < 0) continue;
			Device device;
			device.video = false;
			device.path = control + "," + std::to_string(pcm);
			device.id = Widen("alsa#" + device.path + "#");
			device.name = Widen(cardName + ": " + snd_pcm_info_get_name(pcmInfo));
			// What the capture conversion offers: 16-bit PCM at the usual rates.
			for (uint32_t channels : {2u, 1u})
				for (uint32_t rate : {48000u, 44100u})
					device.audioTypes.push_back(AudioType{1, channels, rate, 16});
			devices.push_back(std::move(device));
		}
		snd_ctl_close(handle);
	}
}

}

std::vector<Device> ListDevices(bool video)
{
	std::vector<Device> devices;
	Simulated &state = State();
	std::string directory;
	bool scanSound;
	{
		// Settings are copied out so that the slow scan runs unlocked; a change made meanwhile
		// applies from the next call.
		std::lock_guard<std::mutex> lock(state.mutex);
		directory = state.deviceDirectory;
		scanSound = state.scanSound;
	}
	if (video) ListVideoDevices(directory, devices);
	else if (scanSound) ListSoundDevices(devices);
	std::lock_guard<std::mutex> lock(state.mutex);
	for (const Device &device : state.devices)
		if (device.video == video) devices.push_back(device);
	return devices;
}

bool FindDevice(bool video, const std::u16string &id, Device &device)
{
	// Folds ASCII letters only; other characters must match exactly.
	auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
	for (Device &candidate : ListDevices(video))
	{
		// The sizes must be compared first, since std::equal reads as many characters from the
		// candidate as id has.
		if (candidate.id.size() == id.size() &&
			std::equal(id.begin(), id.end(), candidate.id.begin(), [&](char16_t a, char16_t b) { return lower(a) == lower(b); }))
		{
			// The list is a temporary that lives as long as the loop, so its entry can be moved
			// out. When nothing matches, device is left untouched.
			device = std::move(candidate);
			return true;
		}
	}
	return false;
}

}

using namespace NMediaBackend;

int NMediaBackendAddSimulatedDevice(int video, const char16_t *szId, const char16_t *szName, const char *szClip)
{
	if (!szId || !szName || !szClip) return EINVAL;
	FileInfo info;
	// Probing opens and reads the clip, so it is done before the lock is taken.
	int result = ProbeFile(szClip, info);
	if (result != 0) return result;
	Device device;
	device.video = video != 0;
	device.id = szId;
	device.name = szName;
	device.path = szClip;
	device.simulated = true;
	for (const StreamInfo &stream : info.streams)
	{
		if (stream.video != device.video) continue;
		if (stream.video) device.videoTypes.push_back(stream.videoType);
		else device.audioTypes.push_back(stream.audioType);
		// Only the first stream of the requested kind counts, giving the device exactly one type.
		break;
	}
	if (device.videoTypes.empty() && device.audioTypes.empty()) return EINVAL;
	Simulated &state = State();
	std::lock_guard<std::mutex> lock(state.mutex);
	state.devices.push_back(std::move(device));
	return 0;
}

int NMediaBackendSetSimulatedVideoTypes(const char16_t *szId, const uint32_t *pTypes, int typeCount)
{
	if (!szId || !pTypes || typeCount <= 0) return EINVAL;
	Simulated &state = State();
	std::lock_guard<std::mutex> lock(state.mutex);
	for (Device &device : state.devices)
	{
		// Ids are compared exactly here, case included, unlike in FindDevice.
		if (!device.video || device.id != szId) continue;
		device.videoTypes.clear();
		for (int i = 0; i < typeCount; ++i)
		{
			// Each type takes five consecutive values, so type 1 starts at pTypes[5]; the caller
			// must supply 5 * typeCount of them.
			const uint32_t *values = pTypes + 5 * i;
			VideoType type;
			type.subtype = values[0];
			type.width = values[1];
			type.height = values[2];
			type.rateNumerator = values[3];
			type.rateDenominator = values[4];
			type.interlaceMode = 2;
			device.videoTypes.push_back(type);
		}
		// Stops at the first match: of two devices with the same id, the one added earlier
		// changes.
		return 0;
	}
	return EINVAL;
}

void NMediaBackendRemoveSimulatedDevices(void)
{
	Simulated &state = State();
	std::lock_guard<std::mutex> lock(state.mutex);
	// The scan directory and the sound setting stay as they are.
	state.devices.clear();
}

void NMediaBackendSetDeviceDirectoryForTesting(const char *szDirectory)
{
	Simulated &state = State();
	std::lock_guard<std::mutex> lock(state.mutex);
	state.deviceDirectory = szDirectory ? szDirectory : "/dev";
	// Naming a directory also turns the sound scan off, as ALSA cards aren't looked up there; null
	// restores both defaults.
	state.scanSound = szDirectory == nullptr;
}
