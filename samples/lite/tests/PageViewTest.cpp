// The image view's fitting and drawing, the page layouts under the
// toolkit's own checks, and the explain pages' texts and pictures.
#include "GuiTestSupport.h"
#include "ExplainPages.h"
#include "ImageView.h"
#include "PageLayouts.h"
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/statbmp.h>
#include <memory>
#include <string>
#include <vector>

namespace PageViewCases
{

using namespace Tessivar::Samples;

namespace
{

// A context whose every text measures 40 x 12 and that keeps which texts
// were measured and each text drawn.
class MeasuringDCImpl : public GuiTest::TextRecordingDCImpl
{
public:
	using TextRecordingDCImpl::TextRecordingDCImpl;

	// wxDC passes its text measuring to this override, so one fixed size makes the corners of
	// labels computable whatever fonts the machine has.
	void DoGetTextExtent(const wxString &text, wxCoord *x, wxCoord *y, wxCoord *descent, wxCoord *externalLeading,
		const wxFont *) const override
	{
		measured.push_back(text);
		*x = 40;
		*y = 12;
		// Callers may leave these two out and pass null; width and height are written without a
		// check, so they must be given.
		if (descent) *descent = 0;
		if (externalLeading) *externalLeading = 0;
	}

	// Mutable because the measuring override is const and still has to note each text, in the
	// order asked.
	mutable std::vector<wxString> measured;
};

class MeasuringDC : public GuiTest::TextRecordingDC
{
public:
	explicit MeasuringDC(const wxMemoryDC &target) : TextRecordingDC(new MeasuringDCImpl(this, target)) {}
	// The downcast holds because the only constructor installs a MeasuringDCImpl.
	MeasuringDCImpl &Impl() { return static_cast<MeasuringDCImpl &>(*GetImpl()); }
};

// The pixel as a wxColour, to be compared with the toolkit's colours; x and y must lie inside the
// image.
wxColour At(const wxImage &image, int x, int y)
{
	return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxImage Filled(int width, int height, const wxColour &colour)
{
	// False leaves the new pixels uncleared, which is fine only because SetRGB then covers the
	// whole rectangle.
	wxImage image(width, height, false);
	image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
	return image;
}

// A view of a given client size on a shown frame, with its paints counted.
class ImageViewTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Larger than the 650 x 490 client area that SetClient asks for below, so the view has
		// room for it.
		frame_ = new wxFrame(nullptr, wxID_ANY, wxS("view"), wxPoint(0, 0), wxSize(900, 700));
		auto *panel = new wxPanel(frame_);
		view_ = NewPageView(panel, wxSize(10, 10));
		// A handler added with Bind runs before the view's own; without Skip the view would no
		// longer paint itself.
		view_->Bind(wxEVT_PAINT, [this](wxPaintEvent &event) {
			++paints_;
			event.Skip();
		});
		// Shown before the view is sized and painted: a hidden window gets no paint events to
		// count.
		frame_->Show();
		SetClient(wxSize(650, 490));
	}

	void TearDown() override
	{
		// A top-level window is only queued for deletion by Destroy; the idle pass below deletes
		// it, before the next test makes its own.
		frame_->Destroy();
		wxTheApp->ProcessIdle();
	}

	void SetClient(const wxSize &size)
	{
		view_->SetClientSize(size);
		GuiTest::Settle();
		// The zooms the tests expect hold for this exact size. A fatal failure here ends only this
		// helper, but one raised during SetUp also keeps the test body from running.
		ASSERT_EQ(view_->GetClientSize(), size);
	}

	// Paints that come from what the view asked since the last call.
	int PaintsSince()
	{
		// Paint requests are delivered only as events run, so they are let through before the
		// count is read and set back to zero. Tests also call this for the reset alone and ignore
		// the result.
		GuiTest::Settle();
		const int paints = paints_;
		paints_ = 0;
		return paints;
	}

	// The view's paint into a memory context of the client's size.
	wxImage Painted()
	{
		wxBitmap bitmap(view_->GetClientSize());
		{
			// The inner scope ends the context, and so releases the bitmap, before its pixels are
			// read.
			wxMemoryDC dc(bitmap);
			view_->Render(dc);
		}
		return bitmap.ConvertToImage();
	}

