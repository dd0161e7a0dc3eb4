// The view and the shape tools on a shown window: geometry drawn into a
// memory context and read back, the tools driven by real input through the
// X server, and one screenshot read by ImageMagick.
#include "GuiTestSupport.h"
#include "LVView.h"
#include "SampleGlobals.h"
#include "ShapeTools.h"
#include "FrameShapes.h"
#include <NImage.h>
#include <wxNImages.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <memory>
#include <vector>

namespace ImageViewCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;

namespace
{

// Every pixel tells where it lies: red and green the low bits of x and y,
// blue (never 0, unlike the background) their high bits.
std::unique_ptr<Images::wxNImage> PatternImage(int width, int height)
{
	std::vector<unsigned char> data(static_cast<size_t>(width) * height * 3);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			unsigned char *p = &data[(static_cast<size_t>(y) * width + x) * 3];
			p[0] = static_cast<unsigned char>(x & 255);
			p[1] = static_cast<unsigned char>(y & 255);
			p[2] = static_cast<unsigned char>(0x80 | (x >> 8) | ((y >> 8) << 3));
		}
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromDataEx(npfRgb, width, height, width * 3, width * 3, data.data(), data.size(), 0, &hImage),
		0);
	return std::unique_ptr<Images::wxNImage>(Images::wxNImage::FromHandle(hImage));
}

// The picture point a drawn pixel shows, or (-1, -1) for the background.
wxPoint PictureAt(const wxImage &drawn, int x, int y)
{
	const unsigned char b = drawn.GetBlue(x, y);
	if (!(b & 0x80)) return wxPoint(-1, -1);
	return wxPoint(drawn.GetRed(x, y) | ((b & 7) << 8), drawn.GetGreen(x, y) | (((b >> 3) & 7) << 8));
}


std::unique_ptr<ShapeItem> NewItem(const std::vector<wxPoint> &points)
{
	Lumivane::wxLVShape *pShape = ShapeItem::FromPoints(points);
	EXPECT_TRUE(pShape);
	return std::make_unique<ShapeItem>(0.0, true, pShape);
}

ShapeItem *AddItem(FrameShapes &shapes, const std::vector<wxPoint> &points)
{
	return shapes.Append(NewItem(points));
}

class ImageViewTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { Images::wxNImagesInit(); }
	static void TearDownTestSuite() { Images::wxNImagesExit(); }

	void SetUp() override
	{
		frame_ = new wxFrame(nullptr, wxID_ANY, wxS("view"), wxPoint(0, 0), wxSize(300, 300));
		view_ = new LVView(frame_);
		frame_->Show();
		Settle();
	}

	void TearDown() override
	{
		view_->SetTool(nullptr);
		view_->SetShapes(nullptr);
		frame_->Destroy();
		Settle();
	}

	// The frame grows or shrinks until the view's client has the size.
	void SetClientSize(const wxSize &wanted)
	{
		for (int i = 0; i < 10 && view_->GetClientSize() != wanted; ++i)
		{
			frame_->SetClientSize(frame_->GetClientSize() + wanted - view_->GetClientSize());
			Settle();
		}
		ASSERT_EQ(view_->GetClientSize(), wanted);
	}

	// What one paint of the view shows.
	wxImage Drawn()
	{
		const wxSize client = view_->GetClientSize();
		wxBitmap bitmap(client.x, client.y, 24);
		{
			wxMemoryDC dc(bitmap);
			view_->Render(dc);
		}
		return bitmap.ConvertToImage();
	}

	// The active tool for the rest of the test.
	template <typename TTool>
	TTool &UseTool()
	{
		auto *pTool = new TTool(view_);
		tool_.reset(pTool);
		view_->SetTool(pTool);
		return *pTool;
	}

	// A picture point where the X server has it, at zoom 1.
	wxPoint OnScreen(const wxPoint &picture)
	{
		const wxRect rect = view_->GetPictureRect();
		return view_->ClientToScreen(wxPoint(rect.x + picture.x, rect.y + picture.y));
	}

	void Click(const wxPoint &picture)
	{
		sim_.MouseMove(OnScreen(picture));
		Settle();
		sim_.MouseClick();
		Settle();
	}

	// Presses at the first point, moves through the others, releases.
	void Drag(const std::vector<wxPoint> &path)
	{
		sim_.MouseMove(OnScreen(path.front()));
		Settle();
		sim_.MouseDown();
		Settle();
		for (size_t i = 1; i < path.size(); ++i)
		{
			sim_.MouseMove(OnScreen(path[i]));
			Settle();
		}
		sim_.MouseUp();
		Settle();
	}

	// Shows a 640x480 picture at zoom 1 in a 1000x800 client: the picture
	// starts at (180, 160).
	void ShowPicture()
	{
		image_ = PatternImage(640, 480);
		view_->SetImage(image_.get());
		SetClientSize(wxSize(1000, 800));
		view_->SetZoom(1);
		view_->SetShapes(&shapes_);
		Settle();
	}

	wxFrame *frame_ = nullptr;
	LVView *view_ = nullptr;
	std::unique_ptr<Images::wxNImage> image_;
	FrameShapes shapes_;
	std::unique_ptr<Tool> tool_;
	wxUIActionSimulator sim_;
};

