#include "ClipPictures.h"
#include "ClipCache.h"

#include <KitTest.h>
#include <NVideoReader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace ClipPictures
{

bool Ffmpeg(const std::string &arguments)
{
	const std::string command = "ffmpeg -v error -nostdin -y " + arguments;
	// Its messages (the output goes to a file), to say why it failed.
	const VideoTest::ToolOutput run = VideoTest::RunTool("(" + command + " 2>&1)");
	if (run.status == 0) return true;
	constexpr size_t tail = 2000;
	const std::string messages = run.Text();
	ADD_FAILURE() << "ffmpeg failed (exit status " << run.status << "): " << command << "\n"
				  << (messages.size() > tail ? "..." + messages.substr(messages.size() - tail) : messages);
	return false;
}

namespace
{

// What a case's file is made from.
std::string KeyOf(const ClipCase &clipCase)
{
	return std::string(clipCase.name) + '\n' + clipCase.make + '\n' + (clipCase.cutInput ? clipCase.cutInput : "-") +
		'\n' + (clipCase.cut ? clipCase.cut : "-");
}

// What a tool writes of the case's file, kept with the file.
Bytes ToolOutputOf(const ClipCase &clipCase, const std::string &command, const char *extension)
{
	const std::string cached = ClipCache::Cached(KeyOf(clipCase) + '\n' + command, extension,
		[&](const std::string &path) {
			const VideoTest::ToolOutput run = VideoTest::RunTool(command);
			EXPECT_EQ(run.status, 0) << command;
			std::ofstream out(path, std::ios::binary);
			out.write(reinterpret_cast<const char *>(run.out.data()), static_cast<std::streamsize>(run.out.size()));
			return run.status == 0 && out.flush().good();
		});
	// In one read: a clip's pictures are megabytes, which a byte at a time
	// through the unoptimised test code takes seconds to copy.
	std::error_code error;
	Bytes bytes(cached.empty() ? 0 : static_cast<size_t>(std::filesystem::file_size(cached, error)));
	std::ifstream in(cached, std::ios::binary);
	in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	EXPECT_TRUE(!error && in.gcount() == static_cast<std::streamsize>(bytes.size())) << "reading " << cached;
	return bytes;
}

}

std::string MadeFile(const ClipCase &clipCase)
{
	const std::string name = clipCase.name;
	return ClipCache::Cached(KeyOf(clipCase), name.substr(name.rfind('.') + 1), [&](const std::string &path) {
		if (!clipCase.cut) return Ffmpeg(std::string(clipCase.make) + " '" + path + "'");
		static VideoTest::ScratchFolder folder;
		const std::string source = folder.Path(name + ".source.mp4");
		return Ffmpeg(std::string(clipCase.make) + " '" + source + "'") &&
			Ffmpeg(std::string(clipCase.cutInput) + " -i '" + source + "' " + clipCase.cut + " '" + path + "'");
	});
}

// How many samples ffprobe decodes of a file's sound.
int ProbedSamples(const std::string &file)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v quiet -select_streams a -show_entries "
		"frame=nb_samples -of csv=p=0 '" + file + "'");
	EXPECT_EQ(probe.status, 0) << file;
	std::istringstream lines(probe.Text());
	int samples = 0;
	for (int frame = 0; lines >> frame;) samples += frame;
	return samples;
}

NLong ProbedLength(const std::string &file, NMediaType mediaType)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool(std::string("ffprobe -v quiet -select_streams ") +
		(mediaType == nmtVideo ? "v:0" : "a:0") + " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
		file + "'");
	EXPECT_EQ(probe.status, 0) << file;
	std::istringstream lines(probe.Text());
	double first = std::numeric_limits<double>::infinity(), end = -1;
	for (std::string line; std::getline(lines, line);)
	{
		const size_t comma = line.find(',');
		if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0) continue;
		const double time = std::strtod(line.c_str(), nullptr);
		const double duration = std::strtod(line.c_str() + comma + 1, nullptr);
		first = std::min(first, time);
		end = std::max(end, time + duration);
	}
	return end < 0 ? -1 : std::llround((end - first) * 1e7);
}

