// A large grey picture (an 8000 x 6000 PNG, 48 MB of pixels) loaded and
// shown the first time as the program does it: the main frame opens the
// file in Learn mode, shows its frame in the view and paints; leaving the
// mode lets the picture go.  Beside it the kit's load alone and OpenCV's
// imread of the same file.  Each reports, next to its time, the peak of the
// resident memory above what the process held before (peak_MB) and what it
// still holds after it let the picture go (retained_MB).
// Next to these, one zoom step on the shown picture, and a video's first
// frame shown as the program opens it: a long video's (7,200 frames, four
// minutes) next to a short one's (300), and a jump typed far into a long
// video (to frame 7,000 of 7,200), from the typed number to the paint of
// the frame: an MPEG-4 AVI with B-frames (whose packets say when each
// picture is decoded only) next to an MP4, each 160x90 and 1920x1080.
// Needs a display: run it under testing/gui-test.sh.
#include "DataDirectory.h"
#include "ImageLoader.h"
#include "LVSampleApp.h"
#include "LVSampleFrm.h"
#include "LVView.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NImage.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wxLVEngine.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{

using namespace Tessivar;
using namespace Tessivar::Samples;

constexpr int Width = 8000, Height = 6000;

// A value of /proc/self/status, in MB.
double StatusMegabytes(const char *key)
{
	std::ifstream status("/proc/self/status");
	const std::string wanted = std::string(key) + ":";
	for (std::string line; std::getline(status, line);)
		if (line.compare(0, wanted.size(), wanted) == 0) return std::atof(line.c_str() + wanted.size()) / 1024.0;
	return 0;
}

// The peak resident size starts again from the current one.
void ResetPeak()
{
	std::ofstream("/proc/self/clear_refs") << "5";
}

// Resident memory around one picture's life: the peak from construction
// to Peak(), and what is still held at Retained().
class MemoryWatch
{
public:
	MemoryWatch() : before_((ResetPeak(), StatusMegabytes("VmRSS"))) {}
	double Peak() const { return StatusMegabytes("VmHWM") - before_; }
	double Retained() const { return StatusMegabytes("VmRSS") - before_; }

private:
	double before_;
};

// A folder of the run's files, removed at exit.
const std::filesystem::path &ScratchFolder()
{
	static const std::filesystem::path folder = [] {
		char pattern[] = "/tmp/large-picture-bench-XXXXXX";
		if (!mkdtemp(pattern)) std::abort();
		return std::filesystem::path(pattern);
	}();
	// Registered after the path was made, so run before it is destroyed.
	static const int removal = std::atexit([] { std::filesystem::remove_all(folder); });
	(void)removal;
	return folder;
}

// The picture, written once: a smooth grey landscape with fine noise, as a
// scanned or photographed page is, so that the PNG is of a usual density.
const std::string &PictureFile()
{
	static const std::string file = []
	{
		const std::string path = (ScratchFolder() / "grey-8000x6000.png").string();
		cv::Mat coarse(Height / 100, Width / 100, CV_8UC1), grey, noise(Height, Width, CV_8UC1);
		cv::randu(coarse, 0, 256);
		cv::resize(coarse, grey, cv::Size(Width, Height), 0, 0, cv::INTER_CUBIC);
		cv::randu(noise, 0, 16);
		grey += noise;
		if (!cv::imwrite(path, grey)) std::abort();
		return path;
	}();
	return file;
}

// The files the user picked, without the native dialog.
class PickedFile : public ImageFileLoader
{
public:
	explicit PickedFile(const std::string &path)
	{
		wxArrayString files;
		files.Add(wxString(path));
		SetPaths(files);
	}
	bool Open(wxWindow *) override { return true; }
};

// The toolkit, the kit, the engine and the program's settings, once.
void StartProgram()
{
	static const bool started = []
	{
		static int argc = 1;
		static char name[] = "LargePictureBenchmark";
		static char *argv[] = {name, nullptr};
		wxApp::SetInstance(new LVSampleApp);
		if (!wxEntryStart(argc, argv)) std::abort();
		// Messages go to the terminal: a message box would wait for a user.
		delete wxLog::SetActiveTarget(new wxLogStderr);
		NCoreInit();
		Images::wxNImagesInit();
		theEngine = new Lumivane::wxLVEngine();
		InitDataDirectory();
		ReadOptionDefaults();
		return true;
	}();
	(void)started;
}

