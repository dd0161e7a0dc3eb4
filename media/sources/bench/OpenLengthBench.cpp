// What opening a file costs through the handle API, on the media session
// and on the filter graph, beside ffprobe on the same file: small files and
// large ones whose length is not stated (a recorder's zero tail, sparse,
// after an MP3 without a header and after Matroska, AVI, MPEG-TS and FLV
// written to a pipe; a raw H.264 stream of some hundred MB; an hour of MP3
// without a header; Matroska of some 900 MB written to a pipe).  Each
// opening runs in a process of its own (this program again with --open),
// which makes the reader, asks its length and frees it.  Counters: wall
// time (open_ms), peak resident memory (peak_MiB), bytes read (read_MiB,
// /proc/self/io), the length found (length_s, -1 unknown), and ffprobe's
// wall time and peak memory showing the format (ffprobe_ms,
// ffprobe_peak_MiB).  The files are made at the start and removed at the
// end (about 1.3 GB of disk while it runs).

#include <NCore.h>
#include <NMediaReader.h>

#include "CombinedWindowsFramework.h"

#include "ChildCost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

struct File
{
	const char *name;
	const char *extension;
	NMediaType mediaType;
	// Shell commands making it in the folder ($F: the file, $D: the folder).
	const char *make;
};

#define FFMPEG "ffmpeg -v error -nostdin -y "
#define VIDEO FFMPEG "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p -bf 2 "
#define SOUND FFMPEG "-f lavfi -i sine=frequency=440:duration=1.5 -c:a libmp3lame -write_xing 0 "

const File files[] = {
	{"mp3_no_header_small", "mp3", nmtAudio, SOUND "\"$F\""},
	{"mp3_no_header_zero_tail_512MB", "mp3", nmtAudio, SOUND "\"$F\" && truncate -s 512M \"$F\""},
	{"mp3_no_header_zero_tail_4GiB", "mp3", nmtAudio, SOUND "\"$F\" && truncate -s 4G \"$F\""},
	{"mkv_pipe_small", "mkv", nmtVideo, VIDEO "-f matroska - > \"$F\""},
	{"mkv_pipe_zero_tail_1GiB", "mkv", nmtVideo, VIDEO "-f matroska - > \"$F\" && truncate -s 1G \"$F\""},
	{"avi_pipe_zero_tail_1GiB", "avi", nmtVideo,
		FFMPEG "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v mpeg4 -f avi - > \"$F\" && "
			   "truncate -s 1G \"$F\""},
	{"ts_pipe_zero_tail_1GiB", "ts", nmtVideo, VIDEO "-f mpegts - > \"$F\" && truncate -s 1G \"$F\""},
	{"flv_pipe_zero_tail_1GiB", "flv", nmtVideo, VIDEO "-f flv - > \"$F\" && truncate -s 1G \"$F\""},
	{"mkv_pipe_zero_tail_6GiB", "mkv", nmtVideo, VIDEO "-f matroska - > \"$F\" && truncate -s 6G \"$F\""},
	{"h264_raw_350MB", "h264", nmtVideo,
		FFMPEG "-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -c:v libx264 -preset ultrafast -qp 0 -g 25 "
			   "\"$D/part.h264\" && for i in 1 2 3 4 5 6 7 8 9 10; do cat \"$D/part.h264\"; done > \"$F\" && "
			   "rm \"$D/part.h264\""},
	{"mp3_no_header_1h", "mp3", nmtAudio,
		FFMPEG "-f lavfi -i sine=frequency=440:duration=60 -c:a libmp3lame \"$D/minute.mp3\" && " FFMPEG
			   "-stream_loop 59 -i \"$D/minute.mp3\" -c copy -write_xing 0 \"$F\" && rm \"$D/minute.mp3\""},
	{"mkv_pipe_900MB", "mkv", nmtVideo,
		FFMPEG "-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -c:v libx264 -preset ultrafast -qp 0 -g 25 "
			   "\"$D/part.mp4\" && " FFMPEG "-stream_loop 25 -i \"$D/part.mp4\" -c copy -f matroska - > \"$F\" && "
			   "rm \"$D/part.mp4\""},
};

#undef SOUND
#undef VIDEO
#undef FFMPEG

