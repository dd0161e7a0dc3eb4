// A 1080p, 30 fps, 10 s H.264 file read to its end as 24-bit pictures
// through the handle API, by the media session and by the filter graph,
// each time right after `ffmpeg -i f.mp4 -pix_fmt bgr24 -f null -` read the
// same file, so that both share the machine's load of the moment.  The
// counters are what the reader took against what ffmpeg took in the same
// iteration: wall time (x_ffmpeg), CPU time of all threads (cpu_x_ffmpeg)
// and peak resident memory (peak_x_ffmpeg), and the time from asking for
// the reader to holding its first picture (first_picture_ms).

#include <NCore.h>
#include <NMediaReader.h>

#include "CombinedWindowsFramework.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

constexpr int frameCount = 300;

const std::string &File()
{
	static const std::string file = [] {
		if (NCoreInit() < 0) throw std::runtime_error("no core");
		std::string path = (std::filesystem::temp_directory_path() / ("read-speed-" + std::to_string(getpid()) + ".mp4")).string();
		std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=1920x1080:rate=30 -t 10 "
			"-pix_fmt yuv420p -c:v libx264 '" + path + "'";
		if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the file");
		std::atexit([] { std::filesystem::remove(File()); });
		return path;
	}();
	return file;
}

double Seconds(const timeval &time)
{
	return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct Cost
{
	double wall = 0, cpu = 0, peakKiB = 0;
};

Cost Ffmpeg()
{
	const std::string &file = File();
	const char *arguments[] = {"ffmpeg", "-v", "error", "-nostdin", "-i", file.c_str(), "-pix_fmt", "bgr24", "-f",
		"null", "-", nullptr};
	const auto started = std::chrono::steady_clock::now();
	pid_t child = 0;
	if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, const_cast<char **>(arguments), environ) != 0)
		throw std::runtime_error("cannot run ffmpeg");
	int status = 0;
	rusage usage{};
	if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		throw std::runtime_error("ffmpeg failed");
	Cost cost;
	cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	cost.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
	cost.peakKiB = static_cast<double>(usage.ru_maxrss);
	return cost;
}

double CpuSeconds()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The process's peak resident size is set back to what it holds now, so
// that the next reading of it is the peak of what came between.
void ResetPeak()
{
	std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakKiB()
{
	std::ifstream status("/proc/self/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
	return 0;
}

// The thread's last error, for the message of a failed read.
std::string LastError()
{
	HNError hError = NErrorGetLast();
	const NResult length = NErrorGetMessageA(hError, nullptr, 0);
	std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
	if (length > 0) NErrorGetMessageA(hError, text.data(), length + 1);
	return text.c_str();
}

struct Reading
{
	Cost cost;
	double firstPicture = 0;
	int frames = 0;
};

Reading ThroughTheHandleApi(NUInt32 sourceFlags)
{
	const std::string &file = File();
	Reading reading;
	ResetPeak();
	const double cpu = CpuSeconds();
	const auto started = std::chrono::steady_clock::now();
	HNMediaReader hReader = nullptr;
	if (NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, sourceFlags, &hReader) < 0 ||
		NMediaReaderStart(hReader) < 0)
		throw std::runtime_error("no reader: " + LastError());
	for (;;)
	{
		HNImage hImage = nullptr;
		if (NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage) < 0) throw std::runtime_error("read failed: " + LastError());
		if (!hImage) break;
		if (reading.frames++ == 0)
			reading.firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		NObjectFree(hImage);
	}
	NObjectFree(hReader);
	reading.cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	reading.cost.cpu = CpuSeconds() - cpu;
	reading.cost.peakKiB = PeakKiB();
	return reading;
}

void ReadToTheEnd(benchmark::State &state, NUInt32 sourceFlags)
{
	Cost ffmpeg, ours;
	double firstPicture = 0;
	for (auto _ : state)
	{
		const Cost reference = Ffmpeg();
		const Reading reading = ThroughTheHandleApi(sourceFlags);
		if (reading.frames != frameCount) return state.SkipWithError("pictures lost");
		state.SetIterationTime(reading.cost.wall);
		ffmpeg.wall += reference.wall;
		ffmpeg.cpu += reference.cpu;
		ffmpeg.peakKiB = std::max(ffmpeg.peakKiB, reference.peakKiB);
		ours.wall += reading.cost.wall;
		ours.cpu += reading.cost.cpu;
		ours.peakKiB = std::max(ours.peakKiB, reading.cost.peakKiB);
		firstPicture += reading.firstPicture;
	}
	const double iterations = static_cast<double>(state.iterations());
	state.counters["ffmpeg_ms"] = ffmpeg.wall / iterations * 1e3;
	state.counters["x_ffmpeg"] = ours.wall / ffmpeg.wall;
	state.counters["cpu_x_ffmpeg"] = ours.cpu / ffmpeg.cpu;
	state.counters["peak_x_ffmpeg"] = ours.peakKiB / ffmpeg.peakKiB;
	state.counters["first_picture_ms"] = firstPicture / iterations * 1e3;
	state.SetItemsProcessed(state.iterations() * frameCount);
}

void Session(benchmark::State &state)
{
	ReadToTheEnd(state, N_COMBINED_NO_DIRECT_SHOW);
}

void Graph(benchmark::State &state)
{
	ReadToTheEnd(state, N_COMBINED_NO_MEDIA_FOUNDATION);
}

}

BENCHMARK(Session)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Graph)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
