// A file cut short, as a download that stopped gives: its index lists every
// picture, its data ends among them.  Each path hands out every picture
// ffmpeg decodes before the cut, however many frame threads decode it (they
// tell of the damaged packets only when their pictures are due).  Where the
// file says it holds more than it does (an index, a RIFF or Matroska size
// past its end, an FLV's stated size) the stream then fails, saying the
// file is cut short, also when the file is cut while it is read; where
// nothing says so (MPEG-TS, Matroska or FLV written live, a Matroska
// recording copied between two clusters) it ends as a whole file does.
// So do sound files whose header counts their samples (FLAC, MP3 with a
// Xing or Info header).  A whole RIFF file (AVI, WAVE) with bytes after its
// RIFF chunk or with the sizes of a writer that could not go back is read
// whole, as ffmpeg reads it.

#include <KitTest.h>
#include <KitOwned.h>
#include <NCore.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>
#include <NVideoReader.h>
#include <NVideoWriter.h>

#include "ClipPictures.h"
#include "VideoWriterTestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace MediaReaderCutFileApiCases
{

namespace
{

using ClipPictures::ProbedSamples;
using VideoTest::Held;

// 180 pictures of constant-rate H.264 with the index first, cut after
// 370,000 bytes; and how many pictures ffprobe decodes of it.
struct CutClip
{
	std::string path;
	int decoded = 0;
};

const CutClip &MadeCutClip()
{
	static VideoTest::ScratchFolder folder;
	static CutClip clip;
	if (!clip.path.empty()) return clip;
	const std::string whole = folder.Path("whole.mp4");
	clip.path = folder.Path("cut.mp4");
	const std::string make = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 180 "
							 "-c:v libx264 -pix_fmt yuv420p -b:v 1M -minrate 1M -maxrate 1M -bufsize 500k "
							 "-x264-params nal-hrd=cbr -movflags +faststart '" +
		whole + "' && head -c 370000 '" + whole + "' > '" + clip.path + "'";
	EXPECT_EQ(std::system(make.c_str()), 0) << make;
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v quiet -select_streams v -count_frames "
		"-show_entries stream=nb_read_frames -of csv=p=0 '" + clip.path + "'");
	EXPECT_EQ(probe.status, 0);
	clip.decoded = std::atoi(probe.Text().c_str());
	return clip;
}

TEST(MediaReaderCutFileApi, EveryPictureBeforeTheCutIsHandedOut)
{
	const CutClip &clip = MadeCutClip();
	ASSERT_GT(clip.decoded, 60);
	ASSERT_LT(clip.decoded, 110);
	for (const NUInt32 sourceFlags : {1u, 2u})
	{
		SCOPED_TRACE(sourceFlags == 1u ? "session" : "graph");
		HNMediaReader hReader = nullptr;
		ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtVideo, 0, sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held reader(hReader);
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		int pictures = 0;
		for (;;)
		{
			HNImage hImage = nullptr;
			// What follows the last picture (an end or a failure) is not
			// what this case is about: the pictures before it are.
			if (NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage) != 0 || !hImage) break;
			Held image(hImage);
			++pictures;
		}
		EXPECT_EQ(pictures, clip.decoded);
	}
}

using ClipPictures::cutShort;

// How many pictures ffprobe decodes of a file's video.
int ProbedPictures(const std::string &file)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v quiet -select_streams v -count_frames "
		"-show_entries stream=nb_read_frames -of csv=p=0 '" + file + "'");
	EXPECT_EQ(probe.status, 0) << file;
	return std::atoi(probe.Text().c_str());
}

// How a path's reading of a file's pictures (or sound samples) ended.
struct StreamRead
{
	int count = 0; // pictures or samples handed out
	NResult result = N_OK; // of the read that handed out no picture
	std::string message;
};

// Reads the pictures (or the sound) of a started reader until one read
// hands out none, counting pictures (or samples); before that, cut (if
// given) is called once after the first countBefore.
StreamRead ReadStream(HNMediaReader hReader, bool sound = false, int countBefore = 0,
	const std::function<void()> &cut = {})
{
	StreamRead read;
	for (;;)
	{
		if (cut && read.count == countBefore) cut();
		HNObject hSample = nullptr;
		read.result = sound ? NMediaReaderReadSound(hReader, nullptr, nullptr, &hSample)
							: NMediaReaderReadImage(hReader, nullptr, nullptr, &hSample);
		if (read.result != 0 || !hSample)
		{
			if (read.result != 0) read.message = KitTest::ErrorMessage(NErrorGetLast());
			return read;
		}
		Held sample(hSample);
		NInt count = 1;
		if (sound)
		{
			EXPECT_EQ(NSoundBufferGetLength(hSample, &count), 0);
		}
		read.count += count;
	}
}

struct Container
{
	const char *name;
	const char *extension;
	// ffmpeg's arguments for 200 pictures (and sound) of the container.
	const char *arguments;
	// Whether the file says how much it holds, so that a copy cut short
	// says it is.
	bool tellsItsLength;
	// A python3 program that rewrites the file (its one argument) as a live
	// recorder writes it, or nothing.
	const char *rewrite = "";
	// Whether a copy cut short holds only whole clusters (Matroska), as a
	// copy of a recording taken while it is written does.
	bool copiedWhileWritten = false;
};