TEST_F(ImageViewTest, PictureIsCentredInALargeClientAndScrolledInASmallOne)
{
	ShowPicture();
	wxImage drawn = Drawn();
	EXPECT_EQ(PictureAt(drawn, 180, 160), wxPoint(0, 0));
	EXPECT_EQ(PictureAt(drawn, 179, 160), wxPoint(-1, -1));
	EXPECT_EQ(PictureAt(drawn, 180, 159), wxPoint(-1, -1));
	EXPECT_EQ(PictureAt(drawn, 819, 639), wxPoint(639, 479));

	// Just narrower than the client, not by the margin: back to the start,
	// though the centring position comes out as -1.
	view_->SetZoom(998.0 / 640);
	Settle();
	view_->Scroll(5, 0);
	ASSERT_EQ(view_->GetViewStart().x, 5);
	view_->SetZoom(998.0 / 640);
	EXPECT_EQ(view_->GetViewStart().x, 0);
	view_->SetZoom(1);

	// Smaller than the picture and its margin: the scroll bars take their
	// room, and the picture starts at (5, 5) less the scroll position, which
	// centres it.
	frame_->SetClientSize(600, 400);
	Settle();
	view_->SetZoom(1);
	Settle();
	const wxSize client = view_->GetClientSize();
	ASSERT_LT(client.x, 650);
	ASSERT_LT(client.y, 490);
	const wxPoint scroll = view_->GetViewStart();
	EXPECT_EQ(scroll, wxPoint((640 - client.x) / 2, (480 - client.y) / 2));
	drawn = Drawn();
	EXPECT_EQ(PictureAt(drawn, 0, 0), wxPoint(scroll.x - 5, scroll.y - 5));
	EXPECT_EQ(view_->WindowToPicture(wxPoint(0, 0)), wxPoint(scroll.x - 5, scroll.y - 5));
}

// A grey picture, as a scanner or a mono camera gives it, shows its own
// values; a cleared view shows nothing of it.
TEST_F(ImageViewTest, GreyPictureShowsItsValuesUntilCleared)
{
	constexpr int width = 301, height = 203;
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageCreate(npfGrayscale, width, height, 0, 0, &hImage), 0);
	image_.reset(Images::wxNImage::FromHandle(hImage));
	unsigned char *pPixels = nullptr;
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetPixels(hImage, reinterpret_cast<void **>(&pPixels)), 0);
	ASSERT_EQ(NImageGetStride(hImage, &stride), 0);
	const auto value = [](int x, int y) { return static_cast<unsigned char>((x + 3 * y) % 251 + 1); };
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) pPixels[y * stride + x] = value(x, y);
	view_->SetImage(image_.get());
	SetClientSize(wxSize(400, 300));
	view_->SetZoom(1);
	const wxImage drawn = Drawn();
	const wxPoint corner = view_->GetPictureRect().GetTopLeft();
	for (const wxPoint p : {wxPoint(0, 0), wxPoint(width - 1, 0), wxPoint(17, 101), wxPoint(width - 1, height - 1)})
	{
		const int v = value(p.x, p.y);
		EXPECT_EQ(std::vector<int>({drawn.GetRed(corner.x + p.x, corner.y + p.y),
					  drawn.GetGreen(corner.x + p.x, corner.y + p.y), drawn.GetBlue(corner.x + p.x, corner.y + p.y)}),
			std::vector<int>({v, v, v}))
			<< p.x << "," << p.y;
	}
	view_->SetImage(nullptr);
	const wxImage cleared = Drawn();
	EXPECT_EQ(cleared.GetRed(corner.x + 17, corner.y + 101), 0);
}

