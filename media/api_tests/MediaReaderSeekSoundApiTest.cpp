// The sound of a file with pictures after a seek, on both paths, read
// alone or beside the pictures: after a seek to 0 (a stopped reader, or a
// new one) it is what the first read gave, which is ffmpeg's samples, in
// count and first time exactly; after a seek elsewhere each run is
// labelled with its own samples' time.  The files start their sound before
// their pictures, or time it before 0 (Opus's codec delay), where a search
// by the pictures' times once passed over sound that the first read gave;
// or keep blocks before their zero (Matroska with an offset kept), whose
// sound after a seek to 0 once came untimed.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>
#include <NSoundFormat.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace MediaReaderSeekSoundApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using ClipPictures::paths;
using VideoTest::Held;

// A rising tone, whose samples match nowhere but at their own time (a
// sine's repeat every period): 4 s of pictures and 4.5 s of it at 44.1 kHz, the pictures shifted
// half a second later (as a recorder that starts its sound first stores
// them), in containers whose seeks search otherwise; and VP9 with Opus,
// whose first sound is timed before 0.
constexpr const char *soundFirst =
	"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(220+110*t)*t):s=44100:d=4.5\" "
	"-filter_complex \"[0:v]setpts=PTS+0.5/TB[v]\" -map \"[v]\" -map 1:a -c:v libx264 -pix_fmt yuv420p -g 25 "
	"-c:a aac";
const ClipCase clips[] = {
	{"sound-first.mkv", soundFirst},
	{"sound-first.ts", soundFirst},
	{"sound-first.mp4", soundFirst},
	{"negative-times-aac.mkv",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(220+110*t)*t):s=44100:d=4\" "
		"-c:v libx264 -pix_fmt yuv420p -bf 2 -c:a aac -output_ts_offset -0.5 -avoid_negative_ts disabled"},
	{"negative-times-pcm.mkv",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(220+110*t)*t):s=44100:d=4\" "
		"-c:v libx264 -pix_fmt yuv420p -bf 2 -c:a pcm_s16le -output_ts_offset -0.5 -avoid_negative_ts disabled"},
	{"vp9-opus.webm",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(220+110*t)*t):s=48000:d=4\" "
		"-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 -c:a libopus"},
};

struct Types
{
	const char *name;
	NMediaType types;
};
const Types typeRows[] = {{"sound", nmtAudio}, {"both", static_cast<NMediaType>(nmtAudio | nmtVideo)}};

using Row = std::tuple<ClipCase, Path, Types>;

// Sound as mono floats, the first sample's time and the rate; for ffmpeg's,
// the unit its container times packets in (100-ns units).
struct Sound
{
	std::vector<float> samples;
	NLong first = -2;
	NInt rate = 0;
	NLong unit = 0;
};

// The file's sound as ffmpeg decodes it, mono floats, and the time of its
// first sample from the file's start, as ffprobe times it (to the
// container's unit: a Matroska file times its packets in milliseconds).
Sound Oracle(const std::string &file)
{
	Sound sound;
	const VideoTest::ToolOutput decoded =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + file + "' -map 0:a:0 -ac 1 -f f32le -acodec pcm_f32le -");
	EXPECT_EQ(decoded.status, 0);
	sound.samples.resize(decoded.out.size() / sizeof(float));
	std::memcpy(sound.samples.data(), decoded.out.data(), sound.samples.size() * sizeof(float));
	const VideoTest::ToolOutput probed = VideoTest::RunTool("ffprobe -v error -show_entries format=start_time -select_streams "
		"a:0 -show_entries stream=sample_rate,time_base -show_entries frame=best_effort_timestamp_time "
		"-read_intervals %+#1 -of default=nw=1 '" + file + "'");
	EXPECT_EQ(probed.status, 0);
	const std::string text = probed.Text();
	auto value = [&](const std::string &key) {
		const size_t at = text.find(key + "=");
		if (at == std::string::npos) return std::string();
		const size_t from = at + key.size() + 1;
		return text.substr(from, text.find('\n', from) - from);
	};
	sound.rate = std::atoi(value("sample_rate").c_str());
	const std::string base = value("time_base");
	const double start = std::atof(value("start_time").c_str()), first = std::atof(value("best_effort_timestamp_time").c_str());
	sound.first = std::llround(std::max(0.0, first - start) * 1e7);
	const size_t slash = base.find('/');
	if (slash != std::string::npos)
		sound.unit = std::llround(1e7 * std::atof(base.c_str()) / std::atof(base.c_str() + slash + 1));
	return sound;
}

