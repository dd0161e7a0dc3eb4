// The pages of the wizard, the welcome and the options.  Camera choice,
// learning and recognition run on live frames: simulated GigE cameras play
// the parts of the scene that make_scene.py draws (a still desk, a hand
// moving over it, the hand holding a box, a mug, both), and budgets by frame
// count make the runs repeatable.
#include "GuiTestSupport.h"
#include "CameraHolder.h"
#include "CameraSelectPage.h"
#include "FakeModules.h"
#include "LVSampleApp.h"
#include "LearnPages.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include "ModelNames.h"
#include "OptionsDlg.h"
#include "WelcomePage.h"
#include "RecognitionPage.h"
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NDevices.h>
#include <NParameters.h>
#include <NPluginManager.h>
#include <NPlatformUser32.h>
#include <PvApi.h>
#include <KitLoopback.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <wxLVEngine.h>
#include <wxNCameras.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/scrolwin.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace PagesCases
{

using namespace GuiTest;
using namespace Tessivar;
using namespace Tessivar::Samples;
using DeviceManager::wxCamera;
using DeviceManager::wxCameraCollection;
using DeviceManager::wxCameraMan;

namespace
{

constexpr tPvUint32 FirstCameraId = 4710;
// The parts of the scene, each played by a camera of its own.
enum ScenePart
{
	Background,
	Hand,
	Object,
	Mug,
	TwoObjects,
	PartCount
};

// The scene's frame files and where its parts start.
struct Scene
{
	std::vector<std::string> files;
	int background = 0, hand = 0, object = 0, mug = 0, two = 0;
};

// A simulated GigE camera of the scene's kind; the texts stay the caller's.
tPvTestCamera SceneKindCamera(tPvUint32 uniqueId, const char *serial, const char *frames, const char *fail = nullptr,
	const char *formats = "Rgb24")
{
	tPvTestCamera camera{};
	camera.UniqueId = uniqueId;
	camera.Name = "Scene";
	camera.Model = "GC650C";
	camera.Serial = serial;
	camera.Formats = formats;
	camera.Rate = 30;
	camera.Frames = frames;
	camera.Fail = fail;
	return camera;
}

Scene MakeScene(const std::string &folder)
{
	const std::string output = Capture("/usr/bin/python3 " LITE_SCENE_SCRIPT " " + folder);
	std::istringstream lines(output);
	std::string names, starts;
	std::getline(lines, names);
	std::getline(lines, starts);
	Scene scene;
	std::istringstream list(names);
	for (std::string name; std::getline(list, name, ',');) scene.files.push_back(folder + "/" + name);
	std::istringstream(starts) >> scene.background >> scene.hand >> scene.object >> scene.mug >> scene.two;
	EXPECT_EQ(scene.files.size(), 68u) << output;
	return scene;
}

MainFrameImpl *Frame()
{
	return dynamic_cast<MainFrameImpl *>(theWizard);
}

int CurrentStep()
{
	for (int step = 0; step < StepCount; ++step)
		if (Frame()->GetPage(step) == Frame()->GetCurrentPage()) return step;
	return -1;
}

template <typename TPage>
TPage *PageOf(int step)
{
	return dynamic_cast<TPage *>(Frame()->GetPage(step));
}

void Click(const wxString &label)
{
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetCurrentPage());
	auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByLabel(label, page));
	ASSERT_NE(button, nullptr) << label;
	wxCommandEvent click(wxEVT_BUTTON, button->GetId());
	click.SetEventObject(button);
	button->ProcessWindowEvent(click);
}

// The camera list, resolution list and boxes of the camera selection page,
// in the order the page makes them.
template <typename TControl>
std::vector<TControl *> ControlsOf(wxWindow *window)
{
	std::vector<TControl *> found;
	for (wxWindow *child : window->GetChildren())
	{
		if (auto *control = dynamic_cast<TControl *>(child)) found.push_back(control);
		for (TControl *inner : ControlsOf<TControl>(child)) found.push_back(inner);
	}
	return found;
}

void SelectCamera(const wxString &id)
{
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	wxListBox *cameras = ControlsOf<wxListBox>(page).at(0);
	const int index = cameras->FindString(id);
	ASSERT_NE(index, wxNOT_FOUND) << id;
	cameras->SetSelection(index);
	wxCommandEvent selected(wxEVT_LISTBOX, cameras->GetId());
	selected.SetEventObject(cameras);
	selected.SetInt(index);
	cameras->ProcessWindowEvent(selected);
}

// Answers the naming dialog with value; shown, when given, is the text it
// must show when it opens.
class ExpectName : public wxExpectModalBase<wxTextEntryDialog, ExpectName>
{
public:
	explicit ExpectName(const wxString &value, int id = wxID_OK, const wxString &shown = wxString())
		: value_(value), id_(id), shown_(shown)
	{
	}

protected:
	int OnInvoked(wxTextEntryDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Model id"));
		EXPECT_TRUE(ShowsText(pDialog, wxS("Please enter id for the learned model")));
		EXPECT_EQ(pDialog->GetValue(), shown_);
		pDialog->SetValue(value_);
		return id_;
	}

private:
	wxString value_;
	int id_;
	wxString shown_;
};

wxString TextParameter(wxCamera &camera, NUInt32 id)
{
	NWChar text[64] = {};
	camera.GetParameter(id, nptString, text, sizeof text);
	return wxNToString(text);
}

// The camera selection page's list of cameras.
std::vector<wxString> ListedCameras()
{
	wxListBox *cameras = ControlsOf<wxListBox>(dynamic_cast<wxWindow *>(Frame()->GetPage(1))).at(0);
	std::vector<wxString> listed;
	for (unsigned i = 0; i < cameras->GetCount(); ++i) listed.push_back(cameras->GetString(i));
	return listed;
}

// Where the X server has the window of id, by xdotool.
wxRect XRectOfWindow(const std::string &id)
{
	std::istringstream shell(Capture("xdotool getwindowgeometry --shell " + id));
	wxRect rect;
	for (std::string line; std::getline(shell, line);)
	{
		const std::string name = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
		if (name == "X") rect.x = std::stoi(value);
		if (name == "Y") rect.y = std::stoi(value);
		if (name == "WIDTH") rect.width = std::stoi(value);
		if (name == "HEIGHT") rect.height = std::stoi(value);
	}
	return rect;
}

// Where the X server has a top-level window of this program, by xdotool;
// empty when it has no such window shown.
wxRect XRectOf(const wxTopLevelWindow &window)
{
	const std::string id = Capture("xdotool search --all --onlyvisible --pid " + std::to_string(getpid()) + " --name '^" +
		std::string(window.GetTitle().utf8_str()) + "$' | head -n 1");
	return id.empty() ? wxRect() : XRectOfWindow(id);
}

// Lets the X server and the toolkit go on until they agree on where a
// top-level window is and how large (a move or resize asked for has been
// made, or refused, on the server, and the toolkit heard of it), and until
// the window has been painted since: GTK gives a window its new size only in
// the frame that paints it next, and a box centred on the window before
// that frame is centred on its old size.  Its size then, the window laid
// out at it.
wxSize SettledSize(wxTopLevelWindow &window)
{
	// Each look asks xdotool: a few hundred looks guard against a hang.
	bool settled = false;
	for (int i = 0; i < 500 && !settled; ++i)
	{
		wxTheApp->ProcessPendingEvents();
		wxTheApp->Yield(true);
		settled = window.GetScreenRect() == XRectOf(window);
	}
	const wxRect toolkit = window.GetScreenRect(), server = XRectOf(window);
	EXPECT_TRUE(settled) << "toolkit " << toolkit.x << "," << toolkit.y << " " << toolkit.width << "x"
						 << toolkit.height << ", X server " << server.x << "," << server.y << " " << server.width
						 << "x" << server.height;
	bool painted = false;
	const auto paint = [&painted](wxPaintEvent &event)
	{
		painted = true;
		event.Skip();
	};
	window.Bind(wxEVT_PAINT, paint);
	window.Refresh();
	for (int i = 0; i < 5000 && !painted; ++i)
	{
		wxTheApp->Yield(true);
		wxMilliSleep(1);
	}
	window.Unbind(wxEVT_PAINT, paint);
	EXPECT_TRUE(painted) << "the window was not painted at its settled size";
	window.Layout();
	return window.GetSize();
}

// A program started as after its camera modules, on a fresh home, with
// the settings the test gives; ends as the program's exit does.
class PagesTest : public ::testing::Test
{
protected:
	PagesTest() : home_("HOME", home.Path()) {}

	void SetUp() override
	{
		PvTestReset();
		// The camera reports start afresh, as in a program just started: the
		// last test's cameras reported their going at its end.
		DeviceManager::StopCameraReports();
		DeviceManager::StartCameraReports();
	}

	void TearDown() override
	{
		if (MainFrameImpl *frame = Frame())
		{
			wxTEST_DIALOG(frame->Close(), wxExpectModal<wxMessageDialog>(wxYES));
			theWizard = nullptr;
		}
		wxTheApp->ProcessIdle();
		LVSampleApp::Finish();
		FakeDevices::UnregisterAll();
		PvTestReset();
	}

	// Adds one camera per part of the scene, each playing that part's frames
	// at rate frames a second, starts the program and goes to step 1.
	// Moving the holder from one to the next is the scene changing in front
	// of the camera: all have the same size, so the engine's models stay
	// valid.
	void StartOnScene(const char *formats = "Rgb24", tPvUint32 rate = 30)
	{
		scene = MakeScene(home.Path() + "/scene");
		const int starts[] = {scene.background, scene.hand, scene.object, scene.mug, scene.two,
			static_cast<int>(scene.files.size())};
		for (int part = 0; part < PartCount; ++part)
		{
			std::string frames;
			for (int i = starts[part]; i < starts[part + 1]; ++i)
				frames += (frames.empty() ? "" : ",") + scene.files[static_cast<size_t>(i)];
			const std::string serial = "02-471" + std::to_string(part) + "A";
			tPvTestCamera camera = SceneKindCamera(
				FirstCameraId + static_cast<tPvUint32>(part), serial.c_str(), frames.c_str(), nullptr, formats);
			camera.Rate = rate;
			ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
		}
		Start();
	}

	void Start()
	{
		LVSampleApp::Start();
		ASSERT_NE(Frame(), nullptr);
		CurrentSettings.UseImageCount = true;
		CurrentSettings.LearnHandFramesCount = 8;
		CurrentSettings.LearnObjectFramesCount = 12;
		Frame()->SetStep(1);
	}

	static wxCamera *SceneCamera(int part)
	{
		wxCameraCollection &cameras = *wxCameraMan::GetCameras();
		const wxString serial = wxString::Format(wxS("02-471%dA"), part);
		for (NInt i = 0; i < cameras.GetCount(); ++i)
			if (cameras.Get(i)->GetId().EndsWith(serial)) return cameras.Get(i);
		return nullptr;
	}

	// Step 1 with the camera of the still desk, on to the page of step.
	void CaptureTo(int step)
	{
		wxCamera *pCamera = SceneCamera(Background);
		ASSERT_NE(pCamera, nullptr);
		SelectCamera(pCamera->GetId());
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 2);
		Frame()->SetStep(step);
	}

	// The holder takes its frames from the camera of part from now on.
	static void ShowPart(int part)
	{
		wxCamera *pCamera = SceneCamera(part);
		ASSERT_NE(pCamera, nullptr);
		Show(pCamera);
	}

	// The holder takes its frames from pCamera from now on.
	static void Show(wxCamera *pCamera)
	{
		theCameraHolder->StopCapture();
		theCameraHolder->camera = pCamera;
		theCameraHolder->StartCapture(pCamera);
	}

	// Through the background to the object's step, with a budget of
	// frames; the holder then shows the object.
	LearnObjectPageImpl *StartObjectLearning(NInt32 frames)
	{
		CurrentSettings.LearnObjectFramesCount = frames;
		CaptureTo(4);
		LearnUntilLeft(4);
		ShowPart(Object);
		Frame()->SetStep(8);
		return PageOf<LearnObjectPageImpl>(8);
	}

	// Waits until the listening page showed one more frame or moved the
	// wizard on.
	static void Feed()
	{
		auto *page = dynamic_cast<LearnPageImpl *>(Frame()->GetCurrentPage());
		ASSERT_NE(page, nullptr);
		const NInt32 shown = page->GetShownFrames();
		ASSERT_TRUE(PumpUntil([&] { return page->GetShownFrames() > shown || Frame()->GetCurrentPage() != page; }));
	}

	// Lets the page of step learn until it moves the wizard on.
	static void LearnUntilLeft(int step)
	{
		ASSERT_TRUE(PumpUntil([&] { return CurrentStep() != step; })) << "step " << step;
	}

	// From the welcome step through the camera steps, the background and
	// the hand, as the user clicks.
	void LearnBackgroundAndHand()
	{
		Frame()->SetStep(0);
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 1);
		CaptureTo(2);
		Click(wxS("&Next"));
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 4);
		LearnUntilLeft(4);
		ASSERT_EQ(CurrentStep(), 5);
		ShowPart(Hand);
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 6);
		LearnUntilLeft(6);
		ASSERT_EQ(CurrentStep(), 7);
	}

	TempDir home;
	Scene scene;