TEST_F(ImageViewTest, ZoomIsClampedAndFitsTheSmallerRatio)
{
	image_ = PatternImage(800, 600);
	view_->SetImage(image_.get());
	view_->SetZoom(10);
	EXPECT_EQ(view_->GetZoom(), 5.0);
	view_->SetZoom(0.01);
	EXPECT_EQ(view_->GetZoom(), 0.05);

	// At 0.05 the picture needs no scroll bars, so the client keeps its size.
	SetClientSize(wxSize(405, 610));
	wxCommandEvent fit(wxEVT_MENU, Gui::wxNView::ID_ZOOM_FIT);
	view_->GetEventHandler()->ProcessEvent(fit);
	EXPECT_EQ(view_->GetZoom(), 0.5);

	// With Ctrl, less than one notch does nothing and one notch up zooms in.
	wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
	wheel.SetControlDown(true);
	wheel.m_wheelDelta = 120;
	wheel.m_wheelRotation = 60;
	view_->GetEventHandler()->ProcessEvent(wheel);
	EXPECT_EQ(view_->GetZoom(), 0.5);
	wheel.m_wheelRotation = 120;
	view_->GetEventHandler()->ProcessEvent(wheel);
	EXPECT_DOUBLE_EQ(view_->GetZoom(), 0.55);
}

TEST_F(ImageViewTest, ClearedFrameShowsTheInvalidMarkScaledWithThePicture)
{
	ShowPicture();
	shapes_.SetCleared(true);
	view_->SetZoom(1.5);
	const wxRect rect = view_->GetPictureRect();
	const wxImage drawn = Drawn();
	// A red part of the mark, at picture (10, 10) + (2, 8), scaled.
	const int x = rect.x + 18, y = rect.y + 27;
	ASSERT_TRUE(wxRect(view_->GetClientSize()).Contains(x, y));
	EXPECT_GT(drawn.GetRed(x, y), 200);
	EXPECT_LT(drawn.GetGreen(x, y), 40);
	shapes_.SetCleared(false);
	EXPECT_NE(Drawn().GetRed(x, y), drawn.GetRed(x, y));
}

TEST_F(ImageViewTest, ClicksDrawATriangleThatClosesNearTheFirstPoint)
{
	ShowPicture();
	DrawSelectionTool &tool = UseTool<DrawSelectionTool>();
	for (const wxPoint p : {wxPoint(100, 100), wxPoint(300, 100), wxPoint(200, 250)}) Click(p);
	ASSERT_EQ(tool.GetPoints().size(), 3u);
	Click(wxPoint(104, 96));
	ASSERT_EQ(shapes_.GetCount(), 1);
	ShapeItem *pTriangle = shapes_.GetFirst();
	EXPECT_EQ(shapes_.GetCurrent(), pTriangle);
	EXPECT_EQ(pTriangle->GetIntegerPoints(), (std::vector<wxPoint>{{100, 100}, {300, 100}, {200, 250}}));
	EXPECT_TRUE(pTriangle->NeedsLearning());
	EXPECT_TRUE(tool.GetPoints().empty());

	// Exactly 5 pixels away is not near: a fourth point.
	for (const wxPoint p : {wxPoint(400, 100), wxPoint(550, 100), wxPoint(500, 250), wxPoint(405, 100)}) Click(p);
	EXPECT_EQ(tool.GetPoints().size(), 4u);
	EXPECT_EQ(shapes_.GetCount(), 1);
}

