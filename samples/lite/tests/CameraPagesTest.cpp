// The camera setup and fixate camera pages in the program's wizard, over
// the simulated GigE camera showing a still scene of the test's own: the
// frames they show, mirrored as the boxes say (checked by ImageMagick),
// and the capture thread they share.
#include "GuiTestSupport.h"
#include "CameraHolder.h"
#include "CameraPages.h"
#include "ImageView.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include <PvApi.h>
#include <wxNCameras.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/imagpng.h>
#include <wx/utils.h>
#include <cmath>
#include <memory>
#include <string>

namespace CameraPagesCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using GuiTest::PumpUntil;

namespace
{

ImageView *ViewOf(wxWindow *page)
{
	for (wxWindow *child : page->GetChildren())
		if (auto *view = dynamic_cast<ImageView *>(child)) return view;
	return nullptr;
}

// Counts the paints of a view while it lives.
class PaintCount
{
public:
	explicit PaintCount(ImageView &view) : view_(view) { view_.Bind(wxEVT_PAINT, &PaintCount::OnPaint, this); }
	~PaintCount() { view_.Unbind(wxEVT_PAINT, &PaintCount::OnPaint, this); }
	PaintCount(const PaintCount &) = delete;
	PaintCount &operator=(const PaintCount &) = delete;

	int paints = 0;

private:
	void OnPaint(wxPaintEvent &event)
	{
		++paints;
		event.Skip();
	}

	ImageView &view_;
};

// Waits until the view has painted since count stood at before (what the
// page asked to be painted, as the page asked it), then until the X server
// has done what the paint asked of it (the pointer's position is a question
// the server answers after every request made before it): a screenshot then
// shows what the page showed.
void PaintedOnTheServer(const PaintCount &count, int before)
{
	// The toolkit paints from its own loop: a guard of many turns of it.
	for (int i = 0; i < 20000 && count.paints == before; ++i)
	{
		wxTheApp->Yield(true);
		if (count.paints == before) wxMilliSleep(1);
	}
	EXPECT_GT(count.paints, before);
	wxGetMousePosition();
}

void Toggle(wxWindow *page, const wxString &label, bool value)
{
	auto *box = dynamic_cast<wxCheckBox *>(wxWindow::FindWindowByLabel(label, page));
	ASSERT_NE(box, nullptr) << label;
	box->SetValue(value);
	wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
	click.SetInt(value);
	click.SetEventObject(box);
	box->ProcessWindowEvent(click);
}

bool IsTicked(wxWindow *page, const wxString &label)
{
	auto *box = dynamic_cast<wxCheckBox *>(wxWindow::FindWindowByLabel(label, page));
	return box && box->IsChecked();
}

class CameraPagesTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
	}

	// Plugs the camera, lists the cameras afresh (as the camera step's
	// Refresh does) and captures from it.
	void CaptureFromNewCamera(const tPvTestCamera &camera)
	{
		ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
		holder_->StopCapture();
		holder_->camera = nullptr;
		DeviceManager::wxCameraMan::Uninitialize();
		DeviceManager::wxCameraMan::Initialize();
		DeviceManager::wxCameraCollection &cameras = *DeviceManager::wxCameraMan::GetCameras();
		for (NInt i = 0; i < cameras.GetCount(); ++i)
			if (cameras.Get(i)->GetId().EndsWith(wxString::FromUTF8(camera.Serial))) holder_->camera = cameras.Get(i);
		ASSERT_NE(holder_->camera, nullptr);
		holder_->StartCapture(holder_->camera);
	}

	void SetUp() override
	{
		PvTestReset();
		// Still, and lopsided both ways: a mirror of it is never itself.
		const std::string scene = folder_.Path() + "/scene.png";
		GuiTest::Capture("convert -size 64x48 xc:'#808080' -fill '#F0F0F0' -draw 'rectangle 4,4 20,40' -fill '#2040C0' "
						 "-draw 'rectangle 40,30 60,44' -strip PNG24:" +
			scene);
		tPvTestCamera camera{};
		camera.UniqueId = 7;
		camera.Name = "Desk";
		camera.Model = "GC650";
		camera.Serial = "02-2150A";
		camera.Formats = "Rgb24";
		camera.Rate = 200;
		camera.Frames = scene.c_str();
		ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);

		holder_ = std::make_unique<CameraHolder>();
		theCameraHolder = holder_.get();
		ASSERT_EQ(DeviceManager::wxCameraMan::GetCameras()->GetCount(), 1);
		holder_->camera = DeviceManager::wxCameraMan::GetCameras()->Get(0);
		holder_->StartCapture(holder_->camera);

		frame_ = new MainFrameImpl();
		theWizard = frame_;
		// Room for the views: the frame fits itself to the last page added.
		frame_->SetSize(1000, 700);
		frame_->Show();
		setup_ = dynamic_cast<wxWindow *>(frame_->GetPage(2));
		fixate_ = dynamic_cast<wxWindow *>(frame_->GetPage(3));
	}

	void TearDown() override
	{
		frame_->SetStep(0);
		holder_->StopCapture();
		frame_->Destroy();
		wxTheApp->ProcessIdle();
		theWizard = nullptr;
		theCameraHolder = nullptr;
		holder_.reset();
		PvTestReset();
	}

	// Waits until the page shows its next frame (a new picture: the old
	// one, still held here, cannot share its place).
	static void NextFrame(wxWindow *page)
	{
		const wxImage before = ViewOf(page)->GetImage();
		ASSERT_TRUE(PumpUntil([&] { return !ViewOf(page)->GetImage().IsSameAs(before); }));
	}

	// The picture the view shows, as a PNG file.
	std::string Shown(wxWindow *page, const std::string &name)
	{
		const std::string path = folder_.Path() + "/" + name + ".png";
		EXPECT_TRUE(ViewOf(page)->GetImage().SaveFile(path, wxBITMAP_TYPE_PNG));
		return path;
	}

	// How many pixels differ between a and b, by ImageMagick.
	static std::string Differing(const std::string &a, const std::string &b)
	{
		return GuiTest::Capture("compare -metric AE " + a + " " + b + " null: 2>&1");
	}

	static std::string Flopped(const std::string &path)
	{
		const std::string flopped = path + ".flop.png";
		GuiTest::Capture("convert " + path + " -flop " + flopped);
		return flopped;
	}

	GuiTest::TempDir folder_;
	std::unique_ptr<CameraHolder> holder_;
	MainFrameImpl *frame_ = nullptr;
	wxWindow *setup_ = nullptr;
	wxWindow *fixate_ = nullptr;
};