private:
	ScopedEnv home_;
};

TEST(ResolutionTest, ThreeTwentyByTwoFortyInColourIsRecommendedElseTheCurrentFormatElseTheFirst)
{
	const CameraVideoFormat vga30{640, 480, 30}, qvga15{320, 240, 15}, qvga30{320, 240, 30}, svga15{800, 600, 15},
		xga{1024, 768, 7.5f};
	const CameraVideoFormat vga0{640, 480, 0}, qvga0{320, 240, 0};
	const std::vector<wxString> colourAndGrey{wxS("RGB24"), wxS("L8")}, greyAndColour{wxS("L8"), wxS("RGB24")};
	struct Case
	{
		std::vector<CameraVideoFormat> formats;
		// The index of the camera's current format, -1 for none.
		int current;
		std::vector<wxString> texts;
		int selection;
		// The pixel layouts that tell formats of one record apart.
		std::vector<wxString> distinctions = {};
		// Which formats give grey pictures.
		std::vector<bool> grey = {};
	};
	const Case cases[] = {
		{{vga30, qvga15, qvga30}, 0, {"640 x 480 @  30", "320 x 240 @  15", "320 x 240 @  30 (recommended)"}, 2},
		{{vga30, qvga15}, 0, {"640 x 480 @  30", "320 x 240 @  15 (recommended)"}, 1},
		{{vga30, svga15}, 1, {"640 x 480 @  30", "800 x 600 @  15"}, 1},
		{{vga30, svga15, svga15}, 1, {"640 x 480 @  30", "800 x 600 @  15", "800 x 600 @  15"}, 1},
		{{vga30, svga15}, -1, {"640 x 480 @  30", "800 x 600 @  15"}, 0},
		{{xga}, 0, {"1024 x 768 @   8"}, 0},
		{{}, -1, {}, wxNOT_FOUND},
		// Formats of one record: the one the camera is in, not the last...
		{{vga0, vga0}, 0, {"640 x 480 @   0 (RGB24)", "640 x 480 @   0 (L8)"}, 0, colourAndGrey, {false, true}},
		// ... unless it is grey and the camera has colour: a colour line of
		// its size and rate, else the first colour line; only grey lines
		// leave the current one.
		{{vga0, vga0}, 1, {"640 x 480 @   0 (RGB24)", "640 x 480 @   0 (L8)"}, 0, colourAndGrey, {false, true}},
		{{vga0, vga0, vga0}, 0, {"640 x 480 @   0", "640 x 480 @   0", "640 x 480 @   0"}, 2, {}, {true, false, false}},
		{{svga15, vga30, svga15, vga30}, 1, {"800 x 600 @  15", "640 x 480 @  30", "800 x 600 @  15", "640 x 480 @  30"},
			3, {}, {false, true, false, false}},
		{{vga30, svga15}, 0, {"640 x 480 @  30", "800 x 600 @  15"}, 1, {}, {true, false}},
		{{vga30, svga15}, 1, {"640 x 480 @  30", "800 x 600 @  15"}, 1, {}, {true, true}},
		// Objects are not learned from grey pictures: never recommended.
		{{qvga0, qvga0}, 1, {"320 x 240 @   0 (RGB24) (recommended)", "320 x 240 @   0 (L8)"}, 0, colourAndGrey,
			{false, true}},
		{{qvga0, qvga0}, 0, {"320 x 240 @   0 (L8)", "320 x 240 @   0 (RGB24) (recommended)"}, 1, greyAndColour,
			{true, false}},
		{{vga30, qvga30}, 0, {"640 x 480 @  30", "320 x 240 @  30"}, 0, {}, {false, true}},
		{{vga30, svga15}, 1, {"640 x 480 @  30", "800 x 600 @  15"}, 1, {wxString(), wxString()}},
	};
	for (const Case &c : cases)
	{
		const ResolutionChoices choices = ChooseResolution(c.formats, c.current, c.distinctions, c.grey);
		EXPECT_EQ(choices.texts, c.texts);
		EXPECT_EQ(choices.selection, c.selection) << c.formats.size() << " formats, current " << c.current;
	}
}

TEST_F(PagesTest, NextStartsTheChosenCameraInItsFormatAndSizesTheEngine)
{
	FakeDevices::FakeModule &module = FakeDevices::NewModule(u"Desk", ndtCamera);
	FakeDevices::FakeDevice &camera = module.AddDevice("desk-cam");
	camera.formats = {{640, 480, 30, 1}, {320, 240, 15, 1}, {320, 240, 30, 1}};
	module.onPlug = [&camera](FakeDevices::FakeModule &m) { m.ReportAdded(camera); };
	FakeDevices::Register(module);
	Start();
	ASSERT_EQ(CurrentStep(), 1);

	wxCameraCollection &cameras = *wxCameraMan::GetCameras();
	wxCamera *pCamera = nullptr;
	for (NInt i = 0; i < cameras.GetCount(); ++i)
		if (cameras.Get(i)->GetId().Contains(wxS("desk-cam"))) pCamera = cameras.Get(i);
	ASSERT_NE(pCamera, nullptr);
	SelectCamera(pCamera->GetId());
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	wxListBox *resolutions = ControlsOf<wxListBox>(page).at(1);
	ASSERT_EQ(resolutions->GetCount(), 3u);
	EXPECT_EQ(resolutions->GetString(0), wxS("640 x 480 @  30"));
	EXPECT_EQ(resolutions->GetString(1), wxS("320 x 240 @  15"));
	EXPECT_EQ(resolutions->GetString(2), wxS("320 x 240 @  30 (recommended)"));
	EXPECT_EQ(resolutions->GetSelection(), 2);

	// The IP settings go to the camera object only.
	const std::vector<wxTextCtrl *> boxes = ControlsOf<wxTextCtrl>(page);
	ASSERT_EQ(boxes.size(), 4u);
	EXPECT_TRUE(boxes[1]->HasFlag(wxTE_PASSWORD));
	boxes[0]->ChangeValue(wxS("operator"));
	boxes[1]->ChangeValue(wxS("s3cret-pw"));
	boxes[2]->ChangeValue(wxS("2"));
	boxes[3]->ChangeValue(wxS("desk"));

	Click(wxS("&Next"));
	EXPECT_EQ(CurrentStep(), 2);
	EXPECT_EQ(theCameraHolder->camera, pCamera);
	EXPECT_TRUE(theCameraHolder->IsCapturing());
	const CameraVideoFormat current = CurrentVideoFormatOf(*pCamera);
	EXPECT_EQ(current.Width, 320);
	EXPECT_EQ(current.FrameRate, 30.0f);
	EXPECT_EQ(theEngine->GetSegmentationImageSize().Width, 320);
	EXPECT_EQ(theEngine->GetSegmentationImageSize().Height, 240);
	LVSize tracking{};
	ASSERT_GE(LVRecGetTrackingImageSize(theEngine->GetHandle(), &tracking), 0);
	EXPECT_EQ(tracking.Width, 320);
	EXPECT_EQ(tracking.Height, 240);
	EXPECT_EQ(TextParameter(*pCamera, CAMERA_PARAMETER_IP_USER_NAME), wxS("operator"));
	EXPECT_EQ(TextParameter(*pCamera, CAMERA_PARAMETER_IP_PASSWORD), wxS("s3cret-pw"));
	EXPECT_EQ(TextParameter(*pCamera, CAMERA_PARAMETER_IP_CHANNEL_NAME), wxS("desk"));

	// Back on step 1 capture has stopped, the boxes show the camera's values
	// again, and at exit the password reaches no file.
	Frame()->SetStep(1);
	EXPECT_FALSE(theCameraHolder->IsCapturing());
	EXPECT_EQ(theCameraHolder->camera, nullptr);
	SelectCamera(pCamera->GetId());
	EXPECT_EQ(boxes[1]->GetValue(), wxS("s3cret-pw"));
	TearDown();
	const std::string found = Capture("grep -rl s3cret-pw " + home.Path() + " || true");
	EXPECT_EQ(found, "");
}

TEST_F(PagesTest, TheWalkLearnsTheBackgroundTheHandAndTheBoxAndAddsItNamed)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	ASSERT_NO_FATAL_FAILURE(LearnBackgroundAndHand());

	// With the hand as holder model a frame of the hand alone leaves no
	// object pixels.  The frame is one whose hand lies on the plain desk:
	// the step learns eight of the sixteen frames, from wherever the camera
	// is when it starts, and the rim where the hand meets the dark board is
	// learned only from the frames that show it.
	{
		HNObject hImage = nullptr;
		ASSERT_EQ(NImageCreateFromFileA(scene.files[static_cast<size_t>(scene.hand + 10)].c_str(), nullptr, 0, nullptr,
					  &hImage),
			N_OK);
		std::unique_ptr<Images::wxNImage> hand(Images::wxNImage::FromHandle(hImage));
		std::unique_ptr<Images::wxNImage> rgb;
		HNImage hRgb = nullptr;
		ASSERT_EQ(NImageCreateFromImage(npfRgb, 0, hand->GetHandle(), 0, &hRgb), N_OK);
		rgb.reset(Images::wxNImage::FromHandle(hRgb));
		Images::wxNImage *pMask = nullptr, *pBackground = nullptr, *pSegmented = nullptr;
		theEngine->SegmentImage(rgb.get(), &pMask, &pBackground, &pSegmented);
		int set = 0;
		for (NInt y = 0; y < 240; ++y)
			for (NInt x = 0; x < 320; ++x)
			{
				NByte value = 0;
				NImageGetPixel(pMask->GetHandle(), x, y, &value, 1);
				set += value != 0;
			}
		EXPECT_EQ(set, 0);
	}

	ShowPart(Object);
	Click(wxS("&Next"));
	ASSERT_EQ(CurrentStep(), 8);
	auto *objectPage = PageOf<LearnObjectPageImpl>(8);
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("cup")));
	EXPECT_EQ(CurrentStep(), 9);
	EXPECT_EQ(objectPage->GetModel(), nullptr);
	NInt32 ids[2] = {};
	ASSERT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 1);
	theEngine->GetRecognition()->GetModelIds(ids);
	EXPECT_EQ(LearnedModelNames().NameOf(ids[0]), wxS("cup"));
}

}

// The background step, on a camera of a given pace.
struct BackgroundCase
{
	const char *name;
	// Frames a second of the camera.
	tPvUint32 rate;
	// A bar moving across the wall, which the engine keeps asking frames
	// of (the step never ends by itself); else the still desk.
	bool moving;
};

void PrintTo(const BackgroundCase &c, std::ostream *os)
{
	*os << c.name;
}

class BackgroundPaceTest : public PagesTest, public ::testing::WithParamInterface<BackgroundCase>
{
};