	wxFrame *frame_ = nullptr;
	ImageView *view_ = nullptr;
	int paints_ = 0;
};

// The expected zooms agree with (client - 10) / (picture + 10) on each side, the smaller one
// taken: for 150 x 230 that is 640 / 160 = 4.0 and 480 / 240 = 2.0, so 2.0. The last two cases
// meet the limits: 640 / 20010 is about 0.03 and is raised to 0.05, while 480 / 20 = 24 is lowered
// to 5.0.
TEST_F(ImageViewTest, ZoomToFitTakesTheTighterSideWithinTheBaseLimits)
{
	const struct
	{
		wxSize client, image;
		double zoom;
	} cases[] = {
		{{650, 490}, {630, 470}, 1.0},
		{{650, 490}, {310, 230}, 2.0},
		{{650, 490}, {150, 230}, 2.0},  // rx 4.0, ry 2.0
		{{650, 490}, {310, 40}, 2.0},   // rx 2.0, ry 9.6
		{{650, 490}, {20000, 20000}, 0.05},
		{{650, 490}, {10, 10}, 5.0},
	};
	for (const auto &c : cases)
	{
		// Three cases in a row expect 2.0; starting each from 1.0 keeps one from passing on the
		// zoom the case before it left.
		view_->SetZoom(1.0);
		view_->SetImageSize(c.image.x, c.image.y);
		view_->ZoomToFit();
		EXPECT_DOUBLE_EQ(view_->GetZoom(), c.zoom) << c.image.x << " x " << c.image.y;
	}
}

TEST_F(ImageViewTest, AnEqualZoomChangesNothingAndIsNotRepainted)
{
	// 630 x 470 fits a 650 x 490 client at exactly 1.0, the zoom set next, so the fit has nothing
	// to change.
	view_->SetImage(Filled(630, 470, *wxRED));
	view_->SetZoom(1.0);
	// Drops the paints that setting the picture and the zoom asked for, so that the next count
	// belongs to ZoomToFit alone.
	PaintsSince();
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 1.0);
	EXPECT_EQ(PaintsSince(), 0);
	// A change is: the count is the view's own.
	view_->SetImage(Filled(310, 230, *wxRED));
	PaintsSince();
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 2.0);
	EXPECT_GT(PaintsSince(), 0);
}

TEST_F(ImageViewTest, WithoutAClientOrAPictureSizeTheZoomStays)
{
	// 0.75 is neither a limit (0.05, 5.0) nor 1.0, so a clamp or a reset to full size would show.
	view_->SetZoom(0.75);
	view_->SetImage(wxImage());
	EXPECT_EQ(view_->GetImageWidth(), 0);
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 0.75);
	// One side missing at a time: a fit that looked only at the other side would give 480 / 110,
	// about 4.36, here.
	view_->SetImageSize(0, 100);
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 0.75);
	view_->SetImageSize(100, 0);
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 0.75);

	// A usable picture again, so that the missing client size is the only reason left for the zoom
	// to stay.
	view_->SetImage(Filled(100, 100, *wxRED));
	// Hidden: the toolkit's drawing fails on a window without room.
	frame_->Hide();
	view_->SetClientSize(0, 0);
	ASSERT_EQ(view_->GetClientSize(), wxSize(0, 0));
	view_->ZoomToFit();
	EXPECT_EQ(view_->GetZoom(), 0.75);
}

TEST_F(ImageViewTest, ALabelIsCentredOnItsPointByItsNameAloneInsideThePicture)
{
	view_->SetImage(Filled(200, 100, *wxRED));
	view_->SetLabels({{100.9, 50.9, 1234, wxS("cup")}, {-3.7, 7.2, -5, wxS("hand")}});
	wxBitmap target(100, 100);
	wxMemoryDC memory(target);
	MeasuringDC dc(memory);
	view_->Render(dc);
	MeasuringDCImpl &impl = dc.Impl();
	// The name centres the label; the whole text is what must find room.
	EXPECT_EQ(impl.measured, (std::vector<wxString>{wxS("cup"), wxS("cup (1234)"), wxS("hand"), wxS("hand (-5)")}));
	// Fatal, because the lines below index both entries.
	ASSERT_EQ(impl.drawn.size(), 2u);
	EXPECT_EQ(impl.drawn[0].text, wxS("cup (1234)"));
	// The point is cut to (100, 50), then half of the name's 40 x 12 is taken off: (80, 44).
	EXPECT_EQ(impl.drawn[0].corner, wxPoint(80, 44));
	// Cut toward zero, not down, to (-23, 1); then inside the picture.
	EXPECT_EQ(impl.drawn[1].text, wxS("hand (-5)"));
	EXPECT_EQ(impl.drawn[1].corner, wxPoint(0, 1));
	for (const GuiTest::DrawnText &drawn : impl.drawn)
	{
		EXPECT_EQ(drawn.foreground, wxColour(0, 0, 0));
		EXPECT_EQ(drawn.background, wxColour(204, 204, 204));
	}
}

// Takes the fixture's shown view and adds a scene as parameter, so each scene runs as a test of
// its own on a new frame.
class LabelSceneTest : public ImageViewTest, public ::testing::WithParamInterface<GuiTest::LabelScene>
{
};

