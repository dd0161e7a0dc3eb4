// Live recognition on the simulated camera's frames of box_in_scene.png
// (the capture thread, its events and the recognition task, as the frame
// runs them) next to a plain loop of the engine's recognition over the same
// frame, in the same run.  The camera is asked for far more frames a second
// than recognition takes, so the two rates compare the pipeline's cost.
// Needs a display: run it under testing/gui-test.sh.
#include "CameraConfigurationDialog.h"
#include "FrameCapturer.h"
#include "LearnTask.h"
#include "ImageLoader.h"
#include "ModelDatabase.h"
#include "OptionSettings.h"
#include "RecognizeTask.h"
#include "SampleGlobals.h"
#include "ShapeItem.h"

#include <benchmark/benchmark.h>
#include <DataDirectory.h>
#include <LVEngine.h>
#include <NCore.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <PvApi.h>
#include <wxLVEngine.h>
#include <wxNCameras.h>
#include <wxNStatics.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

#include <memory>
#include <thread>

namespace
{

using namespace Tessivar;
using namespace Tessivar::Samples;

const std::string Samples = "/usr/share/doc/opencv-doc/examples/data/";

class AnswerOk : public wxExpectModalBase<CameraConfigurationDialog, AnswerOk>
{
protected:
	int OnInvoked(CameraConfigurationDialog *) const override { return wxID_OK; }
};

class AnswerIdentifier : public wxExpectModalBase<wxTextEntryDialog, AnswerIdentifier>
{
protected:
	int OnInvoked(wxTextEntryDialog *pDialog) const override
	{
		pDialog->SetValue(wxS("cup"));
		return wxID_OK;
	}
};

// The kit, the engine, a model of the whole box in the database and the
// simulated camera, made once.
struct Setup
{
	ModelDatabase database;
	std::unique_ptr<Images::wxNImage> scene;

	Setup()
	{
		static int argc = 1;
		static char name[] = "LiveRecognitionBenchmark";
		static char *argv[] = {name, nullptr};
		wxApp::SetInstance(new wxApp);
		if (!wxEntryStart(argc, argv)) std::abort();
		wxNStaticsInit();
		NCoreInit();
		NVideoFormatTypeOf();
		NImageTypeOf();
		Images::wxNImagesInit();
		DeviceManager::PlugCameraModules(DeviceManager::KitCameraModules());
		theEngine = new Lumivane::wxLVEngine();
		InitDataDirectory();
		ReadOptionDefaults();
		database.Open(wxS("Lumivane.db"));
		database.Clear();

		LearnTask learn(1, &database);
		const std::unique_ptr<Images::wxNImage> box(LoadImageFile(wxString(Samples + "box.png")));
		learn.SetFrame(0, box.get());
		auto pItem = std::make_unique<ShapeItem>(0.0, true,
			ShapeItem::FromPoints({{2, 2}, {321, 2}, {321, 220}, {2, 220}}));
		learn.GetShapes()->SetCurrent(learn.GetShapes()->Append(std::move(pItem)));
		wxTEST_DIALOG(learn.Finish(nullptr, false), AnswerIdentifier());

		scene.reset(LoadImageFile(wxString(Samples + "box_in_scene.png")));
		tPvTestCamera camera{};
		camera.UniqueId = 1;
		camera.Name = "Bench";
		camera.Model = "GC650";
		camera.Serial = "1";
		camera.Formats = "Rgb24";
		camera.Rate = 1000;
		const std::string frames = Samples + "box_in_scene.png";
		camera.Frames = frames.c_str();
		if (PvTestAddCamera(&camera) != 0) std::abort();
	}
};

Setup &TheSetup()
{
	static Setup setup;
	return setup;
}

void LiveRecognition(benchmark::State &state)
{
	Setup &setup = TheSetup();
	// A frame of its own each run: it goes with the events still queued.
	auto *pFrame = new wxFrame(nullptr, wxID_ANY, wxS("bench"));
	auto *pTask = new RecognizeTask(1, &setup.database);
	auto pCapturer = std::make_unique<FrameCapturer>(pFrame, pTask);
	FrameCapturer &capturer = *pCapturer;
	bool started = false;
	wxTEST_DIALOG(started = capturer.Start(), AnswerOk());
	if (!started)
	{
		state.SkipWithError("the capture did not start");
		pCapturer.reset();
		pFrame->Destroy();
		return;
	}
	long processed = 0, found = 0;
	// What the main frame does with a frame of the camera, without the view.
	pFrame->Bind(wxEVT_CAPTURE_THREAD, [&](CaptureEvent &event) {
		const std::unique_ptr<Images::wxNImage> pImage(event.TakeImage());
		if (event.GetId() != CaptureEvent::ID_FRAME ||
			capturer.GetThread()->GetStop() != FrameCapturerThread::Capturing)
			return;
		FrameShapes *pShapes = capturer.ProcessFrame(pImage.get());
		found += pShapes ? pShapes->GetCount() : 0;
		++processed;
	});
	for (auto _ : state)
	{
		const long before = processed;
		while (processed == before)
		{
			if (wxTheApp->HasPendingEvents())
				wxTheApp->ProcessPendingEvents();
			else
				std::this_thread::yield();
		}
	}
	state.counters["frames"] = benchmark::Counter(static_cast<double>(processed), benchmark::Counter::kIsRate);
	state.counters["found"] = static_cast<double>(found) / static_cast<double>(processed);
	pCapturer.reset();
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
}

void PlainRecognize(benchmark::State &state)
{
	Setup &setup = TheSetup();
	RecognizeTask task(1, &setup.database);
	const HNObject hEngine = theEngine->GetHandle();
	long found = 0, frames = 0;
	for (auto _ : state)
	{
		NBool recognized = NFalse;
		if (LVRecRecognize(hEngine, setup.scene->GetHandle(), &recognized) < 0) state.SkipWithError("failed");
		found += recognized ? 1 : 0;
		++frames;
	}
	state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
	state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

}

BENCHMARK(PlainRecognize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(LiveRecognition)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(PlainRecognize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK_MAIN();