const char sources[] = "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -f lavfi -i sine=sample_rate=8000:duration=8 ";

// A Matroska file's segment and cluster sizes made unknown, as a recorder
// that cannot go back to fill them in leaves them.
const char unsizedMatroska[] = R"(import sys
d = bytearray(open(sys.argv[1], 'rb').read())
def length(first):
    n = 1
    while not first & (0x80 >> (n - 1)): n += 1
    return n
def unknown(at):
    n = length(d[at])
    d[at] |= (0x80 >> (n - 1)) - 1
    d[at + 1:at + n] = b'\xff' * (n - 1)
    return n
i = d.find(b'\x18\x53\x80\x67') + 4
i += unknown(i)
while i < len(d):
    head = length(d[i])
    n = length(d[i + head])
    size = d[i + head] & ((0x80 >> (n - 1)) - 1)
    for k in range(1, n): size = size << 8 | d[i + head + k]
    if d[i:i + 4] == b'\x1f\x43\xb6\x75': unknown(i + head)
    i += head + n + size
open(sys.argv[1], 'wb').write(d)
)";

// An FLV file's onMetaData duration and file size made 0, as a writer to a
// pipe leaves them.
const char unsizedFlv[] = R"(import sys
d = bytearray(open(sys.argv[1], 'rb').read())
for key in (b'duration', b'filesize'):
    at = d.find(b'\x00' + bytes([len(key)]) + key + b'\x00') + len(key) + 3
    d[at:at + 8] = bytes(8)
open(sys.argv[1], 'wb').write(d)
)";

const Container cutContainers[] = {
	{"Mp4", "mp4", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -movflags +faststart", true},
	{"Avi", "avi", "-c:v mjpeg -c:a pcm_s16le", true},
	{"Mkv", "mkv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac", true},
	{"Ts", "ts", "-c:v mpeg2video -g 15 -c:a mp2", false},
	{"WebM", "webm", "-c:v libvpx -deadline realtime -cpu-used 8 -g 25 -c:a libopus", true},
	{"MkvWrittenLive", "mkv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac", false, unsizedMatroska},
	{"Flv", "flv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -ar 44100", true},
	{"FlvWrittenLive", "flv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -ar 44100", false, unsizedFlv},
	// A recording whose writer states the duration it was told to record
	// before its first cluster and sizes the segment only at its end: a
	// copy of it taken between two clusters shows no cut (a whole file
	// written to a pipe whose source ended first is the same), and is read
	// as whole.
	{"MkvRecordingUnderWay", "mkv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -t 8 -f matroska - >", false, "",
		true}};

// A whole file of the container, made once.
std::string WholeFile(const Container &container, VideoTest::ScratchFolder &folder)
{
	const std::string file = folder.Path(std::string("whole-") + container.name + "." + container.extension);
	if (std::filesystem::exists(file)) return file;
	std::string make = std::string("ffmpeg -v error -nostdin -y ") + sources + container.arguments + " '" + file + "'";
	if (*container.rewrite)
	{
		const std::string program = folder.Path(std::string("rewrite-") + container.name + ".py");
		std::ofstream(program) << container.rewrite;
		make += " && python3 '" + program + "' '" + file + "'";
	}
	EXPECT_EQ(std::system(make.c_str()), 0) << make;
	return file;
}

// The first share (per cent, or out of outOf) of a file's bytes, copied.
std::string CutCopy(const std::string &whole, int percent, const std::string &name, unsigned outOf = 100)
{
	const auto size = std::filesystem::file_size(whole);
	const std::string cut = std::filesystem::path(whole).parent_path() / name;
	const std::string copy = "head -c " + std::to_string(size * static_cast<unsigned>(percent) / outOf) + " '" + whole +
		"' > '" + cut + "'";
	EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
	return cut;
}

struct CutCase
{
	const Container *container;
	int percent; // of the file kept; 100 whole
	NUInt32 sourceFlags; // 1 the media session, 2 the filter graph
};

const char *PathName(NUInt32 sourceFlags)
{
	return sourceFlags == 1u ? "session" : "graph";
}

void PrintTo(const CutCase &c, std::ostream *os)
{
	*os << c.container->name << " " << c.percent << " % on the " << PathName(c.sourceFlags);
}

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

class CutFileApiTest : public ::testing::TestWithParam<CutCase>
{
};

// Every picture ffmpeg decodes of the file, then, where the file says it
// holds more than it does, a failure that says the file is cut short, else
// the end of a whole file.
TEST_P(CutFileApiTest, EndsAsWhatTheFileSaysItHolds)
{
	const CutCase &c = GetParam();
	const std::string whole = WholeFile(*c.container, Folder());
	const std::string file = c.percent == 100 ? whole
		: CutCopy(whole, c.percent, std::string("cut-") + std::to_string(c.percent) + "-" + c.container->name + "." +
				  c.container->extension);
	if (c.percent < 100 && c.container->copiedWhileWritten)
	{
		const std::string program = Folder().Path("keep-whole-clusters.py");
		std::ofstream(program) << ClipPictures::keepWholeClusters;
		ASSERT_EQ(std::system(("python3 '" + program + "' '" + file + "'").c_str()), 0);
	}
	const int probed = ProbedPictures(file);
	ASSERT_GT(probed, 0);
	if (c.percent == 100)
	{
		EXPECT_EQ(probed, 200);
	}
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const StreamRead read = ReadStream(hReader);
	EXPECT_EQ(read.count, probed);
	if (c.percent < 100 && c.container->tellsItsLength)
	{
		EXPECT_EQ(read.result, N_E_COM);
		EXPECT_EQ(read.message, cutShort);
		// And so every later read, as for every stream that failed.
		HNImage hImage = nullptr;
		EXPECT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), N_E_COM);
		EXPECT_EQ(hImage, nullptr);
	}
	else
	{
		EXPECT_EQ(read.result, 0) << read.message;
	}
}