// The background step learns until the engine has enough, however long the
// picture takes to hold still; it says why it goes on only while the engine
// keeps asking for frames long after a still scene would have settled.  A
// moving bar keeps it asking at the pace of a real camera, whichever frames
// of the bar the step takes, for several rounds of the bar's frames.
TEST_P(BackgroundPaceTest, SaysThePictureKeepsChangingOnlyWhileItDoes)
{
	const BackgroundCase &c = GetParam();
	// The moving bar plays on one more camera of the scene's kind, its part
	// past the scene's.
	std::string frames = Capture("/usr/bin/python3 " LITE_MOVEMENT_SCRIPT " " + home.Path() + "/movement");
	frames.erase(frames.find_last_not_of('\n') + 1);
	tPvTestCamera moving = SceneKindCamera(FirstCameraId + PartCount, "02-4715A", frames.c_str());
	moving.Rate = c.rate;
	ASSERT_EQ(PvTestAddCamera(&moving), ePvErrSuccess);
	ASSERT_NO_FATAL_FAILURE(StartOnScene("Rgb24", c.rate));
	wxCamera *pCamera = c.moving ? SceneCamera(PartCount) : SceneCamera(Background);
	ASSERT_NE(pCamera, nullptr);
	auto *page = PageOf<LearnBackgroundPageImpl>(4);
	ASSERT_NE(page, nullptr);
	ASSERT_NO_FATAL_FAILURE(CaptureTo(3));
	Show(pCamera);
	Frame()->SetStep(4);
	EXPECT_FALSE(page->GetUnsettledText()->IsShown());
	if (!c.moving)
	{
		ASSERT_NO_FATAL_FAILURE(LearnUntilLeft(4));
		EXPECT_EQ(CurrentStep(), 5);
		EXPECT_LT(page->GetShownFrames(), LearnBackgroundPageImpl::UnsettledFrames);
		EXPECT_FALSE(page->GetUnsettledText()->IsShown());
		return;
	}
	// Three rounds of the bar's 97 frames, well past the frames a still
	// scene needs.
	constexpr NInt32 watched = 3 * 97;
	ASSERT_TRUE(PumpUntil([&] { return CurrentStep() != 4 || page->GetShownFrames() >= watched; }));
	EXPECT_EQ(CurrentStep(), 4) << "ended by itself after " << page->GetShownFrames() << " frames";
	EXPECT_TRUE(page->GetUnsettledText()->IsShownOnScreen());
	EXPECT_GE(page->GetShownFrames(), watched);
	EXPECT_EQ(page->GetUnsettledText()->GetLabel(),
		wxS("The picture keeps changing. The camera must see a still scene, without movement."));
	// The instruction stays what it is; the reason is a line of its own.
	EXPECT_EQ(Frame()->GetTitleLine(), wxS("Learning background."));
	Show(SceneCamera(Background));
	// A new visit starts without it.
	Frame()->SetStep(3);
	Frame()->SetStep(4);
	EXPECT_FALSE(page->GetUnsettledText()->IsShown());
	Frame()->SetStep(3);
}

INSTANTIATE_TEST_SUITE_P(Paces, BackgroundPaceTest,
	::testing::Values(BackgroundCase{"StillDeskAt15", 15, false}, BackgroundCase{"StillDeskAt30", 30, false},
		BackgroundCase{"MovingBarAt15", 15, true}, BackgroundCase{"MovingBarAt30", 30, true}),
	[](const ::testing::TestParamInfo<BackgroundCase> &info) { return std::string(info.param.name); });

TEST_F(PagesTest, ObjectLearningSkipsThirtyFramesAndEndsOnTheFiftiethCountedOneKeepingTheModelOnCancel)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	LearnObjectPageImpl *page = nullptr;
	ASSERT_NO_FATAL_FAILURE(page = StartObjectLearning(50));
	wxGauge *gauge = page->GetGauge();
	EXPECT_EQ(gauge->GetRange(), 50);
	EXPECT_EQ(gauge->GetValue(), 0);
	wxTEST_DIALOG(
		{
			while (CurrentStep() == 8 && !HasFatalFailure())
			{
				Feed();
				const NInt32 shown = page->GetShownFrames();
				if (page->IsFinished()) break;
				// Without a holder model every frame of the box has a
				// foreground: all count once the warm-up is over.
				EXPECT_EQ(page->GetFrameCounter(), std::max(0, shown - LearnObjectPageImpl::WarmUpFrames)) << shown;
				EXPECT_EQ(gauge->GetValue(), page->GetFrameCounter());
			}
			PumpUntil([] { return CurrentStep() != 8; });
		},
		ExpectName(wxS(""), wxID_CANCEL));
	EXPECT_EQ(page->GetFrameCounter(), 50);
	EXPECT_EQ(gauge->GetValue(), 50);
	EXPECT_GE(page->GetShownFrames(), 80);
	// Cancel goes back to the explanation and keeps what was learned.
	EXPECT_EQ(CurrentStep(), 7);
	ASSERT_NE(page->GetModel(), nullptr);
	EXPECT_FALSE(page->GetModel()->IsEmpty());
	EXPECT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 0);
	// Coming back starts a new, empty model.
	Frame()->SetStep(8);
	ASSERT_NE(page->GetModel(), nullptr);
	EXPECT_TRUE(page->GetModel()->IsEmpty());
	EXPECT_EQ(page->GetFrameCounter(), 0);
	EXPECT_EQ(gauge->GetValue(), 0);
}

// A name that cannot be used is refused with the reason, and the naming box
// opens again with what was typed.
TEST_F(PagesTest, AUsedOrEmptyNameAsksAgainSayingWhyAndNamesDifferingInCaseAreTwo)
{
	const auto refused = [](const wxString &why) { return ExpectMessage(why, wxS("Model id"), wxOK, wxID_OK); };
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	ASSERT_NO_FATAL_FAILURE(StartObjectLearning(4));
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("")), refused(wxS("The model needs an id. Please enter one.")),
		ExpectName(wxS("cup")));
	EXPECT_EQ(CurrentStep(), 9);
	Frame()->SetStep(8);
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("cup")),
		refused(wxS("A model with the id \"cup\" has been learned already. Please enter another id.")),
		ExpectName(wxS("Cup"), wxID_OK, wxS("cup")));
	EXPECT_EQ(CurrentStep(), 9);
	Lumivane::LVRecognition &recognition = *theEngine->GetRecognition();
	ASSERT_EQ(recognition.GetModelIds(nullptr), 2);
	NInt32 ids[2] = {};
	recognition.GetModelIds(ids);
	EXPECT_EQ(LearnedModelNames().NameOf(ids[0]), wxS("cup"));
	EXPECT_EQ(LearnedModelNames().NameOf(ids[1]), wxS("Cup"));
}

TEST_F(PagesTest, OnlyTheHandInFrontOfTheCameraTeachesNothingAndAsksToTryAgain)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	CurrentSettings.LearnObjectFramesCount = 4;
	ASSERT_NO_FATAL_FAILURE(LearnBackgroundAndHand());
	Frame()->SetStep(8);
	const auto question = [](int answer) {
		return ExpectMessage(wxS("Nothing was learned. Would you like to try again ?"), wxS("Nothing learned"), wxYES_NO,
			answer);
	};
	wxTEST_DIALOG(LearnUntilLeft(8), question(wxID_NO));
	EXPECT_EQ(CurrentStep(), 7);
	Frame()->SetStep(8);
	auto *page = PageOf<LearnObjectPageImpl>(8);
	// Until the question was answered: the answer's step is entered before
	// the wait looks again, and the new visit skips its first frames, so
	// it cannot have ended by then, however fast or slow the machine.
	bool answered = false;
	wxTEST_DIALOG(ASSERT_TRUE(PumpUntil([&] { return answered; })) << "step 8 again",
		ExpectMessage(wxS("Nothing was learned. Would you like to try again ?"), wxS("Nothing learned"), wxYES_NO,
			wxID_YES, &answered));
	// Yes starts the step again, on a new visit.
	EXPECT_EQ(CurrentStep(), 8);
	EXPECT_FALSE(page->IsFinished());
	EXPECT_LT(page->GetShownFrames(), LearnObjectPageImpl::WarmUpFrames);
	EXPECT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 0);
}

NInt64 fakeNow = 0;

TEST_F(PagesTest, ATimeBudgetEndsOnTheCountedFrameThatReachesItWithTheGaugeFull)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	CurrentSettings.UseImageCount = false;
	CurrentSettings.LearnHandSeconds = 5;
	ASSERT_NO_FATAL_FAILURE(CaptureTo(4));
	LearnUntilLeft(4);
	ShowPart(Hand);
	// Every look at the clock finds it 700 ms on.
	NInt64 (*steady)() = LearnPageImpl::Now;
	LearnPageImpl::Now = [] { return fakeNow += 700; };
	Frame()->SetStep(6);
	auto *page = PageOf<LearnHandPageImpl>(6);
	EXPECT_EQ(page->GetGauge()->GetRange(), 50);
	LearnUntilLeft(6);
	LearnPageImpl::Now = steady;
	EXPECT_EQ(CurrentStep(), 7);
	EXPECT_EQ(page->GetElapsedTime(), 5000);
	EXPECT_EQ(page->GetGauge()->GetValue(), 50);
	// 5600 ms after eight frames that counted, any others among them.
	EXPECT_GE(page->GetShownFrames(), 8);
}

// Waits until the recognition page showed one more frame.
void ShowNextRecognition()
{
	auto *page = PageOf<RecognitionPageImpl>(9);
	const NInt32 shown = page->GetShownFrames();
	ASSERT_TRUE(PumpUntil([&] { return page->GetShownFrames() > shown; }));
}

// The view painted into a bitmap of its client size.
wxImage Painted(ImageView &view)
{
	wxBitmap bitmap(view.GetClientSize());
	{
		wxMemoryDC dc(bitmap);
		view.Render(dc);
	}
	return bitmap.ConvertToImage();
}

TEST(LabelTest, ScoresAreCutTowardZero)
{
	const std::pair<double, NInt32> cases[] = {{57.9, 57}, {0.99, 0}, {-3.7, -3}, {1234.0, 1234}, {1e12, 2147483647}};
	for (const auto &[score, shown] : cases)
	{
		const ObjectLabel label = LabelOf(wxS("cup"), 100.9, 50.9, score);
		EXPECT_EQ(label.score, shown) << score;
		EXPECT_EQ(label.x, 100.9);
		EXPECT_EQ(label.name, wxS("cup"));
	}
}

TEST_F(PagesTest, WithoutLearnedModelsFramesShowWithoutLabels)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	ShowPart(Object);
	ASSERT_NO_FATAL_FAILURE(CaptureTo(9));
	auto *page = PageOf<RecognitionPageImpl>(9);
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
		EXPECT_TRUE(page->GetView()->GetLabels().empty());
		EXPECT_EQ(page->GetView()->GetImageWidth(), 320);
	}
}

