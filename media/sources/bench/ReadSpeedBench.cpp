// Files of 10 s made at the start from testsrc2 (H.264 1080p and 2160p, HEVC
// 1080p, VP9 1080p in 4:2:0 and 4:4:4, MJPEG 1080p), each read to its end as 24-bit pictures through the
// handle API, by the media session and by the filter graph, in a new process
// for every read (this program run again with --read).  Two ways of using
// the pictures, each against ffmpeg doing the like: "touch", where the
// caller reads one byte in 64 of every row and ffmpeg converts each picture
// to bgr24 and drops it (`-f null`), and "write", where the caller copies
// every picture's bytes out and ffmpeg writes every picture as raw bgr24 to
// /dev/null (`-f rawvideo -`).  Each read comes right after the ffmpeg run
// on the same file in a process of its own, so that both share the
// machine's load of the moment; a read's ratios are against that ffmpeg
// run.  The counters are the median and the slowest (largest) ratio over
// the iterations: wall time (x_ffmpeg, x_ffmpeg_slowest), CPU time of the
// whole process (cpu_x_ffmpeg, cpu_x_ffmpeg_slowest), minor page faults
// (faults_x_ffmpeg, faults_x_ffmpeg_slowest), peak resident memory
// (peak_x_ffmpeg, peak_x_ffmpeg_largest), ffmpeg's median wall time
// (ffmpeg_ms), the time from asking for the reader to holding its first
// picture (first_picture_ms), and the machine the figures were measured
// on: the processors the program may run on (cores; run it under
// `taskset -c` to count on fewer: the decoders' frame threads follow
// them) and the load average over the last minute at the end (load_avg).

#include <NCore.h>
#include <NImage.h>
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
#include <sched.h>
#include <filesystem>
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

constexpr int frameCount = 250;

struct Clip
{
	const char *name;
	const char *extension;
	const char *size;
	const char *pixelFormat;
	const char *encoder;
};

// Encoded fast enough for a bench start; the decoders' cost is what counts.
const Clip clips[] = {
	{"H264_1080p", "mp4", "1920x1080", "yuv420p", "-c:v libx264 -preset veryfast"},
	{"H264_2160p", "mp4", "3840x2160", "yuv420p", "-c:v libx264 -preset veryfast"},
	{"HEVC_1080p", "mp4", "1920x1080", "yuv420p",
		"-c:v libx265 -preset veryfast -tag:v hvc1 -x265-params log-level=error"},
	{"VP9_1080p", "webm", "1920x1080", "yuv420p",
		"-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 4M"},
	{"VP9_444_1080p", "webm", "1920x1080", "yuv444p",
		"-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 4M"},
	{"MJPEG_1080p", "avi", "1920x1080", "yuvj420p", "-c:v mjpeg -q:v 3"},
};

std::string &Folder()
{
	static std::string folder;
	return folder;
}

std::string FileOf(const Clip &clip)
{
	return Folder() + "/" + clip.name + "." + clip.extension;
}

void MakeFiles()
{
	Folder() = (std::filesystem::temp_directory_path() / ("read-speed-" + std::to_string(getpid()))).string();
	std::filesystem::create_directories(Folder());
	std::atexit([] { std::filesystem::remove_all(Folder()); });
	for (const Clip &clip : clips)
	{
		const std::string command = std::string("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=") + clip.size +
			":rate=25 -t 10 -pix_fmt " + clip.pixelFormat + " " + clip.encoder + " '" + FileOf(clip) + "'";
		if (std::system(command.c_str()) != 0) throw std::runtime_error(std::string("ffmpeg could not make ") + clip.name);
	}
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

struct Pixels
{
	NUInt32 height = 0;
	NSizeType stride = 0;
	const NByte *rows = nullptr;
};

Pixels PixelsOf(HNImage hImage)
{
	Pixels pixels;
	void *rows = nullptr;
	if (NImageGetHeight(hImage, &pixels.height) < 0 || NImageGetStride(hImage, &pixels.stride) < 0 ||
		NImageGetPixels(hImage, &rows) < 0)
		throw std::runtime_error("no pixels: " + LastError());
	pixels.rows = static_cast<const NByte *>(rows);
	return pixels;
}

// One way of using a picture: reads one byte in 64 of every row.
unsigned Touch(HNImage hImage)
{
	const Pixels pixels = PixelsOf(hImage);
	unsigned sum = 0;
	const auto *rows = static_cast<const volatile NByte *>(pixels.rows);
	for (NUInt32 y = 0; y < pixels.height; ++y)
		for (NSizeType x = 0; x < pixels.stride; x += 64) sum += rows[y * pixels.stride + x];
	return sum;
}

// The other: copies every byte of the picture out, as a program that keeps
// or writes its pictures does.
unsigned CopyOut(HNImage hImage)
{
	const Pixels pixels = PixelsOf(hImage);
	static std::vector<NByte> copy;
	copy.resize(pixels.stride * pixels.height);
	std::memcpy(copy.data(), pixels.rows, copy.size());
	const auto *copied = static_cast<const volatile NByte *>(copy.data());
	return copied[copy.size() / 2];
}

struct Use
{
	const char *name;
	unsigned (*caller)(HNImage hImage);
	// What ffmpeg does with its pictures, after the file's name.
	std::vector<std::string> ffmpegOutput;
};

const Use uses[] = {
	{"touch", Touch, {"-pix_fmt", "bgr24", "-f", "null", "-"}},
	{"write", CopyOut, {"-pix_fmt", "bgr24", "-f", "rawvideo", "-"}},
};

const Use *UseNamed(const char *name)
{
	for (const Use &use : uses)
		if (std::strcmp(use.name, name) == 0) return &use;
	return nullptr;
}

// The reading process: reads the file through one path and prints how many
// pictures it read, the time to the first and what the pixels summed to.
int Read(const char *file, const char *path, const Use &use)
{
	if (NCoreInit() < 0) return 2;
	const NUInt32 flags = std::strcmp(path, "graph") == 0 ? N_COMBINED_NO_MEDIA_FOUNDATION : N_COMBINED_NO_DIRECT_SHOW;
	const auto started = std::chrono::steady_clock::now();
	double firstPicture = 0;
	int frames = 0;
	unsigned sum = 0;
	HNMediaReader hReader = nullptr;
	if (NMediaReaderCreateFromFileA(file, nmtVideo, 0, flags, &hReader) < 0 || NMediaReaderStart(hReader) < 0)
	{
		std::fprintf(stderr, "no reader: %s\n", LastError().c_str());
		return 1;
	}
	for (;;)
	{
		HNImage hImage = nullptr;
		if (NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage) < 0)
		{
			std::fprintf(stderr, "read failed: %s\n", LastError().c_str());
			return 1;
		}
		if (!hImage) break;
		if (frames++ == 0)
			firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		sum += use.caller(hImage);
		NObjectFree(hImage);
	}
	NObjectFree(hReader);
	std::printf("%d %.6f %u\n", frames, firstPicture, sum);
	return 0;
}