TEST_F(ImageViewTest, KeysEditTheOutlineInProgressThenTheSelectedVertex)
{
	ShowPicture();
	ShapeItem *pSquare = AddItem(shapes_, {{400, 200}, {500, 200}, {500, 300}, {400, 300}});
	DrawSelectionTool &tool = UseTool<DrawSelectionTool>();
	// Whether the view kept the key (the tool took it).
	const auto key = [&](int code)
	{
		wxKeyEvent event(wxEVT_KEY_DOWN);
		event.m_keyCode = code;
		return view_->GetEventHandler()->ProcessEvent(event);
	};

	Click(wxPoint(50, 400));
	Click(wxPoint(150, 400));
	Click(wxPoint(100, 300));
	EXPECT_TRUE(key(WXK_BACK));
	EXPECT_EQ(tool.GetPoints().size(), 2u);
	// Too few points to close: dropped without a message.
	EXPECT_TRUE(key(WXK_RETURN));
	EXPECT_TRUE(tool.GetPoints().empty());
	EXPECT_EQ(shapes_.GetCount(), 1);
	EXPECT_FALSE(key(WXK_ESCAPE));
	EXPECT_FALSE(key(WXK_BACK));

	Click(wxPoint(501, 301));
	EXPECT_TRUE(key(WXK_DELETE));
	EXPECT_EQ(pSquare->GetIntegerPoints(), (std::vector<wxPoint>{{400, 200}, {500, 200}, {400, 300}}));
	// Three vertices stay; the key is still the tool's.
	EXPECT_TRUE(key(WXK_BACK));
	EXPECT_EQ(pSquare->GetIntegerPoints().size(), 3u);
}

TEST_F(ImageViewTest, ClickOnAnEdgeInsertsAVertexButNotOnTheClosingEdge)
{
	ShowPicture();
	ShapeItem *pSquare = AddItem(shapes_, {{200, 200}, {400, 200}, {400, 400}, {200, 400}});
	DrawSelectionTool &tool = UseTool<DrawSelectionTool>();

	Click(wxPoint(300, 202));
	EXPECT_EQ(pSquare->GetIntegerPoints(),
		(std::vector<wxPoint>{{200, 200}, {300, 200}, {400, 200}, {400, 400}, {200, 400}}));
	EXPECT_TRUE(tool.GetPoints().empty());

	// The closing edge, from the last vertex to the first, starts an outline.
	Click(wxPoint(201, 300));
	EXPECT_EQ(pSquare->GetIntegerPoints().size(), 5u);
	EXPECT_EQ(tool.GetPoints(), (std::vector<wxPoint>{{201, 300}}));
}

TEST_F(ImageViewTest, DraggingAVertexAcrossAnEdgeIsUndone)
{
	ShowPicture();
	ShapeItem *pSquare = AddItem(shapes_, {{200, 200}, {400, 200}, {400, 400}, {200, 400}});
	UseTool<DrawSelectionTool>();

	Drag({{201, 201}, {500, 300}});
	EXPECT_EQ(pSquare->GetIntegerPoints(), (std::vector<wxPoint>{{200, 200}, {400, 200}, {400, 400}, {200, 400}}));
	EXPECT_FALSE(pSquare->IsEdited());

	// A move that keeps the outline simple is kept.  (Another vertex: a
	// second press on the first would be a double click.)
	Drag({{399, 201}, {409, 191}});
	EXPECT_EQ(pSquare->GetIntegerPoints()[1], wxPoint(410, 190));
}