TEST_F(PagesTest, LearnedObjectsAreLabelledAtTheirCentresAndLearningAnotherKeepsTheFirst)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	ASSERT_NO_FATAL_FAILURE(LearnBackgroundAndHand());
	ShowPart(Object);
	Frame()->SetStep(8);
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("cup")));
	ASSERT_EQ(CurrentStep(), 9);
	auto *page = PageOf<RecognitionPageImpl>(9);
	ImageView &view = *page->GetView();
	// The box of the scene spans x 70 to 192, y 40 to 123.
	for (int i = 0; i < 5; ++i)
	{
		ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
		const std::vector<ObjectLabel> labels = view.GetLabels();
		ASSERT_EQ(labels.size(), 1u) << "frame " << i;
		EXPECT_EQ(labels[0].name, wxS("cup"));
		EXPECT_NEAR(labels[0].x, 131, 12);
		EXPECT_NEAR(labels[0].y, 82, 12);
		EXPECT_GT(labels[0].score, 0);
	}

	// The label's pixels lie about the outline's centre, nowhere else.
	const ObjectLabel label = view.GetLabels().at(0);
	// Room for the whole picture, whatever size the frame came up with.
	Frame()->SetClientSize(1000, 700);
	SettledSize(*Frame());
	view.ZoomToFit();
	ASSERT_GT(view.GetClientSize().GetWidth(), 0);
	ASSERT_GT(view.GetClientSize().GetHeight(), 0);
	const wxImage labelled = Painted(view);
	view.SetLabels({});
	const wxImage plain = Painted(view);
	const wxRect picture = view.GetPictureRect();
	const double zoom = view.GetZoom();
	const int cx = picture.x + static_cast<int>(label.x * zoom), cy = picture.y + static_cast<int>(label.y * zoom);
	int near = 0, far = 0;
	for (int y = 0; y < labelled.GetHeight(); ++y)
		for (int x = 0; x < labelled.GetWidth(); ++x)
		{
			const bool differs = labelled.GetRed(x, y) != plain.GetRed(x, y) ||
				labelled.GetGreen(x, y) != plain.GetGreen(x, y) || labelled.GetBlue(x, y) != plain.GetBlue(x, y);
			if (!differs) continue;
			// The label is drawn at the zoom: about 60 by 15 picture pixels.
			(std::abs(x - cx) < 100 * zoom && std::abs(y - cy) < 20 * zoom ? near : far)++;
		}
	EXPECT_GT(near, 20);
	EXPECT_EQ(far, 0);

	// Another object: the first stays in recognition, and both are found.
	Click(wxS("&Learn another"));
	ASSERT_EQ(CurrentStep(), 8);
	ShowPart(Mug);
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("mug")));
	ASSERT_EQ(CurrentStep(), 9);
	EXPECT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 2);
	ShowPart(TwoObjects);
	std::vector<ObjectLabel> both;
	for (int i = 0; i < 20 && both.size() != 2; ++i)
	{
		ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
		both = view.GetLabels();
	}
	ASSERT_EQ(both.size(), 2u);
	const ObjectLabel &cup = both[0].name == wxS("cup") ? both[0] : both[1];
	const ObjectLabel &mug = both[0].name == wxS("cup") ? both[1] : both[0];
	EXPECT_EQ(cup.name, wxS("cup"));
	EXPECT_EQ(mug.name, wxS("mug"));
	EXPECT_NEAR(cup.x, 131, 12);
	// Within the mug, its handle included (x 200 to 312, y 50 to 150).
	EXPECT_GT(mug.x, 200);
	EXPECT_LT(mug.x, 312);
	EXPECT_GT(mug.y, 50);
	EXPECT_LT(mug.y, 150);
}

// Answers the Options dialog: change runs on it, then the button id.
class ExpectOptions : public wxExpectModalBase<OptionsDlgImpl, ExpectOptions>
{
public:
	ExpectOptions(std::function<void(OptionsDlgImpl &)> change, int id) : change_(std::move(change)), id_(id) {}

protected:
	int OnInvoked(OptionsDlgImpl *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Options"));
		change_(*pDialog);
		return id_;
	}

private:
	std::function<void(OptionsDlgImpl &)> change_;
	int id_;
};

void OpenOptions()
{
	wxMenuBar *bar = Frame()->GetMenuBar();
	const int id = bar->FindMenuItem(wxS("&Tools"), wxS("&Options"));
	ASSERT_NE(id, wxNOT_FOUND);
	wxCommandEvent chosen(wxEVT_MENU, id);
	Frame()->ProcessWindowEvent(chosen);
}

// The dialog's controls in their order: three boxes, two choices, four
// counts and the threshold.
struct OptionControls
{
	explicit OptionControls(wxWindow &dialog)
		: boxes(ControlsOf<wxCheckBox>(&dialog)), choices(ControlsOf<wxRadioButton>(&dialog)),
		  counts(ControlsOf<wxSpinCtrl>(&dialog)), threshold(ControlsOf<wxSlider>(&dialog).at(0))
	{
		EXPECT_EQ(boxes.size(), 3u);
		EXPECT_EQ(choices.size(), 2u);
		EXPECT_EQ(counts.size(), 4u);
	}
	std::vector<wxCheckBox *> boxes;
	std::vector<wxRadioButton *> choices;
	std::vector<wxSpinCtrl *> counts;
	wxSlider *threshold;
};

double EngineThreshold()
{
	double value = 0;
	theEngine->GetParameter(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, &value, sizeof value);
	return value;
}

NBool EngineFlag(NUInt32 id)
{
	NBool value = NFalse;
	theEngine->GetParameter(id, nptBoolean, &value, sizeof value);
	return value;
}

bool operator==(const SampleSettings &a, const SampleSettings &b)
{
	return a.UseTracking == b.UseTracking && a.EnhanceMask == b.EnhanceMask &&
		a.UseAdaptiveSeparationAlgorithm == b.UseAdaptiveSeparationAlgorithm && a.UseImageCount == b.UseImageCount &&
		a.LearnHandFramesCount == b.LearnHandFramesCount && a.LearnObjectFramesCount == b.LearnObjectFramesCount &&
		a.LearnHandSeconds == b.LearnHandSeconds && a.LearnObjectSeconds == b.LearnObjectSeconds &&
		a.RecognitionSimilarityThreshold == b.RecognitionSimilarityThreshold;
}

TEST_F(PagesTest, OptionsCancelChangesNothingAndSaveReachesTheEngineAtOnceAndTheFileAtExit)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	ASSERT_NO_FATAL_FAILURE(CaptureTo(9));
	ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
	const SampleSettings before = CurrentSettings;
	const double threshold = EngineThreshold();
	const auto changeAll = [](OptionsDlgImpl &dialog) {
		OptionControls controls(dialog);
		for (wxCheckBox *box : controls.boxes) box->SetValue(!box->GetValue());
		controls.choices[1]->SetValue(true);
		for (wxSpinCtrl *count : controls.counts) count->SetValue(count->GetValue() + 7);
		controls.threshold->SetValue(1234);
	};
	wxTEST_DIALOG(OpenOptions(), ExpectOptions(changeAll, wxID_CANCEL));
	EXPECT_TRUE(CurrentSettings == before);
	EXPECT_EQ(EngineThreshold(), threshold);
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_ADAPTING_SEP), NTrue);

	// Save while the page recognises: the engine has the values when the
	// handler returns, so the next frame is recognised with them.
	wxTEST_DIALOG(OpenOptions(), ExpectOptions(changeAll, wxID_OK));
	EXPECT_FALSE(CurrentSettings.UseImageCount);
	EXPECT_EQ(CurrentSettings.RecognitionSimilarityThreshold, 1234);
	EXPECT_EQ(CurrentSettings.LearnObjectSeconds, before.LearnObjectSeconds + 7);
	EXPECT_EQ(EngineThreshold(), 1234.0);
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_ADAPTING_SEP), NFalse);
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_USE_TRACKING), before.UseTracking ? NFalse : NTrue);
	ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());

	// Opened again, the dialog shows what was saved.
	const SampleSettings saved = CurrentSettings;
	wxTEST_DIALOG(OpenOptions(), ExpectOptions(
									 [&](OptionsDlgImpl &dialog) {
										 OptionControls controls(dialog);
										 EXPECT_EQ(controls.boxes[0]->GetValue(), saved.UseTracking);
										 EXPECT_FALSE(controls.choices[0]->GetValue());
										 EXPECT_TRUE(controls.choices[1]->GetValue());
										 EXPECT_EQ(controls.counts[3]->GetValue(), saved.LearnObjectSeconds);
										 EXPECT_EQ(controls.threshold->GetValue(), 1234);
									 },
									 wxID_CANCEL));
	TearDown();
	const std::string config = ReadFile(home.Path() + "/.Kelvarith/LumivaneSampleLite/LumivaneSampleLiteWX.cfg");
	EXPECT_NE(config.find("UseImageCount=0\n"), std::string::npos) << config;
	EXPECT_NE(config.find("RecognitionSimilarityThreshold=1234\n"), std::string::npos) << config;
}

TEST_F(PagesTest, TheWelcomePageIntroducesAndGoesOnToTheCameraChoice)
{
	ASSERT_NO_FATAL_FAILURE(Start());
	Frame()->SetStep(0);
	auto *page = PageOf<WelcomePageImpl>(0);
	ASSERT_NE(page, nullptr);
	auto *text = ControlsOf<wxHtmlWindow>(page).at(0);
	EXPECT_EQ(text->ToText(),
		wxS("\nWelcome to Lumivane Technology Lite Sample!\nThe sample demonstrates automatic object learning with "
			"extraction from static background and object recognition using Lumivane SDK.\nThis wizard will guide you "
			"through all the steps. Firstly, camera has to be chosen. To begin click 'Next'."));
	EXPECT_EQ(page->GetPicture()->GetBitmap().GetSize(), wxSize(180, 201));
	wxTEST_DIALOG(Click(wxS("&Cancel")), wxExpectModal<wxMessageDialog>(wxNO));
	EXPECT_EQ(CurrentStep(), 0);
	Click(wxS("&Next"));
	EXPECT_EQ(CurrentStep(), 1);
}

// A camera that cannot start, however it fails, is named with the kit's
// reason and what to check, and the wizard stays on the camera step with
// nothing started.  A network camera that never answers is waited for
// (bounded by the kit) under a word that says the camera is being started.
TEST_F(PagesTest, NextOnACameraThatCannotStartStaysOnTheCameraStepAndShowsWhy)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	// Only a start sets the packet size; the module's probe does not.
	const tPvTestCamera refusing =
		SceneKindCamera(4800, "02-4800A", scene.files[0].c_str(), "PvCaptureAdjustPacketSize 10 1");
	ASSERT_EQ(PvTestAddCamera(&refusing), ePvErrSuccess);
	{
		const std::string ip = KitTest::ProcessLoopbackAddress();
		KitTest::SilentPeer peer(ip, 80);
		ASSERT_TRUE(peer.Listening()) << ip << ":80";
		// Nothing listens on this process's second address.
		const MediaCameras media(
			home.Path(), "[Camera]\nUrl=rtsp://" + KitTest::ProcessLoopbackAddress(1) + ":9/none\nId=Unreachable\n");
		const PluggedCameras cisco(VgxCiscoModuleOf, "VgxCisco.ini", home.Path(),
			"[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\nId=Silent\n");
		Click(wxS("Refresh"));
		const auto listedEndingWith = [](const wxString &end) {
			wxString id;
			for (const wxString &listed : ListedCameras())
				if (listed.EndsWith(end)) id = listed;
			return id;
		};
		for (const wxString &end : {wxString(wxS("02-4800A")), wxString(wxS("Unreachable")), wxString(wxS("Silent"))})
		{
			SCOPED_TRACE(end.utf8_string());
			const wxString id = listedEndingWith(end);
			ASSERT_FALSE(id.empty());
			ASSERT_NO_FATAL_FAILURE(SelectCamera(id));
			wxString text;
			wxTEST_DIALOG(Click(wxS("&Next")), ExpectAnyMessage(&text));
			EXPECT_TRUE(text.StartsWith(wxS("The camera ") + id + wxS(" could not be started: "))) << text;
			EXPECT_NE(text.find(wxS("Check that the camera is switched on")), wxString::npos) << text;
			// The kit's reason, not the wrapper's class chain.
			EXPECT_EQ(text.find(wxS("Exception")), wxString::npos) << text;
			EXPECT_EQ(CurrentStep(), 1);
			EXPECT_FALSE(theCameraHolder->IsCapturing());
			EXPECT_EQ(theCameraHolder->camera, nullptr);
		}
		// What the silent camera's start gave up on ends once its peer is
		// gone; the modules' replugging at the end of this scope waits for
		// it.
		peer.Close();
	}
	// The reports of the cameras that went with their modules are no
	// reason for a later camera choice to give: the list is made anew.
	Click(wxS("Refresh"));
}

// Asks the wizard to close as a window manager's close button does: a
// request through the X server, which the toolkit drops for a window that
// is disabled or does not answer.
void RequestCloseThroughX()
{
	const std::string window = Capture("xdotool search --all --onlyvisible --pid " + std::to_string(getpid()) +
		" --name '^" + std::string(wxString(ProductName).utf8_str()) + "$' | head -n 1");
	ASSERT_FALSE(window.empty());
	EXPECT_EQ(system(("python3 " X11_CLOSE_WINDOW_SCRIPT " " + window).c_str()), 0);
}

