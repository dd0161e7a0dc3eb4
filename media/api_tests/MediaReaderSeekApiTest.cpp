// Seeking a file's pictures through the handle API, on the media session
// and on the filter graph: the picture a reader gives after
// NMediaReaderSetPosition is the one at or just after the time asked, as
// ffmpeg decodes the file, and the position then stands at the next
// picture.  ffprobe and ffmpeg say which picture is at which time.

#include <KitTest.h>
#include <KitOwned.h>
#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace MediaReaderSeekApiCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

constexpr NUInt32 width = 160, height = 120;

struct Clip
{
	std::string path;
	std::vector<NLong> times; // of each picture, in 100-ns units
	Bytes pictures; // every picture as packed RGB
};

// 10 s of 25/1 H.264 with a key frame each second, in the container the
// name's extension says, with its pictures' times and pixels as ffmpeg has
// them.
const Clip &H264Clip(const std::string &name)
{
	static VideoTest::ScratchFolder folder;
	static std::vector<std::pair<std::string, Clip>> made;
	for (const auto &entry : made)
		if (entry.first == name) return entry.second;
	Clip clip;
	clip.path = folder.Path(name);
	const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
								"-c:v libx264 -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 '" +
		clip.path + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v error -select_streams v:0 -show_entries "
		"frame=best_effort_timestamp_time -of csv=p=0 '" + clip.path + "'");
	EXPECT_EQ(probe.status, 0);
	std::istringstream lines(probe.Text());
	for (std::string line; std::getline(lines, line);)
		if (!line.empty()) clip.times.push_back(std::llround(std::strtod(line.c_str(), nullptr) * 1e7));
	// libswscale's default conversion, which the kit makes too.
	const VideoTest::ToolOutput decoded =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + clip.path + "' -f rawvideo -pix_fmt rgb24 -");
	EXPECT_EQ(decoded.status, 0);
	clip.pictures = decoded.out;
	EXPECT_EQ(clip.times.size(), 250u);
	EXPECT_EQ(clip.pictures.size(), clip.times.size() * width * height * 3);
	made.emplace_back(name, std::move(clip));
	return made.back().second;
}

// The index of the picture at or just after time.
size_t PictureAtOrAfter(const Clip &clip, NLong time)
{
	size_t i = 0;
	while (i < clip.times.size() && clip.times[i] < time) ++i;
	return i;
}

struct Path
{
	const char *name;
	NUInt32 sourceFlags;
};

const Path paths[] = {{"session", 1u}, {"graph", 2u}};
const char *const containers[] = {"seek.mp4", "seek.mkv"};

Held OpenVideo(const std::string &file, NUInt32 sourceFlags)
{
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	return Held(hReader);
}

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
	EXPECT_EQ(duration, 400000);
	const Bytes pixels = VideoTest::PackedRgb(hImage);
	const size_t size = static_cast<size_t>(width) * height * 3;
	ASSERT_EQ(pixels.size(), size);
	EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), clip.pictures.begin() + static_cast<std::ptrdiff_t>(index * size)))
		<< "picture " << index;
	NLong position = -1;
	ASSERT_EQ(NMediaReaderGetPosition(hReader, &position), 0);
	EXPECT_EQ(position, time + duration);
}

// A seek before the start and one while the reader runs both land on the
// picture at or just after the time, on both paths and in both containers.
TEST(MediaReaderSeekApi, LandsOnThePictureAtOrAfterTheTime)
{
	const NLong asked[] = {95000000, 20200000, 0, 9999999, 40000001, 71600001};
	for (const char *container : containers)
	{
		const Clip &clip = H264Clip(container);
		ASSERT_EQ(clip.times.size(), 250u);
		for (const Path &path : paths)
			for (NLong time : asked)
			{
				SCOPED_TRACE(std::string(container) + " through the " + path.name + " at " + std::to_string(time));
				Held reader = OpenVideo(clip.path, path.sourceFlags);
				ASSERT_TRUE(reader);
				ASSERT_EQ(NMediaReaderSetPosition(reader.get(), time), 0) << KitTest::ErrorMessage(NErrorGetLast());
				ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
				const size_t index = PictureAtOrAfter(clip, time);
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

// A time before the start or at or past the length is refused, on both
// paths alike, and the reader still reads from where it stood.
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
			for (NLong time : {length, NLong{120000000}, NLong{-10000000}, NLong{-1}})
			{
				SCOPED_TRACE(time);
				EXPECT_EQ(NMediaReaderSetPosition(reader.get(), time), -12);
				EXPECT_LAST_ERROR(-12, "value is out of range", "value");
			}
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
			ExpectPicture(reader.get(), clip, 0);
			EXPECT_EQ(NMediaReaderSetPosition(reader.get(), length), -12);
			EXPECT_LAST_ERROR(-12, "value is out of range", "value");
			ExpectPicture(reader.get(), clip, 1);
		}
	}
}

}

}