TEST_F(CameraPagesTest, HorizontalMirrorsTheNextFrameAndTheBoxesShowTheCameraOnReentry)
{
	frame_->SetStep(2);
	EXPECT_FALSE(IsTicked(setup_, wxS("Horizontal")));
	EXPECT_FALSE(IsTicked(setup_, wxS("Vertical")));
	NextFrame(setup_);
	const std::string plain = Shown(setup_, "plain");
	EXPECT_EQ(ViewOf(setup_)->GetImage().GetSize(), wxSize(64, 48));
	ASSERT_NE(Differing(plain, Flopped(plain)), "0");

	// The thread waits for the shown frame to be consumed, so the next one
	// is taken after the click.
	Toggle(setup_, wxS("Horizontal"), true);
	NextFrame(setup_);
	EXPECT_EQ(Differing(Flopped(plain), Shown(setup_, "mirrored")), "0");
	Toggle(setup_, wxS("Horizontal"), false);
	NextFrame(setup_);
	EXPECT_EQ(Differing(plain, Shown(setup_, "restored")), "0");

	// The boxes follow the camera, whoever changed it.
	Toggle(setup_, wxS("Horizontal"), true);
	frame_->SetStep(3);
	{
		const std::lock_guard<std::mutex> locked(holder_->GetMutex());
		holder_->camera->SetMirrorVertical(true);
	}
	frame_->SetStep(2);
	EXPECT_TRUE(IsTicked(setup_, wxS("Horizontal")));
	EXPECT_TRUE(IsTicked(setup_, wxS("Vertical")));
	NextFrame(setup_);
	NextFrame(setup_);
	const std::string turned = folder_.Path() + "/turned.png";
	GuiTest::Capture("convert " + plain + " -flop -flip " + turned);
	EXPECT_EQ(Differing(turned, Shown(setup_, "both")), "0");
}

