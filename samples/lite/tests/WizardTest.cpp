// The wizard frame with pages that record what the frame tells them, the
// program's own step pages, and frame events that own their frame.
#include "GuiTestSupport.h"
#include "CameraHolder.h"
#include "FrameEvent.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include <wxAboutBox.h>
#include "StepPage.h"
#include <NImage.h>
#include <wxLVEngine.h>
#include <wxNImages.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <string>
#include <vector>

namespace WizardCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;

namespace
{

// A page that is both a window and an IWizardPage, so tests can ask the frame for it and cast it
// to wxWindow. It only notes its step number on entry and exit, in one log that the pages of a
// test share, which makes the order of calls across pages visible.
class RecordingPage : public wxPanel, public IWizardPage
{
public:
	RecordingPage(wxWindow *parent, int step, std::vector<std::string> &log)
		: wxPanel(parent, wxID_ANY, wxDefaultPosition, WizardSteps[step].pageSize), step_(step), log_(log)
	{
	}

	void Enter() override { log_.push_back("Enter " + std::to_string(step_)); }
	void Leave() override { log_.push_back("Leave " + std::to_string(step_)); }

private:
	int step_;
	// Held by reference: the fixture owns the log, and its TearDown deletes the frame with its
	// pages before the log goes.
	std::vector<std::string> &log_;
};

class WizardTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PageMakers makers;
		// Taken by reference so that the maker is stored in the array itself; each one builds a
		// recording page in place of the program's own.
		for (PageMaker &maker : makers)
			maker = [this](wxWindow *parent, int step) { return new RecordingPage(parent, step, log); };
		frame = new MainFrameImpl(makers);
		theWizard = frame;
		frame->Show();
	}

	void TearDown() override
	{
		// Destroy only puts a top-level window on the pending list, and the idle pass below
		// deletes it. After an accepted exit the frame is already on that list but still exists,
		// so this call remains valid there.
		frame->Destroy();
		theWizard = nullptr;
		wxTheApp->ProcessIdle();
	}

	static void Click(wxWindow *parent, const wxString &label)
	{
		auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByLabel(label, parent));
		ASSERT_NE(button, nullptr) << label;
		ASSERT_TRUE(button->IsShownOnScreen()) << label;
		wxCommandEvent click(wxEVT_BUTTON, button->GetId());
		click.SetEventObject(button);
		button->ProcessWindowEvent(click);
	}

	std::vector<std::string> log;
	MainFrameImpl *frame = nullptr;
};

TEST_F(WizardTest, EveryStepShowsItsNameInBoldAndItsInstruction)
{
	for (int step = 0; step < StepCount; ++step)
	{
		frame->SetStep(step);
		const wxString html = frame->GetStepsHtml();
		EXPECT_TRUE(html.StartsWith(wxS("<html><head><title>Steps</title></head><body bgcolor=\"#afeeee\">\n<ul>\n")));
		EXPECT_TRUE(html.EndsWith(wxS("</ul>\n</body></html>\n")));
		// Two line ends come from the opening, one from each step's item and two from the closing.
		EXPECT_EQ(html.Freq('\n'), 2 + StepCount + 2);
		EXPECT_NE(html.find(wxString::Format(wxS("<li><b>%s</b>\n"), WizardSteps[step].name)), wxString::npos);
		// The first and the last bold tag are the same one, so no other step is bold.
		EXPECT_EQ(html.find(wxS("<b>")), html.rfind(wxS("<b>")));
		EXPECT_EQ(frame->GetTitleLine(), WizardSteps[step].instruction);
		for (int other = 0; other < StepCount; ++other)
			EXPECT_EQ(dynamic_cast<wxWindow *>(frame->GetPage(other))->IsShown(), other == step);
	}
}