std::string &Folder()
{
	static std::string folder;
	return folder;
}

std::string PathOf(const File &file)
{
	return Folder() + "/" + file.name + "." + file.extension;
}

void MakeFiles()
{
	Folder() = (std::filesystem::temp_directory_path() / ("open-length-" + std::to_string(getpid()))).string();
	std::filesystem::create_directories(Folder());
	std::atexit([] { std::filesystem::remove_all(Folder()); });
	for (const File &file : files)
	{
		const std::string command = "F='" + PathOf(file) + "' D='" + Folder() + "'; " + file.make;
		if (std::system(command.c_str()) != 0) throw std::runtime_error(std::string("cannot make ") + file.name);
	}
}

unsigned long long BytesRead()
{
	std::ifstream io("/proc/self/io");
	std::string key;
	unsigned long long value = 0;
	while (io >> key >> value)
		if (key == "rchar:") return value;
	return 0;
}

// The opening process: prints the bytes it read making the reader and the
// length the reader gives.
int Open(const char *file, const char *path, const char *mediaType)
{
	if (NCoreInit() < 0) return 2;
	const NUInt32 flags = std::strcmp(path, "graph") == 0 ? N_COMBINED_NO_MEDIA_FOUNDATION : N_COMBINED_NO_DIRECT_SHOW;
	const unsigned long long before = BytesRead();
	HNMediaReader hReader = nullptr;
	if (NMediaReaderCreateFromFileA(file, static_cast<NMediaType>(std::atoi(mediaType)), 0, flags, &hReader) < 0)
		return 1;
	const unsigned long long read = BytesRead() - before;
	NLong length = -1;
	if (NMediaReaderGetLength(hReader, &length) < 0) return 1;
	NObjectFree(hReader);
	std::printf("%llu %lld\n", read, static_cast<long long>(length));
	return 0;
}


std::string &Self()
{
	static std::string self;
	return self;
}

void OpenFile(benchmark::State &state, const File &file, const char *path)
{
	double wall = 0, peak = 0, probeWall = 0, probePeak = 0, read = 0, length = 0;
	for (auto _ : state)
	{
		const ChildCost probe = RunChild({"ffprobe", "-v", "quiet", "-show_format", PathOf(file)});
		const ChildCost open = RunChild({Self(), "--open", PathOf(file), path, std::to_string(file.mediaType)});
		unsigned long long bytes = 0;
		long long found = -1;
		std::sscanf(open.output.c_str(), "%llu %lld", &bytes, &found);
		wall += open.wall;
		peak = std::max(peak, open.peakKiB);
		probeWall += probe.wall;
		probePeak = std::max(probePeak, probe.peakKiB);
		read = static_cast<double>(bytes);
		length = static_cast<double>(found);
	}
	const double runs = static_cast<double>(state.iterations());
	state.counters["open_ms"] = wall / runs * 1e3;
	state.counters["peak_MiB"] = peak / 1024;
	state.counters["read_MiB"] = read / (1 << 20);
	state.counters["length_s"] = length < 0 ? -1 : length / 1e7;
	state.counters["ffprobe_ms"] = probeWall / runs * 1e3;
	state.counters["ffprobe_peak_MiB"] = probePeak / 1024;
}

}

int main(int argc, char **argv)
{
	if (argc == 5 && std::strcmp(argv[1], "--open") == 0) return Open(argv[2], argv[3], argv[4]);
	Self() = std::filesystem::canonical("/proc/self/exe").string();
	// --open-iterations=N: fewer (or more) openings of each file than 3, for
	// a build that takes minutes over a large one.
	int iterations = 3;
	for (int i = 1; i < argc; ++i)
		if (std::strncmp(argv[i], "--open-iterations=", 18) == 0) iterations = std::max(1, std::atoi(argv[i] + 18));
	benchmark::Initialize(&argc, argv);
	MakeFiles();
	for (const File &file : files)
		for (const char *path : {"session", "graph"})
			benchmark::RegisterBenchmark((std::string(file.name) + "/" + path).c_str(),
				[&file, path](benchmark::State &state) { OpenFile(state, file, path); })
				->Iterations(iterations)
				->Unit(benchmark::kMillisecond)
				->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
