// The recognition page on the simulated camera, frame after frame as the
// program shows them (capture thread, engine, labels, event, view), next to
// a plain loop of the engine's recognition over the same frames.  The page
// is paced by its own work: the camera offers a frame every millisecond.
// Needs a display: run it under testing/gui-test.sh.
#include "CameraHolder.h"
#include "LVSampleApp.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include "ModelNames.h"
#include "RecognitionPage.h"
#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NImageLoadSave.h>
#include <PvApi.h>
#include <wxLVEngine.h>
#include <wxNCameras.h>
#include <wx/init.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Tessivar;
using namespace Tessivar::Samples;

constexpr int SceneFrames = 16;
constexpr tPvUint32 CameraId = 4810;

std::string SceneFolder()
{
	static const std::string folder = []
	{
		char pattern[] = "/tmp/lite-bench-XXXXXX";
		const std::string made = mkdtemp(pattern);
		const std::string command = "/usr/bin/python3 " LITE_SCENE_SCRIPT " " + made + " > /dev/null";
		if (std::system(command.c_str()) != 0) std::abort();
		return made;
	}();
	return folder;
}

std::string SceneFile(int k)
{
	char name[32];
	std::snprintf(name, sizeof name, "/object_%02d.png", k);
	return SceneFolder() + name;
}

std::unique_ptr<Images::wxNImage> LoadFrame(int k)
{
	HNObject hImage = nullptr, hRgb = nullptr;
	if (NImageCreateFromFileA(SceneFile(k).c_str(), nullptr, 0, nullptr, &hImage) < 0) std::abort();
	std::unique_ptr<Images::wxNImage> file(Images::wxNImage::FromHandle(hImage));
	if (NImageCreateFromImage(npfRgb, 0, file->GetHandle(), 0, &hRgb) < 0) std::abort();
	return std::unique_ptr<Images::wxNImage>(Images::wxNImage::FromHandle(hRgb));
}

// The program on the object part of the scene, with the box learned from
// one frame and added to recognition.
void StartProgram()
{
	static int argc = 1;
	static char name[] = "RecognitionPageBenchmark";
	static char *argv[] = {name, nullptr};
	wxApp::SetInstance(new LVSampleApp);
	if (!wxEntryStart(argc, argv)) std::abort();
	wxTheApp->SetAppName(wxS("LumivaneSampleLiteWX"));
	LVSampleApp::StartKit();
	std::string frames;
	for (int k = 0; k < SceneFrames; ++k)
	{
		// Appended piece by piece: GCC 12 takes a literal prepended to a
		// string for an overlapping copy.
		if (k) frames += ',';
		frames += SceneFile(k);
	}
	tPvTestCamera camera{};
	camera.UniqueId = CameraId;
	camera.Name = "Bench";
	camera.Model = "GC650C";
	camera.Serial = "02-4810A";
	camera.Formats = "Rgb24";
	camera.Rate = 1000;
	camera.Frames = frames.c_str();
	if (PvTestAddCamera(&camera) != ePvErrSuccess) std::abort();
	LVSampleApp::Start();

	std::unique_ptr<Lumivane::wxLVModel> model(theEngine->CreateModel());
	std::unique_ptr<Images::wxNImage> frame = LoadFrame(0);
	NInt32 refId = 0, status = 0;
	theEngine->UpdateModel(nullptr, model.get(), frame.get(), &refId, &status);
	theEngine->GetLearning()->GeneralizeModel(model.get());
	if (theEngine->GetRecognition()->AddModel(model, LearnedModelNames().Add(wxS("cup"))) != 1) std::abort();
	theEngine->GetRecognition()->SetTrackingImageSize({320, 240});
}

void ShowRecognition()
{
	DeviceManager::wxCamera *pCamera = DeviceManager::wxCameraMan::GetCameras()->Get(0);
	theCameraHolder->camera = pCamera;
	theCameraHolder->StartCapture(pCamera);
	theWizard->SetStep(9);
}

void StopRecognition()
{
	theWizard->SetStep(7);
	theCameraHolder->StopCapture();
}

void BM_RecognitionPage(benchmark::State &state)
{
	ShowRecognition();
	auto *page = dynamic_cast<RecognitionPageImpl *>(dynamic_cast<MainFrameImpl *>(theWizard)->GetPage(9));
	for (auto _ : state)
	{
		const NInt32 shown = page->GetShownFrames();
		while (page->GetShownFrames() == shown)
		{
			wxTheApp->ProcessPendingEvents();
			wxTheApp->ProcessIdle();
		}
	}
	state.SetItemsProcessed(state.iterations());
	StopRecognition();
}

void BM_RecognizeLoop(benchmark::State &state)
{
	std::vector<std::unique_ptr<Images::wxNImage>> frames;
	for (int k = 0; k < SceneFrames; ++k) frames.push_back(LoadFrame(k));
	size_t k = 0;
	for (auto _ : state)
	{
		NBool recognized = NFalse;
		LVRecRecognize(theEngine->GetHandle(), frames[k++ % frames.size()]->GetHandle(), &recognized);
		benchmark::DoNotOptimize(recognized);
	}
	state.SetItemsProcessed(state.iterations());
}

}

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	StartProgram();
	benchmark::RegisterBenchmark("RecognitionPage", BM_RecognitionPage)->MinTime(5)->UseRealTime();
	benchmark::RegisterBenchmark("RecognizeLoop", BM_RecognizeLoop)->MinTime(5)->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (auto *frame = dynamic_cast<MainFrameImpl *>(theWizard)) frame->Destroy();
	wxTheApp->ProcessIdle();
	LVSampleApp::Finish();
	PvTestReset();
	Images::wxNImagesExit();
	NCoreUninit(NFalse);
	wxEntryCleanup();
	return 0;
}