// Runs the toolkit until the view has painted once more than paints.
void WaitForPaint(const int &paints, int before)
{
	const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
	while (paints == before && std::chrono::steady_clock::now() < limit) wxTheApp->Yield(true);
}

// An H.264 video of 160x90 frames at 30 a second, written once for each
// length.
std::string VideoFile(int frames)
{
	const std::string path = (ScratchFolder() / ("video-" + std::to_string(frames) + ".mp4")).string();
	if (std::filesystem::exists(path)) return path;
	const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x90:rate=30 -frames:v " +
		std::to_string(frames) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + path;
	if (std::system(command.c_str()) != 0) std::abort();
	return path;
}

// A video of 7,200 frames at 30 a second, height lines high (16:9), written
// once for each kind: an MPEG-4 AVI with B-frames, or an MP4.
std::string FarJumpVideo(int height, bool avi)
{
	const std::string name = "far-" + std::to_string(height) + (avi ? ".avi" : ".mp4");
	const std::string path = (ScratchFolder() / name).string();
	if (std::filesystem::exists(path)) return path;
	const std::string encoding = avi ? "-c:v mpeg4 -bf 2 -q:v 4 -g 250" : "-c:v libx264 -preset ultrafast -g 250";
	const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=" + std::to_string(height * 16 / 9) +
		"x" + std::to_string(height) + ":rate=30 -frames:v 7200 " + encoding + " -pix_fmt yuv420p " + path;
	if (std::system(command.c_str()) != 0) std::abort();
	return path;
}

// The video the user picked, without the native dialog.
class PickedVideo : public VideoLoader
{
public:
	explicit PickedVideo(const std::string &path) : VideoLoader(wxString(path)) {}
	bool Open(wxWindow *) override { return true; }
};

// A program window whose source the factory makes; paints counts its
// view's paints.
LVSampleFrm *FrameOn(int &paints, const std::function<std::unique_ptr<ImageLoader>()> &source)
{
	StartProgram();
	auto *pFrame = new LVSampleFrm(wxString());
	pFrame->Show();
	wxTheApp->Yield(true);
	pFrame->SetSourceFactory([source](int) { return source(); });
	pFrame->GetView()->Bind(wxEVT_PAINT, [&paints](wxPaintEvent &event) {
		++paints;
		event.Skip();
	});
	return pFrame;
}

LVSampleFrm *FrameOnPicture(int &paints)
{
	const std::string &file = PictureFile();
	return FrameOn(paints, [file] { return std::make_unique<PickedFile>(file); });
}

void ProgramFirstDisplay(benchmark::State &state)
{
	int paints = 0;
	LVSampleFrm *pFrame = FrameOnPicture(paints);
	double peak = 0, retained = 0, first = -1;
	for (auto _ : state)
	{
		const MemoryWatch memory;
		const int before = paints;
		const auto start = std::chrono::steady_clock::now();
		wxCommandEvent learn(wxEVT_MENU, LVSampleFrm::ID_LEARN);
		pFrame->ProcessWindowEvent(learn);
		WaitForPaint(paints, before);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(seconds);
		if (first < 0) first = seconds * 1000;
		if (paints == before || pFrame->GetView()->GetImageWidth() != Width) state.SkipWithError("not shown");
		peak = std::max(peak, memory.Peak());
		pFrame->LeaveMode(true);
		wxTheApp->Yield(true);
		retained = std::max(retained, memory.Retained());
	}
	state.counters["peak_MB"] = peak;
	state.counters["retained_MB"] = retained;
	// The first showing of the run: the one the user waits for.
	state.counters["first_ms"] = first;
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
}

// One zoom step on the large picture, from the command to its paint: in to
// the next level and back out by turns, as a user steps through the levels
// (the argument: the index of the lower level).
void ProgramZoomStep(benchmark::State &state)
{
	int paints = 0;
	LVSampleFrm *pFrame = FrameOnPicture(paints);
	const int empty = paints;
	wxCommandEvent learn(wxEVT_MENU, LVSampleFrm::ID_LEARN);
	pFrame->ProcessWindowEvent(learn);
	WaitForPaint(paints, empty);
	const double low = LVSampleFrm::ZoomLevels[state.range(0)], high = LVSampleFrm::ZoomLevels[state.range(0) + 1];
	pFrame->GetView()->SetZoom(low);
	wxTheApp->Yield(true);
	bool in = true;
	for (auto _ : state)
	{
		const int before = paints;
		const auto start = std::chrono::steady_clock::now();
		wxCommandEvent step(wxEVT_MENU, in ? LVSampleFrm::ID_ZOOM_IN : LVSampleFrm::ID_ZOOM_OUT);
		pFrame->ProcessWindowEvent(step);
		WaitForPaint(paints, before);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (paints == before || pFrame->GetView()->GetZoom() != (in ? high : low)) state.SkipWithError("not zoomed");
		in = !in;
	}
	pFrame->LeaveMode(true);
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
}

