// What stopping, freeing and cleaning up a paused reader costs when its
// file is closed by bytes that hold no packet: an MP3 without a header and
// FLV, Matroska and AVI written to a pipe, an MPEG-TS and an MPEG-PS, each
// followed by 4 GiB of zeros (sparse, a recorder's pre-allocated file) or
// by 512 MiB of random bytes, on the media session and on the filter graph.
// Each run is a process of its own (this program again with --run): it
// makes the reader, starts it, reads the real content (an MP3's 1.5 s, or
// 99 pictures of 100, or up to a failure), leaves it unread for the pause (--pause=S, 20 by
// default) and then times one ending: Stop (stop_ms; then the free after
// it, free_after_stop_ms), freeing the running reader (free_ms), or
// NCoreUninit with the reader open (uninit_ms).  peak_MiB is the most
// resident memory any of the three runs reached; pause_MiB what the stop's
// run grew by during the pause.  A run that fails or passes --limit=S (300
// by default) counts -1.  The files are made at the start and removed at
// the end (about 3 GB of disk while it runs).

#include <NCore.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "CombinedWindowsFramework.h"

#include "ChildCost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

struct File
{
	const char *name;
	const char *extension;
	NMediaType mediaType;
	const char *make; // shell commands making it ($F: the file)
};

#define FFMPEG "ffmpeg -v error -nostdin -y "
#define VIDEO FFMPEG "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
#define H264 VIDEO "-c:v libx264 -pix_fmt yuv420p -bf 2 "

const File contents[] = {
	{"mp3_no_header", "mp3", nmtAudio,
		FFMPEG "-f lavfi -i sine=frequency=440:duration=1.5 -c:a libmp3lame -write_xing 0 \"$F\""},
	{"flv_pipe", "flv", nmtVideo, H264 "-f flv - > \"$F\""},
	{"mkv_pipe", "mkv", nmtVideo, H264 "-f matroska - > \"$F\""},
	{"avi_pipe", "avi", nmtVideo, VIDEO "-c:v mpeg4 -f avi - > \"$F\""},
	{"ts", "ts", nmtVideo, H264 "-f mpegts \"$F\""},
	{"ps", "mpg", nmtVideo, VIDEO "-c:v mpeg2video -f vob \"$F\""},
};

#undef H264
#undef VIDEO
#undef FFMPEG

struct Tail
{
	const char *name;
	const char *append; // shell commands appending it to $F
};

const Tail tails[] = {
	{"zeros_4GiB", "truncate -s +4G \"$F\""},
	{"random_512MiB", "head -c 512M /dev/urandom >> \"$F\""},
};

std::string &Folder()
{
	static std::string folder;
	return folder;
}

std::string PathOf(const File &file, const Tail &tail)
{
	return Folder() + "/" + file.name + "_" + tail.name + "." + file.extension;
}

void MakeFiles()
{
	Folder() = (std::filesystem::temp_directory_path() / ("tail-stop-" + std::to_string(getpid()))).string();
	std::filesystem::create_directories(Folder());
	std::atexit([] { std::filesystem::remove_all(Folder()); });
	for (const File &file : contents)
		for (const Tail &tail : tails)
		{
			const std::string command = "F='" + PathOf(file, tail) + "'; " + file.make + " && " + tail.append;
			if (std::system(command.c_str()) != 0) throw std::runtime_error(std::string("cannot make ") + file.name);
		}
}