TEST_F(WizardTest, LearningAnotherLeavesRecognitionBeforeEnteringObjectLearning)
{
	frame->SetStep(9);
	// Drops what the pages recorded while the frame was set up and moved to step 9, leaving only
	// the move under test.
	log.clear();
	frame->SetStep(8);
	EXPECT_EQ(log, (std::vector<std::string>{"Leave 9", "Enter 8"}));
	EXPECT_NE(frame->GetStepsHtml().find(wxS("<li><b>Learn object</b>\n")), wxString::npos);
	EXPECT_EQ(frame->GetCurrentPage(), frame->GetPage(8));
}

TEST_F(WizardTest, RefusingTheExitKeepsThePageAndAcceptingItLeavesThePage)
{
	frame->SetStep(3);
	log.clear();
	wxTEST_DIALOG(frame->Close(), wxExpectModal<wxMessageDialog>(wxNO));
	EXPECT_TRUE(log.empty());
	EXPECT_EQ(frame->GetCurrentPage(), frame->GetPage(3));
	EXPECT_FALSE(wxPendingDelete.Member(frame));

	// With Yes the page is left and no page is current, yet the frame can still be queried because
	// its deletion waits for an idle pass.
	wxTEST_DIALOG(frame->Close(), wxExpectModal<wxMessageDialog>(wxYES));
	EXPECT_EQ(log, std::vector<std::string>{"Leave 3"});
	EXPECT_EQ(frame->GetCurrentPage(), nullptr);
	EXPECT_TRUE(wxPendingDelete.Member(frame));
}

TEST_F(WizardTest, TheFirstPageGetsTheLargestPageSize)
{
	EXPECT_EQ(dynamic_cast<wxWindow *>(frame->GetPage(0))->GetSize(), wxSize(598, 447));
}

// Shown before its first step, the frame still ends up large enough for
// the steps pane beside the largest page.
TEST_F(WizardTest, TheFirstStepGivesTheFrameRoomForTheLargestPage)
{
	frame->SetStep(0);
	const wxSize size = frame->GetClientSize();
	// 180 for the steps pane and 598 for the page: the client area must be at least 778 wide.
	EXPECT_GE(size.GetWidth(), 180 + 598);
	EXPECT_GE(size.GetHeight(), 447);
}

// Answers the about box, keeping its title.
class ExpectAboutBox : public wxExpectModalBase<Gui::wxAboutBox, ExpectAboutBox>
{
public:
	explicit ExpectAboutBox(wxString *pTitle) : pTitle_(pTitle) {}

protected:
	int OnInvoked(Gui::wxAboutBox *pBox) const override
	{
		*pTitle_ = pBox->GetTitle();
		// Stands in for the result of ShowModal, so the box never waits for a user. The title is
		// copied out before this, as the caller has no access to the box afterwards.
		return wxID_OK;
	}

private:
	wxString *pTitle_;
};

// Help, About shows the about box of the Lite program.
TEST_F(WizardTest, AboutShowsTheProgramsAboutBox)
{
	const int id = frame->GetMenuBar()->FindMenuItem(wxS("&Help"), wxS("&About"));
	ASSERT_NE(id, wxNOT_FOUND);
	// Sent straight to the frame under the item's id, so no menu has to be opened on the display.
	wxCommandEvent chosen(wxEVT_MENU, id);
	wxString title;
	wxTEST_DIALOG(frame->ProcessWindowEvent(chosen), ExpectAboutBox(&title));
	EXPECT_EQ(title, wxS("About Lumivane Technology Sample Lite"));
}