std::vector<CutCase> CutCases()
{
	std::vector<CutCase> cases;
	for (const Container &container : cutContainers)
		for (int percent : {37, 71, 100})
			for (NUInt32 sourceFlags : {1u, 2u}) cases.push_back({&container, percent, sourceFlags});
	return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, CutFileApiTest, ::testing::ValuesIn(CutCases()),
	[](const auto &info) {
		return std::string(info.param.container->name) +
			(info.param.percent == 100 ? std::string("Whole") : "CutAt" + std::to_string(info.param.percent)) +
			(info.param.sourceFlags == 1u ? "Session" : "Graph");
	});

// Sound files whose own header counts their samples (FLAC's STREAMINFO, an
// MP3's Xing, Info or VBRI header) and ones whose header counts none: every
// sample ffprobe decodes, then, where the count says the file holds more,
// the failure that says it is cut short, also when the cut falls in the
// last frames.  A FLAC of 66,150 samples.
const char flacTotalZero[] = R"(import sys
d = bytearray(open(sys.argv[1], 'rb').read())
assert d[:4] == b'fLaC'
d[8 + 13] &= 0xF0
d[8 + 14:8 + 18] = bytes(4)
open(sys.argv[1], 'wb').write(d)
)";

// An MP3 whose Info header (in its first, silent frame; mono MPEG-1) is
// made a VBRI header of the same counts, as some encoders write.
const char infoToVbri[] = R"(import sys
d = bytearray(open(sys.argv[1], 'rb').read())
frame = d.find(b'\xff\xfb')
info = d.find(b'Info', frame)
assert frame > 0 and info == frame + 4 + 17
frames, size = d[info + 8:info + 12], d[info + 12:info + 16]
d[info:info + 16] = bytes(16)
vbri = frame + 4 + 32
d[vbri:vbri + 26] = b'VBRI' + b'\x00\x01' + b'\x04\x51' + b'\x00\x4b' + size + frames + bytes(8)
open(sys.argv[1], 'wb').write(d)
)";

// A FLAC with an ID3v1 tag appended, as some taggers leave it: the parser
// gives the tag with the last frame.
const char flacId3v1Tag[] = R"(import sys
open(sys.argv[1], 'ab').write(b'TAG' + b'Title'.ljust(30, b'\0') + bytes(95))
)";

const char soundSource[] = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 ";

const Container countedSounds[] = {
	{"Flac", "flac", "-c:a flac", true},
	{"FlacTagged", "flac", "-c:a flac", true, flacId3v1Tag},
	{"FlacTotalUnknown", "flac", "-c:a flac", false, flacTotalZero},
	{"Mp3Info", "mp3", "-c:a libmp3lame -b:a 128k", true},
	{"Mp3Xing", "mp3", "-c:a libmp3lame -q:a 4", true},
	{"Mp3Vbri", "mp3", "-c:a libmp3lame -b:a 128k", true, infoToVbri},
	{"Mp3WithoutHeader", "mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", false},
};

struct SoundCutCase
{
	const Container *container;
	int permille; // of the file kept; 1000 whole
	NUInt32 sourceFlags; // 1 the media session, 2 the filter graph
};

void PrintTo(const SoundCutCase &c, std::ostream *os)
{
	*os << c.container->name << " " << c.permille / 10.0 << " % on the " << PathName(c.sourceFlags);
}

class CountedSoundApiTest : public ::testing::TestWithParam<SoundCutCase>
{
};