TEST_F(CameraPagesTest, NextHandsTheSameCaptureThreadToTheFixatePage)
{
	frame_->SetStep(2);
	NextFrame(setup_);
	const FrameCapturerThread *thread = holder_->GetCaptureThread();
	const wxImage setupPicture = ViewOf(setup_)->GetImage();
	// While the thread still waits for the setup page's frame.
	wxWindow *next = wxWindow::FindWindowByLabel(wxS("&Next"), setup_);
	ASSERT_NE(next, nullptr);
	wxCommandEvent click(wxEVT_BUTTON, next->GetId());
	next->ProcessWindowEvent(click);
	ASSERT_EQ(frame_->GetCurrentPage(), frame_->GetPage(3));
	// Whatever reaches the setup page from now on.
	int late = 0;
	setup_->Bind(wxEVT_CAMERA_ADJUST_FRAME, [&late](FrameEvent &) { ++late; });
	for (int i = 0; i < 3; ++i) NextFrame(fixate_);
	EXPECT_EQ(holder_->GetCaptureThread(), thread);
	EXPECT_EQ(late, 0);
	EXPECT_TRUE(ViewOf(setup_)->GetImage().IsSameAs(setupPicture));
	EXPECT_EQ(ViewOf(fixate_)->GetImage().GetSize(), wxSize(64, 48));
	// The preview fits the picture to the view, as every page does.
	const wxSize client = ViewOf(fixate_)->GetClientSize();
	const double zoom = ViewOf(fixate_)->GetZoom();
	EXPECT_GT(zoom, 1.0);
	EXPECT_LE(64 * zoom + 10, client.x + 1e-9);
	EXPECT_LE(48 * zoom + 10, client.y + 1e-9);
}

// A camera picture larger than the view shows whole on both pages: on the
// screen, the bottom rows of a 640 x 480 frame are there as well as its
// top rows.
TEST_F(CameraPagesTest, BothPagesShowTheWholePictureOfALargeCamera)
{
	const std::string large = folder_.Path() + "/large.png";
	GuiTest::Capture("convert -size 640x480 xc:'#808080' -fill '#00FF00' -draw 'rectangle 0,0 639,19' -fill '#FF0000' "
					 "-draw 'rectangle 0,460 639,479' -strip PNG24:" +
		large);
	const tPvTestCamera camera{.UniqueId = 8,
		.Name = "Hall",
		.Model = "GC650",
		.Serial = "02-2150B",
		.Width = 0,
		.Height = 0,
		.Formats = "Rgb24",
		.Rate = 200,
		.Fail = nullptr,
		.Frames = large.c_str()};
	ASSERT_NO_FATAL_FAILURE(CaptureFromNewCamera(camera));

	// The size the wizard opens at: around its largest page, which leaves
	// the views smaller than the picture.
	frame_->SetSize(frame_->GetBestSize());
	for (wxWindow *page : {setup_, fixate_})
	{
		SCOPED_TRACE(page == setup_ ? "setup" : "fixate");
		frame_->SetStep(page == setup_ ? 2 : 3);
		ImageView &view = *ViewOf(page);
		const PaintCount painted(view);
		NextFrame(page);
		ASSERT_EQ(view.GetImage().GetSize(), wxSize(640, 480));
		PaintedOnTheServer(painted, 0);
		const wxSize client = view.GetClientSize();
		ASSERT_LT(client.y, 480) << "the view is smaller than the picture";
		const wxPoint origin = view.ClientToScreen(wxPoint(0, 0));
		const std::string shot = folder_.Path() + "/shot.png";
		ASSERT_EQ(GuiTest::Capture("import -window root " + shot + " 2>&1; echo $?"), "0");
		// Pixels of the view's client area in the colour, by ImageMagick.
		const auto count = [&](const char *colour) {
			return std::stoi(GuiTest::Capture("convert " + shot + " -crop " + std::to_string(client.x) + "x" +
				std::to_string(client.y) + "+" + std::to_string(origin.x) + "+" + std::to_string(origin.y) +
				" +repage -fill black +opaque '" + colour + "' -fill white -opaque '" + colour +
				"' -format '%[fx:int(mean*w*h+0.5)]' info:"));
		};
		// Each band is 640 x 20 pixels of the picture, shown at the zoom.
		const double zoom = view.GetZoom();
		const int band = static_cast<int>(640 * zoom) * static_cast<int>(20 * zoom);
		EXPECT_GE(count("#FF0000"), band * 8 / 10);
		EXPECT_GE(count("#00FF00"), band * 8 / 10);
	}
}