// Models' names and scores measured in the view's own font: every label
// drawn, whole or (on a picture without room for them all whole)
// shortened, inside the picture, none over another.
TEST_P(LabelSceneTest, EveryLabelIsDrawnInsideThePictureApart)
{
	const GuiTest::LabelScene &scene = GetParam();
	view_->SetImage(Filled(scene.picture.x, scene.picture.y, *wxRED));
	std::vector<ObjectLabel> labels;
	// The labels start at the scene's centre and move on by its step; a small step crowds them,
	// which is what forces the view to place them apart.
	for (int i = 0; i < scene.models; ++i)
		labels.push_back({static_cast<double>(scene.centre.x + scene.step.x * i),
			static_cast<double>(scene.centre.y + scene.step.y * i), GuiTest::SceneModelScore(i),
			GuiTest::SceneModelName(i)});
	view_->SetLabels(labels);
	wxBitmap target(scene.picture);
	wxMemoryDC memory(target);
	GuiTest::TextRecordingDC dc(memory);
	view_->Render(dc);
	const std::vector<GuiTest::DrawnText> &drawn = dc.Drawn();
	// Label i is compared with drawn text i below, so this relies on one text per label, drawn in
	// the order the labels were given.
	ASSERT_EQ(drawn.size(), labels.size());
	std::vector<wxRect> rects;
	for (size_t i = 0; i < drawn.size(); ++i)
	{
		// The same "name (score)" form the view draws; a shortened text is judged against this
		// whole one.
		const wxString label = wxString::Format(wxS("%s (%d)"), labels[i].name, labels[i].score);
		EXPECT_TRUE(GuiTest::IsFormOfLabel(drawn[i].text, label)) << drawn[i].text << " for " << label;
		rects.push_back(drawn[i].Rect());
	}
	GuiTest::ExpectInsideAndApart(rects, wxRect(wxPoint(0, 0), scene.picture));
}

INSTANTIATE_TEST_SUITE_P(Scenes, LabelSceneTest, ::testing::ValuesIn(GuiTest::LabelScenes({{200, 120}, {640, 480}})));
// Two labels do not fit side by side whole, nor six one above another.
INSTANTIATE_TEST_SUITE_P(CrowdedScenes, LabelSceneTest, ::testing::ValuesIn(GuiTest::LabelScenes({{160, 90}}, {8, 12})));

TEST_F(ImageViewTest, NoLabelsLeaveTheTextColoursAlone)
{
	view_->SetImage(Filled(20, 10, *wxRED));
	wxBitmap target(100, 100);
	wxMemoryDC dc(target);
	// Blue and green differ from the black on grey (204) that labels are drawn in, so colours set
	// without any label to draw would be noticed.
	dc.SetTextForeground(*wxBLUE);
	dc.SetTextBackground(*wxGREEN);
	view_->Render(dc);
	EXPECT_EQ(dc.GetTextForeground(), *wxBLUE);
	EXPECT_EQ(dc.GetTextBackground(), *wxGREEN);
}

TEST_F(ImageViewTest, ClearKeepsTheSizeAndTheLabelsAndDrawsNoPicture)
{
	view_->SetImage(Filled(20, 10, *wxRED));
	view_->SetLabels({{1, 1, 1, wxS("a")}});
	// Where the view places the picture in its client area; the pixel checks start from this
	// corner. For 20 x 10 at full size the last pixel is 19 right and 9 down.
	const wxRect picture = view_->GetPictureRect();
	wxImage painted = Painted();
	EXPECT_EQ(At(painted, picture.x, picture.y), *wxRED);
	EXPECT_EQ(At(painted, picture.x + 19, picture.y + 9), *wxRED);
	PaintsSince();
	view_->Clear();
	// Clear asks for no repaint itself. The picture's absence is therefore checked by rendering
	// anew below, not by waiting for a paint.
	EXPECT_EQ(PaintsSince(), 0);
	EXPECT_EQ(view_->GetImageWidth(), 20);
	EXPECT_EQ(view_->GetImageHeight(), 10);
	EXPECT_EQ(view_->GetLabels().size(), 1u);
	painted = Painted();
	// The whole client area is searched, not just the old picture rectangle; the fatal check stops
	// at the first red pixel instead of reporting thousands.
	for (int y = 0; y < painted.GetHeight(); ++y)
		for (int x = 0; x < painted.GetWidth(); ++x)
			ASSERT_NE(At(painted, x, y), *wxRED) << x << ", " << y;
}

class ExplainPageTest : public ::testing::Test
{
protected:
	void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, wxS("pages")); }
	void TearDown() override
	{
		// The pages are created as children of this frame and are deleted with it, so the tests
		// never delete them.
		frame_->Destroy();
		wxTheApp->ProcessIdle();
	}

	wxFrame *frame_ = nullptr;
};