// A video opened for recognition, from the command to the paint of its
// first frame (the argument: its frames).
void ProgramVideoFirstFrame(benchmark::State &state)
{
	const std::string file = VideoFile(static_cast<int>(state.range(0)));
	int paints = 0;
	LVSampleFrm *pFrame = FrameOn(paints, [file] { return std::make_unique<PickedVideo>(file); });
	pFrame->GetSourceChoice()->SetSelection(2);
	for (auto _ : state)
	{
		const int before = paints;
		const auto start = std::chrono::steady_clock::now();
		wxCommandEvent recognize(wxEVT_MENU, LVSampleFrm::ID_RECOGNIZE);
		pFrame->ProcessWindowEvent(recognize);
		WaitForPaint(paints, before);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (paints == before || pFrame->GetView()->GetImageWidth() != 160) state.SkipWithError("not shown");
		pFrame->LeaveMode(true);
		wxTheApp->Yield(true);
	}
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
}

// A jump typed far into a long video open for recognition, from the
// typed number to the paint of the frame (the arguments: the height, and 1
// for the AVI with B-frames, 0 for the MP4).  Each jump starts on the
// first frame.
void ProgramVideoFarJump(benchmark::State &state)
{
	const std::string file = FarJumpVideo(static_cast<int>(state.range(0)), state.range(1) != 0);
	int paints = 0;
	LVSampleFrm *pFrame = FrameOn(paints, [file] { return std::make_unique<PickedVideo>(file); });
	pFrame->GetSourceChoice()->SetSelection(2);
	wxCommandEvent recognize(wxEVT_MENU, LVSampleFrm::ID_RECOGNIZE);
	pFrame->ProcessWindowEvent(recognize);
	for (auto _ : state)
	{
		pFrame->ShowFrame(0);
		wxTheApp->Yield(true);
		const int before = paints;
		const auto start = std::chrono::steady_clock::now();
		pFrame->GetFrameNumber()->SetValue(wxS("7000"));
		wxCommandEvent typed(wxEVT_TEXT_ENTER, LVSampleFrm::ID_FRAME_NUMBER);
		pFrame->ProcessWindowEvent(typed);
		WaitForPaint(paints, before);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (paints == before || pFrame->GetFrameIndex() != 6999) state.SkipWithError("not shown");
	}
	pFrame->LeaveMode(true);
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
}

void KitLoadImageFile(benchmark::State &state)
{
	StartProgram();
	const wxString file(PictureFile());
	double peak = 0, retained = 0;
	for (auto _ : state)
	{
		const MemoryWatch memory;
		{
			const std::unique_ptr<Images::wxNImage> pImage(LoadImageFile(file));
			benchmark::DoNotOptimize(pImage->GetWidth());
			peak = std::max(peak, memory.Peak());
		}
		retained = std::max(retained, memory.Retained());
	}
	state.counters["peak_MB"] = peak;
	state.counters["retained_MB"] = retained;
}

void OpenCvImread(benchmark::State &state)
{
	const std::string &file = PictureFile();
	double peak = 0, retained = 0;
	for (auto _ : state)
	{
		const MemoryWatch memory;
		{
			const cv::Mat picture = cv::imread(file, cv::IMREAD_UNCHANGED);
			benchmark::DoNotOptimize(picture.data);
			peak = std::max(peak, memory.Peak());
		}
		retained = std::max(retained, memory.Retained());
	}
	state.counters["peak_MB"] = peak;
	state.counters["retained_MB"] = retained;
}

}

BENCHMARK(OpenCvImread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(KitLoadImageFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ProgramFirstDisplay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ProgramVideoFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Arg(300)->Arg(7200);
BENCHMARK(ProgramVideoFarJump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
	->Args({90, 1})->Args({90, 0})->Args({1080, 1})->Args({1080, 0});
BENCHMARK(ProgramZoomStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4)->Arg(0)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK_MAIN();
