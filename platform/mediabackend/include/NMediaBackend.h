#ifndef N_MEDIA_BACKEND_H_INCLUDED
#define N_MEDIA_BACKEND_H_INCLUDED

/* The one home of the code that talks to FFmpeg, V4L2 and ALSA.  The media
   framework stand-ins describe files and capture devices through it.

   Files are opened by libavformat with the "file" protocol alone.  Cameras
   are V4L2 capture nodes (one type per pixel format, frame size and frame
   interval); microphones are ALSA capture devices.  Tests add simulated
   devices: a clip whose streams stand for the device's one format. */

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define N_MEDIA_BACKEND_API __attribute__((visibility("default")))

namespace NMediaBackend
{

// The surface format number of 24-bit pictures, blue first in each pixel
// as bitmaps store them.
constexpr uint32_t Rgb24Subtype = 20;

// Times are 100-nanosecond units.
struct VideoType
{
	// A four-character code (first character in the lowest byte) or a
	// surface format number (20 RGB24, 22 RGB32).
	uint32_t subtype = 0;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t rateNumerator = 0;
	uint32_t rateDenominator = 0;
	// 0 unknown, 2 progressive, 3 or 4 interleaved fields (top or bottom first).
	uint32_t interlaceMode = 0;
	// Both 0 when the stream does not say.
	uint32_t aspectNumerator = 0;
	uint32_t aspectDenominator = 0;
};

struct AudioType
{
	// The WAVE format tag: 1 PCM, 3 float, 0x55 MP3, 0x1610 AAC; 0 unknown.
	uint32_t subtype = 0;
	uint32_t channels = 0;
	uint32_t sampleRate = 0;
	// 0 when the stream does not say.
	uint32_t bitsPerSample = 0;
};

struct StreamInfo
{
	int index = 0;
	bool video = false;
	VideoType videoType;
	// Video: the pictures its decoder holds back to put them in the order
	// they are shown (B-frames), as the stream's first pictures bear out.
	uint32_t reorderDelay = 0;
	AudioType audioType;
	// Where the stream's own last picture or sound ends, in the file's time
	// (as FileInfo's duration, never past it): a file's pictures may end
	// long before its sound does.  The file's duration where not known.
	int64_t end = -1;
	// Where the stream's own first picture or sound starts, in the same
	// time as end: its container's first time (a decode time where the
	// container keeps no other, AVI); a file's sound may start long before
	// its pictures do.  -1 where not known.
	int64_t start = -1;
};

struct FileInfo
{
	// Where the last picture or sound ends, as the file's packets say where
	// its container does not (see FileLength); -1 when unknown.
	int64_t duration = -1;
	std::vector<StreamInfo> streams;
};

// 0 on success, else an errno value (ENOENT for a missing file, EISDIR for
// a folder, ENODATA for a file without bytes, EPIPE for a file cut short
// that cannot be opened without what it lost (an MP4 whose index was to
// come after the cut), EINVAL for bytes that are no media file FFmpeg
// knows).
N_MEDIA_BACKEND_API int ProbeFile(const std::string &fileName, FileInfo &info);

struct Device
{
	bool video = false;
	// "v4l2#/dev/videoN#" for cameras, "alsa#hw:C,D#" for microphones.
	std::u16string id;
	std::u16string name;
	// The node or ALSA name, or the clip of a simulated device.
	std::string path;
	bool simulated = false;
	std::vector<VideoType> videoTypes;
	std::vector<AudioType> audioTypes;
};

N_MEDIA_BACKEND_API std::vector<Device> ListDevices(bool video);
// The device with this id (compared without regard to case), if present.
N_MEDIA_BACKEND_API bool FindDevice(bool video, const std::u16string &id, Device &device);

// What a decoder delivers of one audio stream: interleaved samples of 8 or
// 16 bits (PCM) or 32 or 64 bits (float), 1 or 2 channels, at the stream's
// own rate.
struct AudioOutput
{
	bool floating = false;
	uint32_t bitsPerSample = 16;
	uint32_t channels = 2;
};

// Decodes the streams of a file (or of a simulated device's clip) one frame
// at a time, each stream on demand: packets of the other streams wait in
// their own queues, each up to 8 s of media or 64 MiB.  Video comes out as 24-bit pixels in blue, green, red
// order, audio in the chosen output form.  Times are 100-nanosecond units
// from the start of the file.
class N_MEDIA_BACKEND_API Decoder
{
public:
	// 0, or an errno value (ENOENT, EACCES, EINVAL for no media file).
	// live: the file plays a device's part, and each picture is decoded as
	// it is asked for, none held back to decode several at once.
	static int Open(const std::string &fileName, bool live, std::unique_ptr<Decoder> &decoder);
	virtual ~Decoder() = default;