// The top-level window whose text begins with start, if one is shown.
wxWindow *ShownWindowSaying(const wxString &start)
{
	for (wxWindow *pWindow : wxTopLevelWindows)
		if (pWindow->IsShown())
			for (wxStaticText *pText : ControlsOf<wxStaticText>(pWindow))
				if (pText->GetLabelText().StartsWith(start)) return pWindow;
	return nullptr;
}

// While a network camera that never answers is being started, the window
// goes on: the word that the camera is being started is painted, and a
// close request is answered at once: the start ends, and the exit question
// comes.  Answered No, the wizard stays on the camera step with nothing
// started, its controls usable again.
TEST_F(PagesTest, NextOnASilentCameraShowsTheStartAndAnswersACloseRequest)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	const std::string ip = KitTest::ProcessLoopbackAddress();
	KitTest::SilentPeer peer(ip, 80);
	ASSERT_TRUE(peer.Listening()) << ip << ":80";
	{
		const PluggedCameras cisco(VgxCiscoModuleOf, "VgxCisco.ini", home.Path(),
			"[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\nId=Silent\n");
		Click(wxS("Refresh"));
		wxString id;
		for (const wxString &listed : ListedCameras())
			if (listed.EndsWith(wxS("Silent"))) id = listed;
		ASSERT_FALSE(id.empty());
		ASSERT_NO_FATAL_FAILURE(SelectCamera(id));
		// Looks, while Next waits, for the word being painted, then asks
		// to close.
		bool painted = false, asked = false;
		wxWindow *pNotice = nullptr;
		const auto notePaint = [&painted](wxPaintEvent &event) {
			painted = true;
			event.Skip();
		};
		wxTimer look;
		look.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
			if (asked) return;
			if (!pNotice)
			{
				pNotice = ShownWindowSaying(wxS("Starting camera ") + id + wxS(" ..."));
				if (!pNotice) return;
				pNotice->Bind(wxEVT_PAINT, notePaint);
				for (wxWindow *pChild : ControlsOf<wxWindow>(pNotice)) pChild->Bind(wxEVT_PAINT, notePaint);
				pNotice->Refresh();
				return;
			}
			if (!painted) return;
			asked = true;
			RequestCloseThroughX();
		});
		look.Start(20);
		wxTEST_DIALOG(Click(wxS("&Next")),
			ExpectMessage(wxS("Are you sure you want to exit ?"), wxS("Confirm exit"), wxYES_NO, wxID_NO));
		look.Stop();
		EXPECT_TRUE(painted);
		EXPECT_TRUE(asked);
		EXPECT_EQ(CurrentStep(), 1);
		EXPECT_FALSE(theCameraHolder->IsCapturing());
		EXPECT_FALSE(theCameraHolder->IsStarting());
		EXPECT_EQ(theCameraHolder->camera, nullptr);
		EXPECT_TRUE(dynamic_cast<wxWindow *>(Frame()->GetPage(1))->IsEnabled());
		EXPECT_EQ(ShownWindowSaying(wxS("Starting camera ")), nullptr);
		// What the stopped start gave up on ends once its peer is gone;
		// the module's replugging at the end of this scope waits for it.
		peer.Close();
	}
	Click(wxS("Refresh"));
}

// The lines under the camera list.
wxString ReportsShown()
{
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	wxScrolledWindow *pane = ControlsOf<wxScrolledWindow>(page).at(0);
	if (!pane->IsShown()) return wxString();
	return ControlsOf<wxStaticText>(pane).at(0)->GetLabelText();
}

// Whether the list offers a camera whose id ends with serial.
bool Lists(const wxString &serial)
{
	for (const wxString &listed : ListedCameras())
		if (listed.EndsWith(serial)) return true;
	return false;
}

// A camera whose device went is not offered, and the page names it with
// why, in every way it can go: while the list shows it (Next on it then
// only lists the cameras again), while it captures (the wizard comes back
// to the camera choice, which may list it before its device is seen to be
// gone), and then after Refresh.  No fault box shows.
TEST_F(PagesTest, AGoneCameraIsNotOfferedAndTheCameraStepNamesIt)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	const struct
	{
		const char *name;
		ScenePart part;
		// Unplugs the camera of part, which the list shows chosen, and
		// comes back to the camera step.
		std::function<void(ScenePart)> unplug;
	} cases[] = {
		{"while the list shows it", Hand,
			[](ScenePart part) { EXPECT_EQ(PvTestRemoveCamera(FirstCameraId + part), ePvErrSuccess); }},
		{"while it captures", Object,
			[](ScenePart part) {
				Click(wxS("&Next"));
				ASSERT_EQ(CurrentStep(), 2);
				EXPECT_EQ(PvTestRemoveCamera(FirstCameraId + part), ePvErrSuccess);
				wxString text;
				wxTEST_DIALOG(ASSERT_TRUE(PumpUntil([] { return CurrentStep() == 1; })) << "back to the camera step",
					ExpectUnpluggedNotice(&text));
			}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		wxCamera *pCamera = SceneCamera(c.part);
		ASSERT_NE(pCamera, nullptr);
		const wxString id = pCamera->GetId(), serial = wxString::Format(wxS("02-471%dA"), c.part);
		const wxString line = id + wxS(": Device is not available");
		ASSERT_NO_FATAL_FAILURE(SelectCamera(id));
		ASSERT_NO_FATAL_FAILURE(c.unplug(c.part));
		ASSERT_TRUE(PumpUntil([&] { return !pCamera->GetUnavailableReason().empty(); })) << "the device gone";
		if (Lists(serial))
		{
			// Listed before its device was seen to be gone: Next says it.
			ASSERT_NO_FATAL_FAILURE(SelectCamera(id));
			Click(wxS("&Next"));
		}
		EXPECT_EQ(CurrentStep(), 1);
		EXPECT_FALSE(Lists(serial));
		EXPECT_TRUE(ReportsShown().Contains(line)) << ReportsShown();
		EXPECT_FALSE(theCameraHolder->IsCapturing());
		// The manager's new list has it no more, and the page still says
		// which camera went.
		Click(wxS("Refresh"));
		EXPECT_FALSE(Lists(serial));
		EXPECT_TRUE(ReportsShown().Contains(line)) << ReportsShown();
		// The kit's own words of the camera's going, which name no camera,
		// are printed but not shown: the line above says it.
		EXPECT_FALSE(ReportsShown().StartsWith(wxS("Device is not available"))) << ReportsShown();
		EXPECT_FALSE(ReportsShown().Contains(wxS("\nDevice is not available"))) << ReportsShown();
		// The others are still there to go on with.
		EXPECT_TRUE(Lists(wxS("02-4710A")));
	}
}

// The object's camera is unplugged while it is being learned: the user is
// told and taken back to the camera choice, and the object page keeps no
// half-learned model.
TEST_F(PagesTest, ACameraUnpluggedWhileLearningGoesBackToTheCameraChoiceKeepingNothingHalfLearned)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	LearnObjectPageImpl *page = nullptr;
	ASSERT_NO_FATAL_FAILURE(page = StartObjectLearning(1000));
	while (page->GetFrameCounter() < 3 && !HasFatalFailure()) Feed();
	ASSERT_NE(page->GetModel(), nullptr);
	{
		// The capture thread goes on learning into the model meanwhile.
		const std::lock_guard<std::mutex> locked(EngineLock());
		EXPECT_FALSE(page->GetModel()->IsEmpty());
	}
	ASSERT_EQ(PvTestRemoveCamera(FirstCameraId + Object), ePvErrSuccess);
	// Whichever the capture thread sees first: the end of capturing or the
	// device gone.
	wxString text;
	wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([] { return CurrentStep() == 1; })), ExpectUnpluggedNotice(&text));
	EXPECT_NE(text.find(wxS("Choose a camera")), wxString::npos) << text;
	EXPECT_EQ(page->GetModel(), nullptr);
	EXPECT_FALSE(theCameraHolder->IsCapturing());
	EXPECT_EQ(theCameraHolder->camera, nullptr);
	EXPECT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 0);
	// The other cameras are still there to go on with.
	EXPECT_NE(SceneCamera(Background), nullptr);
}

// A video camera of 20 frames, "Clip", configured for the test's program.
std::string MakeClip(const std::string &folder)
{
	const std::string clip = folder + "/clip.avi";
	Capture("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 20 -c:v rawvideo -pix_fmt bgr24 " +
		clip);
	return "[Camera]\nFilename=" + clip + "\nId=Clip\n";
}

// A camera over a video file stops when the file ends: recognition does not
// freeze on the last frame, the wizard goes back to the camera choice.
TEST_F(PagesTest, AVideoCameraWhoseFileEndsGoesBackToTheCameraChoice)
{
	const MediaCameras media(home.Path(), MakeClip(home.Path()));
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_NO_FATAL_FAILURE(SelectCamera(wxS("Clip")));
	Click(wxS("&Next"));
	ASSERT_EQ(CurrentStep(), 2);
	Frame()->SetStep(9);
	// The end of the video is no error: an information box over the wizard.
	wxString text;
	wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([] { return CurrentStep() == 1; })), ExpectInformation(&text));
	EXPECT_EQ(text, wxS("The camera stopped capturing.\n\nCapture has ended. Choose a camera to go on."));
	EXPECT_FALSE(theCameraHolder->IsCapturing());
}

// In a box the wizard shows: waits until the camera's capture has ended and
// the wizard heard of it, as when a video runs out while the user answers;
// the step the wizard shows then.
int StepOnceTheCameraEnded()
{
	const int step = CurrentStep();
	EXPECT_TRUE(PumpUntil([step] { return Frame()->HasCaptureEndWaiting() || CurrentStep() != step; }));
	return CurrentStep();
}

// Next on a video camera that ran out plays the video again from its start,
// as the full program does: its frames show on the camera setup step until
// the video ends again, each time.
TEST_F(PagesTest, NextOnAVideoCameraThatRanOutPlaysItAgain)
{
	const MediaCameras media(home.Path(), MakeClip(home.Path()));
	ASSERT_NO_FATAL_FAILURE(Start());
	ImageView *view = ControlsOf<ImageView>(dynamic_cast<wxWindow *>(Frame()->GetPage(2))).at(0);
	for (int run = 0; run < 3; ++run)
	{
		SCOPED_TRACE(run);
		view->Clear();
		ASSERT_FALSE(view->GetImage().IsOk());
		ASSERT_EQ(ListedCameras(), std::vector<wxString>{wxS("Clip")});
		// Until the setup step listens, the capture passes its frames to
		// whoever listens then, else drops them: here the test, which
		// counts them.  On a busy machine the whole clip may play before
		// the step listens.
		std::atomic<int> beforeTheStep{0};
		theCameraHolder->Listen(
			[](Images::wxNImage *pFrame, void *pContext) {
				delete pFrame;
				++*static_cast<std::atomic<int> *>(pContext);
			},
			&beforeTheStep);
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 2);
		wxString text;
		wxTEST_DIALOG(ASSERT_TRUE(PumpUntil([] { return CurrentStep() == 1; })) << "the clip's end",
			ExpectInformation(&text));
		EXPECT_EQ(text, wxS("The camera stopped capturing.\n\nCapture has ended. Choose a camera to go on."));
		// The clip played again from its start: its first frame reached the
		// step's view, or the test before the step listened.
		EXPECT_TRUE(view->GetImage().IsOk() || beforeTheStep > 0);
		// Listed anew, and no camera is missing.
		EXPECT_EQ(wxCameraMan::GetListingText(), wxString());
	}
}

// Answers the naming dialog with a name only once the camera's capture has
// ended and that end reached the wizard, as when a video runs out while the
// user types; keeps the step the wizard showed at the answer.
class ExpectNameOnceTheCameraEnded : public wxExpectModalBase<wxTextEntryDialog, ExpectNameOnceTheCameraEnded>
{
public:
	ExpectNameOnceTheCameraEnded(const wxString &value, int *pStep) : value_(value), pStep_(pStep) {}

protected:
	int OnInvoked(wxTextEntryDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Model id"));
		*pStep_ = StepOnceTheCameraEnded();
		pDialog->SetValue(value_);
		return wxID_OK;
	}

private:
	wxString value_;
	int *pStep_;
};