TEST_P(CountedSoundApiTest, EndsAsItsHeaderCounts)
{
	const SoundCutCase &c = GetParam();
	const std::string whole = Folder().Path(std::string("whole-") + c.container->name + "." + c.container->extension);
	if (!std::filesystem::exists(whole))
	{
		std::string make = std::string("ffmpeg -v error -nostdin -y ") + soundSource + c.container->arguments + " '" +
			whole + "'";
		if (*c.container->rewrite)
		{
			const std::string program = Folder().Path(std::string("rewrite-") + c.container->name + ".py");
			std::ofstream(program) << c.container->rewrite;
			make += " && python3 '" + program + "' '" + whole + "'";
		}
		ASSERT_EQ(std::system(make.c_str()), 0) << make;
	}
	const std::string file = c.permille == 1000 ? whole
		: CutCopy(whole, c.permille, std::string("cut-") + std::to_string(c.permille) + "-" + c.container->name + "." +
				  c.container->extension, 1000);
	const int probed = ProbedSamples(file);
	ASSERT_GT(probed, 0);
	if (c.permille == 1000 && std::string(c.container->extension) == "flac")
	{
		EXPECT_EQ(probed, 66150);
	}
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtAudio, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const StreamRead read = ReadStream(hReader, true);
	EXPECT_EQ(read.count, probed);
	if (c.permille < 1000 && c.container->tellsItsLength)
	{
		EXPECT_EQ(read.result, N_E_COM);
		EXPECT_EQ(read.message, cutShort);
	}
	else
	{
		EXPECT_EQ(read.result, 0) << read.message;
	}
}

std::vector<SoundCutCase> CountedSoundCases()
{
	std::vector<SoundCutCase> cases;
	for (const Container &container : countedSounds)
		for (int permille : {500, 980, 990, 995, 998, 1000})
		{
			// Cuts of the last bytes of a tagged file fall in its tag.
			if (container.rewrite == flacId3v1Tag && permille > 500 && permille < 1000) continue;
			for (NUInt32 sourceFlags : {1u, 2u}) cases.push_back({&container, permille, sourceFlags});
		}
	return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, CountedSoundApiTest, ::testing::ValuesIn(CountedSoundCases()),
	[](const auto &info) {
		const int permille = info.param.permille;
		const std::string tenths = permille % 10 ? "_" + std::to_string(permille % 10) : "";
		return std::string(info.param.container->name) +
			(permille == 1000 ? std::string("Whole") : "CutAt" + std::to_string(permille / 10) + tenths) +
			(info.param.sourceFlags == 1u ? "Session" : "Graph");
	});

// A file cut before its first whole picture or sound frame, as a recording
// stopped at once or a download just begun leaves it: where nothing says
// how much it holds (MPEG-TS: its tables and the start of its first
// picture) the end of a whole file with no picture, as ffmpeg reads it; an
// MP4 whose index was to come at its end, after the cut (also one whose
// data runs "to the end of the file"), a FLAC cut in its metadata, an MP3
// cut in the frame after its Info frame and a Matroska cut before its
// first cluster (its segment sized past the cut, or a recording under way
// that states its duration) are refused as cut short, not as a type nobody
// reads.
struct EarlyCutCase
{
	const char *name;
	const char *extension;
	const char *arguments; // ffmpeg's for 200 pictures (and sound), or the sound
	long bytes; // kept; 0 half the file
	bool refused; // as cut short
	const char *rewrite = ""; // a python3 program run over the cut copy
	NUInt32 sourceFlags = 1u; // 1 the media session, 2 the filter graph
};

void PrintTo(const EarlyCutCase &c, std::ostream *os)
{
	*os << c.name << (c.sourceFlags == 1u ? " through the session" : " through the graph");
}

class EarlyCutApiTest : public ::testing::TestWithParam<EarlyCutCase>
{
};

TEST_P(EarlyCutApiTest, EndsWithNoPictureOrIsRefusedAsCutShort)
{
	const EarlyCutCase &c = GetParam();
	const Container container{c.name, c.extension, c.arguments, false};
	const std::string whole = WholeFile(container, Folder());
	const std::string file = Folder().Path(std::string("early-") + c.name + (c.sourceFlags == 1u ? "-session." : "-graph.") +
		c.extension);
	std::filesystem::copy_file(whole, file, std::filesystem::copy_options::overwrite_existing);
	std::filesystem::resize_file(file, c.bytes ? static_cast<uintmax_t>(c.bytes) : std::filesystem::file_size(whole) / 2);
	if (*c.rewrite)
	{
		const std::string program = Folder().Path(std::string("rewrite-") + c.name + ".py");
		std::ofstream(program) << c.rewrite;
		ASSERT_EQ(std::system(("python3 '" + program + "' '" + file + "'").c_str()), 0);
	}
	const bool sound = std::string(c.extension) == "flac" || std::string(c.extension) == "mp3";
	HNMediaReader hReader = nullptr;
	const NResult created =
		NMediaReaderCreateFromFileA(file.c_str(), sound ? nmtAudio : nmtVideo, 0, c.sourceFlags, &hReader);
	Held reader(hReader);
	if (c.refused)
	{
		// Refused when it is made, or when it starts.
		const NResult started = created == N_OK ? NMediaReaderStart(hReader) : created;
		EXPECT_EQ(started, N_E_COM);
		EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), cutShort);
		return;
	}
	ASSERT_EQ(created, 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(ProbedPictures(file), 0);
	const StreamRead read = ReadStream(hReader);
	EXPECT_EQ(read.count, 0);
	EXPECT_EQ(read.result, 0) << read.message;
}

const char h264[] = "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac";

