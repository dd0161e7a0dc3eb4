#include "ClipPictures.h"

#include <KitTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace ClipPictures
{

void Ffmpeg(const std::string &arguments)
{
	const std::string command = "ffmpeg -v error -nostdin -y " + arguments;
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::string MadeFile(const ClipCase &clipCase)
{
	static VideoTest::ScratchFolder folder;
	const std::string path = folder.Path(clipCase.name);
	if (clipCase.cut)
	{
		const std::string source = folder.Path(std::string(clipCase.name) + ".source.mp4");
		Ffmpeg(std::string(clipCase.make) + " '" + source + "'");
		Ffmpeg(std::string(clipCase.cutInput) + " -i '" + source + "' " + clipCase.cut + " '" + path + "'");
	}
	else
	{
		Ffmpeg(std::string(clipCase.make) + " '" + path + "'");
	}
	return path;
}

const Clip &MadeClip(const ClipCase &clipCase)
{
	static std::vector<std::pair<std::string, Clip>> made;
	for (const auto &entry : made)
		if (entry.first == clipCase.name) return entry.second;
	Clip clip;
	clip.path = MadeFile(clipCase);
	const VideoTest::ToolOutput start =
		VideoTest::RunTool("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + clip.path + "'");
	EXPECT_EQ(start.status, 0);
	const double origin = std::strtod(start.Text().c_str(), nullptr);
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v error -select_streams v:0 -show_entries "
		"frame=key_frame,best_effort_timestamp_time -of csv=p=0 '" + clip.path + "'");
	EXPECT_EQ(probe.status, 0);
	std::istringstream lines(probe.Text());
	for (std::string line; std::getline(lines, line);)
	{
		const size_t comma = line.find(',');
		if (line.empty() || comma == std::string::npos) continue;
		if (line[0] == '1') clip.keys.push_back(clip.times.size());
		// A picture drained from a decoder that reorders may have no time.
		const bool known = line.compare(comma + 1, 3, "N/A") != 0;
		clip.times.push_back(known ? std::llround((std::strtod(line.c_str() + comma + 1, nullptr) - origin) * 1e7) : -1);
	}
	// libswscale's default conversion, which the kit makes too; every
	// picture once, none made up for a gap in the times.
	const VideoTest::ToolOutput decoded = VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + clip.path +
		"' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
	EXPECT_EQ(decoded.status, 0);
	clip.pictures = decoded.out;
	EXPECT_FALSE(clip.times.empty());
	EXPECT_EQ(clip.pictures.size(), clip.times.size() * width * height * 3);
	made.emplace_back(clipCase.name, std::move(clip));
	return made.back().second;
}

size_t PictureAtOrAfter(const Clip &clip, NLong time)
{
	size_t i = 0;
	while (i < clip.times.size() && clip.times[i] < time && clip.times[i] != -1) ++i;
	return i;
}

size_t PictureAt(const Clip &clip, NLong time)
{
	const auto found = std::find(clip.times.begin(), clip.times.end(), time);
	return static_cast<size_t>(found - clip.times.begin());
}

bool HoldsPicture(const Clip &clip, size_t index, HNImage hImage)
{
	const size_t size = static_cast<size_t>(width) * height * 3;
	const Bytes pixels = VideoTest::PackedRgb(hImage);
	return index < clip.times.size() && pixels.size() == size &&
		std::equal(pixels.begin(), pixels.end(), clip.pictures.begin() + static_cast<std::ptrdiff_t>(index * size));
}

Held OpenVideo(const std::string &file, NUInt32 sourceFlags)
{
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	return Held(hReader);
}

}