// A video camera runs out while the learned object is being named: the
// naming is finished on the object's step and the model kept, and only then
// is the user taken to the camera choice and told, never on to a camera
// step without a camera.
TEST_F(PagesTest, AVideoEndingWhileTheModelIsNamedKeepsTheModelAndThenGoesToTheCameraChoice)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene());
	// The box in the hand, over and over: far more frames than learning
	// takes, so the video ends after learning did.
	const std::string frames = home.Path() + "/object";
	std::filesystem::create_directory(frames);
	for (int i = 0; i < 90; ++i)
	{
		const int count = scene.mug - scene.object;
		char name[32];
		std::snprintf(name, sizeof name, "/%03d.png", i);
		std::filesystem::copy_file(scene.files[static_cast<size_t>(scene.object + i % count)], frames + name);
	}
	const std::string clip = home.Path() + "/object.avi";
	Capture("ffmpeg -v error -y -framerate 30 -i " + frames + "/%03d.png -c:v rawvideo -pix_fmt bgr24 " + clip);
	const MediaCameras media(home.Path(), "[Camera]\nFilename=" + clip + "\nId=Object\n");
	Click(wxS("Refresh"));
	CurrentSettings.LearnObjectFramesCount = 4;
	ASSERT_NO_FATAL_FAILURE(CaptureTo(4));
	LearnUntilLeft(4);
	ASSERT_EQ(CurrentStep(), 5);
	wxCamera *pVideo = nullptr;
	for (NInt i = 0; i < wxCameraMan::GetCameras()->GetCount(); ++i)
		if (wxCameraMan::GetCameras()->Get(i)->GetId() == wxS("Object")) pVideo = wxCameraMan::GetCameras()->Get(i);
	ASSERT_NE(pVideo, nullptr);
	theCameraHolder->StopCapture();
	theCameraHolder->camera = pVideo;
	theCameraHolder->StartCapture(pVideo);
	Frame()->SetStep(8);

	int stepAtTheAnswer = -1;
	wxString text;
	wxTEST_DIALOG(LearnUntilLeft(8), ExpectNameOnceTheCameraEnded(wxS("cup"), &stepAtTheAnswer),
		ExpectInformation(&text));
	EXPECT_EQ(stepAtTheAnswer, 8);
	EXPECT_EQ(CurrentStep(), 1);
	EXPECT_EQ(text, wxS("The camera stopped capturing.\n\nCapture has ended. Choose a camera to go on."));
	EXPECT_EQ(theCameraHolder->camera, nullptr);
	EXPECT_FALSE(theCameraHolder->IsCapturing());
	NInt32 ids[1] = {};
	ASSERT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 1);
	theEngine->GetRecognition()->GetModelIds(ids);
	EXPECT_EQ(LearnedModelNames().NameOf(ids[0]), wxS("cup"));
}

// Answers a box of the wizard only once the camera's capture has ended and
// that end reached the wizard; keeps the step the wizard showed then.
class ExpectBoxOnceTheCameraEnded : public wxExpectModalBase<wxDialog, ExpectBoxOnceTheCameraEnded>
{
public:
	ExpectBoxOnceTheCameraEnded(const wxString &title, int answer, int *pStep)
		: title_(title), answer_(answer), pStep_(pStep)
	{
	}

protected:
	int OnInvoked(wxDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), title_);
		*pStep_ = StepOnceTheCameraEnded();
		return answer_;
	}

private:
	wxString title_;
	int answer_;
	int *pStep_;
};

// A video camera runs out while a box of the wizard is open (the question
// whether to exit, the options, the about box): the step beneath stays as it
// is until the box is answered, and only then is the user taken to the
// camera choice and told, once.
TEST_F(PagesTest, AVideoEndingWhileABoxIsOpenChangesNothingBeneathItAndIsToldOnceAfter)
{
	const MediaCameras media(home.Path(), MakeClip(home.Path()));
	ASSERT_NO_FATAL_FAILURE(Start());
	const auto menu = [](const wxString &title, const wxString &item) {
		return [title, item] {
			const int id = Frame()->GetMenuBar()->FindMenuItem(title, item);
			ASSERT_NE(id, wxNOT_FOUND) << item;
			wxCommandEvent chosen(wxEVT_MENU, id);
			Frame()->ProcessWindowEvent(chosen);
		};
	};
	const struct
	{
		const char *name;
		std::function<void()> open;
		wxString title;
		int answer;
	} cases[] = {
		{"exit question", [] { Frame()->Close(); }, wxS("Confirm exit"), wxID_NO},
		{"options", menu(wxS("&Tools"), wxS("&Options")), wxS("Options"), wxID_CANCEL},
		{"about box", menu(wxS("&Help"), wxS("&About")), wxS("About Lumivane Technology Sample Lite"), wxID_OK},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		ASSERT_EQ(CurrentStep(), 1);
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 2);
		Frame()->SetStep(9);
		int stepAtTheAnswer = -1;
		wxString text;
		wxTEST_DIALOG(
			{
				c.open();
				EXPECT_TRUE(PumpUntil([] { return CurrentStep() == 1; }));
			},
			ExpectBoxOnceTheCameraEnded(c.title, c.answer, &stepAtTheAnswer), ExpectInformation(&text));
		EXPECT_EQ(stepAtTheAnswer, 9);
		EXPECT_EQ(text, wxS("The camera stopped capturing.\n\nCapture has ended. Choose a camera to go on."));
		EXPECT_FALSE(theCameraHolder->IsCapturing());
	}
}

// The end of a video shows as it would to the user: a box titled "Message"
// over the middle of the wizard, wherever the wizard is, answered here with
// Return.
TEST_F(PagesTest, TheEndOfAVideoIsToldInABoxCentredOnTheWizard)
{
	const std::string clip = home.Path() + "/clip.avi";
	Capture("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 10 -c:v rawvideo -pix_fmt bgr24 " +
		clip);
	const MediaCameras media(home.Path(), "[Camera]\nFilename=" + clip + "\nId=Clip\n");
	ASSERT_NO_FATAL_FAILURE(Start());
	Frame()->Move(200, 150);
	SettledSize(*Frame());
	// The program's windows by xdotool: the box, and the wizard where the X
	// server has it as the box shows.  The box is known by its title, which
	// the program gives it once the box's own loop has run its idle work: a
	// look starts a while after the one before it has ended, never on a
	// clock that a slow look would keep due, which would leave the loop no
	// idle time and the box no title.
	wxRect box, wizard;
	std::string title;
	wxRect lastBoxRect;
	wxTimer timer;
	timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
		std::istringstream windows(Capture("xdotool search --onlyvisible --pid " + std::to_string(getpid())));
		std::string boxWindow, boxTitle;
		wxRect boxRect, wizardRect;
		for (std::string window; windows >> window;)
		{
			const std::string name = Capture("xdotool getwindowname " + window);
			const wxRect rect = XRectOfWindow(window);
			if (name.empty() || rect.IsEmpty()) continue;
			if (name == std::string(Frame()->GetTitle().utf8_str()))
				wizardRect = rect;
			else
			{
				boxWindow = window;
				boxRect = rect;
				boxTitle = name;
			}
		}
		// The box may be mapped where the toolkit first puts it and moved
		// over the wizard a moment later: looked at again until it stands
		// centred, or stands still where it is.
		const wxPoint boxMiddle(boxRect.x + boxRect.width / 2, boxRect.y + boxRect.height / 2);
		const wxPoint wizardMiddle(wizardRect.x + wizardRect.width / 2, wizardRect.y + wizardRect.height / 2);
		const bool centred =
			std::abs(boxMiddle.x - wizardMiddle.x) <= 2 && std::abs(boxMiddle.y - wizardMiddle.y) <= 2;
		const bool stillSince = !boxRect.IsEmpty() && boxRect == lastBoxRect;
		lastBoxRect = boxRect;
		if (boxWindow.empty() || wizardRect.IsEmpty() || !(centred || stillSince))
		{
			timer.StartOnce(200);
			return;
		}
		box = boxRect;
		wizard = wizardRect;
		title = boxTitle;
		EXPECT_EQ(system(("xdotool windowfocus --sync " + boxWindow + " key Return").c_str()), 0);
	});
	ASSERT_NO_FATAL_FAILURE(SelectCamera(wxS("Clip")));
	Click(wxS("&Next"));
	ASSERT_EQ(CurrentStep(), 2);
	const ScopedShownDialogs shown;
	timer.StartOnce(200);
	EXPECT_TRUE(PumpUntil([&] { return CurrentStep() == 1 && !box.IsEmpty(); }));
	timer.Stop();
	ASSERT_FALSE(box.IsEmpty());
	EXPECT_EQ(title, "Message");
	const wxPoint middle(wizard.x + wizard.width / 2, wizard.y + wizard.height / 2);
	EXPECT_LE(std::abs(box.x + box.width / 2 - middle.x), 2) << box.x << " " << box.width << " in " << wizard.x << " "
															 << wizard.width;
	EXPECT_LE(std::abs(box.y + box.height / 2 - middle.y), 2) << box.y << " " << box.height << " in " << wizard.y
																 << " " << wizard.height;
}

// The camera step says why configured cameras are missing, with no camera
// listed (after "No cameras found.", and Next, which would do nothing,
// cannot be clicked) and with other cameras listed; Refresh lists and says
// it afresh.
TEST_F(PagesTest, TheCameraStepShowsWhyTheConfiguredCamerasAreMissing)
{
	const std::string gone = home.Path() + "/gone.avi";
	const MediaCameras media(home.Path(), "[Camera]\nFilename=" + gone + "\nId=Gone\n");
	ASSERT_NO_FATAL_FAILURE(Start());
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	const auto shownReports = [page] {
		wxString text;
		for (wxStaticText *label : ControlsOf<wxStaticText>(page))
			if (label->IsShownOnScreen() && label->GetLabel().Contains(wxS("gone.avi"))) text = label->GetLabel();
		return text;
	};
	wxWindow *next = wxWindow::FindWindowByLabel(wxS("&Next"), page);
	ASSERT_NE(next, nullptr);
	ASSERT_TRUE(ListedCameras().empty());
	EXPECT_TRUE(shownReports().StartsWith(wxS("No cameras found.\n\n"))) << shownReports();
	// The file, and why it cannot be read, in one report (wrapped to the
	// page's width).
	wxString unwrapped = shownReports();
	unwrapped.Replace(wxS("\n"), wxS(" "));
	EXPECT_TRUE(unwrapped.Contains(wxS("Cannot read the configured file ") + wxString::FromUTF8(gone) +
		wxS(": The system cannot find the file specified."))) << unwrapped;
	EXPECT_FALSE(next->IsEnabled());
	Click(wxS("Refresh"));
	EXPECT_TRUE(ListedCameras().empty());
	EXPECT_TRUE(shownReports().StartsWith(wxS("No cameras found.\n\n"))) << shownReports();
	EXPECT_FALSE(next->IsEnabled());

	tPvTestCamera camera = SceneKindCamera(4802, "02-4802A", nullptr);
	camera.Width = 64;
	camera.Height = 48;
	ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	Click(wxS("Refresh"));
	EXPECT_EQ(ListedCameras().size(), 1u);
	EXPECT_NE(shownReports(), wxString());
	EXPECT_FALSE(shownReports().Contains(wxS("No cameras found."))) << shownReports();
	EXPECT_TRUE(next->IsEnabled());
	// Entering the step again lists without starting the manager anew: the
	// reasons stay.
	Frame()->SetStep(0);
	Frame()->SetStep(1);
	EXPECT_NE(shownReports(), wxString());
	// The camera leaves: nothing to go on with again.
	ASSERT_EQ(PvTestRemoveCamera(4802), ePvErrSuccess);
	Click(wxS("Refresh"));
	EXPECT_TRUE(ListedCameras().empty());
	EXPECT_FALSE(next->IsEnabled());
}