	// Chooses a stream (by its index in the file) and opens its decoder.
	virtual int AddVideo(int streamIndex) = 0;
	virtual int AddAudio(int streamIndex, const AudioOutput &output) = 0;
	// The size of the video pictures, once the stream is added.
	virtual void VideoSize(int streamIndex, uint32_t &width, uint32_t &height) const = 0;

	// The next picture into rows of pitch bytes (negative: bottom-up, with
	// first the top row), in the stream's size (VideoSize).  0, ENODATA at
	// the end of the stream, ENOBUFS while another stream's queue is at its
	// bound (nothing was lost, and the call succeeds once that stream was
	// read), EINTR once Interrupt ended it (and only then: a read that
	// libavformat ends as interrupted otherwise is EIO), or why the stream
	// cannot be read on: ERANGE for a picture of
	// another size (neither stretched nor cut), EIO when the file cannot be
	// read on (which holds for every stream), EPIPE at the end of the stream
	// when the file ended before what it says it holds (cut short; the
	// stream gave everything the file holds), ENOMEM, EBADMSG for a packet
	// or picture that cannot be decoded or converted (damaged bytes are
	// passed over), EINVAL for a stream not added.  A stream of no size
	// (none of its pictures decoded when the file was opened) is read with
	// firstRow NULL: its end, or ERANGE for any picture.
	virtual int ReadVideo(int streamIndex, uint8_t *firstRow, ptrdiff_t pitch, int64_t &time, int64_t &duration) = 0;
	// The next run of samples (replacing what samples holds); the results
	// are those of ReadVideo.
	virtual int ReadAudio(int streamIndex, std::vector<uint8_t> &samples, int64_t &time, int64_t &duration) = 0;
	// The stream's reader took what was read of it up to end; until then
	// the stream counts as standing at its first queued packet.  Another
	// stream's read answers ENOBUFS once it would come more than 8 s past
	// that (or this stream holds 64 MiB queued).
	virtual void Taken(int streamIndex, int64_t end) = 0;
	// Every stream goes on from the frame at position: decoding starts at
	// the key frame before it and drops what comes earlier.
	virtual int Seek(int64_t position) = 0;
	// Nobody reads the stream on (it failed): its packets are no longer
	// kept, and it holds no other stream back.
	virtual void Drop(int streamIndex) = 0;
	// From another thread, for an owner that is closing: ends a read in
	// progress (ReadVideo and ReadAudio answer EINTR), and every read after
	// it, at the file's next read of bytes, however long the read would go
	// on.  What the ended read had read is lost, so the decoder is not read
	// on after it.
	virtual void Interrupt() = 0;
};

}

extern "C"
{
/* Test hooks.  A simulated capture device whose formats are those of the
   clip's first video (or audio) stream; listed after the real ones.  0, or
   an errno value when the clip cannot be read. */
N_MEDIA_BACKEND_API int NMediaBackendAddSimulatedDevice(int video, const char16_t *szId, const char16_t *szName,
	const char *szClip);
/* Replaces the video types a simulated device offers: typeCount records of
   five values (subtype, width, height, rate numerator, rate denominator).
   0, or EINVAL when no simulated video device has the id. */
N_MEDIA_BACKEND_API int NMediaBackendSetSimulatedVideoTypes(const char16_t *szId, const uint32_t *pTypes,
	int typeCount);
N_MEDIA_BACKEND_API void NMediaBackendRemoveSimulatedDevices(void);
/* Scans szDirectory in place of /dev for V4L2 nodes and switches the ALSA
   scan off while set; NULL restores both. */
N_MEDIA_BACKEND_API void NMediaBackendSetDeviceDirectoryForTesting(const char *szDirectory);
}

#endif