// The processors this process may run on, as the decoders count them.
double Cores()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

double LoadAverage()
{
	double load = 0;
	return getloadavg(&load, 1) == 1 ? load : -1;
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Largest(const std::vector<double> &values)
{
	return *std::max_element(values.begin(), values.end());
}

void ReadToTheEnd(benchmark::State &state, const Clip &clip, const char *path, const Use &use)
{
	const std::string file = FileOf(clip);
	std::vector<std::string> ffmpeg{"ffmpeg", "-v", "error", "-nostdin", "-i", file};
	ffmpeg.insert(ffmpeg.end(), use.ffmpegOutput.begin(), use.ffmpegOutput.end());
	std::vector<double> wall, cpu, faults, peak, ffmpegWall, firstPicture;
	for (auto _ : state)
	{
		ChildCost reference, ours;
		try
		{
			reference = RunChild(ffmpeg, false);
			ours = RunChild({"/proc/self/exe", "--read", file, path, use.name});
		}
		catch (const std::exception &error)
		{
			return state.SkipWithError(error.what());
		}
		int frames = 0;
		double first = 0;
		if (std::sscanf(ours.output.c_str(), "%d %lf", &frames, &first) != 2 || frames != frameCount)
			return state.SkipWithError("pictures lost");
		state.SetIterationTime(ours.wall);
		wall.push_back(ours.wall / reference.wall);
		cpu.push_back(ours.cpu / reference.cpu);
		faults.push_back(ours.faults / reference.faults);
		peak.push_back(ours.peakKiB / reference.peakKiB);
		ffmpegWall.push_back(reference.wall);
		firstPicture.push_back(first);
	}
	state.counters["ffmpeg_ms"] = Median(ffmpegWall) * 1e3;
	state.counters["x_ffmpeg"] = Median(wall);
	state.counters["x_ffmpeg_slowest"] = Largest(wall);
	state.counters["cpu_x_ffmpeg"] = Median(cpu);
	state.counters["cpu_x_ffmpeg_slowest"] = Largest(cpu);
	state.counters["faults_x_ffmpeg"] = Median(faults);
	state.counters["faults_x_ffmpeg_slowest"] = Largest(faults);
	state.counters["peak_x_ffmpeg"] = Median(peak);
	state.counters["peak_x_ffmpeg_largest"] = Largest(peak);
	state.counters["first_picture_ms"] = Median(firstPicture) * 1e3;
	state.counters["cores"] = Cores();
	state.counters["load_avg"] = LoadAverage();
	state.SetItemsProcessed(state.iterations() * frameCount);
}

}

int main(int argc, char **argv)
{
	if (argc == 5 && std::strcmp(argv[1], "--read") == 0)
	{
		const Use *use = UseNamed(argv[4]);
		return use ? Read(argv[2], argv[3], *use) : 2;
	}
	benchmark::Initialize(&argc, argv);
	MakeFiles();
	for (const Use &use : uses)
		for (const Clip &clip : clips)
			for (const char *path : {"session", "graph"})
				benchmark::RegisterBenchmark((std::string(clip.name) + "/" + path + "/" + use.name).c_str(),
					[&clip, path, &use](benchmark::State &state) { ReadToTheEnd(state, clip, path, use); })
					->Unit(benchmark::kMillisecond)
					->UseManualTime()
					->Iterations(5);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