// A camera whose frames are green and blue in turn, shown on both pages at
// a zoom that leaves the picture's last column part of a pixel wide: on the
// screen (by ImageMagick) every green frame is green to its edge, with no
// blue left of the frame before.
TEST_F(CameraPagesTest, EveryFrameIsShownToThePicturesLastColumn)
{
	const std::string green = folder_.Path() + "/green.png", blue = folder_.Path() + "/blue.png";
	GuiTest::Capture("convert -size 320x240 xc:'#00FF00' -strip PNG24:" + green);
	GuiTest::Capture("convert -size 320x240 xc:'#0000FF' -strip PNG24:" + blue);
	const std::string frames = green + "," + blue;
	const tPvTestCamera camera{.UniqueId = 9,
		.Name = "Turns",
		.Model = "GC650",
		.Serial = "02-2150C",
		.Width = 0,
		.Height = 0,
		.Formats = "Rgb24",
		.Rate = 200,
		.Fail = nullptr,
		.Frames = frames.c_str()};
	ASSERT_NO_FATAL_FAILURE(CaptureFromNewCamera(camera));

	for (wxWindow *page : {setup_, fixate_})
	{
		SCOPED_TRACE(page == setup_ ? "setup" : "fixate");
		frame_->SetStep(page == setup_ ? 2 : 3);
		ImageView &view = *ViewOf(page);
		const PaintCount painted(view);
		int greenFrames = 0;
		for (int i = 0; i < 40 && greenFrames < 3 && !HasFatalFailure(); ++i)
		{
			const int before = painted.paints;
			NextFrame(page);
			// On the screen as the page showed it: the frames that come
			// meanwhile are not shown, but still reach the page's handler,
			// which paces the camera.
			const auto ignore = [](FrameEvent &event)
			{
				delete event.TakeFrame();
				event.Skip();
			};
			const wxEventTypeTag<FrameEvent> type = page == setup_ ? wxEVT_CAMERA_ADJUST_FRAME : wxEVT_FIXATE_CAMERA_FRAME;
			page->Bind(type, ignore);
			PaintedOnTheServer(painted, before);
			const double zoom = view.GetZoom();
			ASSERT_NE(320 * zoom, std::floor(320 * zoom)) << "the zoom covers the last column whole";
			if (view.GetImage().GetBlue(0, 0) != 0)
			{
				page->Unbind(type, ignore);
				continue;
			}
			++greenFrames;
			const wxSize client = view.GetClientSize();
			const wxPoint origin = view.ClientToScreen(wxPoint(0, 0));
			const std::string shot = folder_.Path() + "/shot.png";
			ASSERT_EQ(GuiTest::Capture("import -window root " + shot + " 2>&1; echo $?"), "0");
			// Pixels of the view more blue than green.
			const std::string bluish = GuiTest::Capture("convert " + shot + " -crop " + std::to_string(client.x) + "x" +
				std::to_string(client.y) + "+" + std::to_string(origin.x) + "+" + std::to_string(origin.y) +
				" +repage -fx 'b>g+0.1' -format '%[fx:int(mean*w*h+0.5)]' info:");
			EXPECT_EQ(bluish, "0") << "frame " << i;
			page->Unbind(type, ignore);
		}
		EXPECT_EQ(greenFrames, 3);
	}
}

TEST_F(CameraPagesTest, ASlowPageGetsNoSecondFrameBeforeTheFirstIsConsumed)
{
	frame_->SetStep(3);
	// Bound after the page's own handler, so called before it.
	int arrived = 0;
	fixate_->Bind(wxEVT_FIXATE_CAMERA_FRAME, [&arrived](FrameEvent &event) {
		++arrived;
		event.Skip();
	});
	for (int i = 0; i < 5; ++i)
	{
		NextFrame(fixate_);
		ASSERT_GT(arrived, i);
		const int shown = arrived;
		// Slow to finish with it: no idle time, so nothing is consumed
		// while the camera makes a frame every 5 ms.
		wxMilliSleep(40);
		wxTheApp->ProcessPendingEvents();
		EXPECT_EQ(arrived, shown);
	}
}

}

} // namespace CameraPagesCases