// The media data box made to run "to the end of the file" (size 0), as a
// recorder leaves it until it writes the index after it.
const char mdatToTheEnd[] = R"(import sys
d = bytearray(open(sys.argv[1], 'rb').read())
at = d.find(b'mdat') - 4
assert at > 0 and b'moov' not in d
d[at:at + 4] = bytes(4)
open(sys.argv[1], 'wb').write(d)
)";

// Each of the files' rows, on the media session (source flags 1) and on
// the filter graph (2).
template <typename Case, size_t count>
std::vector<Case> OnBothPaths(const Case (&files)[count])
{
	std::vector<Case> cases;
	for (const Case &file : files)
		for (NUInt32 sourceFlags : {1u, 2u})
		{
			cases.push_back(file);
			cases.back().sourceFlags = sourceFlags;
		}
	return cases;
}

std::vector<EarlyCutCase> EarlyCutCases()
{
	// The Matroska head alone: no cluster kept.
	static const std::string headOnly = "import sys\nsys.argv[2:] = [\"0\"]\n" + std::string(ClipPictures::keepWholeClusters);
	const EarlyCutCase files[] = {{"H264TsAt564", "ts", h264, 564, false}, {"H264TsAt1000", "ts", h264, 1000, false},
		{"Mp4IndexAtEnd", "mp4", h264, 0, true}, {"Mp4DataToTheEnd", "mp4", h264, 0, true, mdatToTheEnd},
		// 8,192 bytes of padding follow STREAMINFO; the Info frame ends at 462.
		{"FlacAt443", "flac", "-vn -ar 44100 -c:a flac", 443, true},
		{"Mp3InfoAt489", "mp3", "-vn -ar 44100 -c:a libmp3lame -b:a 128k", 489, true},
		{"MkvHeadOnly", "mkv", h264, 0, true, headOnly.c_str()},
		{"MkvRecordingHeadOnly", "mkv", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -t 8 -f matroska - >", 0, true,
			headOnly.c_str()}};
	return OnBothPaths(files);
}

INSTANTIATE_TEST_SUITE_P(Files, EarlyCutApiTest, ::testing::ValuesIn(EarlyCutCases()),
	[](const auto &info) { return std::string(info.param.name) + (info.param.sourceFlags == 1u ? "Session" : "Graph"); });

// A file cut while it is read, as a file being replaced or a disk that
// filled up leaves it: the pictures it still holds, then the failure.
class TruncatedWhileReadApiTest : public CutFileApiTest
{
};

TEST_P(TruncatedWhileReadApiTest, FailsAsCutShort)
{
	const CutCase &c = GetParam();
	const std::string whole = WholeFile(*c.container, Folder());
	const std::string file = Folder().Path(std::string("truncated-") + c.container->name +
		(c.sourceFlags == 1u ? "-session." : "-graph.") + c.container->extension);
	std::filesystem::copy_file(whole, file, std::filesystem::copy_options::overwrite_existing);
	const std::string sameCut = CutCopy(whole, c.percent, std::string("as-truncated-") + c.container->name + "." +
		c.container->extension);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const StreamRead read = ReadStream(hReader, false, 20,
		[&] { std::filesystem::resize_file(file, std::filesystem::file_size(sameCut)); });
	EXPECT_EQ(read.count, ProbedPictures(sameCut));
	EXPECT_EQ(read.result, N_E_COM);
	EXPECT_EQ(read.message, cutShort);
}

INSTANTIATE_TEST_SUITE_P(Files, TruncatedWhileReadApiTest,
	::testing::Values(CutCase{&cutContainers[0], 45, 1u}, CutCase{&cutContainers[0], 45, 2u},
		CutCase{&cutContainers[2], 45, 1u}, CutCase{&cutContainers[2], 45, 2u}),
	[](const auto &info) {
		return std::string(info.param.container->name) + (info.param.sourceFlags == 1u ? "Session" : "Graph");
	});

// What tools leave of a whole RIFF file.
enum class RiffChange
{
	Trailer, // 32 bytes after the RIFF chunk
	TextLine, // a line of text after it
	SizesZero, // the RIFF and the data (WAVE 'data', AVI 'movi') sizes 0
	TailCut // what follows the data cut off (an AVI's index, a WAVE file's
		// chunk after its sound): the RIFF size runs past the end
};

struct RiffCase
{
	const char *name;
	const char *extension;
	RiffChange change;
	NUInt32 sourceFlags; // 1 the media session, 2 the filter graph
};

void PrintTo(const RiffCase &c, std::ostream *os)
{
	*os << c.name << (c.sourceFlags == 1u ? " through the session" : " through the graph");
}

// Two seconds of Motion JPEG pictures or of 16-bit sound, made once.
std::string WholeRiffFile(const std::string &extension, VideoTest::ScratchFolder &folder)
{
	const std::string file = folder.Path("whole." + extension);
	if (std::filesystem::exists(file)) return file;
	const std::string source = extension == "avi" ? "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mjpeg"
												  : "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2";
	const std::string make = "ffmpeg -v error -nostdin -y " + source + " '" + file + "'";
	EXPECT_EQ(std::system(make.c_str()), 0) << make;
	return file;
}