// Reads a started reader to its end: every sample as mono floats, the
// first run's time, and the pictures between (discarded) where it reads
// both, so that neither stream waits for the other.
Sound ReadToEnd(HNMediaReader hReader, bool pictures, size_t *pRuns = nullptr)
{
	Sound sound;
	NLong pictureTime = -1;
	bool picturesEnded = !pictures;
	for (size_t runs = 0;; ++runs)
	{
		HNSoundBuffer hSound = nullptr;
		NLong time = -1, duration = -1;
		const NResult result = NMediaReaderReadSound(hReader, &time, &duration, &hSound);
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (result != 0 || !hSound)
		{
			if (pRuns) *pRuns = runs;
			break;
		}
		Held buffer(hSound);
		NInt length = 0;
		EXPECT_EQ(NSoundBufferGetLength(hSound, &length), 0);
		EXPECT_EQ(NSoundBufferGetSampleRate(hSound, &sound.rate), 0);
		if (sound.first == -2) sound.first = time;
		EXPECT_GT(duration, 0) << "run " << runs << " at " << time;
		NSoundFormat mono = 0;
		EXPECT_EQ(NSoundFormatMake(nstMono, 1, ncfFloatingPoint, 32, &mono), 0);
		const size_t at = sound.samples.size();
		sound.samples.resize(at + static_cast<size_t>(length));
		EXPECT_EQ(NSoundBufferCopyToData(hSound, mono, length, sound.samples.data() + at,
					  static_cast<size_t>(length) * sizeof(float), 0, 0),
			0) << KitTest::ErrorMessage(NErrorGetLast());
		while (!picturesEnded && pictureTime <= time + duration)
		{
			HNImage hImage = nullptr;
			EXPECT_EQ(NMediaReaderReadImage(hReader, &pictureTime, nullptr, &hImage), 0)
				<< KitTest::ErrorMessage(NErrorGetLast());
			Held image(hImage);
			picturesEnded = !image;
		}
	}
	while (!picturesEnded)
	{
		HNImage hImage = nullptr;
		EXPECT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
		Held image(hImage);
		picturesEnded = !image;
	}
	return sound;
}

// The largest difference of got's samples, from its skip-th on, from
// expected's from offset on, over at most count samples (a decoder started
// after a seek has no history for its first frames).
float LargestDifference(const std::vector<float> &expected, std::ptrdiff_t offset, const std::vector<float> &got,
	size_t skip, size_t count = SIZE_MAX)
{
	float largest = 0;
	for (size_t i = skip; i < got.size() && i - skip < count; ++i)
	{
		const std::ptrdiff_t at = offset + static_cast<std::ptrdiff_t>(i);
		largest = std::max(largest, at < 0 || at >= std::ptrdiff_t(expected.size()) ? 1.0f : std::fabs(expected[size_t(at)] - got[i]));
	}
	return largest;
}

// What a decoder gives differently from ffmpeg's own read, at most: the
// graph's 16-bit samples round, and every path's conversion to mono and to
// floats goes its own way; a decoder started after a seek still differs a
// little past its pre-roll (Opus's state converges slowly).  Sound a
// millisecond off time differs by most of the tone's amplitude of 0.4.
constexpr float tolerance = 0.002f, afterSeek = 0.05f;

class MediaReaderSeekSoundApiTest : public ::testing::TestWithParam<Row>
{
};

