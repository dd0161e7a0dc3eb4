// Seeking a file's pictures through the handle API, on the media session
// and on the filter graph: the picture a reader gives after
// NMediaReaderSetPosition is the one at or just after the time asked, as
// ffmpeg decodes the file, and the position then stands at the next
// picture.  ffprobe and ffmpeg say which picture is at which time.

#include <KitTest.h>
#include <KitOwned.h>
#include <NMemory.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace MediaReaderSeekApiCases
{

namespace
{

using ClipPictures::Clip;
using ClipPictures::ClipCase;
using ClipPictures::Ffmpeg;
using ClipPictures::MadeClip;
using ClipPictures::OpenVideo;
using ClipPictures::Path;
using ClipPictures::paths;
using ClipPictures::PictureAtOrAfter;
using VideoTest::Bytes;
using VideoTest::Held;

// 10 s of H.264 with a key frame each second.
constexpr const char *h264Seconds = "-f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
									"-c:v libx264 -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0";

// Each case's file has something that once made a seek land elsewhere than
// ffmpeg's picture: a transport stream that starts late, with B-frames and
// a seek index that promises nothing; one whose key frames come at odd
// times; an edit list that starts between two key frames (the pictures
// before it are decoded, not shown); AVI with B-frames, which stores decode
// times only (and PCM sound), and such AVIs whose muxer left one time slot
// empty; a Matroska file whose sound starts before its pictures; one
// written to a pipe, without a length or an index; one whose pictures
// start before its zero, all in one group of pictures.
const ClipCase clipCases[] = {
	{"seek.mp4", h264Seconds},
	{"seek.mkv", h264Seconds},
	{"mpeg2-late.ts",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
		"-c:v mpeg2video -bf 2 -g 15 -c:a mp2 -output_ts_offset 1.4"},
	{"h264-odd-keys.ts",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 -pix_fmt yuv420p "
		"-force_key_frames 0,1.64,3.40 -g 1000 -keyint_min 1000 -sc_threshold 0",
		"", "-c copy"},
	{"edit-list.mp4", h264Seconds, "-ss 3.3", "-c copy -t 5"},
	{"mpeg4-bframes.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=frequency=440:sample_rate=16000:duration=6 "
		"-c:v mpeg4 -bf 2 -g 25 -c:a pcm_s16le"},
	{"h264-bframes.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=frequency=440:sample_rate=16000:duration=6 "
		"-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 -c:a pcm_s16le"},
	{"mpeg4-skipped.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -vf \"setpts='(N+gte(N,70))/(25*TB)'\" "
		"-fps_mode passthrough -c:v mpeg4 -bf 2 -g 25"},
	{"h264-skipped.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -vf \"setpts='(N+gte(N,70))/(25*TB)'\" "
		"-fps_mode passthrough -c:v libx264 -pix_fmt yuv420p -bf 2 -g 25"},
	{"sound-first.mkv",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
		"-c:v libx264 -pix_fmt yuv420p -g 25 -c:a libopus"},
	{"seek-live.mkv", h264Seconds, "", "-c copy -f matroska - >"},
	{"seek-negative-times.mkv",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p -bf 2 "
		"-output_ts_offset -0.5 -avoid_negative_ts disabled"},
};

const ClipCase &CaseNamed(const std::string &name)
{
	for (const ClipCase &clipCase : clipCases)
		if (clipCase.name == name) return clipCase;
	ADD_FAILURE() << "no clip " << name;
	return clipCases[0];
}

const Clip &H264Clip(const std::string &name)
{
	return MadeClip(CaseNamed(name));
}

const char *const containers[] = {"seek.mp4", "seek.mkv"};

// Reads the next picture and checks that it is picture index of the clip,
// in time and pixels, and that the position then stands at its end.
void ExpectPicture(HNMediaReader hReader, const Clip &clip, size_t index)
{
	ASSERT_LT(index, clip.times.size());
	HNImage hImage = nullptr;
	NLong time = -1, duration = -1;
	ASSERT_EQ(NMediaReaderReadImage(hReader, &time, &duration, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held image(hImage);
	ASSERT_TRUE(image);
	EXPECT_EQ(time, clip.times[index]);
	const bool known = clip.times[index] != -1;
	if (known)
	{
		EXPECT_EQ(duration, 400000);
	}
	EXPECT_TRUE(ClipPictures::HoldsPicture(clip, index, hImage)) << "picture " << index;
	NLong position = -1;
	ASSERT_EQ(NMediaReaderGetPosition(hReader, &position), 0);
	if (known)
	{
		EXPECT_EQ(position, time + duration);
	}
}

// Times worth asking of a clip whose length is length: 0 and before its
// first picture; just before and just after key pictures (the first after
// the start, one halfway through, the last) and halfway to the next; its
// last picture of a known time, just before it and, where that is the last
// picture, just before the length; and the times the first cases asked of
// 10 s of H.264.
std::vector<NLong> AskedTimes(const Clip &clip, NLong length)
{
	std::vector<NLong> asked{0, 95000000, 20200000, 9999999, 40000001, 71600001};
	std::vector<NLong> times = clip.times;
	const bool lastKnown = times.back() != -1;
	while (times.back() == -1) times.pop_back();
	if (times.front() > 0) asked.push_back(times.front() / 2);
	std::vector<size_t> keys;
	for (size_t key : clip.keys)
		if (key > 0 && key < times.size()) keys.push_back(key);
	if (keys.size() > 3) keys = {keys.front(), keys[keys.size() / 2], keys.back()};
	for (size_t key : keys)
	{
		auto next = std::upper_bound(clip.keys.begin(), clip.keys.end(), key);
		const size_t halfway = (key + (next == clip.keys.end() ? times.size() : *next)) / 2;
		asked.insert(asked.end(), {times[key] - 1, times[key] + 1, times[halfway] + 1});
	}
	asked.insert(asked.end(), {times.back(), times.back() - 1});
	if (lastKnown) asked.push_back(length - 1);
	std::sort(asked.begin(), asked.end());
	asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
	asked.erase(std::remove_if(asked.begin(), asked.end(), [&](NLong time) { return time < 0 || time >= length; }),
		asked.end());
	return asked;
}

// A path and a clip: each entry a process's share of work that stays
// small on a loaded machine.
class SeekTableTest : public ::testing::TestWithParam<std::tuple<Path, ClipCase>>
{
};

// A seek before the start and one while the reader runs both land on the
// picture at or just after the time, on both paths and whatever the
// container; at or past the last picture the stream ends after it.
TEST_P(SeekTableTest, LandsOnThePictureAtOrAfterTheTime)
{
	const auto &[path, clipCase] = GetParam();
	const Clip &clip = MadeClip(clipCase);
	ASSERT_GT(clip.times.size(), 37u);
	{
		NLong length = 0;
		{
			// Read whole, the reader gives ffmpeg's pictures with ffprobe's
			// times, and no more.
			SCOPED_TRACE(std::string(clipCase.name) + " read whole through the " + path.name);
			Held reader = OpenVideo(clip.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			ASSERT_EQ(NMediaReaderGetLength(reader.get(), &length), 0);
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			for (size_t i = 0; i < clip.times.size() && !HasFatalFailure(); ++i) ExpectPicture(reader.get(), clip, i);
			ASSERT_FALSE(HasFatalFailure());
			HNImage hImage = nullptr;
			ASSERT_EQ(NMediaReaderReadImage(reader.get(), nullptr, nullptr, &hImage), 0);
			Held none(hImage);
			EXPECT_FALSE(none);
		}
		for (NLong time : AskedTimes(clip, length))
		{
			SCOPED_TRACE(std::string(clipCase.name) + " through the " + path.name + " at " + std::to_string(time));
			Held reader = OpenVideo(clip.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			ASSERT_EQ(NMediaReaderSetPosition(reader.get(), time), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			const size_t index = PictureAtOrAfter(clip, time);
			// A seek is not asked of a reader that has come to the end.
			if (index + 2 >= clip.times.size())
			{
				for (size_t i = index; i < clip.times.size(); ++i) ExpectPicture(reader.get(), clip, i);
				HNImage hImage = nullptr;
				ASSERT_EQ(NMediaReaderReadImage(reader.get(), nullptr, nullptr, &hImage), 0);
				Held none(hImage);
				EXPECT_FALSE(none);
				continue;
			}
			ExpectPicture(reader.get(), clip, index);
			ExpectPicture(reader.get(), clip, index + 1);
			// Back while running, to between two pictures of another second.
			const NLong back = clip.times[37] - 1;
			ASSERT_EQ(NMediaReaderSetPosition(reader.get(), back), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ExpectPicture(reader.get(), clip, 37);
			ASSERT_EQ(NMediaReaderStop(reader.get()), 0);
		}
	}
}

// A clip's name as a test's.
std::string ClipName(const ClipCase &clipCase)
{
	std::string name = clipCase.name;
	std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
	return name;
}

INSTANTIATE_TEST_SUITE_P(Clips, SeekTableTest, ::testing::Combine(::testing::ValuesIn(paths), ::testing::ValuesIn(clipCases)),
	[](const auto &info) { return std::string(std::get<0>(info.param).name) + "_" + ClipName(std::get<1>(info.param)); });

// The last picture is found, and the reader ends after it.
TEST(MediaReaderSeekApi, TheLastPictureEndsTheStream)
{
	for (const char *container : containers)
	{
		const Clip &clip = H264Clip(container);
		ASSERT_EQ(clip.times.size(), 250u);
		for (const Path &path : paths)
		{
			SCOPED_TRACE(std::string(container) + " through the " + path.name);
			Held reader = OpenVideo(clip.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			ASSERT_EQ(NMediaReaderSetPosition(reader.get(), clip.times.back()), 0)
				<< KitTest::ErrorMessage(NErrorGetLast());
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ExpectPicture(reader.get(), clip, clip.times.size() - 1);
			HNImage hImage = nullptr;
			ASSERT_EQ(NMediaReaderReadImage(reader.get(), nullptr, nullptr, &hImage), 0);
			Held none(hImage);
			EXPECT_FALSE(none);
		}
	}
}

// A time before the start or past the length is refused, on both paths
// alike, and the reader still reads from where it stood; the length itself
// is the end, where a position read back at the end stands.
TEST(MediaReaderSeekApi, TimesOutsideTheFileAreRefused)
{
	for (const char *container : containers)
	{
		const Clip &clip = H264Clip(container);
		for (const Path &path : paths)
		{
			SCOPED_TRACE(std::string(container) + " through the " + path.name);
			Held reader = OpenVideo(clip.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			NLong length = 0;
			ASSERT_EQ(NMediaReaderGetLength(reader.get(), &length), 0);
			EXPECT_EQ(length, 100000000);
			for (NLong time : {length + 1, NLong{120000000}, NLong{-10000000}, NLong{-1}})
			{
				SCOPED_TRACE(time);
				EXPECT_EQ(NMediaReaderSetPosition(reader.get(), time), -12);
				EXPECT_LAST_ERROR(-12, "value is out of range", "value");
			}
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ExpectPicture(reader.get(), clip, 0);
			EXPECT_EQ(NMediaReaderSetPosition(reader.get(), length + 1), -12);
			EXPECT_LAST_ERROR(-12, "value is out of range", "value");
			ExpectPicture(reader.get(), clip, 1);
		}
	}
}

// PCM sound, stored in packets of many samples, starts after a seek at the
// sample at the time asked, as compressed sound does, on both paths: its
// first run has that time and ffmpeg's samples from there.
TEST(MediaReaderSeekApi, PcmSoundStartsAtTheTimeAsked)
{
	const Clip &clip = MadeClip(CaseNamed("mpeg4-bframes.avi"));
	const VideoTest::ToolOutput decoded =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + clip.path + "' -map 0:a:0 -f s16le -acodec pcm_s16le -");
	ASSERT_EQ(decoded.status, 0);
	const Bytes &expected = decoded.out;
	constexpr NLong sample = 10000000 / 16000; // 16 kHz mono
	for (const Path &path : paths)
		for (NLong first : {NLong{11203}, NLong{40001}, NLong{65605}})
		{
			const NLong time = first * sample;
			SCOPED_TRACE(std::string("through the ") + path.name + " at " + std::to_string(time));
			HNMediaReader hReader = nullptr;
			ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtAudio, 0, path.sourceFlags, &hReader), 0)
				<< KitTest::ErrorMessage(NErrorGetLast());
			Held reader(hReader);
			ASSERT_EQ(NMediaReaderSetPosition(hReader, time), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
			HNSoundBuffer hSound = nullptr;
			NLong timeStamp = -1;
			ASSERT_EQ(NMediaReaderReadSound(hReader, &timeStamp, nullptr, &hSound), 0);
			Held sound(hSound);
			ASSERT_TRUE(sound);
			EXPECT_EQ(timeStamp, time);
			void *data = nullptr;
			NInt length = 0;
			ASSERT_EQ(NSoundBufferGetSamples(hSound, &data), 0);
			ASSERT_EQ(NSoundBufferGetLength(hSound, &length), 0);
			ASSERT_GT(length, 0);
			const size_t offset = static_cast<size_t>(first) * 2, size = static_cast<size_t>(length) * 2;
			ASSERT_LE(offset + size, expected.size());
			EXPECT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(offset),
				expected.begin() + static_cast<std::ptrdiff_t>(offset + size), static_cast<const uint8_t *>(data)));
			ASSERT_EQ(NMediaReaderStop(hReader), 0);
		}
}

// Compressed sound read again from the start after a seek back to 0 is
// what its first read gave, sample for sample, on both paths: the decoder
// starts over as it started the first time (an encoder's priming dropped
// again, no state kept from the end of the first read).
const ClipCase soundAgainCases[] = {
	{"again-aac.m4a", "-f lavfi -i sine=frequency=440:duration=3 -c:a aac"},
	{"again-aac-stereo.mp4", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a aac"},
	{"again.mp3", "-f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame"},
	{"again-opus.mkv", "-f lavfi -i sine=frequency=440:duration=3 -c:a libopus"},
	{"again-vorbis.ogg", "-f lavfi -i sine=frequency=440:duration=3 -c:a libvorbis"},
	{"again-mp2.ts", "-f lavfi -i sine=frequency=440:duration=3 -c:a mp2"},
	{"again-ac3.mkv", "-f lavfi -i sine=frequency=440:duration=3 -c:a ac3"},
};

// Every sample a started reader hands out, as bytes.
std::string ReadAllSound(HNMediaReader hReader)
{
	std::string bytes;
	for (;;)
	{
		HNSoundBuffer hSound = nullptr;
		const NResult result = NMediaReaderReadSound(hReader, nullptr, nullptr, &hSound);
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (result != 0 || !hSound) return bytes;
		Held sound(hSound);
		void *data = nullptr;
		NSizeType size = 0;
		EXPECT_EQ(NSoundBufferGetSamples(hSound, &data), 0);
		EXPECT_EQ(NSoundBufferGetSamplesSize(hSound, &size), 0);
		bytes.append(static_cast<const char *>(data), size);
	}
}

class SoundAgainApiTest : public ::testing::TestWithParam<std::tuple<ClipCase, Path>>
{
};

TEST_P(SoundAgainApiTest, ReadAgainFromTheStartIsTheFirstRead)
{
	const auto &[clipCase, path] = GetParam();
	const std::string file = ClipPictures::MadeFile(clipCase);
	ASSERT_FALSE(file.empty());
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtAudio, 0, path.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const std::string first = ReadAllSound(hReader);
	ASSERT_GT(first.size(), 0u);
	ASSERT_EQ(NMediaReaderSetPosition(hReader, 0), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const std::string again = ReadAllSound(hReader);
	EXPECT_EQ(again.size(), first.size());
	const size_t common = std::min(first.size(), again.size());
	const auto differ = std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common), again.begin());
	EXPECT_TRUE(differ.first == first.begin() + static_cast<std::ptrdiff_t>(common))
		<< "the second read differs from byte " << (differ.first - first.begin()) << " on";
}

INSTANTIATE_TEST_SUITE_P(Files, SoundAgainApiTest,
	::testing::Combine(::testing::ValuesIn(soundAgainCases), ::testing::ValuesIn(paths)),
	[](const auto &info) {
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
		for (char &c : name)
			if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
		return name;
	});

// The times of the reader's pictures from the file's packets; *pComplete
// whether the file held all it says.
std::vector<NLong> PacketTimes(HNMediaReader hReader, bool *pComplete)
{
	NLong *pTimes = nullptr;
	NInt count = 0;
	NBool complete = NFalse;
	EXPECT_EQ(NMediaReaderGetImageTimes(hReader, &pTimes, &count, &complete), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	const std::vector<NLong> times(pTimes, pTimes + count);
	NFree(pTimes);
	*pComplete = complete != NFalse;
	return times;
}

// AVI files whose pictures are shown in the order they are decoded, beside
// the clips with B-frames: their decode times are their times.
const ClipCase aviTimingCases[] = {
	{"timed-mjpeg.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mjpeg -pix_fmt yuvj420p -q:v 3"},
	{"timed-mpeg4.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -bf 0"},
	{"h264-no-bframes.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -bf 0"},
};

// The clips whose pictures' times are read ahead: where the file stores
// when each picture is shown and where it stores decode times only.
std::vector<ClipCase> PacketTimingCases()
{
	std::vector<ClipCase> cases;
	for (const char *name : {"seek.mp4", "edit-list.mp4", "mpeg2-late.ts", "sound-first.mkv", "mpeg4-bframes.avi",
			 "h264-bframes.avi", "mpeg4-skipped.avi", "h264-skipped.avi"})
		cases.push_back(CaseNamed(name));
	cases.insert(cases.end(), std::begin(aviTimingCases), std::end(aviTimingCases));
	return cases;
}

class PacketTimesApiTest : public ::testing::TestWithParam<ClipCase>
{
};

// The times a reader gives, read ahead from the file's packets: on both
// paths, the times its pictures have as ffmpeg decodes them (none decoded
// only for what follows it), where the file stores when each picture is
// shown and where it stores decode times only (AVI with or without B-frames,
// whose last pictures come out of the decoder untimed when it reorders), a
// skipped time slot included.
TEST_P(PacketTimesApiTest, TimeThePicturesAhead)
{
	const Clip &clip = MadeClip(GetParam());
	for (const Path &path : paths)
	{
		SCOPED_TRACE(std::string(GetParam().name) + " through the " + path.name);
		Held reader = OpenVideo(clip.path, path.sourceFlags);
		ASSERT_TRUE(reader);
		bool complete = false;
		const std::vector<NLong> times = PacketTimes(reader.get(), &complete);
		EXPECT_TRUE(complete);
		EXPECT_EQ(times, clip.times);
	}
}

INSTANTIATE_TEST_SUITE_P(Clips, PacketTimesApiTest, ::testing::ValuesIn(PacketTimingCases()),
	[](const auto &info) { return ClipName(info.param); });

// A picture whose data is in the file keeps its time though it cannot be
// decoded, and a gap in the times holds no picture; a file cut short says
// so, with the times of what it still holds.
TEST(MediaReaderSeekApi, PacketTimesTellGapsFromUndecodablePictures)
{
	static VideoTest::ScratchFolder folder;
	const std::string skipped = folder.Path("skipped.mp4"), damaged = folder.Path("damaged.mov"),
		cut = folder.Path("cut.mp4");
	// 50 pictures at 25 a second, one slot skipped after the 20th.
	Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 -vf \"setpts='(N+gte(N,20))/(25*TB)'\" "
		   "-fps_mode passthrough -c:v libx264 -pix_fmt yuv420p -bf 0 -g 10 '" + skipped + "'");
	std::vector<NLong> skippedTimes;
	for (NLong i = 0; i < 50; ++i) skippedTimes.push_back((i + (i >= 20)) * 400000);
	// The 21st picture's bytes overwritten: the decoder passes it over.
	Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 -c:v mjpeg -q:v 2 '" + damaged + "'");
	{
		const VideoTest::ToolOutput sizes = VideoTest::RunTool("ffprobe -v error -select_streams v:0 -show_entries "
			"packet=pos,size -of csv=p=0 '" + damaged + "'");
		std::istringstream lines(sizes.Text());
		std::string line;
		for (int i = 0; i <= 20; ++i) std::getline(lines, line);
		const long size = std::atol(line.c_str()), at = std::atol(line.c_str() + line.find(',') + 1);
		ASSERT_GT(size, 0);
		ASSERT_EQ(std::system(("dd if=/dev/zero of='" + damaged + "' bs=1 seek=" + std::to_string(at) + " count=" +
			std::to_string(size) + " conv=notrunc status=none").c_str()), 0);
	}
	std::vector<NLong> damagedTimes;
	for (NLong i = 0; i < 50; ++i) damagedTimes.push_back(i * 400000);
	// The first half of an MP4 that keeps its index first.
	const std::string whole = folder.Path("whole.mp4");
	Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -bf 0 "
		   "-movflags +faststart '" + whole + "'");
	const auto wholeSize = std::filesystem::file_size(whole);
	ASSERT_EQ(std::system(("head -c " + std::to_string(wholeSize / 2) + " '" + whole + "' > '" + cut + "'").c_str()), 0);
	struct Case
	{
		std::string path;
		std::vector<NLong> times; // what the packets say
		size_t pictures; // what decodes
		bool complete;
	};
	const Case cases[] = {{skipped, skippedTimes, 50, true}, {damaged, damagedTimes, 49, true}};
	for (const Case &file : cases)
		for (const Path &path : paths)
		{
			SCOPED_TRACE(file.path + " through the " + path.name);
			Held reader = OpenVideo(file.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			bool complete = false;
			const std::vector<NLong> times = PacketTimes(reader.get(), &complete);
			EXPECT_EQ(complete, file.complete);
			EXPECT_EQ(times, file.times);
			// What the reader hands out: the pictures that decode, each
			// under a time of the packets.
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			std::vector<NLong> read;
			for (;;)
			{
				HNImage hImage = nullptr;
				NLong time = -1;
				ASSERT_EQ(NMediaReaderReadImage(reader.get(), &time, nullptr, &hImage), 0)
					<< KitTest::ErrorMessage(NErrorGetLast());
				Held image(hImage);
				if (!image) break;
				read.push_back(time);
			}
			EXPECT_EQ(read.size(), file.pictures);
			for (NLong time : read) EXPECT_TRUE(std::binary_search(times.begin(), times.end(), time)) << time;
		}
	for (const Path &path : paths)
	{
		SCOPED_TRACE(std::string("cut through the ") + path.name);
		Held reader = OpenVideo(cut, path.sourceFlags);
		ASSERT_TRUE(reader);
		bool complete = true;
		const std::vector<NLong> times = PacketTimes(reader.get(), &complete);
		EXPECT_FALSE(complete);
		EXPECT_GT(times.size(), 5u);
		EXPECT_LT(times.size(), 50u);
	}
}

}

}