// The program's pages move the wizard as its steps say.
TEST(StepPageTest, ButtonsMoveTheWizardAlongTheSteps)
{
	// The program's pages reach the engine and the camera holder; the preview
	// pages listen to the holder even while it captures nothing.
	Lumivane::wxLVEngine engine;
	// Declared after the engine, so destroyed before it. Both globals are set before the frame is
	// built, since its pages use them.
	CameraHolder holder;
	theEngine = &engine;
	theCameraHolder = &holder;
	auto *frame = new MainFrameImpl();
	theWizard = frame;
	frame->Show();
	// Each row starts at one step, presses the named button there and expects another step: from
	// 9, "Learn another" goes back to 8.
	const struct
	{
		int from;
		const wxChar *label;
		int to;
	} moves[] = {{0, wxS("&Next"), 1}, {2, wxS("&Next"), 3}, {3, wxS("&Next"), 4}, {5, wxS("&Next"), 6},
		{7, wxS("&Next"), 8}, {9, wxS("&Learn another"), 8}};
	for (const auto &move : moves)
	{
		frame->SetStep(move.from);
		auto *page = dynamic_cast<wxWindow *>(frame->GetCurrentPage());
		// Searched within the current page only, because several pages have a "Next" button and
		// the hidden ones must not be found.
		auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByLabel(move.label, page));
		ASSERT_NE(button, nullptr) << move.label;
		wxCommandEvent click(wxEVT_BUTTON, button->GetId());
		button->ProcessWindowEvent(click);
		EXPECT_EQ(frame->GetCurrentPage(), frame->GetPage(move.to)) << move.from;
	}
	frame->SetStep(9);
	auto *exit = dynamic_cast<wxButton *>(
		wxWindow::FindWindowByLabel(wxS("&Exit"), dynamic_cast<wxWindow *>(frame->GetCurrentPage())));
	ASSERT_NE(exit, nullptr);
	wxCommandEvent click(wxEVT_BUTTON, exit->GetId());
	// No is answered, so the wizard must still be at step 9 and the frame stays usable for the
	// lines below.
	wxTEST_DIALOG(exit->ProcessWindowEvent(click), wxExpectModal<wxMessageDialog>(wxNO));
	EXPECT_EQ(frame->GetCurrentPage(), frame->GetPage(9));
	frame->SetStep(0);
	frame->Destroy();
	theWizard = nullptr;
	// Deletes the frame and its pages while the engine and the holder still exist; the globals are
	// cleared only after that.
	wxTheApp->ProcessIdle();
	theCameraHolder = nullptr;
	theEngine = nullptr;
}

wxDEFINE_EVENT(TEST_FRAME_EVENT, FrameEvent);

Images::wxNImage *NewFrame()
{
	// A small 4 by 3 image; the width is checked again once a handler has taken the frame.
	HNImage hImage = nullptr;
	EXPECT_GE(NImageCreate(npfGrayscale, 4, 3, 0, 0, &hImage), 0);
	return Images::wxNImage::FromHandle(hImage);
}

// An event never handled frees its frame with itself (the leak checker
// watches); a handled one gives the frame to its handler once.
TEST(FrameEventTest, TheEventOwnsItsFrameUntilTaken)
{
	{
		// This handler goes out of scope with two events still queued. Destroying it deletes them
		// unprocessed, and each must free its own frame.
		wxEvtHandler page;
		QueueFrame(&page, TEST_FRAME_EVENT, NewFrame());
		QueueFrame(&page, TEST_FRAME_EVENT, NewFrame());
	}
	wxEvtHandler page;
	std::vector<std::unique_ptr<Images::wxNImage>> taken;
	page.Bind(TEST_FRAME_EVENT, [&](FrameEvent &event)
	{
		// The first take passes ownership to the vector; the second must give null, or the image
		// would have two owners.
		taken.emplace_back(event.TakeFrame());
		EXPECT_EQ(event.TakeFrame(), nullptr);
	});
	QueueFrame(&page, TEST_FRAME_EVENT, NewFrame());
	// Queued events wait until this call, which delivers them here without running an event loop.
	page.ProcessPendingEvents();
	ASSERT_EQ(taken.size(), 1u);
	EXPECT_EQ(taken[0]->GetWidth(), 4u);
	// A clone takes the frame over.
	FrameEvent original(TEST_FRAME_EVENT, NewFrame());
	// Cloning moves the frame instead of sharing it: the original is left with null, so destroying
	// both events cannot free one image twice.
	const std::unique_ptr<wxEvent> clone(original.Clone());
	EXPECT_EQ(original.TakeFrame(), nullptr);
	const std::unique_ptr<Images::wxNImage> frame(static_cast<FrameEvent &>(*clone).TakeFrame());
	EXPECT_NE(frame, nullptr);
}

}

} // namespace WizardCases
