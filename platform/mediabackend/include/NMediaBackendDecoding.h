#ifndef N_MEDIA_BACKEND_DECODING_H_INCLUDED
#define N_MEDIA_BACKEND_DECODING_H_INCLUDED

/* Reading what files and streams hold: packets of a file's streams
   (libavformat, "file" protocol only), compressed video frames decoded and
   raw pictures converted into 24-bit bottom-up BGR rows (libavcodec,
   libswscale, from each picture's own pixel format, colour range and
   matrix, or the container's where a picture says none), and
   sound decoded into interleaved
   16-bit or float samples (libavcodec, libswresample).  Times are
   100-nanosecond units, -1 when unknown; a file's times 2^62 or more
   from 0 are unknown, so that a time and a duration add up safely.
   Errors are errno values (EINVAL for bytes the libraries refuse). */

#include "NMediaBackend.h"

#include <functional>

namespace NMediaBackend
{

struct Packet
{
	int streamIndex = 0;
	const uint8_t *data = nullptr;
	size_t size = 0;
	// Its presentation time, else its decode time.
	int64_t time = -1;
	// Its decode time, and whether time is that time alone (AVI stores no
	// other).
	int64_t decodeTime = -1;
	bool decodeTimeOnly = false;
	int64_t duration = 0;
	bool key = false;
	// Decoded for what follows it but not shown (an edit list that starts
	// between two key frames).
	bool discard = false;
	// Sound samples its decoder drops from the start and the end of what
	// the packet decodes to (an encoder's delay and padding).
	uint32_t skipStart = 0, discardEnd = 0;
};

// What a decoder is told of a packet it is fed besides its bytes: when it
// is shown and when decoded (-1 unknown), and whether what it decodes to
// is dropped (a Packet's discard).  A file that stores pictures out of
// order (B-frames) says both times, AVI the decode time alone: the decoder
// gives each picture its presentation time, as libavcodec's best guess.
struct PacketTimes
{
	PacketTimes(int64_t presentation = -1, int64_t decode = -1, bool discard = false)
		: presentation(presentation), decode(decode), discard(discard)
	{
	}
	int64_t presentation;
	int64_t decode;
	bool discard;
};

// The colour range and YCbCr matrix a stream's container declares, which
// hold for pictures that do not say their own (FFV1, HuffYUV, raw YUV, MPEG-4
// part 2), numbered as DirectShow's extended video format numbers them.
enum class ColourRange : uint8_t
{
	Unknown = 0,
	Full = 1,
	Limited = 2
};
enum class ColourMatrix : uint8_t
{
	Unknown = 0,
	Bt709 = 1,
	Bt601 = 2,
	Smpte240m = 3,
	Bt2020 = 4
};
struct ColourDetails
{
	ColourRange range = ColourRange::Unknown;
	ColourMatrix matrix = ColourMatrix::Unknown;
};

// What a decoder needs of a compressed video stream.
struct VideoCodec
{
	// The stream's own code where the codec answers to several (ProRes
	// names its profile so, and decodes 4444 pictures deeper).
	uint32_t fourcc = 0;
	uint32_t width = 0;
	uint32_t height = 0;
	int64_t frameDuration = 0;
	std::vector<uint8_t> extradata;
	// Raw pictures stored with their bottom row first.
	bool bottomUp = false;
	// Pictures read from a file rather than as they come (from a camera, a
	// network stream): the decoder may hold some back to decode several at
	// once.
	bool fromFile = false;
	// Raw 24-bit pictures stored red first (QuickTime, NUT), where Windows
	// bitmaps store blue first.
	bool redFirst = false;
	ColourDetails colour;
};

// What a decoder needs of an audio stream: its type (the subtype a WAVE
// format tag), the bytes of one block, its bytes a second (0 unknown; WMA
// needs them) and the codec's set-up bytes.
struct AudioCodec
{
	AudioType type;
	uint32_t blockAlign = 0;
	uint32_t bytesPerSecond = 0;
	std::vector<uint8_t> extradata;
};

class N_MEDIA_BACKEND_API Demuxer
{
public:
	static int Open(const std::string &fileName, std::unique_ptr<Demuxer> &demuxer);
	virtual ~Demuxer() = default;
	virtual const FileInfo &Info() const = 0;
	virtual bool Codec(int streamIndex, VideoCodec &codec) const = 0;
	// False for streams of codecs without a WAVE format tag.
	virtual bool Codec(int streamIndex, AudioCodec &codec) const = 0;
	// 0 and the next packet (valid until the next call), 1 at the end; EPIPE
	// at the end of a file that holds less than it says (cut short); EIO
	// (ENOMEM) when the file cannot be read on.
	virtual int Read(Packet &packet) = 0;
	// To the key frame at or before time.
	virtual int Seek(int64_t time) = 0;
	// From another thread: ends a Read in progress with EIO, and every Read
	// after it, however long the file would keep it reading (a zero tail
	// an MP3 demuxer looks through for its next frame, read in one Read),
	// so that a thread reading ahead stops at once.  Off again, reads go on
	// from where a Seek moves the file; what the ended Read had read is lost.
	virtual void Interrupt(bool on) = 0;
};

class N_MEDIA_BACKEND_API VideoDecoder
{
public:
	// A decoder for the four-character code (H264, AVC1, MJPG, ...).
	static int Open(const VideoCodec &codec, std::unique_ptr<VideoDecoder> &decoder);
	virtual ~VideoDecoder() = default;
	// Every picture is delivered as a bitmap of the stream's size: 24-bit
	// BGR rows padded to 4 bytes, the bottom row first, of this size.
	virtual size_t OutputSize() const = 0;
	// Feeds one packet (data NULL: drain); for each finished picture calls
	// deliver(time, pack), where pack(dst) writes the picture's
	// OutputSize() bytes and answers 0, or an errno value when the picture
	// cannot be converted (nothing then stands for it).  A non-zero answer
	// of deliver ends the call with it.  A picture of another size than the
	// stream's ends the call with ERANGE: it is neither stretched nor cut to
	// the stream's size.  Bytes the codec finds damaged are passed over;
	// another failure of the codec ends the call with ENOMEM or EBADMSG.
	using Deliver = std::function<int(int64_t time, const std::function<int(uint8_t *dst)> &pack)>;
	virtual int Decode(const uint8_t *data, size_t size, const PacketTimes &times, const Deliver &deliver) = 0;
	virtual void Flush() = 0;
};

class N_MEDIA_BACKEND_API AudioDecoder
{
public:
	// A decoder for the format tag (PCM of 8 to 32 bits, float, MP3, AAC,
	// AC-3) of up to eight channels.
	static int Open(const AudioCodec &codec, std::unique_ptr<AudioDecoder> &decoder);
	virtual ~AudioDecoder() = default;
	// What every run comes out as: 32-bit float samples (tag 3) from codecs
	// that decode to floating point, 16-bit PCM (tag 1) from the others;
	// mono stays mono, more channels are mixed down to stereo; the stream's
	// rate.
	virtual const AudioType &OutputType() const = 0;
	// Feeds one packet (data NULL: drain) and calls deliver(time, samples,
	// size) for each run of samples; samples before time 0 (an encoder's
	// priming) are dropped.  A non-zero answer of deliver ends the call with
	// it; failures of the codec are those of VideoDecoder::Decode.
	using Deliver = std::function<int(int64_t time, const uint8_t *samples, size_t size)>;
	virtual int Decode(const uint8_t *data, size_t size, const PacketTimes &times, const Deliver &deliver) = 0;
	// The next packet fed loses these samples of what it decodes to (a
	// packet's skipStart and discardEnd).
	virtual void TrimNext(uint32_t skipStart, uint32_t discardEnd) = 0;
	// Forgets what was fed: the next packet starts the stream anew.
	virtual void Flush() = 0;
	// Samples before time (100-ns units) are dropped from here on, as a
	// seek's are; those before 0 (an encoder's priming) always are.
	virtual void DropBefore(int64_t time) = 0;
};

// Frames of a V4L2 camera in one of its listed types, read as they come.
class N_MEDIA_BACKEND_API VideoCapture
{
public:
	static int Open(const std::string &path, const VideoType &type, std::unique_ptr<VideoCapture> &capture);
	virtual ~VideoCapture() = default;
	// 0 and the next frame's bytes in *used; EAGAIN when none came within
	// timeoutMilliseconds; another errno value when the device failed.
	virtual int Read(uint8_t *dst, size_t dstSize, size_t *used, int timeoutMilliseconds) = 0;
};

// Sound of an ALSA capture device in one of its listed types, read as it
// comes.
class N_MEDIA_BACKEND_API AudioCapture
{
public:
	static int Open(const std::string &name, const AudioType &type, std::unique_ptr<AudioCapture> &capture);
	virtual ~AudioCapture() = default;
	// 0 and the bytes of the whole sample frames read in *used; EAGAIN when
	// none came within timeoutMilliseconds; another errno value (ENODEV
	// when the device went) when the device failed.
	virtual int Read(uint8_t *dst, size_t dstSize, size_t *used, int timeoutMilliseconds) = 0;
};

// Whether a raw format (four-character code) can be converted.
N_MEDIA_BACKEND_API bool IsRawFourCC(uint32_t fourcc);
N_MEDIA_BACKEND_API size_t RawSize(uint32_t fourcc, uint32_t width, uint32_t height);

class N_MEDIA_BACKEND_API RgbConverter
{
public:
	static int Open(uint32_t fourcc, uint32_t width, uint32_t height, const ColourDetails &colour,
		std::unique_ptr<RgbConverter> &converter);
	virtual ~RgbConverter() = default;
	// Rows padded to 4 bytes, the bottom row first.
	virtual size_t OutputSize() const = 0;
	virtual int Convert(const uint8_t *src, size_t srcSize, uint8_t *dst, size_t dstSize) = 0;
};

}

#endif