void PutLittle32(std::string &bytes, size_t at, uint32_t value)
{
	for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// A copy of a whole RIFF file changed as the case says.
std::string ChangedRiffFile(const RiffCase &c, VideoTest::ScratchFolder &folder)
{
	std::ifstream in(WholeRiffFile(c.extension, folder), std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	switch (c.change)
	{
	case RiffChange::Trailer:
		for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
		break;
	case RiffChange::TextLine: bytes += "Downloaded with a tool that appends a line.\n"; break;
	case RiffChange::SizesZero:
	{
		PutLittle32(bytes, 4, 0);
		const size_t data = c.extension == std::string("avi") ? bytes.find("movi") - 8 : bytes.find("data");
		PutLittle32(bytes, data + 4, 0);
		break;
	}
	case RiffChange::TailCut:
		if (c.extension == std::string("avi"))
		{
			bytes.resize(bytes.size() - 624);
		}
		else
		{
			// A 'LIST' chunk of 624 bytes after the sound, gone.
			PutLittle32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8 + 624));
		}
		break;
	}
	const std::string file = folder.Path(std::string(c.name) + "." + c.extension);
	std::ofstream(file, std::ios::binary) << bytes;
	return file;
}


class RiffFileApiTest : public ::testing::TestWithParam<RiffCase>
{
};

// Every picture or sample ffprobe decodes, then the end of a whole file, or
// where the RIFF chunk says it holds more than the file, a failure that
// says the file is cut short.
TEST_P(RiffFileApiTest, ReadsWhatFfprobeReads)
{
	const RiffCase &c = GetParam();
	const std::string file = ChangedRiffFile(c, Folder());
	const bool video = c.extension == std::string("avi");
	const int probed = video ? ProbedPictures(file) : ProbedSamples(file);
	EXPECT_EQ(probed, video ? 50 : 16000);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), video ? nmtVideo : nmtAudio, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const StreamRead read = ReadStream(hReader, !video);
	EXPECT_EQ(read.count, probed);
	if (c.change == RiffChange::TailCut)
	{
		EXPECT_EQ(read.result, N_E_COM);
		EXPECT_EQ(read.message, cutShort);
	}
	else
	{
		EXPECT_EQ(read.result, 0) << read.message;
	}
}

std::vector<RiffCase> RiffCases()
{
	const struct
	{
		const char *name, *extension;
		RiffChange change;
	} files[] = {{"AviTrailer", "avi", RiffChange::Trailer}, {"AviTextLine", "avi", RiffChange::TextLine},
		{"AviSizesZero", "avi", RiffChange::SizesZero}, {"AviIndexCut", "avi", RiffChange::TailCut},
		{"WavTrailer", "wav", RiffChange::Trailer}, {"WavTextLine", "wav", RiffChange::TextLine},
		{"WavSizesZero", "wav", RiffChange::SizesZero}, {"WavTailCut", "wav", RiffChange::TailCut}};
	std::vector<RiffCase> cases;
	for (const auto &f : files)
		for (NUInt32 sourceFlags : {1u, 2u}) cases.push_back({f.name, f.extension, f.change, sourceFlags});
	return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, RiffFileApiTest, ::testing::ValuesIn(RiffCases()),
	[](const auto &info) {
		return std::string(info.param.name) + (info.param.sourceFlags == 1u ? "Session" : "Graph");
	});

// Recordings of the kit's own AVI writer (uncompressed, 320x240 at 25
// pictures a second) that it never finished: a program that ends without
// freeing its writer, or is killed, leaves the RIFF and 'movi' sizes it
// wrote first, the pictures' chunks after them (the last one cut where the
// writer's buffer was lost) and no index.  Beside them finished ones whose
// RIFF and 'movi' sizes are stale (as after 30 of 100 pictures) or whose
// RIFF size stops before the index, and files closed by a recorder's
// zeros, which are passed over unread however many.  On both paths: every
// picture ffprobe decodes, each the one written, then the end with
// success; the length where ffprobe's packets end (unknown for an
// unfinished recording of more than 16 MiB, which has no index to state
// one), and the video reader's count of the same pictures, its last
// frame the last picture, or, without a length, its refusal.
constexpr NUInt32 recordedWidth = 320, recordedHeight = 240;

// A recording child: this test program started again with
// KIT_TEST_RECORD_AVI set to "file frames end" (end: "exit" or "kill")
// records before anything else runs, then ends as a program that crashed
// or was killed would, its writer never freed.
const bool recordingChild = []
{
	const char *request = std::getenv("KIT_TEST_RECORD_AVI");
	if (!request) return false;
	std::istringstream words(request);
	std::string file, end;
	int frames = 0;
	words >> file >> frames >> end;
	HNVideoWriter hWriter = nullptr;
	if (NCoreInit() != N_OK ||
		NVideoWriterCreateA(file.c_str(), recordedWidth, recordedHeight, 25.0, nullptr, &hWriter) != N_OK)
		_exit(2);
	for (int i = 0; i < frames; ++i)
	{
		Held frame(VideoTest::GradientImage(recordedWidth, recordedHeight, i));
		if (NVideoWriterAddFrame(hWriter, frame.get()) != N_OK) _exit(3);
	}
	if (end == "kill") raise(SIGKILL);
	_exit(0);
}();

