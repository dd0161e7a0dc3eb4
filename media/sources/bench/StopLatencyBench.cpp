// How long NMediaReaderStop takes while another thread reads a 1920x1080
// H.264 file (10 s, made at the start from testsrc2) through the handle
// API, by the media session and by the filter graph, on a quiet machine and
// with as many spinning threads as processors twice over beside it.  The
// stop comes once the reader took ten pictures; the reported time is the
// stop's (manual time), and the counters are its median (stop_ms) and
// slowest (stop_ms_slowest) over the iterations, with the load average
// over the last minute at the end (load_avg; run the program under
// `taskset -c` to count on fewer processors).  A stop should cost about
// one picture's decoding, whatever the reader still had coming.

#include <NCore.h>
#include <NImage.h>
#include <NMediaReader.h>

#include "CombinedWindowsFramework.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int picturesBeforeStop = 10;

const std::string &Clip()
{
	static const std::string clip = [] {
		const std::string file =
			(std::filesystem::temp_directory_path() / ("stop-latency-" + std::to_string(getpid()) + ".mp4")).string();
		const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 "
									"-pix_fmt yuv420p -c:v libx264 -preset veryfast '" + file + "'";
		if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the clip");
		std::atexit([] { std::filesystem::remove(Clip()); });
		return file;
	}();
	return clip;
}

// Threads that keep every processor busy while they live.
class Load
{
public:
	explicit Load(unsigned threads)
	{
		for (unsigned i = 0; i < threads; ++i)
			spinners_.emplace_back([this] {
				while (!done_.load(std::memory_order_relaxed))
				{
				}
			});
	}
	~Load()
	{
		done_ = true;
		for (std::thread &spinner : spinners_) spinner.join();
	}

private:
	std::atomic<bool> done_{false};
	std::vector<std::thread> spinners_;
};

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void StopWhileReading(benchmark::State &state, NUInt32 combinedFlags)
{
	static const bool ready = NCoreInit() >= 0;
	if (!ready) return state.SkipWithError("no core");
	const std::string &file = Clip();
	const Load load(static_cast<unsigned>(state.range(0)) * std::max(1u, std::thread::hardware_concurrency()));
	std::vector<double> stops;
	for (auto _ : state)
	{
		HNMediaReader hReader = nullptr;
		if (NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, 0, combinedFlags, &hReader) < 0 ||
			NMediaReaderStart(hReader) < 0)
			return state.SkipWithError("no reader");
		std::mutex mutex;
		std::condition_variable changed;
		int pictures = 0;
		bool failed = false;
		std::thread reading([&] {
			for (;;)
			{
				HNImage hImage = nullptr;
				const NResult result = NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage);
				std::lock_guard<std::mutex> lock(mutex);
				failed = failed || result < 0;
				if (!hImage) break;
				NObjectFree(hImage);
				++pictures;
				changed.notify_all();
			}
			changed.notify_all();
		});
		{
			std::unique_lock<std::mutex> lock(mutex);
			changed.wait(lock, [&] { return pictures >= picturesBeforeStop || failed; });
		}
		const auto started = std::chrono::steady_clock::now();
		const NResult stopped = NMediaReaderStop(hReader);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		reading.join();
		NObjectFree(hReader);
		if (stopped < 0 || failed) return state.SkipWithError("the reader failed");
		state.SetIterationTime(seconds);
		stops.push_back(seconds);
	}
	state.counters["stop_ms"] = Median(stops) * 1e3;
	state.counters["stop_ms_slowest"] = *std::max_element(stops.begin(), stops.end()) * 1e3;
	double loadAverage = -1;
	getloadavg(&loadAverage, 1);
	state.counters["load_avg"] = loadAverage;
}

void ThroughTheSession(benchmark::State &state)
{
	StopWhileReading(state, N_COMBINED_NO_DIRECT_SHOW);
}

void ThroughTheGraph(benchmark::State &state)
{
	StopWhileReading(state, N_COMBINED_NO_MEDIA_FOUNDATION);
}

}

// Spinning threads per processor: none, and two.
BENCHMARK(ThroughTheSession)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ThroughTheGraph)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
