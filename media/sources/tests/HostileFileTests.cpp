// Damaged and lying files through both frameworks: each opens to the right
// pictures and samples or fails with an error, and none costs more memory
// than a small multiple of what it holds, whatever sizes, rates and times
// its headers declare.

#include "HeapPeak.h"
#include "MediaSourceTestSupport.h"
#include "VideoWriterTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <NMemory.h>
#include <NSoundBuffer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace HostileFileCases
{

namespace
{

using KitTest::OwnedHandle;
using Bytes = std::vector<unsigned char>;

constexpr size_t memoryBound = 256u << 20;

Bytes ReadFile(const std::string &file)
{
	std::ifstream in(file, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The clip ffmpeg makes of arguments, changed by patch, as a file of its own.
std::string Patched(const std::string &name, const std::string &arguments, const std::function<void(Bytes &)> &patch)
{
	const std::string clip = MediaSourceTest::Clip("original-" + name, arguments);
	if (clip.empty()) return {};
	Bytes bytes = ReadFile(clip);
	patch(bytes);
	const std::string file = (MediaSourceTest::ScratchDirectory() / name).string();
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	return file;
}

size_t Find(const Bytes &bytes, const std::string &tag, size_t from = 0)
{
	const Bytes wanted(tag.begin(), tag.end());
	auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), wanted.begin(), wanted.end());
	if (at == bytes.end()) throw std::runtime_error("no " + tag + " in the clip");
	return static_cast<size_t>(at - bytes.begin());
}

void PutLittle32(Bytes &bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

void PutBig32(Bytes &bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A WAVE file of 8000 Hz 16-bit mono whose data chunk is empty.
std::string WaveWithoutSamples()
{
	const Bytes bytes = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
		0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
	const std::string file = (MediaSourceTest::ScratchDirectory() / "no-samples.wav").string();
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	return file;
}

// A second of a 440 Hz tone at 8000 Hz in AAC whose last sample the sample
// table declares empty.
std::string AacEndingInAnEmptySample()
{
	return Patched("empty-sample.mp4", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:a aac",
		[](Bytes &bytes) {
			const size_t table = Find(bytes, "stsz") + 12;
			const size_t count = (size_t(bytes.at(table)) << 24) | (size_t(bytes.at(table + 1)) << 16) |
				(size_t(bytes.at(table + 2)) << 8) | bytes.at(table + 3);
			PutBig32(bytes, table + 4 * count, 0);
		});
}

// A second of 64x48 pictures at 10/1 and of a tone whose first cluster starts
// at clusterTime milliseconds: the cluster's checksum gives way to a 7-byte
// time.
std::string MatroskaStartingAt(const std::string &name, uint64_t clusterTime)
{
	return Patched(name,
		"-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 "
		"-c:v mjpeg -c:a pcm_s16le",
		[clusterTime](Bytes &bytes) {
			size_t crc = Find(bytes, std::string("\x1F\x43\xB6\x75", 4)) + 6;
			if (bytes.at(crc) != 0xBF || bytes.at(crc + 6) != 0xE7) throw std::runtime_error("unexpected cluster layout");
			bytes[crc] = 0xE7;
			bytes[crc + 1] = 0x87;
			for (int i = 0; i < 7; ++i) bytes[crc + 2 + i] = static_cast<unsigned char>(clusterTime >> (48 - 8 * i));
		});
}

// 64x48 Motion JPEG pictures in an AVI whose headers say 16000x16000.
std::string AviClaiming16000Square()
{
	return Patched("claims-16000.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mjpeg",
		[](Bytes &bytes) {
			const size_t avih = Find(bytes, "avih") + 8, strf = Find(bytes, "strf") + 8;
			PutLittle32(bytes, avih + 32, 16000);
			PutLittle32(bytes, avih + 36, 16000);
			PutLittle32(bytes, strf + 4, 16000);
			PutLittle32(bytes, strf + 8, 16000);
		});
}

// Ten seconds of 64x48 Motion JPEG pictures at 10/1 and of a tone in an AVI
// whose headers say 16000x16000 and whose first six seconds of pictures
// (more than a stream's probe decodes) are zeros.
std::string AviClaiming16000SquareFirstPicturesBroken()
{
	return Patched("claims-16000-broken.avi",
		"-f lavfi -i testsrc=size=64x48:rate=10:duration=10 -f lavfi -i sine=sample_rate=8000:duration=10 -c:v mjpeg "
		"-c:a pcm_s16le",
		[](Bytes &bytes) {
			const size_t avih = Find(bytes, "avih") + 8, strf = Find(bytes, "strf") + 8;
			PutLittle32(bytes, avih + 32, 16000);
			PutLittle32(bytes, avih + 36, 16000);
			PutLittle32(bytes, strf + 4, 16000);
			PutLittle32(bytes, strf + 8, 16000);
			size_t at = Find(bytes, "movi");
			for (int broken = 0; broken < 60; ++broken)
			{
				at = Find(bytes, "00dc", at + 4);
				const size_t size = bytes.at(at + 4) | (size_t(bytes.at(at + 5)) << 8);
				std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), size, 0);
			}
		});
}

// A second of 64x48 Motion JPEG pictures at 10/1 and then a second of 32x24
// ones, in one AVI whose headers say 64x48.
std::string AviChangingPictureSize()
{
	const std::string first = MediaSourceTest::Clip("size-64x48.avi",
		"-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mjpeg");
	const std::string second = MediaSourceTest::Clip("size-32x24.avi",
		"-f lavfi -i testsrc=size=32x24:rate=10:duration=1 -c:v mjpeg");
	if (first.empty() || second.empty()) return {};
	const std::string list = (MediaSourceTest::ScratchDirectory() / "size-change.txt").string();
	std::ofstream(list) << "file '" << first << "'\nfile '" << second << "'\n";
	const std::string file = (MediaSourceTest::ScratchDirectory() / "size-change.avi").string();
	const std::string command =
		"ffmpeg -v error -nostdin -y -f concat -safe 0 -i '" + list + "' -c copy '" + file + "'";
	return std::system(command.c_str()) == 0 ? file : std::string();
}

// A few samples of 16-bit PCM followed by a LIST/INFO chunk whose one entry
// declares almost 2 GB; 72 bytes in all.  Inside the RIFF chunk, whose size
// then runs past the file too, or after it, where libavformat still looks
// for a WAVE file's tags.
std::string WaveWithAHugeInfoEntry(bool afterTheRiffChunk)
{
	Bytes bytes;
	auto text = [&](const char *tag) { bytes.insert(bytes.end(), tag, tag + 4); };
	auto number = [&](uint32_t value, int size) {
		for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
	};
	text("RIFF");
	number(afterTheRiffChunk ? 44 : 0x7FFFFFF0, 4);
	text("WAVE");
	text("fmt ");
	number(16, 4);
	number(1, 2);
	number(1, 2);
	number(8000, 4);
	number(16000, 4);
	number(2, 2);
	number(16, 2);
	text("data");
	number(8, 4);
	number(0x12345678, 4);
	number(0x9ABCDEF0, 4);
	text("LIST");
	number(0x7FFFFFE0, 4);
	text("INFO");
	text("INAM");
	number(0x7FFFFFD0, 4);
	const std::string file =
		(MediaSourceTest::ScratchDirectory() / (afterTheRiffChunk ? "huge-info-after.wav" : "huge-info.wav")).string();
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	return file;
}

// Half a second of 24-bit mono PCM at 8000 Hz whose header declares rate.
std::string Pcm24DeclaringRate(const std::string &name, uint32_t rate)
{
	return Patched(name, "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5 -c:a pcm_s24le",
		[rate](Bytes &bytes) {
			const size_t fmt = Find(bytes, "fmt ") + 8;
			PutLittle32(bytes, fmt + 4, rate);
			PutLittle32(bytes, fmt + 8, rate * 3);
		});
}

// The frames of a FLAC clip: what follows its metadata blocks.
Bytes FlacFrames(const std::string &clip)
{
	const Bytes bytes = ReadFile(clip);
	for (size_t at = 4;;)
	{
		const bool last = (bytes.at(at) & 0x80) != 0;
		at += 4 + ((size_t(bytes.at(at + 1)) << 16) | (size_t(bytes.at(at + 2)) << 8) | bytes.at(at + 3));
		if (at > bytes.size()) throw std::runtime_error("metadata of " + clip + " runs past its end");
		if (last) return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
	}
}

// The clip ffmpeg makes of first, then the frames of the one it makes of
// next (none when next is empty).  A FLAC clip loses its magic and its
// stream header, so that its frames alone tell the channels and the rate.
std::string Joined(const std::string &name, const std::string &first, const std::string &next)
{
	const bool flac = name.ends_with(".flac");
	return Patched(name, first, [&](Bytes &bytes) {
		if (flac) std::fill(bytes.begin(), bytes.begin() + 42, 0);
		if (next.empty()) return;
		const std::string clip = MediaSourceTest::Clip("next-" + name, next);
		if (clip.empty()) throw std::runtime_error("ffmpeg made no next-" + name);
		const Bytes frames = flac ? FlacFrames(clip) : ReadFile(clip);
		bytes.insert(bytes.end(), frames.begin(), frames.end());
	});
}

// The rate and channel count ffprobe gives the file's sound stream.
struct AudioForm
{
	int rate = 0, channels = 0;
	std::string Options() const { return "-ar " + std::to_string(rate) + " -ac " + std::to_string(channels); }
};

AudioForm ProbedAudioForm(const std::string &file)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool(
		"ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of default=nw=1 '" + file + "'");
	EXPECT_EQ(probe.status, 0);
	AudioForm form;
	std::istringstream lines(probe.Text());
	for (std::string line; std::getline(lines, line);)
	{
		if (line.starts_with("sample_rate=")) form.rate = std::stoi(line.substr(12));
		if (line.starts_with("channels=")) form.channels = std::stoi(line.substr(9));
	}
	return form;
}

// What a reader gave of a file until its streams ended or a read failed.
struct Reading
{
	NResult opened = N_OK;
	NResult failed = N_OK;
	std::string message; // of the failed read
	size_t pictures = 0, buffers = 0, samples = 0;
	NInt width = 0, height = 0;
	Bytes sound;
	bool timesInRange = true;
	size_t peak = 0;
};

void ReadAll(IMediaReader &reader, NMediaTypes types, Reading &reading)
{
	reading.failed = reader.Start();
	if (reading.failed < 0) return;
	bool video = (types & nmtVideo) != 0, audio = (types & nmtAudio) != 0;
	while (video || audio)
	{
		NLong start = -1, duration = -1;
		if (video)
		{
			HNImage hImage = nullptr;
			NResult result = reader.ReadImage(&hImage, &start, &duration);
			if (result < 0 || !hImage)
			{
				if (result < 0)
				{
					reading.failed = result;
					reading.message = KitTest::ErrorMessage(NErrorGetLast());
				}
				video = false;
			}
			else
			{
				OwnedHandle image(hImage);
				NUInt width = 0, height = 0;
				NImageGetWidth(image, &width);
				NImageGetHeight(image, &height);
				reading.width = static_cast<NInt>(width);
				reading.height = static_cast<NInt>(height);
				++reading.pictures;
			}
		}
		if (audio)
		{
			HNSoundBuffer hBuffer = nullptr;
			NResult result = reader.ReadSound(&hBuffer, &start, &duration);
			if (result < 0 || !hBuffer)
			{
				if (result < 0) reading.failed = result;
				audio = false;
			}
			else
			{
				OwnedHandle buffer(hBuffer);
				NSoundFormat format = 0;
				NInt length = 0;
				NSizeType size = 0;
				void *samples = nullptr;
				NSoundBufferGetSoundFormat(buffer, &format);
				NSoundBufferGetLength(buffer, &length);
				NSoundFormatGetSize(format, length, &size);
				NSoundBufferGetSamples(buffer, &samples);
				const unsigned char *bytes = static_cast<const unsigned char *>(samples);
				reading.sound.insert(reading.sound.end(), bytes, bytes + size);
				reading.samples += static_cast<size_t>(length);
				++reading.buffers;
			}
		}
		if (start < -1 || duration < -1 || (start >= 0 && duration > 0 && start > INT64_MAX - duration))
			reading.timesInRange = false;
	}
}

Reading Read(IMediaFramework &framework, const std::string &file, NMediaTypes types)
{
	Reading reading;
	MediaSourceTest::HeapPeak peak;
	{
		IMediaSource *source = nullptr;
		EXPECT_EQ(framework.CreateSourceFromFileA(file.c_str(), 0, &source), N_OK);
		std::unique_ptr<IMediaSource> ownedSource(source);
		IMediaReader *pReader = nullptr;
		reading.opened = framework.CreateReader(source, types, 0, &pReader);
		std::unique_ptr<IMediaReader> reader(pReader);
		if (reader) ReadAll(*reader, types, reading);
	}
	reading.peak = peak.Bytes();
	NErrorClear();
	return reading;
}

// 16-bit samples of ffmpeg's decode of the file's sound, converted as
// options ask.
Bytes FfmpegSamples(const std::string &file, const std::string &options = "")
{
	const std::string raw = file + ".s16";
	const std::string command = "ffmpeg -v quiet -nostdin -y -i '" + file + "' -map 0:a:0 " + options +
		" -f s16le -acodec pcm_s16le '" + raw + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	return ReadFile(raw);
}

class HostileFile
{
public:
	virtual ~HostileFile() = default;
	virtual IMediaFramework &Framework() = 0;

	// The same pictures and samples as when the file starts at 0.
	void ExpectTimesSaturate()
	{
		Reading baseline = Read(Framework(), MatroskaStartingAt("far-0.mkv", 0), nmtVideo | nmtAudio);
		ASSERT_EQ(baseline.opened, N_OK);
		EXPECT_GE(baseline.pictures, 9u);
		EXPECT_EQ(baseline.sound.size(), 16000u);
		for (uint64_t clusterTime : {uint64_t(922337203685477), uint64_t(0xFFFFFFFFFFFFFF)})
		{
			SCOPED_TRACE(clusterTime);
			std::string file = MatroskaStartingAt("far-" + std::to_string(clusterTime) + ".mkv", clusterTime);
			ASSERT_FALSE(file.empty());
			Reading reading = Read(Framework(), file, nmtVideo | nmtAudio);
			ASSERT_EQ(reading.opened, N_OK);
			EXPECT_EQ(reading.failed, N_OK);
			EXPECT_EQ(reading.pictures, baseline.pictures);
			EXPECT_TRUE(reading.sound == baseline.sound);
			EXPECT_TRUE(reading.timesInRange);
		}
	}

	// The pictures come at the size they decode to.
	void ExpectPictureSizeWhatDecodes()
	{
		std::string file = AviClaiming16000Square();
		ASSERT_FALSE(file.empty());
		Reading reading = Read(Framework(), file, nmtVideo);
		ASSERT_EQ(reading.opened, N_OK);
		EXPECT_EQ(reading.failed, N_OK);
		EXPECT_EQ(reading.pictures, 10u);
		EXPECT_EQ(reading.width, 64);
		EXPECT_EQ(reading.height, 48);
		EXPECT_LT(reading.peak, memoryBound);
	}

	// Pictures that decode only after the stream's probe gave up still set
	// the stream's size: the header's claim costs nothing, with or without
	// sound read beside them.
	void ExpectLatePictureSizeWhatDecodes()
	{
		std::string file = AviClaiming16000SquareFirstPicturesBroken();
		ASSERT_FALSE(file.empty());
		for (NMediaTypes types : {NMediaTypes(nmtVideo), NMediaTypes(nmtVideo | nmtAudio)})
		{
			SCOPED_TRACE(types);
			Reading reading = Read(Framework(), file, types);
			ASSERT_EQ(reading.opened, N_OK);
			EXPECT_EQ(reading.failed, N_OK);
			EXPECT_EQ(reading.pictures, 40u);
			EXPECT_EQ(reading.width, 64);
			EXPECT_EQ(reading.height, 48);
			if (types & nmtAudio)
			{
				EXPECT_EQ(reading.samples, 80000u);
			}
			EXPECT_LT(reading.peak, memoryBound);
		}
	}

	// Pictures of another size than the stream's are neither stretched nor
	// cut: the read that meets the first fails and says why.
	void ExpectPictureSizeChangeFailsTheRead()
	{
		std::string file = AviChangingPictureSize();
		ASSERT_FALSE(file.empty());
		Reading reading = Read(Framework(), file, nmtVideo);
		ASSERT_EQ(reading.opened, N_OK);
		EXPECT_EQ(reading.pictures, 10u);
		EXPECT_EQ(reading.width, 64);
		EXPECT_EQ(reading.height, 48);
		EXPECT_LT(reading.failed, 0);
		EXPECT_NE(reading.message.find("another size than the stream's"), std::string::npos) << reading.message;
	}

	// Buffers hold a sane count of samples whatever rate the header
	// declares, and the samples are the file's.
	void ExpectBuffersOfASaneSize()
	{
		for (uint32_t rate : {1u, 0x7FFFFFFFu})
		{
			SCOPED_TRACE(rate);
			std::string file = Pcm24DeclaringRate("rate-" + std::to_string(rate) + ".wav", rate);
			ASSERT_FALSE(file.empty());
			Reading reading = Read(Framework(), file, nmtAudio);
			ASSERT_EQ(reading.opened, N_OK);
			EXPECT_EQ(reading.failed, N_OK);
			EXPECT_EQ(reading.samples, 4000u);
			// A few buffers of some thousand samples each, not one a sample.
			EXPECT_LE(reading.buffers, 8u);
			EXPECT_TRUE(reading.sound == FfmpegSamples(file));
			EXPECT_LT(reading.peak, memoryBound);
		}
	}

	// The empty sample is passed over: the samples are those ffmpeg decodes.
	void ExpectEmptySamplePassedOver()
	{
		std::string file = AacEndingInAnEmptySample();
		ASSERT_FALSE(file.empty());
		Reading reading = Read(Framework(), file, nmtAudio);
		ASSERT_EQ(reading.opened, N_OK);
		EXPECT_EQ(reading.failed, N_OK);
		EXPECT_EQ(reading.samples * 2, FfmpegSamples(file).size());
		EXPECT_GT(reading.samples, 7000u);
	}

	// Frames whose channels or rate are not those the stream declared, or
	// that change them on the way, come out in the declared form: each part
	// as ffmpeg converts it on its own.
	void ExpectFramesConvertedToTheDeclaredForm()
	{
		const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5 ";
		const struct
		{
			const char *name, *first, *next;
			// The samples are ffmpeg's; else their count is.
			bool exact;
		} cases[] = {
			// The decoder learns the sample format from the first frame.
			{"no-header.flac", "-c:a flac", "", true},
			{"no-header-then-stereo.flac", "-c:a flac",
				"-f lavfi -i sine=frequency=660:sample_rate=8000:duration=0.5 -ac 2 -c:a flac", true},
			// MP3 frames each name their rate.  Decoded across the join,
			// the samples are not those of each part decoded alone.
			{"8000-then-16000-stereo.mp3", "-c:a libmp3lame -id3v2_version 0 -write_xing 0",
				"-f lavfi -i sine=frequency=660:sample_rate=16000:duration=0.5 -ac 2 -c:a libmp3lame -id3v2_version 0 "
				"-write_xing 0",
				false},
		};
		for (const auto &item : cases)
		{
			SCOPED_TRACE(item.name);
			const std::string first = tone + item.first, name = item.name;
			const std::string file = Joined(name, first, item.next);
			ASSERT_FALSE(file.empty());
			const AudioForm form = ProbedAudioForm(file);
			ASSERT_GT(form.rate, 0);
			ASSERT_GT(form.channels, 0);
			Bytes expected = FfmpegSamples(MediaSourceTest::Clip("original-" + name, first), form.Options());
			if (*item.next)
			{
				const Bytes next = FfmpegSamples(MediaSourceTest::Clip("next-" + name, item.next), form.Options());
				expected.insert(expected.end(), next.begin(), next.end());
			}
			Reading reading = Read(Framework(), file, nmtAudio);
			ASSERT_EQ(reading.opened, N_OK);
			EXPECT_EQ(reading.failed, N_OK);
			EXPECT_EQ(reading.samples, expected.size() / 2 / static_cast<size_t>(form.channels));
			if (item.exact)
			{
				EXPECT_TRUE(reading.sound == expected);
			}
		}
	}
};

class HostileFileThroughGraph : public MediaSourceTest::DirectShowFixture, public HostileFile
{
public:
	IMediaFramework &Framework() override { return *framework; }
};

class HostileFileThroughSession : public MediaSourceTest::MediaFoundationFixture, public HostileFile
{
public:
	IMediaFramework &Framework() override { return *framework_; }
};

TEST_F(HostileFileThroughGraph, EmptySampleIsPassedOver)
{
	ExpectEmptySamplePassedOver();
}

TEST_F(HostileFileThroughSession, EmptySampleIsPassedOver)
{
	ExpectEmptySamplePassedOver();
}

// A stream that ends before the reader's start returns still ends its
// reader: each of many tries (the end and the start race) ends at once.
TEST_F(HostileFileThroughGraph, StreamWithoutPacketsEndsTheReader)
{
	const std::string file = WaveWithoutSamples();
	for (int i = 0; i < 30; ++i)
	{
		Reading reading = Read(Framework(), file, nmtAudio);
		ASSERT_EQ(reading.opened, N_OK);
		EXPECT_EQ(reading.failed, N_OK);
		EXPECT_EQ(reading.buffers, 0u);
	}
}

TEST_F(HostileFileThroughGraph, TimesNearTheLimitDoNotOverflow)
{
	ExpectTimesSaturate();
}

TEST_F(HostileFileThroughSession, TimesNearTheLimitDoNotOverflow)
{
	ExpectTimesSaturate();
}

// An entry that runs past the end of the file is refused before anything
// is set aside for it; one after the RIFF chunk is no part of the file and
// is passed over, the sound before it read.
TEST_F(HostileFileThroughGraph, ChunkLargerThanTheFileCostsNothing)
{
	for (bool after : {false, true})
	{
		Reading reading = Read(Framework(), WaveWithAHugeInfoEntry(after), nmtAudio);
		if (after)
			EXPECT_EQ(reading.opened, N_OK);
		else
			EXPECT_LT(reading.opened, 0);
		EXPECT_LT(reading.peak, memoryBound) << after;
	}
}

TEST_F(HostileFileThroughSession, ChunkLargerThanTheFileCostsNothing)
{
	for (bool after : {false, true})
	{
		Reading reading = Read(Framework(), WaveWithAHugeInfoEntry(after), nmtAudio);
		if (after)
			EXPECT_EQ(reading.opened, N_OK);
		else
			EXPECT_LT(reading.opened, 0);
		EXPECT_LT(reading.peak, memoryBound) << after;
	}
}

TEST_F(HostileFileThroughGraph, PictureSizeIsWhatDecodes)
{
	ExpectPictureSizeWhatDecodes();
}

TEST_F(HostileFileThroughSession, PictureSizeIsWhatDecodes)
{
	ExpectPictureSizeWhatDecodes();
}

TEST_F(HostileFileThroughGraph, LatePictureSizeIsWhatDecodes)
{
	ExpectLatePictureSizeWhatDecodes();
}

TEST_F(HostileFileThroughSession, LatePictureSizeIsWhatDecodes)
{
	ExpectLatePictureSizeWhatDecodes();
}

TEST_F(HostileFileThroughGraph, PictureSizeChangeFailsTheRead)
{
	ExpectPictureSizeChangeFailsTheRead();
}

TEST_F(HostileFileThroughSession, PictureSizeChangeFailsTheRead)
{
	ExpectPictureSizeChangeFailsTheRead();
}

TEST_F(HostileFileThroughGraph, DeclaredRateDoesNotSizeTheBuffers)
{
	ExpectBuffersOfASaneSize();
}

TEST_F(HostileFileThroughSession, DeclaredRateDoesNotSizeTheBuffers)
{
	ExpectBuffersOfASaneSize();
}

TEST_F(HostileFileThroughGraph, FramesAreConvertedToTheDeclaredForm)
{
	ExpectFramesConvertedToTheDeclaredForm();
}

TEST_F(HostileFileThroughSession, FramesAreConvertedToTheDeclaredForm)
{
	ExpectFramesConvertedToTheDeclaredForm();
}

} // namespace

} // namespace HostileFileCases