enum class Recording
{
	Exited, // ended without freeing its writer after the frames
	Killed, // killed after the frames
	Finished, // its writer freed
	StaleSizes, // finished; the RIFF and 'movi' sizes as after 30 pictures
	RiffBeforeIndex, // finished; the RIFF size stops before the index
	ZerosAfterRiff, // exited; 4 KiB of zeros between the RIFF chunk and the pictures
	Wave // 4 s of sound written by ffmpeg
};

struct RecordingCase
{
	const char *name;
	Recording recording;
	int frames; // written
	uintmax_t zeros = 0; // after the file
	NUInt32 sourceFlags = 1u; // 1 the media session, 2 the filter graph
};

void PrintTo(const RecordingCase &c, std::ostream *os)
{
	*os << c.name << (c.sourceFlags == 1u ? " through the session" : " through the graph");
}

// The file of a recording, made once in the folder (a sparse copy where
// zeros follow), and the same without the zeros, which ffprobe reads
// through.
struct RecordedFile
{
	std::string path, withoutZeros;
};

RecordedFile Recorded(const RecordingCase &c)
{
	const bool wave = c.recording == Recording::Wave;
	const std::string file = Folder().Path(std::string("recorded-") + c.name + (wave ? ".wav" : ".avi"));
	const bool finished = c.recording != Recording::Exited && c.recording != Recording::Killed &&
		c.recording != Recording::ZerosAfterRiff;
	const std::string made = Folder().Path("recorded-" + std::to_string(c.frames) + "-" +
		(wave ? "sound.wav"
			: finished ? "finished.avi"
			: c.recording == Recording::Killed ? "killed.avi"
											   : "exited.avi"));
	const bool changed = c.recording == Recording::StaleSizes || c.recording == Recording::RiffBeforeIndex ||
		c.recording == Recording::ZerosAfterRiff;
	const RecordedFile recorded{file, changed ? file : made};
	if (std::filesystem::exists(file)) return recorded;
	if (!std::filesystem::exists(made))
	{
		if (wave)
		{
			const std::string make =
				"ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=4 -c:a pcm_s16le '" + made + "'";
			EXPECT_EQ(std::system(make.c_str()), 0) << make;
		}
		else if (finished)
		{
			HNVideoWriter hWriter = nullptr;
			EXPECT_EQ(NVideoWriterCreateA(made.c_str(), recordedWidth, recordedHeight, 25.0, nullptr, &hWriter), N_OK);
			Held writer(hWriter);
			for (int i = 0; i < c.frames; ++i)
			{
				Held frame(VideoTest::GradientImage(recordedWidth, recordedHeight, i));
				EXPECT_EQ(NVideoWriterAddFrame(hWriter, frame.get()), N_OK);
			}
		}
		else
		{
			const std::string self = std::filesystem::read_symlink("/proc/self/exe");
			const VideoTest::ToolOutput child = VideoTest::RunTool("KIT_TEST_RECORD_AVI='" + made + " " +
				std::to_string(c.frames) + (c.recording == Recording::Killed ? " kill" : " exit") + "' '" + self + "'");
			// The shell that ran it tells of the signal that killed it.
			EXPECT_EQ(child.status, c.recording == Recording::Killed ? 128 + SIGKILL : 0) << child.Text();
		}
	}
	std::ifstream in(made, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const size_t movi = bytes.find("movi") - 8, index = bytes.find("idx1");
	if (c.recording == Recording::StaleSizes)
	{
		size_t at = movi + 12;
		for (int i = 0; i < 30; ++i) at += 8 + recordedWidth * recordedHeight * 3;
		PutLittle32(bytes, movi + 4, static_cast<uint32_t>(at - movi - 8));
		PutLittle32(bytes, 4, static_cast<uint32_t>(at - 8));
	}
	if (c.recording == Recording::RiffBeforeIndex) PutLittle32(bytes, 4, static_cast<uint32_t>(index - 8));
	if (c.recording == Recording::ZerosAfterRiff) bytes.insert(movi + 12, 4096, '\0');
	std::ofstream(file, std::ios::binary) << bytes;
	std::error_code error;
	if (c.zeros) std::filesystem::resize_file(file, bytes.size() + c.zeros, error);
	EXPECT_FALSE(error) << file << ": " << error.message();
	return recorded;
}

class RecordingApiTest : public ::testing::TestWithParam<RecordingCase>
{
};

TEST_P(RecordingApiTest, ReadsWhatFfprobeReads)
{
	const RecordingCase &c = GetParam();
	ASSERT_FALSE(recordingChild);
	const RecordedFile recorded = Recorded(c);
	const std::string &file = recorded.path;
	const bool sound = c.recording == Recording::Wave;
	const NMediaType type = sound ? nmtAudio : nmtVideo;
	const int probed = sound ? ProbedSamples(recorded.withoutZeros) : ProbedPictures(recorded.withoutZeros);
	const NLong probedLength = ClipPictures::ProbedLength(recorded.withoutZeros, type);
	// An unfinished recording states no length (it has no index): it is
	// read from the packets of a file of at most 16 MiB.
	const bool unfinished = c.recording == Recording::Exited || c.recording == Recording::Killed ||
		c.recording == Recording::ZerosAfterRiff;
	NLong length = !unfinished || std::filesystem::file_size(file) <= (uintmax_t(16) << 20) ? probedLength : -1;
	// Zeros after the RIFF chunk are passed over, unread, and so is what
	// follows them, where ffprobe looks through them for chunks: nothing is
	// read, and the length is of what is read.
	const int expected = c.recording == Recording::ZerosAfterRiff ? 0 : probed;
	if (!expected) length = -1;
	HNMediaReader hReader = nullptr;
	const auto opening = std::chrono::steady_clock::now();
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), type, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	const auto opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
	Held reader(hReader);
	NLong readerLength = -2;
	ASSERT_EQ(NMediaReaderGetLength(hReader, &readerLength), 0);
	EXPECT_NEAR(readerLength, length, 10);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	int read = 0;
	NResult end = N_OK;
	std::ostringstream wrong;
	for (;;)
	{
		HNObject hSample = nullptr;
		end = sound ? NMediaReaderReadSound(hReader, nullptr, nullptr, &hSample)
					: NMediaReaderReadImage(hReader, nullptr, nullptr, &hSample);
		if (end != N_OK || !hSample) break;
		Held sample(hSample);
		NInt count = 1;
		if (sound)
		{
			EXPECT_EQ(NSoundBufferGetLength(hSample, &count), 0);
		}
		else if (read < c.frames)
		{
			Held written(VideoTest::GradientImage(recordedWidth, recordedHeight, read));
			if (VideoTest::PackedRgb(hSample) != VideoTest::PackedRgb(written.get())) wrong << " " << read;
		}
		read += count;
	}
	EXPECT_EQ(read, expected);
	EXPECT_EQ(end, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(wrong.str(), "") << "pictures other than those written";
	RecordProperty("read", std::to_string(read) + " of ffprobe's " + std::to_string(probed) + ", length " +
		std::to_string(readerLength) + ", opened in " + std::to_string(opened) + " s");
	if (sound) return;
	reader.reset();
	hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, c.sourceFlags, &hReader), 0);
	HNVideoReader hVideoReader = nullptr;
	const NResult made = NVideoReaderCreateFromMediaReader(hReader, &hVideoReader);
	if (made < 0) NObjectFree(hReader);
	if (length < 0)
	{
		EXPECT_EQ(made, N_E_FAILED);
		return;
	}
	ASSERT_EQ(made, 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held videoReader(hVideoReader);
	NInt count = 0;
	ASSERT_EQ(NVideoReaderGetFrameCount(hVideoReader, &count), 0);
	EXPECT_EQ(count, probed);
	HNImage hFrame = nullptr;
	ASSERT_EQ(NVideoReaderReadFrame(hVideoReader, count - 1, &hFrame), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held frame(hFrame);
	Held last(VideoTest::GradientImage(recordedWidth, recordedHeight, count - 1));
	EXPECT_TRUE(frame && VideoTest::PackedRgb(hFrame) == VideoTest::PackedRgb(last.get()));
}

std::vector<RecordingCase> RecordingCases()
{
	constexpr uintmax_t fewZeros = uintmax_t(8) << 20, manyZeros = uintmax_t(4) << 30;
	const RecordingCase files[] = {{"Exited1", Recording::Exited, 1}, {"Exited2", Recording::Exited, 2},
		{"Exited3", Recording::Exited, 3}, {"Exited10", Recording::Exited, 10}, {"Exited30", Recording::Exited, 30},
		{"Exited59", Recording::Exited, 59}, {"Exited60", Recording::Exited, 60}, {"Exited61", Recording::Exited, 61},
		{"Exited72", Recording::Exited, 72}, {"Exited100", Recording::Exited, 100},
		{"Killed60", Recording::Killed, 60}, {"Killed100", Recording::Killed, 100},
		{"StaleSizes", Recording::StaleSizes, 100}, {"RiffBeforeIndex", Recording::RiffBeforeIndex, 100},
		{"ZerosAfterRiff", Recording::ZerosAfterRiff, 60},
		{"FinishedClosedBy8MiB", Recording::Finished, 100, fewZeros},
		{"FinishedClosedBy4GiB", Recording::Finished, 100, manyZeros},
		{"WaveClosedBy8MiB", Recording::Wave, 0, fewZeros}, {"WaveClosedBy4GiB", Recording::Wave, 0, manyZeros}};
	return OnBothPaths(files);
}

INSTANTIATE_TEST_SUITE_P(Files, RecordingApiTest, ::testing::ValuesIn(RecordingCases()),
	[](const auto &info) {
		return std::string(info.param.name) + (info.param.sourceFlags == 1u ? "Session" : "Graph");
	});

}

}