TEST_F(ExplainPageTest, EachPageShowsItsTextAndItsTwoPictures)
{
	const struct
	{
		wxWindow *page;
		const char *text;
		wxSize left, right;
	} pages[] = {
		{new ExplainHandLearningPageImpl(frame_),
			"Lumivane algorithm needs to learn your hand. In this step algorithm will remove background and learn "
			"your hand. Learnt hand model will be used in subsequent step.",
			{253, 204}, {257, 199}},
		{new ExplainObjectLearningPageImpl(frame_),
			"In next step Lumivane will learn the object. Algorithm will separate background and your hand in image "
			"from object.",
			{254, 205}, {236, 198}},
	};
	for (const auto &page : pages)
	{
		EXPECT_EQ(page.page->GetSize(), wxSize(598, 384));
		auto *html = dynamic_cast<wxHtmlWindow *>(wxWindow::FindWindowByName(wxS("htmlWindow"), page.page));
		ASSERT_NE(html, nullptr);
		// ToText can put line breaks around the text, so both ends are stripped before comparing.
		EXPECT_EQ(html->ToText().Strip(wxString::both), wxString::FromUTF8(page.text));
		// Children are listed in the order they were created, so the first bitmap found is taken
		// as the left one and the second as the right.
		std::vector<wxStaticBitmap *> pictures;
		for (wxWindow *child : page.page->GetChildren())
			if (auto *picture = dynamic_cast<wxStaticBitmap *>(child)) pictures.push_back(picture);
		ASSERT_EQ(pictures.size(), 2u);
		EXPECT_EQ(pictures[0]->GetBitmap().GetSize(), page.left);
		EXPECT_EQ(pictures[1]->GetBitmap().GetSize(), page.right);
		// A camera frame beside what learning keeps, on black.
		EXPECT_NE(At(pictures[0]->GetBitmap().ConvertToImage(), 0, 0), *wxBLACK);
		EXPECT_EQ(At(pictures[1]->GetBitmap().ConvertToImage(), 0, 0), *wxBLACK);
	}
}

TEST_F(ExplainPageTest, LayoutsPlaceTheirControls)
{
	// The using-declarations make the layout's inherited members public here, so the test can read
	// them without accessors in the page.
	struct SplitPage : SplitCaptureViewPage
	{
		using SplitCaptureViewPage::SplitCaptureViewPage;
		using SplitCaptureViewPage::gauge_;
		using SplitCaptureViewPage::processedView_;
		using SplitCaptureViewPage::cameraView_;
	};
	auto *split = new SplitPage(frame_);
	EXPECT_EQ(split->GetName(), wxS("panel"));
	EXPECT_EQ(split->gauge_->GetRange(), 100);
	EXPECT_EQ(split->gauge_->GetName(), wxS("gauge"));
	EXPECT_EQ(split->processedView_->GetMinSize(), wxSize(400, 320));
	EXPECT_EQ(split->cameraView_->GetMinSize(), wxSize(196, 196));
	EXPECT_EQ(split->cameraView_->GetBackgroundColour(), wxColour(128, 128, 128));
	EXPECT_TRUE(GuiTest::ShowsText(split, wxS("Processed image:")));
	EXPECT_TRUE(GuiTest::ShowsText(split, wxS("Picture from camera")));

	struct Recognition : RecognitionPage
	{
		using RecognitionPage::RecognitionPage;
		// Overriding the layout's handlers shows that each button is wired to its own one; the
		// calls are kept in order.
		void OnLearnAnother(wxCommandEvent &) override { calls.push_back("learn another"); }
		void OnExit(wxCommandEvent &) override { calls.push_back("exit"); }
		using RecognitionPage::view_;
		std::vector<std::string> calls;
	};
	auto *recognition = new Recognition(frame_);
	EXPECT_EQ(recognition->view_->GetMinSize(), wxSize(640, 480));
	for (const wxChar *label : {wxS("&Exit"), wxS("&Learn another")})
	{
		wxWindow *button = wxWindow::FindWindowByLabel(label, recognition);
		ASSERT_NE(button, nullptr) << label;
		// A command event climbs from the button to its parents until handled, so sending it to
		// the button reaches the page as a real click would.
		wxCommandEvent click(wxEVT_BUTTON, button->GetId());
		button->ProcessWindowEvent(click);
	}
	// Exit comes first because the loop clicks it first; a doubled, missing or swapped handler
	// would change this list.
	EXPECT_EQ(recognition->calls, (std::vector<std::string>{"exit", "learn another"}));
}

}

} // namespace PageViewCases