// A GigE camera that the camera library leaves out of its PvApi.ini is
// missing with the reason on the camera step, as the configured cameras of
// the other modules are; Refresh plugs the modules anew, the library reads
// its file again and the step says it afresh.
TEST_F(PagesTest, TheCameraStepShowsWhyAGigECameraIsMissing)
{
	std::ofstream(home.Path() + "/PvApi.ini") << "[Camera]\nUniqueId=4806\nName=Scene\nModel=GC650C\n"
												 "Serial=02-4806A\nFormats=Rgb24\nRate=30\nFrames=gone.png\n";
	PvTestSetIniFolder(home.Path().c_str());
	ASSERT_NO_FATAL_FAILURE(Start());
	// The text is wrapped to the list's width, at blanks.
	const auto shownReports = [this] {
		wxString text;
		for (wxStaticText *label : ControlsOf<wxStaticText>(dynamic_cast<wxWindow *>(Frame()->GetPage(1))))
			if (label->IsShownOnScreen() && label->GetLabel().Contains(wxS("GigE"))) text = label->GetLabel();
		text.Replace(wxS("\n"), wxS(" "));
		return text;
	};
	const wxString expected = wxString::FromUTF8("No cameras found.  The GigE camera 4806 in " + home.Path() +
		"/PvApi.ini was left out: cannot open " + home.Path() + "/gone.png");
	ASSERT_TRUE(ListedCameras().empty());
	EXPECT_EQ(shownReports(), expected);
	Click(wxS("Refresh"));
	EXPECT_TRUE(ListedCameras().empty());
	EXPECT_EQ(shownReports(), expected);
}

// With no camera at all, nothing configured, the camera step says so
// rather than show an empty list.
TEST_F(PagesTest, WithNoCameraAtAllTheCameraStepSaysSo)
{
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_TRUE(ListedCameras().empty());
	wxWindow *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	const auto shown = [page] {
		std::vector<wxString> texts;
		for (wxStaticText *label : ControlsOf<wxStaticText>(page))
			if (label->IsShownOnScreen() && label->GetLabel().Contains(wxS("camera"))) texts.push_back(label->GetLabel());
		return texts;
	};
	const std::vector<wxString> said{wxS("No cameras found.")};
	EXPECT_TRUE(PumpUntil([&] { return shown() == said; }));
	EXPECT_EQ(shown(), said);
}

// Twelve configured video files left out, at ordinary paths, beside one
// camera that is there: their reasons scroll in a place of bounded height,
// and the camera list and the resolution list keep their room even in the
// smallest wizard, without a complaint from GTK.
TEST_F(PagesTest, ManyLeftOutCamerasScrollBelowListsThatStayInView)
{
	std::string ini = MakeClip(home.Path());
	for (int i = 0; i < 12; ++i)
		ini += "[Camera]\nFilename=" + home.Path() + "/Videos/holiday/camera-" + std::to_string(i) + ".avi\nId=Gone" +
			std::to_string(i) + "\n";
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home.Path(), ini);
		Start();
		Frame()->SetSize(200, 150);
		EXPECT_EQ(SettledSize(*Frame()), Frame()->GetMinSize());
	}
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_EQ(printed.find("CRITICAL"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("Gtk-WARNING"), std::string::npos) << printed;
	ASSERT_EQ(ListedCameras(), std::vector<wxString>{wxS("Clip")});
	auto *page = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	const std::vector<wxListBox *> lists = ControlsOf<wxListBox>(page);
	ASSERT_EQ(lists.size(), 2u);
	wxStaticText *reports = nullptr;
	for (wxStaticText *label : ControlsOf<wxStaticText>(page))
		if (label->GetLabel().Contains(wxS("camera-11.avi"))) reports = label;
	ASSERT_NE(reports, nullptr);
	for (int i = 0; i < 12; ++i)
		EXPECT_TRUE(reports->GetLabel().Contains(wxString::Format(wxS("camera-%d.avi"), i))) << i;
	// Where the reports show: the place they scroll in, or where they lie.
	wxWindow *place = reports->GetParent() != page ? reports->GetParent() : reports;
	const wxRect client(page->GetScreenPosition(), page->GetClientSize());
	const wxRect shown = place->GetScreenRect();
	// Both lists in view, clear of the reports, with room for rows.
	for (wxListBox *list : lists)
	{
		const wxRect where = list->GetScreenRect();
		EXPECT_TRUE(list->IsShownOnScreen());
		EXPECT_TRUE(client.Contains(where)) << where.x << "," << where.y << " " << where.width << "x" << where.height;
		EXPECT_FALSE(where.Intersects(shown));
		EXPECT_GE(where.height, 3 * list->GetCharHeight());
	}
	// The reports' place: as high as a few lines, and it scrolls to the rest.
	EXPECT_TRUE(place->IsShownOnScreen());
	EXPECT_TRUE(client.Contains(shown));
	EXPECT_LE(shown.height, 8 * reports->GetCharHeight());
	auto *scrolled = dynamic_cast<wxScrolledWindow *>(place);
	ASSERT_NE(scrolled, nullptr);
	EXPECT_GT(scrolled->GetVirtualSize().GetHeight(), scrolled->GetClientSize().GetHeight());
}

// A camera unplugged, while the camera step shows or while it captures,
// leaves the list on Refresh.
TEST_F(PagesTest, AnUnpluggedCameraLeavesTheListOnRefresh)
{
	const std::string picture = home.Path() + "/grey.png";
	Capture("convert -size 64x48 xc:'#808080' PNG24:" + picture);
	const tPvTestCamera first = SceneKindCamera(4803, "02-4803A", picture.c_str());
	const tPvTestCamera second = SceneKindCamera(4804, "02-4804A", picture.c_str());
	const tPvTestCamera third = SceneKindCamera(4805, "02-4805A", picture.c_str());
	ASSERT_EQ(PvTestAddCamera(&first), ePvErrSuccess);
	ASSERT_EQ(PvTestAddCamera(&second), ePvErrSuccess);
	ASSERT_EQ(PvTestAddCamera(&third), ePvErrSuccess);
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_EQ(ListedCameras().size(), 3u);
	ASSERT_EQ(PvTestRemoveCamera(4803), ePvErrSuccess);
	Click(wxS("Refresh"));
	std::vector<wxString> listed = ListedCameras();
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_TRUE(listed[0].EndsWith(wxS("02-4804A"))) << listed[0];

	ASSERT_NO_FATAL_FAILURE(SelectCamera(listed[0]));
	Click(wxS("&Next"));
	ASSERT_EQ(CurrentStep(), 2);
	ASSERT_EQ(PvTestRemoveCamera(4804), ePvErrSuccess);
	wxString text;
	wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([] { return CurrentStep() == 1; })), ExpectUnpluggedNotice(&text));
	EXPECT_TRUE(text.Contains(wxS("Capture has ended."))) << text;
	Click(wxS("Refresh"));
	listed = ListedCameras();
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_TRUE(listed[0].EndsWith(wxS("02-4805A"))) << listed[0];
}

// A camera offering Mono8 and Rgb24 of one size: its two formats read
// apart, the line chosen is the format captured, and learning and
// recognition take its frames in either.  The grey line is refused on the
// camera step, which says which line gives colour; a camera that turns
// grey after it gives grey frames that learn the background and the hand
// and are searched, but object learning says at once that it needs colour;
// colour ones go on to a labelled object.
TEST_F(PagesTest, EitherFormatOfAGreyAndColourCameraIsCapturedLearnedFromAndSearched)
{
	ASSERT_NO_FATAL_FAILURE(StartOnScene("Mono8,Rgb24"));
	wxWindow *selectPage = dynamic_cast<wxWindow *>(Frame()->GetPage(1));
	const wxString greyTold = wxS("The camera gives grey pictures. The object is told from the hand by its colours, so "
								  "nothing can be learned from grey pictures.\n\nChoose a colour format of this camera "
								  "on the 'Choose camera' step: \"320 x 240 @   0 (RGB24) (recommended)\".");
	// The holder takes the part's frames in the format of the line.
	const auto show = [](int part, int line, const char *pixelFormat) {
		wxCamera *pCamera = SceneCamera(part);
		theCameraHolder->StopCapture();
		pCamera->SetCurrentVideoFormatAt(line);
		theCameraHolder->camera = pCamera;
		theCameraHolder->StartCapture(pCamera);
		EXPECT_STREQ(PvTestPixelFormat(FirstCameraId + static_cast<tPvUint32>(part)), pixelFormat);
	};
	// Step 1 with the desk's camera on the line, on to the learned
	// background.
	const auto learnBackground = [&](int line, const char *pixelFormat) {
		Frame()->SetStep(1);
		ASSERT_NO_FATAL_FAILURE(SelectCamera(SceneCamera(Background)->GetId()));
		wxListBox *resolutions = ControlsOf<wxListBox>(selectPage).at(1);
		ASSERT_EQ(resolutions->GetCount(), 2u);
		// The simulated camera gives no rate; the colour line is the one
		// recommended, and chosen unless the user chooses otherwise.
		EXPECT_EQ(resolutions->GetString(0), wxS("320 x 240 @   0 (RGB24) (recommended)"));
		EXPECT_EQ(resolutions->GetString(1), wxS("320 x 240 @   0 (L8)"));
		EXPECT_EQ(resolutions->GetSelection(), 0);
		resolutions->SetSelection(line);
		if (line == 1)
		{
			// Told before any learning, and the wizard stays on the step.
			wxString text;
			wxTEST_DIALOG(Click(wxS("&Next")), ExpectInformation(&text));
			EXPECT_EQ(text, greyTold);
			ASSERT_EQ(CurrentStep(), 1);
			EXPECT_FALSE(theCameraHolder->IsCapturing());
			resolutions->SetSelection(0);
		}
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 2);
		if (line == 1) show(Background, line, pixelFormat);
		EXPECT_STREQ(PvTestPixelFormat(FirstCameraId + Background), pixelFormat);
		// No error box: the background is learned from the camera's frames.
		Frame()->SetStep(4);
		LearnUntilLeft(4);
		ASSERT_EQ(CurrentStep(), 5);
	};
	auto *recognition = PageOf<RecognitionPageImpl>(9);

	{
		SCOPED_TRACE("Mono8");
		ASSERT_NO_FATAL_FAILURE(learnBackground(1, "Mono8"));
		show(Hand, 1, "Mono8");
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 6);
		LearnUntilLeft(6);
		ASSERT_EQ(CurrentStep(), 7);
		show(Object, 1, "Mono8");
		Frame()->SetStep(9);
		for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
		EXPECT_EQ(recognition->GetView()->GetImageWidth(), 320);

		// Told on the first frame to learn, not after a budget learning
		// nothing; no try-again question, and back to the camera choice.
		CurrentSettings.LearnObjectFramesCount = 1000;
		Frame()->SetStep(8);
		auto *objectPage = PageOf<LearnObjectPageImpl>(8);
		wxString text;
		wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([] { return CurrentStep() != 8; })), ExpectInformation(&text));
		EXPECT_EQ(CurrentStep(), 1);
		EXPECT_EQ(text, greyTold);
		EXPECT_EQ(objectPage->GetFrameCounter(), 0);
		ASSERT_NE(objectPage->GetModel(), nullptr);
		EXPECT_TRUE(objectPage->GetModel()->IsEmpty());
		EXPECT_FALSE(theCameraHolder->IsCapturing());
		CurrentSettings.LearnObjectFramesCount = 12;
	}
	{
		SCOPED_TRACE("Rgb24");
		ASSERT_NO_FATAL_FAILURE(learnBackground(0, "Rgb24"));
		show(Hand, 0, "Rgb24");
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 6);
		LearnUntilLeft(6);
		ASSERT_EQ(CurrentStep(), 7);
		show(Object, 0, "Rgb24");
		Click(wxS("&Next"));
		ASSERT_EQ(CurrentStep(), 8);
		wxTEST_DIALOG(LearnUntilLeft(8), ExpectName(wxS("cup")));
		ASSERT_EQ(CurrentStep(), 9);
		bool found = false;
		for (int i = 0; i < 10 && !found; ++i)
		{
			ASSERT_NO_FATAL_FAILURE(ShowNextRecognition());
			for (const ObjectLabel &label : recognition->GetView()->GetLabels()) found = found || label.name == wxS("cup");
		}
		EXPECT_TRUE(found);
	}
}