long long StatusKiB(const char *key)
{
	std::ifstream status("/proc/self/status");
	for (std::string word; status >> word;)
	{
		long long value = 0;
		if (word == key && status >> value) return value;
	}
	return 0;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The measuring process: prints the ending's time and, for a stop, the
// free's after it, then the growth during the pause in KiB.
int Run(const char *file, const char *path, NMediaType mediaType, const char *ending, int pauseSeconds,
	int limitSeconds)
{
	alarm(static_cast<unsigned>(limitSeconds));
	if (NCoreInit() < 0) return 2;
	const NUInt32 flags = std::strcmp(path, "graph") == 0 ? N_COMBINED_NO_MEDIA_FOUNDATION : N_COMBINED_NO_DIRECT_SHOW;
	HNMediaReader hReader = nullptr;
	if (NMediaReaderCreateFromFileA(file, mediaType, 0, flags, &hReader) < 0) return 1;
	if (NMediaReaderStart(hReader) < 0) return 1;
	for (int i = 0; i < 99; ++i)
	{
		HNObject hSample = nullptr;
		NLong time = -1, duration = 0;
		const NResult result = mediaType == nmtVideo ?
			NMediaReaderReadImage(hReader, &time, &duration, reinterpret_cast<HNImage *>(&hSample)) :
			NMediaReaderReadSound(hReader, &time, &duration, reinterpret_cast<HNSoundBuffer *>(&hSample));
		// A file that fails at its end (an MPEG-TS closed by zeros loses its
		// last pictures) has been read as far as it goes.
		if (result < 0 || !hSample) break;
		NObjectFree(hSample);
		if (mediaType == nmtAudio && time + duration >= 14500000) break;
	}
	const long long before = StatusKiB("VmRSS:");
	std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
	const long long grown = StatusKiB("VmRSS:") - before;
	auto start = std::chrono::steady_clock::now();
	double took = 0, freeTook = 0;
	if (std::strcmp(ending, "stop") == 0)
	{
		if (NMediaReaderStop(hReader) < 0) return 1;
		took = MillisecondsSince(start);
		start = std::chrono::steady_clock::now();
		NObjectFree(hReader);
		freeTook = MillisecondsSince(start);
	}
	else if (std::strcmp(ending, "free") == 0)
	{
		NObjectFree(hReader);
		took = MillisecondsSince(start);
	}
	else
	{
		NCoreUninit(NFalse);
		took = MillisecondsSince(start);
	}
	std::printf("%f %f %lld\n", took, freeTook, grown);
	std::fflush(stdout);
	// Past the clean-up (or without one) the process ends at once.
	std::_Exit(0);
}

std::string &Self()
{
	static std::string self;
	return self;
}

int pauseSetting = 20, limitSetting = 300;

void Ending(benchmark::State &state, const File &file, const Tail &tail, const char *path)
{
	for (auto _ : state)
	{
		double peak = 0;
		auto run = [&](const char *ending, double &took, double *freeTook, double *grownKiB)
		{
			try
			{
				const ChildCost cost = RunChild({Self(), "--run", PathOf(file, tail), path,
					std::to_string(file.mediaType), ending, std::to_string(pauseSetting), std::to_string(limitSetting)});
				double after = 0, grown = 0;
				std::sscanf(cost.output.c_str(), "%lf %lf %lf", &took, &after, &grown);
				if (freeTook) *freeTook = after;
				if (grownKiB) *grownKiB = grown;
				peak = std::max(peak, cost.peakKiB);
			}
			catch (const std::exception &)
			{
				took = -1;
				if (freeTook) *freeTook = -1;
			}
		};
		double stop = 0, freeAfterStop = 0, grown = 0, freeRunning = 0, uninit = 0;
		run("stop", stop, &freeAfterStop, &grown);
		run("free", freeRunning, nullptr, nullptr);
		run("uninit", uninit, nullptr, nullptr);
		state.counters["stop_ms"] = stop;
		state.counters["free_after_stop_ms"] = freeAfterStop;
		state.counters["free_ms"] = freeRunning;
		state.counters["uninit_ms"] = uninit;
		state.counters["pause_MiB"] = grown / 1024;
		state.counters["peak_MiB"] = peak / 1024;
	}
}

}

int main(int argc, char **argv)
{
	if (argc == 8 && std::strcmp(argv[1], "--run") == 0)
		return Run(argv[2], argv[3], static_cast<NMediaType>(std::atoi(argv[4])), argv[5], std::atoi(argv[6]),
			std::atoi(argv[7]));
	Self() = std::filesystem::canonical("/proc/self/exe").string();
	for (int i = 1; i < argc; ++i)
	{
		if (std::strncmp(argv[i], "--pause=", 8) == 0) pauseSetting = std::max(0, std::atoi(argv[i] + 8));
		if (std::strncmp(argv[i], "--limit=", 8) == 0) limitSetting = std::max(1, std::atoi(argv[i] + 8));
	}
	benchmark::Initialize(&argc, argv);
	MakeFiles();
	for (const File &file : contents)
		for (const Tail &tail : tails)
			for (const char *path : {"session", "graph"})
				benchmark::RegisterBenchmark((std::string(file.name) + "/" + tail.name + "/" + path).c_str(),
					[&file, &tail, path](benchmark::State &state) { Ending(state, file, tail, path); })
					->Iterations(1)
					->Unit(benchmark::kMillisecond)
					->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