TEST_F(ImageViewTest, TransformClickPicksTheContainingShapeWithTheNearerCentre)
{
	ShowPicture();
	ShapeItem *pFirst = AddItem(shapes_, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
	ShapeItem *pSecond = AddItem(shapes_, {{250, 250}, {450, 250}, {450, 450}, {250, 450}});
	shapes_.SetCurrent(pFirst);
	UseTool<TransformTool>();

	// Inside both; (350, 350) is nearer than (200, 200).
	Click(wxPoint(280, 280));
	EXPECT_EQ(shapes_.GetCurrent(), pSecond);
	EXPECT_FALSE(pFirst->IsEdited());

	// A drag moves the current outline and picks nothing.
	Drag({{260, 260}, {270, 260}, {280, 260}});
	EXPECT_EQ(shapes_.GetCurrent(), pSecond);
	EXPECT_EQ(pSecond->GetIntegerPoints()[0], wxPoint(270, 250));
}

TEST_F(ImageViewTest, ScreenShowsTheCurrentOutlineActiveAndTheOthersInactive)
{
	ShowPicture();
	AddItem(shapes_, {{50, 50}, {150, 50}, {100, 150}});
	UseTool<PanTool>();
	ShapeItem *pCurrent = AddItem(shapes_, {{300, 300}, {450, 300}, {400, 420}});
	shapes_.SetCurrent(pCurrent);
	sim_.MouseMove(1270, 1010);
	view_->Refresh();
	view_->Update();
	Settle();

	TempDir folder;
	const std::string shot = folder.Path() + "/shot.png";
	ASSERT_EQ(Capture("import -window root " + shot + " 2>&1; echo $?"), "0");
	const auto colourAt = [&](const wxPoint &picture)
	{
		const wxPoint at = OnScreen(picture);
		return Capture("convert " + shot + " -format '%[fx:int(255*p{" + std::to_string(at.x) + "," +
			std::to_string(at.y) + "}.r)],%[fx:int(255*p{" + std::to_string(at.x) + "," + std::to_string(at.y) +
			"}.g)],%[fx:int(255*p{" + std::to_string(at.x) + "," + std::to_string(at.y) + "}.b)]' info:");
	};
	EXPECT_EQ(colourAt(wxPoint(300, 300)), "0,255,0");
	EXPECT_EQ(colourAt(wxPoint(450, 300)), "0,255,0");
	EXPECT_EQ(colourAt(wxPoint(50, 50)), "255,255,0");
	EXPECT_EQ(colourAt(wxPoint(100, 150)), "255,255,0");
}


class LabelSceneTest : public ImageViewTest, public ::testing::WithParamInterface<LabelScene>
{
};

// Models' names and scores as the view draws them: every label drawn,
// whole or (on a picture without room for them all whole) shortened, each
// inside the picture, none over another.
TEST_P(LabelSceneTest, EveryLabelIsDrawnInsideThePictureApart)
{
	const LabelScene &scene = GetParam();
	image_ = PatternImage(scene.picture.x, scene.picture.y);
	view_->SetImage(image_.get());
	std::vector<wxString> labels;
	for (int i = 0; i < scene.models; ++i)
	{
		const wxPoint centre = scene.centre + wxPoint(scene.step.x * i, scene.step.y * i);
		ShapeItem *pItem = AddItem(shapes_, {centre + wxPoint(-6, -6), centre + wxPoint(6, -6), centre + wxPoint(6, 6),
			centre + wxPoint(-6, 6)});
		labels.push_back(wxString::Format(wxS("%s (%d)"), SceneModelName(i), SceneModelScore(i)));
		pItem->SetLabel(labels.back());
	}
	view_->SetShapes(&shapes_);
	const wxSize client = view_->GetClientSize();
	wxBitmap bitmap(client.x, client.y, 24);
	wxMemoryDC memory(bitmap);
	TextRecordingDC dc(memory);
	view_->Render(dc);
	// Each label twice: its shadow a pixel right of and below, then itself.
	const std::vector<DrawnText> &drawn = dc.Drawn();
	ASSERT_EQ(drawn.size(), 2 * labels.size());
	std::vector<wxRect> rects;
	for (size_t i = 0; i < labels.size(); ++i)
	{
		const DrawnText &shadow = drawn[2 * i], &text = drawn[2 * i + 1];
		EXPECT_EQ(shadow.text, text.text);
		EXPECT_EQ(shadow.corner, text.corner + wxPoint(1, 1));
		EXPECT_TRUE(IsFormOfLabel(text.text, labels[i])) << text.text << " for " << labels[i];
		rects.push_back(text.Rect().Union(shadow.Rect()));
	}
	ExpectInsideAndApart(rects, wxRect(wxPoint(0, 0), scene.picture));
}

INSTANTIATE_TEST_SUITE_P(Scenes, LabelSceneTest, ::testing::ValuesIn(LabelScenes({{200, 120}, {1280, 720}})));
// Two labels do not fit side by side whole, nor six one above another.
INSTANTIATE_TEST_SUITE_P(CrowdedScenes, LabelSceneTest, ::testing::ValuesIn(LabelScenes({{160, 90}}, {8, 12})));

}

} // namespace ImageViewCases