// Whatever grey format a camera gives, Next on the camera step says so,
// before any learning, and names the lines of the step that give colour,
// if any; the wizard stays on the step and nothing captures.
TEST_F(PagesTest, AGreyLineIsRefusedOnTheCameraStepWithTheColourLinesNamed)
{
	const std::string picture = home.Path() + "/desk.png";
	Capture("convert -size 320x240 xc:'#a08060' PNG24:" + picture);
	const wxString told = wxS("The camera gives grey pictures. The object is told from the hand by its colours, so "
							  "nothing can be learned from grey pictures.\n\n");
	const struct
	{
		const char *formats;
		int line;
		wxString advice;
	} cases[] = {
		{"Mono8,Rgb24", 1,
			wxS("Choose a colour format of this camera on the 'Choose camera' step: \"320 x 240 @   0 (RGB24) "
				"(recommended)\".")},
		{"Rgb24,Mono16", 1,
			wxS("Choose a colour format of this camera on the 'Choose camera' step: \"320 x 240 @   0 (RGB24) "
				"(recommended)\".")},
		{"Mono8", 0, wxS("Choose a camera and a format that give colour pictures on the 'Choose camera' step.")},
	};
	std::vector<std::string> serials;
	for (const auto &c : cases)
	{
		serials.push_back("02-481" + std::to_string(serials.size()) + "A");
		const tPvTestCamera camera = SceneKindCamera(4810 + static_cast<tPvUint32>(serials.size()), serials.back().c_str(),
			picture.c_str(), nullptr, c.formats);
		ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	}
	ASSERT_NO_FATAL_FAILURE(Start());
	CurrentSettings.LearnObjectFramesCount = 1000;
	auto *page = PageOf<LearnObjectPageImpl>(8);
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SCOPED_TRACE(cases[i].formats);
		wxString id;
		for (const wxString &listed : ListedCameras())
			if (listed.EndsWith(wxString(serials[i]))) id = listed;
		ASSERT_NO_FATAL_FAILURE(SelectCamera(id));
		ControlsOf<wxListBox>(dynamic_cast<wxWindow *>(Frame()->GetPage(1))).at(1)->SetSelection(cases[i].line);
		wxString text;
		wxTEST_DIALOG(Click(wxS("&Next")), ExpectInformation(&text));
		EXPECT_EQ(CurrentStep(), 1);
		EXPECT_EQ(text, told + cases[i].advice);
		EXPECT_FALSE(theCameraHolder->IsCapturing());
		EXPECT_EQ(theCameraHolder->camera, nullptr);
		EXPECT_EQ(page->GetFrameCounter(), 0);
	}
}

// A camera in grey that gives colour too, at a size other than 320 x 240:
// the camera step chooses its colour line, so that the background and the
// hand are learned in colour, as the object must be.
TEST_F(PagesTest, ACameraInGreyThatGivesColourIsChosenInColour)
{
	const std::string picture = home.Path() + "/desk.png";
	Capture("convert -size 64x48 xc:'#a08060' PNG24:" + picture);
	const tPvTestCamera camera = SceneKindCamera(4820, "02-4820A", picture.c_str(), nullptr, "Mono8,Rgb24");
	ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_EQ(ListedCameras().size(), 1u);
	wxListBox *resolutions = ControlsOf<wxListBox>(dynamic_cast<wxWindow *>(Frame()->GetPage(1))).at(1);
	ASSERT_EQ(resolutions->GetCount(), 2u);
	EXPECT_EQ(resolutions->GetStringSelection(), wxS("64 x 48 @   0 (RGB24)"));
	Click(wxS("&Next"));
	ASSERT_EQ(CurrentStep(), 2);
	EXPECT_STREQ(PvTestPixelFormat(4820), "Rgb24");
}

// A source that cannot be opened is offered as no camera, and the program
// prints why.
TEST_F(PagesTest, CamerasThatCannotBeOpenedAreNotListedAndThePrintedReportsSayWhy)
{
	const std::string gone = home.Path() + "/gone.avi";
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home.Path(), "[Camera]\nFilename=" + gone + "\nId=Gone\n");
		// The module's probe starts capturing, and fails.
		tPvTestCamera broken = SceneKindCamera(4801, "02-4801A", nullptr, "PvCaptureStart 10 1");
		broken.Width = 64;
		broken.Height = 48;
		EXPECT_EQ(PvTestAddCamera(&broken), ePvErrSuccess);
		ASSERT_NO_FATAL_FAILURE(Start());
		for (const wxString &listed : ListedCameras())
		{
			EXPECT_NE(listed, wxS("Gone"));
			EXPECT_FALSE(listed.EndsWith(wxS("02-4801A"))) << listed;
		}
	}
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_NE(printed.find("gone.avi"), std::string::npos) << printed;
	EXPECT_NE(printed.find("System/network resources or memory not available"), std::string::npos) << printed;
}

// The kit's reports of one configured file, counted as they come.
void CountReport(NResult code, void *pContext)
{
	if (code < 0) ++*static_cast<std::atomic<int> *>(pContext);
}

// A configured video file that cannot be read is printed on the standard
// error stream once, in the words the camera step shows, however often the
// device library looks for the module's cameras again (every few seconds,
// and on every device change), and without the kit's inner lines.
TEST_F(PagesTest, AnUnreadableConfiguredFileIsPrintedOnceInPlainWords)
{
	const std::string gone = home.Path() + "/gone.avi";
	std::atomic<int> reports{0};
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home.Path(), "[Camera]\nFilename=" + gone + "\nId=Gone\n");
		Start();
		EXPECT_EQ(NErrorAddReportCallback(CountReport, &reports), N_OK);
		for (int round = 0; round < 3; ++round)
		{
			const int before = reports;
			EXPECT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVNODES_CHANGED, nullptr));
			EXPECT_TRUE(PumpUntil([&] { return reports > before; })) << round;
		}
		NErrorRemoveReportCallback(CountReport, &reports);
	}
	const std::string printed = testing::internal::GetCapturedStderr();
	// The file and why it cannot be read, on one line.
	const std::string told = "Cannot read the configured file " + gone + ": The system cannot find the file specified.";
	EXPECT_TRUE(wxCameraMan::GetListingText().Contains(wxString::FromUTF8(told + "\n")) ||
				wxCameraMan::GetListingText().EndsWith(wxString::FromUTF8(told))) << wxCameraMan::GetListingText();
	const size_t at = printed.find(told + "\n");
	ASSERT_NE(at, std::string::npos) << printed;
	EXPECT_EQ(printed.find("gone.avi", at + told.size()), std::string::npos) << printed;
	EXPECT_EQ(printed.find(" at "), std::string::npos) << printed;
	EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
}

// Where the Options dialog shows its settings: every one within the
// dialog and the screen, each label whole.
void CheckSettingsShown(OptionsDlgImpl &dialog)
{
	const wxRect client(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
	const wxRect screen = wxDisplay(static_cast<const wxWindow *>(&dialog)).GetGeometry();
	EXPECT_TRUE(screen.Contains(dialog.GetScreenRect()));
	std::vector<wxWindow *> settings;
	for (wxStaticText *label : ControlsOf<wxStaticText>(&dialog))
		if (label->GetLabel().StartsWith(wxS("Number of frames")) || label->GetLabel().StartsWith(wxS("Time necessary")))
		{
			settings.push_back(label);
			EXPECT_GE(label->GetSize().GetWidth(), label->GetTextExtent(label->GetLabel()).GetWidth())
				<< label->GetLabel();
		}
	for (wxSpinCtrl *count : ControlsOf<wxSpinCtrl>(&dialog))
	{
		settings.push_back(count);
		EXPECT_GE(count->GetSize().GetWidth(), count->GetBestSize().GetWidth());
	}
	ASSERT_EQ(settings.size(), 8u);
	for (wxWindow *setting : settings)
	{
		const wxRect where = setting->GetScreenRect();
		EXPECT_TRUE(setting->IsShownOnScreen());
		EXPECT_TRUE(client.Contains(where)) << setting->GetName() << " at " << where.x << "," << where.y << " "
											<< where.width << "x" << where.height << " in " << client.width << "x"
											<< client.height;
	}
}

// The Options dialog as the menu opens it, at the toolkit's default font:
// every setting can be seen and reached, and the toolkit has nothing to
// complain about.
TEST_F(PagesTest, TheOptionsShowEverySettingWholeWithinTheDialogAndTheScreen)
{
	ASSERT_NO_FATAL_FAILURE(Start());
	testing::internal::CaptureStderr();
	const ScopedShownDialogs shown;
	bool checked = false;
	wxTheApp->CallAfter([&checked] {
		for (wxWindow *window : wxTopLevelWindows)
			if (auto *dialog = dynamic_cast<OptionsDlgImpl *>(window); dialog && dialog->IsModal())
			{
				SettledSize(*dialog);
				CheckSettingsShown(*dialog);
				checked = true;
				dialog->EndModal(wxID_CANCEL);
			}
	});
	OpenOptions();
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(checked);
	EXPECT_EQ(printed.find("CRITICAL"), std::string::npos) << printed;
}

// The wizard shrunk as far as it goes, by the program and as the window
// manager allows (the size hints on the X window, read by xprop): every
// step's buttons are still there to click.
TEST_F(PagesTest, TheWizardShrinksNoFurtherThanItsButtonsNeed)
{
	ASSERT_NO_FATAL_FAILURE(Start());
	Frame()->SetStep(0);
	SettledSize(*Frame());
	Frame()->SetSize(200, 150);
	const wxSize least = SettledSize(*Frame());
	// The frame's X window: the one of this process with a minimum size,
	// once the toolkit has given the hints to the X server.
	std::string hints;
	for (int look = 0; look < 100 && hints.empty(); ++look)
	{
		wxTheApp->Yield(true);
		std::istringstream windows(Capture("xdotool search --onlyvisible --pid " + std::to_string(getpid())));
		for (std::string window; windows >> window;)
			if (const std::string found = Capture("xprop -id " + window + " WM_NORMAL_HINTS");
				found.find("minimum size") != std::string::npos)
				hints = found;
	}
	int minWidth = 0, minHeight = 0;
	const size_t at = hints.find("program specified minimum size: ");
	ASSERT_NE(at, std::string::npos) << hints;
	std::sscanf(hints.c_str() + at, "program specified minimum size: %d by %d", &minWidth, &minHeight);
	EXPECT_GE(minWidth, Frame()->GetClientSize().GetWidth() - 1);
	EXPECT_GE(minHeight, Frame()->GetClientSize().GetHeight() - 1);
	EXPECT_GT(least.GetWidth(), 200);
	for (int step = 0; step < StepCount; ++step)
	{
		Frame()->SetStep(step);
		EXPECT_EQ(SettledSize(*Frame()), least) << step;
		const wxRect client(Frame()->ClientToScreen(wxPoint(0, 0)), Frame()->GetClientSize());
		auto *page = dynamic_cast<wxWindow *>(Frame()->GetCurrentPage());
		for (wxButton *button : ControlsOf<wxButton>(page))
			EXPECT_TRUE(client.Contains(button->GetScreenRect()))
				<< WizardSteps[step].name << ": " << button->GetLabel() << " at " << button->GetScreenRect().x << ","
				<< button->GetScreenRect().y << " in " << client.width << "x" << client.height;
	}
	Frame()->SetStep(1);
}

// At the frame's first size every step's instruction fits its line.
TEST_F(PagesTest, EveryInstructionFitsTheTitleLineAtTheFramesFirstSize)
{
	ASSERT_NO_FATAL_FAILURE(Start());
	Frame()->SetStep(0);
	SettledSize(*Frame());
	const wxStaticText *title = Frame()->GetTitleLineControl();
	for (int step = 0; step < StepCount; ++step)
	{
		Frame()->SetStep(step);
		EXPECT_GE(title->GetSize().GetWidth(), title->GetTextExtent(WizardSteps[step].instruction).GetWidth())
			<< WizardSteps[step].instruction;
	}
	Frame()->SetStep(1);
}

} // namespace PagesCases