const Clip &MadeClip(const ClipCase &clipCase)
{
	// A deque: a clip handed out stays where it is when more are made.
	static std::deque<std::pair<std::string, Clip>> made;
	for (const auto &entry : made)
		if (entry.first == clipCase.name) return entry.second;
	Clip clip;
	clip.path = MadeFile(clipCase);
	if (clip.path.empty()) return made.emplace_back(clipCase.name, std::move(clip)).second;
	const Bytes start = ToolOutputOf(clipCase,
		"ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + clip.path + "'", "start");
	const double origin = std::strtod(std::string(start.begin(), start.end()).c_str(), nullptr);
	// An MPEG-TS closed by more bytes without a sync byte than its demuxer
	// looks through answers "try again", where ffprobe stops short of the
	// pictures still held back (ffmpeg reads on): it looks through them all.
	const std::string name = clipCase.name;
	const char *const resync = name.ends_with(".ts") ? "-resync_size 1073741824 " : "";
	const Bytes probe = ToolOutputOf(clipCase, std::string("ffprobe -v error ") + resync + "-select_streams v:0 "
		"-show_entries frame=key_frame,best_effort_timestamp_time -of csv=p=0 '" + clip.path + "'", "frames");
	std::istringstream lines(std::string(probe.begin(), probe.end()));
	for (std::string line; std::getline(lines, line);)
	{
		const size_t comma = line.find(',');
		if (line.empty() || comma == std::string::npos) continue;
		if (line[0] == '1') clip.keys.push_back(clip.times.size());
		// A picture drained from a decoder that reorders may have no time.
		const bool known = line.compare(comma + 1, 3, "N/A") != 0;
		clip.times.push_back(known ? std::llround((std::strtod(line.c_str() + comma + 1, nullptr) - origin) * 1e7) : -1);
	}
	// Pictures a Matroska file times before its clusters' zero, which
	// ffprobe leaves untimed and its start leaves out: every clip is made
	// at 25/1 without gaps, so they lie one duration apart before the first
	// timed one, and the first of them is where the file starts.
	const auto timed = std::find_if(clip.times.begin(), clip.times.end(), [](NLong time) { return time != -1; });
	if (timed != clip.times.begin() && timed != clip.times.end())
	{
		const auto untimed = static_cast<NLong>(timed - clip.times.begin());
		const NLong first = *timed - untimed * pictureDuration;
		for (NLong i = 0; i < untimed; ++i) clip.times[size_t(i)] = first + i * pictureDuration;
		if (first < 0)
			for (NLong &time : clip.times)
				if (time != -1) time -= first;
	}
	// libswscale's default conversion, which the kit makes too; every
	// picture once, none made up for a gap in the times.
	clip.pictures = ToolOutputOf(clipCase, "ffmpeg -v error -nostdin -i '" + clip.path +
		"' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -", "rgb");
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

RuleFrames ByRule(const Clip &clip, NLong duration)
{
	std::vector<NLong> starts;
	for (NLong time : clip.times) starts.push_back(time != -1 || starts.empty() ? time : starts.back() + duration);
	RuleFrames rule;
	if (starts.empty()) return rule;
	const NLong first = starts.front() > 0 ? starts.front() : 0;
	const NLong half = duration / 2;
	const NLong end = starts.back() + duration;
	size_t shown = 0;
	for (NLong target = first; target + half < end; target += duration)
	{
		while (shown + 1 < starts.size() && starts[shown + 1] <= target + half) ++shown;
		rule.pictures.push_back(shown);
	}
	rule.count = NInt(rule.pictures.size());
	return rule;
}

NLong FrameDurationOf(NDouble rate)
{
	return NLong(std::floor(1e7 / rate + 1e-6));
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

void PrintTo(const ClipCase &clipCase, std::ostream *os)
{
	*os << clipCase.name;
}

void PrintTo(const Path &path, std::ostream *os)
{
	*os << path.name;
}

Held OpenVideoReader(const std::string &file, NUInt32 sourceFlags)
{
	Held mediaReader = OpenVideo(file, sourceFlags);
	if (!mediaReader) return Held();
	HNVideoReader hReader = nullptr;
	const NResult made = NVideoReaderCreateFromMediaReader(mediaReader.get(), &hReader);
	EXPECT_EQ(made, 0) << KitTest::ErrorMessage(NErrorGetLast());
	// The video reader owns its media reader once made; a failed create
	// leaves it to the caller.
	if (made >= 0) (void)mediaReader.release();
	return Held(hReader);
}

}
