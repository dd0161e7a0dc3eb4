#ifndef N_MEDIA_BACKEND_FORMATS_H_INCLUDED
#define N_MEDIA_BACKEND_FORMATS_H_INCLUDED

#include "NMediaBackend.h"
#include "NMediaBackendDecoding.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace NMediaBackend
{

// Silences libav's own logging for the rest of the process; every entry
// that opens a file, a decoder or a scaler calls it first.
void QuietLibav();

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
	return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
		(static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
		(static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
		(static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The subtype of a video codec (raw video by its pixel format; 0 for codecs
// without one) and the codec of a compressed video subtype.
uint32_t VideoSubtype(AVCodecID codec, int pixelFormat);
AVCodecID VideoCodecOfSubtype(uint32_t fourcc);
// The subtype of a V4L2 pixel format.
uint32_t VideoSubtypeOfV4l2(uint32_t pixelFormat);
// The WAVE format tag of an audio codec (0 for others) and back; PCM and
// float tags need the sample size.
uint32_t AudioSubtype(AVCodecID codec);
AVCodecID AudioCodecOfSubtype(uint32_t tag, uint32_t bitsPerSample);
// The WAVE file's PCM codec of the samples of a PCM codec that stores them
// otherwise (big-endian, 8-bit signed), AV_CODEC_ID_NONE for others; the
// big-endian codec of a WAVE file's PCM codec of more than 8 bits (a RIFX
// file's samples), AV_CODEC_ID_NONE for others; and the samples of a
// stored codec turned into the WAVE codec's in place, the size of the whole
// samples among them returned.
AVCodecID WavePcm(AVCodecID stored);
AVCodecID BigEndianPcm(AVCodecID wave);
size_t ToWavePcm(AVCodecID stored, uint8_t *data, size_t size);
uint32_t InterlaceMode(AVFieldOrder order);
// The colour details a stream's parameters declare, and libavutil's values
// for details (those left unspecified for unknown ones).  Matrices without a
// number of their own there (FCC, YCgCo) are unknown.
ColourDetails ColourOf(const AVCodecParameters &parameters);
AVColorRange RangeOf(ColourRange range);
AVColorSpace MatrixOf(ColourMatrix matrix);

// A file's time (value in base units) less its start (start in startBase
// units) as 100-ns units; -1 when either is unknown or either or the result
// lies 2^62 units (some 14,600 years) or more from 0: no file holds that
// much, and times and durations within the bound add up without overflow.
int64_t TimeSince(int64_t value, AVRational base, int64_t start, AVRational startBase);
// A time of one of the file's streams (value in the stream's units) as
// 100-ns units from the file's start, as TimeSince gives it: every stream
// of a file and every seek count from there.
int64_t FileTime(const AVFormatContext &context, const AVStream &stream, int64_t value);
// A duration in base units as 100-ns units; 0 when unknown or beyond the bound.
int64_t DurationOf(int64_t value, AVRational base);

// What opening a file and reading its stream info read at most: a
// demuxer that looks for its next packet through bytes that hold none (FLV's
// tags or Matroska's elements through a recorder's zero tail) would read
// them all within one read, however large the file.  The stream info asks
// for 5 MB, and the end of an MPEG file up to 16 MB more; what the bound
// cuts off ends the stream info as the end of the file would.
constexpr int64_t openingBytes = int64_t(32) << 20;
// False for a RIFF file (WAVE, AVI) with a tag or header chunk larger than
// the whole file; true for every other file.  shown is where libavformat is
// to see the file end: where the first bytes after the RIFF chunk (and the
// chunks that follow it) that hold no chunk begin, else 0, the whole file.
// Looks at a bounded part of any file.
bool RiffChunksFit(const std::string &fileName, uint64_t &shown);
// Whether a file is RIFX, the big-endian RIFF form: its samples too are
// big-endian, though libavformat names them by the WAVE codecs.
bool RiffBigEndian(const std::string &fileName);
// Whether a RIFF file's sound or picture data declares more bytes than the
// file holds.
bool RiffDataPastEnd(const std::string &fileName);
namespace Matroska
{
// A Matroska element's head: its ID, and its size unless it is unknown (all
// ones: a live recording's).
struct Element
{
	uint32_t id = 0;
	uint64_t size = 0;
	bool sized = false;
	uint64_t body = 0; // where its content begins
};
// An EBML number of at most maxLength bytes at the file's place, which at
// names and which moves on past it; false for bytes that are none.
bool ReadNumber(FILE *file, uint64_t &at, int maxLength, bool keepMarker, uint64_t &value, bool &allOnes);
// The head of the element at at; false where the bytes there are none.
bool ReadElement(FILE *file, uint64_t at, Element &element);
// The head of a Matroska (or WebM) file's segment, after its EBML header.
bool ReadSegment(FILE *file, Element &segment);
// Whether id is of an element a Matroska segment holds at its top level.
bool TopLevel(uint32_t id);
// Whether a Matroska (or WebM) file's segment has an unknown size: its
// writer could not go back to size it (a pipe) or had not yet (a recording
// under way), nor so to state the duration it wrote.
bool SegmentUnsized(const std::string &fileName);
// Where libavformat, having read the file's head, is to read on from to
// read the file from byte at on: at, or where at lies within a top-level
// Void (space a writer reserved, its index's or another element's), just
// after the ID of the first cluster after it.  Its demuxer looks for the
// next element through the Void's zeros a byte at a time, back from the
// last element it knows (before the Void), so that entering within it
// reads the whole Void; the demuxer that read the head stands after a
// cluster's ID, and reads a cluster's size next.  at where no cluster
// follows the Void within a bounded walk of the top level.
uint64_t EntryPastVoid(const std::string &fileName, uint64_t at);
}
// Blocks a Matroska file times before its zero: a cluster's time cannot be
// negative but a block's offset from it can, and libavformat leaves such a
// block untimed.  Each by where its data lies (AVPacket::pos), its stream
// (-1 where the file's tracks are not its streams one for one) and its time
// in the stream's units, in the file's order; the walk reads the
// heads of the elements of the clusters that can hold one (those timed
// within the largest offset of 0), up to a bound, so it costs about the same
// whatever the file.  Empty for any other file.
struct EarlyBlock
{
	int64_t pos;
	int stream;
	int64_t time;
	int64_t cluster; // where a key block's cluster begins; -1 for others
};
std::vector<EarlyBlock> MatroskaEarlyBlocks(const AVFormatContext &context);
// A packet libavformat left without a time that is an early block's gets
// its time (less the codec delay libavformat takes off the others').
void TimeEarlyBlock(const std::vector<EarlyBlock> &blocks, const AVFormatContext &context, AVPacket &packet);
// The file's start and its streams' where its early blocks come first, and
// the index entries of their key pictures, as libavformat would have them
// were those blocks timed.
void StartAtEarlyBlocks(AVFormatContext &context);
class FilePackets;
// Whether a file libavformat read to its end, through packets, holds less
// than it says it does: a file cut short.
bool CutShort(const AVFormatContext *context, const FilePackets &packets);
// Whether a packet holds its whole frame, where its codec tells: an MPEG
// audio frame the bytes its header gives, a FLAC frame the bytes up to its
// CRC-16, which holds over them.  A parser hands out what the end of a file
// cut short left of a frame with the duration the frame's header gives.
// True for other codecs.
bool PacketWhole(const AVStream &stream, const AVPacket &packet);
// Whether a file libavformat could not open ends before what its head
// says follows it: a file cut short that cannot be read without what it
// lost.  An MP4 or QuickTime file whose top-level boxes run past its end
// or reach it without the index (which a recording writes last), a FLAC
// file whose metadata blocks run past its end or end with it though
// STREAMINFO counts samples, an MP3 whose Xing, Info or VBRI frame counts
// frames and that ends before the first of them is whole, a Matroska file
// that ends before its first cluster though its segment runs past the end
// or (a recording under way) its Info states a duration.
bool HeadCutShort(const std::string &fileName);
// The next packet of an open file: av_read_frame's answer, asked again
// while it answers "try again" (EAGAIN) having read on.  An MPEG-TS demuxer
// answers so for every 64 KiB it found no packet in (zeros closing a file,
// a damaged stretch it resyncs after), and gives the packets it still holds
// at the end of the file after them.
int ReadPacket(AVFormatContext *context, AVPacket *packet);
// Whether libavformat reads an open file with the demuxer of that name.
bool Named(const AVFormatContext &context, const char *name);
// The name of the file OpenFile opened a context on; empty for any other.
std::string FileNameOf(const AVFormatContext &context);
// Opens a file with the "file" protocol only (a RIFF file that bytes
// holding no chunk follow up to where they begin, RiffChunksFit's shown, as
// if that were the file's end) and reads its stream info; EPIPE for a file
// cut short that cannot be read without what it lost.
int OpenFile(const std::string &fileName, AVFormatContext **context);
// The length of an open file (100-ns units from its first picture or
// sound; -1 unknown): the end of its last picture or sound.  A length the
// container states is believed, less the file's start where it counts from
// the container's zero (Matroska, MP4, FLV); one libavformat guessed from
// packet times (MPEG-PS, MPEG-TS) misses the last pictures where they have
// no time, and one it guessed from the bit rate, or none, an AVI's header
// without the index written with it (Matroska, AVI or FLV written to a
// pipe, a recording stopped before its index), any FLV's and that of a
// Matroska whose segment is unsized (the duration its writer was told to
// record) is no length: the packets of the file's end (of what the file was
// opened up to), read again without decoding, say where they end, and
// FLV's or that Matroska's stated one stands where they cannot be read.
// That read is bounded whatever the file: zeros closing the file are
// passed over up to 64 MiB (a Matroska's Void by its size, unread), and the
// packets of at most the last 16 MiB
// before them are read (of the whole file where it holds no more, else only
// of containers that time their packets wherever they are entered: MPEG-PS,
// MPEG-TS, Matroska, FLV); beyond that the length is unknown.  A packet's
// end is its time and its duration (a picture's frame duration where the
// stream has a rate), and a picture without a time is shown at its decode
// time plus the largest lead of a timed picture's time over its decode time
// in the stream (the decoder's reorder delay); a guess from packet times is
// never shortened.
// streamEnds, when given, gets the same for each stream by its index: where
// its own last picture or sound ends (at most the file's length, the
// file's where a stream's end is not known).
int64_t FileLength(const std::string &fileName, const AVFormatContext &context,
	std::vector<int64_t> *streamEnds = nullptr);
bool DescribeStream(const AVStream *stream, StreamInfo &info);
// The file's length and streams, each stream's end among them (FileLength).
FileInfo DescribeFile(const std::string &fileName, const AVFormatContext &context);
// The packets of an open file in the order libavformat reads them, and the
// seeks that move where they come from.  A seek reads on to see where it
// landed: what it read comes first after it.
class FilePackets
{
public:
	// Its reads are the ones Interrupt and the bound below end: the
	// context's opaque points at the packets' own state from here on, so the
	// context is closed before the packets go (both owners close it in their
	// destructor's body).
	explicit FilePackets(AVFormatContext *context);
	FilePackets(const FilePackets &) = delete;
	FilePackets &operator=(const FilePackets &) = delete;
	~FilePackets() { Forget(); }
	// av_read_frame's answer; packets of streams discarded since they were
	// read ahead are passed over.  A read that looks through packetlessBytes
	// without a packet (a recorder's zero tail, which an MP3 parser would
	// gather whole, an FLV or Matroska demuxer walk whole, within one read)
	// ends the packets there as the end of the file would: what the
	// demuxer still holds comes first, then AVERROR_EOF until a seek.
	int Read(AVPacket *packet);
	// Where the last packet of a stream handed out ends (its time and
	// duration, in the stream's units); -1 when unknown.  A frame cut by
	// the end of the file still comes with the duration its header gives.
	int64_t End(int stream) const;
	// Whether that packet holds less than its frame (PacketWhole).
	bool LastCut(int stream) const;
	// Moves the file to a key frame from which the picture at or just after
	// time (100-ns units from the file's start) decodes, from the file's
	// start where no search by time gets there; false when the file cannot
	// seek.  Time 0 is the file's start: what follows is what the first
	// read gave, sound that starts before the pictures included; so is any
	// time before the pictures start, whose sound reads on from the start.
	bool Seek(int64_t time);
	// From another thread: ends a read in progress, and every read after
	// it, at the file's next read of bytes.  A demuxer that looks for its
	// next packet through bytes that hold none (an MP3's zero tail) reads
	// on within one read however large the file, and a thread that reads
	// ahead must still stop at once.  Off again, the file reads on once a
	// seek has moved it: the read that was ended is lost.
	void Interrupt(bool on);
	// Whether Interrupt is on: a read that libavformat ended as interrupted
	// while it is off was ended by no one who asked, and is a read error.
	bool Interrupted() const { return bound_.interrupted.load(); }

	// More than any one packet libavformat gathers from many reads holds
	// (a picture of an MPEG stream, which its parser joins from the
	// transport's small packets), and little enough to look through in
	// about a second however slowly a parser gathers it.
	static constexpr int64_t packetlessBytes = int64_t(8) << 20;
	// A file's own bound: packetlessBytes, or twice the largest of its
	// pictures uncompressed where that is more (an AVI or Matroska of raw
	// or lossless pictures reads a whole large picture within one read).
	static int64_t PacketlessBytesOf(const AVFormatContext &context);
	static constexpr int64_t largestPacketlessBytes = int64_t(288) << 20;
	// What ends the file's reads, looked at by libavformat's interrupt
	// callback on the reading thread (the flag from any thread).
	struct Bound
	{
		std::atomic<bool> interrupted{false};
		// Bytes read when the last packet came, and the key packets
		// libavformat had indexed then: a seek that reads packets on
		// (libavformat's own index) gets further by each key packet.
		int64_t runStart = 0;
		int64_t indexed = 0;
		int64_t limit = packetlessBytes;
		bool ranOut = false;
		// An MPEG transport's own packets that hold no picture or sound
		// (a constant-rate stream's null packets through a gap in its
		// pictures) are packets: the run starts again after them.
		bool transport = false;
		bool Ends(const AVFormatContext &context);
	};

private:
	bool LandedBy(int64_t time, int64_t &openKey);
	bool Rewind(int64_t time);
	void Forget();
	int ReadNext(AVPacket *packet);
	// av_read_frame, a run of its own; AVERROR_EOF once the bound ended it.
	int ReadFrame(AVPacket *packet);
	// A seek's reads start a run of their own, after any ended run.
	void NewRun();
	int SeekFrame(int64_t target);

	AVFormatContext *context_;
	std::vector<EarlyBlock> early_;
	std::deque<AVPacket *> ahead_;
	size_t aheadBytes_ = 0;
	std::vector<int64_t> ends_; // by stream
	std::vector<bool> cut_; // by stream
	Bound bound_;
};
// How a video decoder spreads its work over the processor's cores.  Frame
// threads decode several pictures at once and so hold one picture back for
// each thread: a file can afford that, a live source (a camera, a network
// stream) cannot, and gets slice threads, which add no delay.
enum class DecoderThreads
{
	None,
	Slices,
	Frames
};

// A decoder context for codec opened over parameters (their extradata
// copied), its packets' times in packetTimeBase; EINVAL when the codec has
// no decoder or refuses them.
int OpenCodec(AVCodecID codec, const AVCodecParameters &parameters, AVRational packetTimeBase,
	AVCodecContext **context, DecoderThreads threads = DecoderThreads::None);
// A decoder context for a stream known by its codec, its set-up bytes and
// what fill sets of its parameters, its packets' times in 100-ns units.
int OpenStreamCodec(AVCodecID codec, AVMediaType type, const std::vector<uint8_t> &extradata,
	const std::function<void(AVCodecParameters &)> &fill, AVCodecContext **context,
	DecoderThreads threads = DecoderThreads::None);
// Feeds one packet (data NULL: drain) with its times and calls onFrame
// for each frame the decoder finishes, unreferencing it afterwards; a
// non-zero answer of onFrame ends the call with it.  A damaged packet loses
// its frames, not the stream; any other failure of the codec ends the call
// with CodecFailure's value.  A sound packet may carry the samples its
// decoder drops at the start and the end of what it decodes to.
// The errno value a codec's failure (a libav error) stands for: ENOMEM, or
// EBADMSG for a packet or picture it could not make frames of.
int CodecFailure(int error);
int DecodePacket(AVCodecContext *context, AVPacket *packet, AVFrame *frame, const uint8_t *data, size_t size,
	const PacketTimes &times, const std::function<int(AVFrame *frame)> &onFrame, uint32_t skipStart = 0,
	uint32_t discardEnd = 0);

}

#endif