// Read whole, after Stop, SetPosition(0) and Start, and on a new reader set
// to 0 before its start: each time ffmpeg's samples from ffprobe's first
// time.  After a seek to 0.25 s (before the pictures of the files that
// start their sound first) and to 1.5 s each run starts at its own samples:
// the first at the time asked, with ffmpeg's samples from there once the
// decoder has the history it lacked.
TEST_P(MediaReaderSeekSoundApiTest, SoundFromTheStartIsTheFirstRead)
{
	const auto &[clipCase, path, types] = GetParam();
	const std::string file = ClipPictures::MadeFile(clipCase);
	ASSERT_FALSE(file.empty());
	const Sound oracle = Oracle(file);
	ASSERT_GT(oracle.samples.size(), 100000u);
	ASSERT_GT(oracle.rate, 0);
	const bool pictures = (types.types & nmtVideo) != 0;
	auto open = [&]() {
		HNMediaReader hReader = nullptr;
		EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), types.types, 0, path.sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		return Held(hReader);
	};
	auto expectOracle = [&](const Sound &sound, const char *read) {
		SCOPED_TRACE(read);
		EXPECT_EQ(sound.rate, oracle.rate);
		EXPECT_EQ(sound.samples.size(), oracle.samples.size());
		EXPECT_NEAR(sound.first, oracle.first, oracle.unit);
		EXPECT_LE(LargestDifference(oracle.samples, 0, sound.samples, 0), tolerance);
	};
	Held reader = open();
	ASSERT_TRUE(reader);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	expectOracle(ReadToEnd(reader.get(), pictures), "first read");
	ASSERT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderSetPosition(reader.get(), 0), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	expectOracle(ReadToEnd(reader.get(), pictures), "after a stop and a seek to 0");

	Held fresh = open();
	ASSERT_TRUE(fresh);
	ASSERT_EQ(NMediaReaderSetPosition(fresh.get(), 0), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(fresh.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	expectOracle(ReadToEnd(fresh.get(), pictures), "a new reader set to 0");

	// Before the pictures start (where the file starts its sound first),
	// and within them.
	for (const NLong asked : {NLong{2500000}, NLong{15000000}})
	{
		Held sought = open();
		ASSERT_TRUE(sought);
		ASSERT_EQ(NMediaReaderSetPosition(sought.get(), asked), 0) << KitTest::ErrorMessage(NErrorGetLast());
		ASSERT_EQ(NMediaReaderStart(sought.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		const Sound after = ReadToEnd(sought.get(), pictures);
		SCOPED_TRACE("after a seek to " + std::to_string(asked));
		const NLong sample = 10000000 / oracle.rate;
		EXPECT_LE(std::abs(after.first - asked), sample);
		// Where ffmpeg's samples match those handed out, past 100 ms (more
		// than AAC's two frames and Opus's 80 ms of pre-roll), within 20 ms of
		// their label; the label is right to the container's unit.  The
		// tone's pitch changes less than 1% in 20 ms, so no other place
		// matches.
		const auto skip = static_cast<size_t>(oracle.rate / 10), span = static_cast<size_t>(oracle.rate / 2);
		const auto labelled =
			static_cast<std::ptrdiff_t>(std::llround(double(after.first - oracle.first) * oracle.rate / 1e7));
		std::ptrdiff_t found = labelled;
		float best = LargestDifference(oracle.samples, found, after.samples, skip, span);
		for (std::ptrdiff_t offset = labelled - oracle.rate / 50; offset <= labelled + oracle.rate / 50; ++offset)
			if (const float difference = LargestDifference(oracle.samples, offset, after.samples, skip, span);
				difference < best)
			{
				best = difference;
				found = offset;
			}
		EXPECT_LE(best, afterSeek);
		EXPECT_LE(std::abs(found - labelled), (oracle.unit + sample - 1) / sample + 1)
			<< "labelled at sample " << labelled << ", ffmpeg's " << found;
		EXPECT_EQ(after.samples.size() + static_cast<size_t>(found), oracle.samples.size());
		EXPECT_LE(LargestDifference(oracle.samples, found, after.samples, skip), afterSeek);
	}
}

void PrintTo(const Row &row, std::ostream *os)
{
	*os << std::get<0>(row).name << " through the " << std::get<1>(row).name << ", " << std::get<2>(row).name;
}

INSTANTIATE_TEST_SUITE_P(Files, MediaReaderSeekSoundApiTest,
	::testing::Combine(::testing::ValuesIn(clips), ::testing::ValuesIn(paths), ::testing::ValuesIn(typeRows)),
	[](const auto &info) {
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
			std::get<2>(info.param).name;
		for (char &c : name)
			if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
		return name;
	});

}

}
