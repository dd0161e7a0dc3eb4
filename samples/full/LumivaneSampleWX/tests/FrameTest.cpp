// The main frame on the program's road: sources opened into Learn and
// Recognize, frames shown, stepped, played and zoomed, outlines drawn with
// the shape tool, models stored, unchecked and removed.  Commands go in as
// the menu and toolbar events the toolkit sends; dialogs are answered
// through the toolkit's modal hook and the database file is read back with
// the sqlite3 shell.
#include "CameraConfigurationDialog.h"
#include "DataDirectory.h"
#include "FrameCapturer.h"
#include "GuiTestSupport.h"
#include "LVSampleApp.h"
#include "LVSampleFrm.h"
#include "LVView.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"
#include "ShapeTools.h"
#include "Task.h"
#include <KitLoopback.h>
#include <NCore.h>
#include <NPlugins.h>
#include <NPlatformVfwTest.h>
#include <PvApi.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>
#include <wxNCameras.h>
#include <wxNMedia.h>
#include <wxAboutBox.h>
#include <wxLVEngine.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/clipbrd.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/progdlg.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <sys/stat.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace FrameCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;

namespace
{

const std::string Samples = "/usr/share/doc/opencv-doc/examples/data/";

// The files the user picked, without the native dialog.
class PickedFiles : public ImageFileLoader
{
public:
	explicit PickedFiles(const std::vector<std::string> &paths)
	{
		wxArrayString files;
		for (const std::string &path : paths) files.Add(wxString(path));
		SetPaths(files);
	}
	bool Open(wxWindow *) override { return true; }
};

// A source whose second frame cannot be decoded, as a broken video gives.
class BrokenSecondFrame : public PickedFiles
{
public:
	using PickedFiles::PickedFiles;
	Images::wxNImage *GetImage(int index) override { return index == 1 ? nullptr : PickedFiles::GetImage(index); }
};

// Hears the check-box changes the frame passes on, with the number of
// records at that moment.
struct CheckSpy : IDatabaseCheckedChangedListener
{
	explicit CheckSpy(ModelDatabase &database) : database(database) {}
	void CheckedChanged(int recordIndex, bool checked) override
	{
		calls.push_back({recordIndex, checked, database.GetCount()});
	}
	struct Call
	{
		int index;
		bool checked;
		int records;
		bool operator==(const Call &) const = default;
	};
	ModelDatabase &database;
	std::vector<Call> calls;
};

// Clicks the button of the dialog that shows label.
void Press(wxDialog &dialog, const wxString &label)
{
	for (wxWindow *pChild : dialog.GetChildren())
		if (auto *pButton = dynamic_cast<wxButton *>(pChild); pButton && pButton->GetLabel() == label)
		{
			wxCommandEvent event(wxEVT_BUTTON, pButton->GetId());
			event.SetEventObject(pButton);
			pButton->ProcessWindowEvent(event);
			return;
		}
	ADD_FAILURE() << "no button " << label;
}

// Whether GTK shows tool id of toolbar as enabled, as the user sees it.
// The toolbar's handle is a box around the GTK toolbar.
bool ShownEnabled(wxToolBar &toolbar, int id)
{
	static const auto child = reinterpret_cast<void *(*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
	static const auto nthItem = reinterpret_cast<void *(*)(void *, int)>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
	static const auto isSensitive = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_widget_is_sensitive"));
	void *pItem = nthItem(child(toolbar.GetHandle()), toolbar.GetToolPos(id));
	EXPECT_NE(pItem, nullptr) << id;
	return pItem && isSensitive(pItem) != 0;
}

class FrameTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		InitDataDirectory();
		Images::wxNImagesInit();
		theEngine = new Lumivane::wxLVEngine();
		ReadOptionDefaults();
		frame_ = new LVSampleFrm(wxString());
		WxTest::TuneEngineForSamples(theEngine->GetHandle());
		frame_->Show();
		Settle();
	}

	void TearDown() override
	{
		if (frame_) frame_->Destroy();
		wxTheApp->ProcessIdle();
		delete theEngine;
		theEngine = nullptr;
		Images::wxNImagesExit();
		delete wxConfigBase::Set(nullptr);
	}

	// The model database file and a copy of it as it was before a test.
	struct KeptDatabase
	{
		std::string path, copy;
	};

	// A new frame on the database the damage makes (its start-up message in
	// *pShown), and the file kept to compare with.
	KeptDatabase StartOnDamagedDatabase(const DamagedDatabase &damage, wxString *pShown)
	{
		if (frame_) frame_->Destroy();
		wxTheApp->ProcessIdle();
		KeptDatabase kept{std::string(GetDataDirectory().utf8_str()) + "/Lumivane.db", home_.Path() + "/before.db"};
		std::remove(kept.path.c_str());
		damage.make(kept.path);
		std::filesystem::copy_file(kept.path, kept.copy, std::filesystem::copy_options::overwrite_existing);
		wxTEST_DIALOG(frame_ = new LVSampleFrm(wxString()), ExpectAnyMessage(pShown));
		frame_->Show();
		return kept;
	}

	// Once the frame is gone: the file is byte for byte as it was, and no
	// journal was left beside it.
	void ExpectDatabaseUntouched(const KeptDatabase &kept)
	{
		frame_ = nullptr;
		wxTheApp->ProcessIdle();
		EXPECT_EQ(Capture("cmp " + kept.copy + " " + kept.path + " && echo same"), "same");
		EXPECT_EQ(Capture("ls -d " + kept.path + "*"), kept.path);
	}

	// The program started again on its files as they are.
	virtual void Restart()
	{
		frame_->Destroy();
		wxTheApp->ProcessIdle();
		frame_ = new LVSampleFrm(wxString());
		WxTest::TuneEngineForSamples(theEngine->GetHandle());
		frame_->Show();
		Settle();
	}

	void Command(int id, wxEventType type = wxEVT_MENU)
	{
		wxCommandEvent event(type, id);
		event.SetEventObject(frame_);
		frame_->ProcessWindowEvent(event);
	}

	// The command with the source the user picks.
	template <typename TLoader = PickedFiles>
	void Open(int command, const std::vector<std::string> &paths)
	{
		frame_->SetSourceFactory([paths](int kind) -> std::unique_ptr<ImageLoader> {
			EXPECT_EQ(kind, 0);
			return std::make_unique<TLoader>(paths);
		});
		Command(command);
	}

	// The number typed into the frame-number box, and Enter.
	void TypeFrameNumber(int number)
	{
		frame_->GetFrameNumber()->SetValue(wxString::Format(wxS("%d"), number));
		Command(LVSampleFrm::ID_FRAME_NUMBER, wxEVT_TEXT_ENTER);
	}

	wxString Status(int field) const { return frame_->GetStatusBar()->GetStatusText(field); }
	wxString Title() const { return frame_->GetTitle(); }

	// The commands among 1011 and 1019 to 1028 that are enabled; the
	// toolbars say the same as the menus.
	std::set<int> Enabled() const
	{
		std::set<int> enabled;
		std::vector<int> ids = {LVSampleFrm::ID_OPTIONS};
		for (int id = LVSampleFrm::ID_PREVIOUS; id <= LVSampleFrm::ID_ADD_TO_DATABASE; ++id) ids.push_back(id);
		for (int id : ids)
		{
			const bool on = frame_->GetMenuBar()->IsEnabled(id);
			if (on) enabled.insert(id);
			for (wxToolBar *pToolbar : {frame_->GetNavigateToolbar(), frame_->GetToolsToolbar()})
				if (pToolbar->FindById(id))
				{
					EXPECT_EQ(pToolbar->GetToolEnabled(id), on) << id;
					EXPECT_EQ(ShownEnabled(*pToolbar, id), on) << id;
				}
		}
		return enabled;
	}

	// The shape tool selected in the menu, which the toolbar and the view
	// must agree with.
	int SelectedTool() const
	{
		int selected = 0;
		for (int id = LVSampleFrm::ID_PAN_TOOL; id <= LVSampleFrm::ID_SHAPE_TOOL; ++id)
		{
			const bool checked = frame_->GetMenuBar()->IsChecked(id);
			EXPECT_EQ(frame_->GetToolsToolbar()->GetToolState(id), checked) << id;
			if (!checked) continue;
			EXPECT_EQ(selected, 0) << "two tools selected";
			selected = id;
			EXPECT_EQ(static_cast<wxObject *>(frame_->GetView()->GetTool()), frame_->GetToolsToolbar()->GetToolClientData(id));
		}
		return selected;
	}

	wxString HelpPage() const
	{
		return frame_->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
	}

	std::string Rows() const
	{
		return Sqlite(std::string(frame_->GetDatabase().GetPath().utf8_str()), "SELECT TemplateId FROM Templates ORDER BY Id");
	}

	// A left click of the view's tool at a point of the picture.
	void ClickPicture(int x, int y)
	{
		LVView &view = *frame_->GetView();
		const wxPoint origin = view.GetPictureRect().GetTopLeft();
		for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
		{
			wxMouseEvent event(type);
			event.m_x = origin.x + x;
			event.m_y = origin.y + y;
			event.m_leftDown = type == wxEVT_LEFT_DOWN;
			event.SetEventObject(&view);
			view.ProcessWindowEvent(event);
		}
	}

	TempDir home_;
	ScopedEnv homeVariable_{"HOME", home_.Path()};
	LVSampleFrm *frame_ = nullptr;
};

const std::set<int> IdleCommands = {LVSampleFrm::ID_OPTIONS};
const std::set<int> LearnCommands = {1011, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028};
const std::set<int> RecognizeCommands = {1011, 1019, 1020, 1021, 1022};

TEST_F(FrameTest, LearnOnThreeFilesStepsPlaysAndJumps)
{
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_EQ(Enabled(), IdleCommands);
	EXPECT_EQ(SelectedTool(), LVSampleFrm::ID_PAN_TOOL);
	EXPECT_TRUE(HelpPage().EndsWith(wxS("index.html"))) << HelpPage();
	EXPECT_FALSE(frame_->GetFrameNumber()->IsEnabled());

	const std::vector<std::string> files = {Samples + "box.png", Samples + "box_in_scene.png", Samples + "pic1.png"};
	Open(LVSampleFrm::ID_LEARN, files);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	EXPECT_EQ(Status(1), wxString("(1 / 3) " + files[0]));
	EXPECT_EQ(Enabled(), LearnCommands);
	EXPECT_EQ(SelectedTool(), LVSampleFrm::ID_SHAPE_TOOL);
	EXPECT_TRUE(HelpPage().EndsWith(wxS("learn.html"))) << HelpPage();
	EXPECT_TRUE(frame_->GetFrameNumber()->IsEnabled());
	EXPECT_EQ(frame_->GetFrameNumber()->GetCount(), 3u);
	EXPECT_EQ(frame_->GetFrameNumber()->GetValue(), wxS("1"));

	frame_->ShowFrame(-5);
	EXPECT_EQ(frame_->GetFrameIndex(), 0);
	frame_->ShowFrame(3 + 3);
	EXPECT_EQ(frame_->GetFrameIndex(), 2);
	EXPECT_EQ(Status(1), wxString("(3 / 3) " + files[2]));
	EXPECT_EQ(frame_->GetFrameNumber()->GetValue(), wxS("3"));
	// Next on the last frame and Previous on the first do nothing.
	Command(LVSampleFrm::ID_NEXT);
	EXPECT_EQ(frame_->GetFrameIndex(), 2);
	frame_->ShowFrame(0);
	Command(LVSampleFrm::ID_PREVIOUS);
	EXPECT_EQ(frame_->GetFrameIndex(), 0);
	Command(LVSampleFrm::ID_NEXT);
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
	Command(LVSampleFrm::ID_PREVIOUS);
	EXPECT_EQ(frame_->GetFrameIndex(), 0);

	// Playback loops until Stop.
	Command(LVSampleFrm::ID_PLAY);
	EXPECT_TRUE(frame_->GetTimer().IsRunning());
	EXPECT_EQ(frame_->GetTimer().GetInterval(), 500);
	std::vector<int> shown;
	for (int tick = 0; tick < 4; ++tick)
	{
		wxTimerEvent event(frame_->GetTimer());
		frame_->ProcessWindowEvent(event);
		shown.push_back(frame_->GetFrameIndex());
	}
	EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
	Command(LVSampleFrm::ID_STOP);
	EXPECT_FALSE(frame_->GetTimer().IsRunning());
	wxTimerEvent late(frame_->GetTimer());
	frame_->ProcessWindowEvent(late);
	EXPECT_EQ(frame_->GetFrameIndex(), 1);

	// Typed into the frame box with real keys: what is not a frame number
	// changes nothing.
	wxComboBox &box = *frame_->GetFrameNumber();
	wxUIActionSimulator keys;
	for (const char *typed : {"0", "abc", "3"})
	{
		box.SetFocus();
		box.SetValue(wxString());
		Settle();
		keys.Text(typed);
		keys.Char(WXK_RETURN);
		Settle();
		EXPECT_EQ(frame_->GetFrameIndex(), std::string(typed) == "3" ? 2 : 1) << typed;
	}
	// Choosing from the list shows the frame as well.
	box.SetSelection(0);
	wxCommandEvent chosen(wxEVT_COMBOBOX, LVSampleFrm::ID_FRAME_NUMBER);
	chosen.SetEventObject(&box);
	box.ProcessWindowEvent(chosen);
	EXPECT_EQ(frame_->GetFrameIndex(), 0);

	// Leaving for Recognize: nothing was learned, so nothing is asked.
	wxTEST_DIALOG(Open(LVSampleFrm::ID_RECOGNIZE, files), ExpectNoDialog().Optional());
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	EXPECT_EQ(Enabled(), RecognizeCommands);
	EXPECT_EQ(SelectedTool(), LVSampleFrm::ID_PAN_TOOL);
	EXPECT_TRUE(HelpPage().EndsWith(wxS("recognize.html"))) << HelpPage();
	EXPECT_EQ(Status(0), wxS("No objects found"));
}

// Whatever is typed into the frame box, it ends showing the number of the
// frame on screen: a number past the count shows the last frame, and text
// that names no frame puts the current number back.
TEST_F(FrameTest, TheFrameBoxShowsTheFrameOnScreenWhateverIsTyped)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png", Samples + "box_in_scene.png", Samples + "pic1.png"});
	const struct
	{
		const char *typed;
		int shown;
	} cases[] = {
		{"3000000000", 3}, {"4294967297", 3}, {"2147483648", 3}, {"99999", 3},
		{"123456789012345678901234567890", 3}, {"0", 2}, {"-5", 2}, {"abc", 2}, {"12x", 2}, {"", 2},
		{"-4294967295", 2}, {"1", 1},
	};
	wxComboBox &box = *frame_->GetFrameNumber();
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.typed);
		frame_->ShowFrame(1);
		box.SetValue(wxString::FromUTF8(c.typed));
		Command(LVSampleFrm::ID_FRAME_NUMBER, wxEVT_TEXT_ENTER);
		EXPECT_EQ(frame_->GetFrameIndex(), c.shown - 1);
		EXPECT_EQ(box.GetValue(), wxString::Format(wxS("%d"), c.shown));
		EXPECT_TRUE(Status(1).StartsWith(wxString::Format(wxS("(%d / 3) "), c.shown))) << Status(1);
	}
}

TEST_F(FrameTest, ClosingAsksToSaveTheModelBeingLearned)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	// Space while nothing captures is left to the window with the focus.
	wxCommandEvent space(wxEVT_MENU, LVSampleFrm::ID_FINISH_CAPTURE);
	space.SetEventObject(frame_);
	EXPECT_FALSE(frame_->ProcessWindowEvent(space));

	const wxString question = wxS("Do you want to save the model?"), caption = wxS("Model close");
	wxTEST_DIALOG(frame_->Close(), ExpectMessage(question, caption, wxYES_NO | wxCANCEL, wxID_CANCEL));
	EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame_));
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	// E&xit closes the same way; No closes without saving.
	wxTEST_DIALOG(Command(LVSampleFrm::ID_EXIT), ExpectMessage(question, caption, wxYES_NO | wxCANCEL, wxID_NO));
	EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame_));
	EXPECT_EQ(Rows(), "");
	EXPECT_TRUE(wxConfigBase::Get()->ReadBool(wxS("ShowHowToHelp"), false));
	wxTheApp->ProcessIdle();
	frame_ = nullptr;
}

TEST_F(FrameTest, ToolsMenuAndToolbarAlwaysAgree)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	ASSERT_EQ(SelectedTool(), LVSampleFrm::ID_SHAPE_TOOL);
	// A click on a radio tool toggles it, then sends its command.
	for (int id : {LVSampleFrm::ID_TRANSFORM_TOOL, LVSampleFrm::ID_PAN_TOOL})
	{
		frame_->GetToolsToolbar()->ToggleTool(id, true);
		Command(id);
		EXPECT_EQ(SelectedTool(), id);
	}
	// A menu choice checks its item, then sends its command.
	frame_->GetMenuBar()->Check(LVSampleFrm::ID_SHAPE_TOOL, true);
	Command(LVSampleFrm::ID_SHAPE_TOOL);
	EXPECT_EQ(SelectedTool(), LVSampleFrm::ID_SHAPE_TOOL);
	frame_->SelectTool(LVSampleFrm::ID_TRANSFORM_TOOL);
	EXPECT_EQ(SelectedTool(), LVSampleFrm::ID_TRANSFORM_TOOL);
}

// A modal dialog (the camera's, the options) disables the frame while it
// shows; afterwards the tools look as enabled as their commands are.
TEST_F(FrameTest, ToolsLookAsEnabledAsTheirCommandsAfterAModalDialog)
{
	EXPECT_EQ(Enabled(), IdleCommands);
	{
		const wxWindowDisabler modal;
	}
	EXPECT_EQ(Enabled(), IdleCommands);
	Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box.png"});
	{
		const wxWindowDisabler modal;
	}
	EXPECT_EQ(Enabled(), RecognizeCommands);
}

// A tooltip shows its text as it is: "&Next" would show the ampersand.
TEST_F(FrameTest, ToolTipsShowTheLabelsWithoutMnemonics)
{
	wxToolBar &toolbar = *frame_->GetNavigateToolbar();
	int buttons = 0;
	for (size_t i = 0; i < toolbar.GetToolsCount(); ++i)
	{
		const wxToolBarToolBase *pTool = toolbar.GetToolByPos(static_cast<int>(i));
		if (!pTool->IsButton()) continue;
		++buttons;
		EXPECT_EQ(pTool->GetShortHelp(), wxStripMenuCodes(pTool->GetLabel(), wxStrip_Mnemonics)) << pTool->GetLabel();
		EXPECT_EQ(pTool->GetShortHelp().find('&'), wxString::npos) << pTool->GetShortHelp();
	}
	EXPECT_EQ(buttons, 8);
	EXPECT_EQ(toolbar.GetToolShortHelp(LVSampleFrm::ID_NEXT), wxS("Next"));
	EXPECT_EQ(toolbar.GetToolShortHelp(LVSampleFrm::ID_PLAY), wxS("Play"));
	EXPECT_EQ(toolbar.GetToolLongHelp(LVSampleFrm::ID_NEXT), wxS("Go to next image"));
}

TEST_F(FrameTest, ZoomStepsThroughTheFixedLevels)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	struct Case
	{
		double from;
		int command;
		double to;
	};
	const Case cases[] = {
		{0.7, LVSampleFrm::ID_ZOOM_IN, 1.0},
		{0.7, LVSampleFrm::ID_ZOOM_OUT, 0.25},
		{0.375, LVSampleFrm::ID_ZOOM_IN, 0.5},
		{4.0, LVSampleFrm::ID_ZOOM_IN, 4.0},
		{0.25, LVSampleFrm::ID_ZOOM_OUT, 0.25},
		{1.0, LVSampleFrm::ID_ZOOM_IN, 2.0},
		{3.4, LVSampleFrm::ID_ZOOM_OUT, 2.0},
	};
	for (const Case &c : cases)
	{
		frame_->GetView()->SetZoom(c.from);
		Command(c.command);
		EXPECT_DOUBLE_EQ(frame_->GetView()->GetZoom(), c.to) << c.from;
	}
}

// After the user worked in the database list or the help, a click in the
// picture brings the keys back to it: the outline in progress takes Escape.
TEST_F(FrameTest, ClickInThePictureTakesTheKeysBackFromThePanes)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	LVView &view = *frame_->GetView();
	const auto &tool = *static_cast<DrawSelectionTool *>(view.GetTool());
	wxUIActionSimulator input;
	const auto click = [&](wxWindow &window, const wxPoint &point)
	{
		input.MouseMove(window.ClientToScreen(point));
		Settle();
		input.MouseClick();
		Settle();
	};
	wxWindow &models = *frame_->GetModelList(), &help = *frame_->GetHelpWindow()->GetHtmlWindow();
	// The list takes the focus with a click, the help as Tab gives it.
	const std::pair<wxWindow *, std::function<void()>> panes[] = {
		{&models, [&] { click(models, wxPoint(models.GetClientSize().x / 2, models.GetClientSize().y - 10)); }},
		{&help, [&] { help.SetFocus(); }}};
	// Each time elsewhere: two clicks on one spot would make a double-click.
	wxPoint spot = view.GetPictureRect().GetTopLeft() + wxPoint(40, 40);
	for (const auto &[pPane, focus] : panes)
	{
		focus();
		Settle();
		ASSERT_EQ(wxWindow::FindFocus(), pPane) << pPane->GetName();
		click(view, spot += wxPoint(60, 0));
		EXPECT_EQ(wxWindow::FindFocus(), &view) << pPane->GetName();
		ASSERT_EQ(tool.GetPoints().size(), 1u);
		input.Char(WXK_ESCAPE);
		Settle();
		EXPECT_TRUE(tool.GetPoints().empty()) << pPane->GetName();
	}
}

// The room GTK gives the text of a combo box, beside its drop-down button,
// and the width of the text laid out in it, in pixels.  Asked of the
// toolkit the program runs on, which the process has loaded already.
std::pair<int, int> TextRoom(wxComboBox &box)
{
	struct Area
	{
		int x, y, width, height;
	};
	const auto child = reinterpret_cast<void *(*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
	const auto textArea = reinterpret_cast<void (*)(void *, Area *)>(dlsym(RTLD_DEFAULT, "gtk_entry_get_text_area"));
	const auto layout = reinterpret_cast<void *(*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_entry_get_layout"));
	const auto pixelSize =
		reinterpret_cast<void (*)(void *, int *, int *)>(dlsym(RTLD_DEFAULT, "pango_layout_get_pixel_size"));
	if (!child || !textArea || !layout || !pixelSize) return {-1, -1};
	void *pEntry = child(box.GetHandle());
	Area area{};
	textArea(pEntry, &area);
	int width = 0, height = 0;
	pixelSize(layout(pEntry), &width, &height);
	return {area.width, width};
}

TEST_F(FrameTest, FrameNumberBoxShowsTheLargestNumberWhole)
{
	for (const int count : {30, 1000, 3})
	{
		Open(LVSampleFrm::ID_LEARN, std::vector<std::string>(static_cast<size_t>(count), Samples + "box.png"));
		frame_->ShowFrame(count - 1);
		Settle();
		wxComboBox &box = *frame_->GetFrameNumber();
		ASSERT_EQ(box.GetValue(), wxString::Format(wxS("%d"), count));
		const auto [room, text] = TextRoom(box);
		ASSERT_GT(text, 0) << count;
		EXPECT_GE(room, text) << count;
		EXPECT_GE(box.GetSize().x, LVSampleFrm::FrameNumberWidth) << count;
	}
}

TEST_F(FrameTest, OutlinedBoxIsStoredFoundUncheckedAndRemoved)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	// The shape tool draws the outline: four corners, then the first again.
	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	ASSERT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);

	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	EXPECT_EQ(Rows(), "cup");
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_EQ(Enabled(), IdleCommands);
	wxCheckListBox &models = *frame_->GetModelList();
	ASSERT_EQ(models.GetCount(), 1u);
	EXPECT_EQ(models.GetString(0), wxS("cup"));
	EXPECT_TRUE(models.IsChecked(0));

	Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box_in_scene.png"});
	EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));

	// Unchecking takes the model out of recognition; checking puts it back.
	for (bool checked : {false, true})
	{
		models.Check(0, checked);
		wxCommandEvent toggled(wxEVT_CHECKLISTBOX, LVSampleFrm::ID_MODEL_LIST);
		toggled.SetInt(0);
		toggled.SetEventObject(&models);
		models.ProcessWindowEvent(toggled);
		EXPECT_EQ(frame_->GetDatabase().GetRecord(0).checked, checked);
		EXPECT_EQ(Status(0), checked ? wxS("Found 1 object(s)") : wxS("No objects found"));
	}

	// Nothing selected, then No: nothing changes.
	models.SetSelection(wxNOT_FOUND);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_REMOVE_FROM_DATABASE),
		ExpectMessage(wxS("Please select a model from model database."), wxS("Message"), wxOK, wxID_OK));
	models.SetSelection(0);
	const wxString question = wxS("Do you want to remove selected model from the database?");
	wxTEST_DIALOG(Command(LVSampleFrm::ID_REMOVE_FROM_DATABASE),
		ExpectMessage(question, wxS("Remove model"), wxYES_NO, wxID_NO));
	EXPECT_EQ(Rows(), "cup");
	wxTEST_DIALOG(Command(LVSampleFrm::ID_REMOVE_FROM_DATABASE),
		ExpectMessage(question, wxS("Remove model"), wxYES_NO, wxID_YES));
	EXPECT_EQ(Rows(), "");
	EXPECT_EQ(models.GetCount(), 0u);
	EXPECT_EQ(Status(0), wxS("No objects found"));
	EXPECT_EQ(theEngine->GetRecognition()->GetModelIds(nullptr), 0);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_CLEAR_DATABASE),
		ExpectMessage(wxS("There are no models in the database."), wxS("Message"), wxOK, wxID_OK));
}

// The data folder and the database file belong to another user: adding,
// removing and clearing each say which file cannot be written, why and
// what to do, and the model being learned stays open.  Once this user may
// write them, the model goes in without a restart.
TEST_F(FrameTest, ADatabaseThisUserCannotWriteSaysWhichFileWhyAndWhatToDo)
{
	const auto outlineBox = [this]
	{
		Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
		for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
			ClickPicture(corner.x, corner.y);
		ASSERT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);
	};
	outlineBox();
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	const std::string folder(GetDataDirectory().utf8_str()), path = folder + "/Lumivane.db";
	ASSERT_EQ(chmod(path.c_str(), 0444), 0);
	ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
	ScopedPermissionChecks permissions;
	// Opened as the program opens at its start, for reading only.
	Restart();
	ASSERT_EQ(frame_->GetModelList()->GetCount(), 1u);
	const wxString refusal = wxS("The model database cannot be written, so models cannot be saved, removed or "
		"cleared.\n\nFile: ") + wxString(path) + wxS("\nReason: the file cannot be written: Permission denied\n\n"
		"Give this user permission to write the file and its folder, or run the program as the user who owns them. "
		"Then try again.");

	outlineBox();
	wxString shown;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectAnyMessage(&shown));
	EXPECT_EQ(shown, refusal);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	EXPECT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);
	frame_->GetModelList()->SetSelection(0);
	for (int command : {LVSampleFrm::ID_REMOVE_FROM_DATABASE, LVSampleFrm::ID_CLEAR_DATABASE})
	{
		shown.clear();
		wxTEST_DIALOG(Command(command), ExpectAnyMessage(&shown));
		EXPECT_EQ(shown, refusal) << command;
	}
	EXPECT_EQ(Rows(), "cup");

	ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
	ASSERT_EQ(chmod(path.c_str(), 0600), 0);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("box")));
	EXPECT_EQ(Rows(), "cup\nbox");
}

// Two models of one object both find it in the scene: each label stands
// where it can be read, apart from the other and inside the picture.
TEST_F(FrameTest, TwoModelsOfOneObjectLabelItReadably)
{
	for (const wxString identifier : {wxS("cup"), wxS("box")})
	{
		wxTEST_DIALOG(Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"}), ExpectNoDialog().Optional());
		for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
			ClickPicture(corner.x, corner.y);
		ASSERT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);
		wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(identifier));
	}
	EXPECT_EQ(Rows(), "cup\nbox");
	wxTEST_DIALOG(Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box_in_scene.png"}), ExpectNoDialog().Optional());
	ASSERT_EQ(Status(0), wxS("Found 2 object(s)"));
	LVView &view = *frame_->GetView();
	const wxSize client = view.GetClientSize();
	wxBitmap bitmap(client.x, client.y, 24);
	{
		wxMemoryDC dc(bitmap);
		view.Render(dc);
	}
	const std::vector<PlacedText> &labels = view.GetDrawnLabels();
	ASSERT_EQ(labels.size(), 2u);
	EXPECT_TRUE(labels[0].text.StartsWith(wxS("cup (")));
	EXPECT_TRUE(labels[1].text.StartsWith(wxS("box (")));
	ExpectInsideAndApart({labels[0].rect, labels[1].rect}, wxRect(0, 0, view.GetImageWidth(), view.GetImageHeight()));
}

// An outline drawn wholly beside the picture holds nothing to learn, and
// saving says so, not that no shape was drawn; an outline over the picture
// then saves as ever.
TEST_F(FrameTest, AnOutlineBesideThePictureIsSaidToHoldNothingOfIt)
{
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	ASSERT_EQ(frame_->GetView()->GetImageWidth(), 324);
	for (const wxPoint &corner : {wxPoint(340, 20), wxPoint(420, 20), wxPoint(420, 120), wxPoint(340, 120), wxPoint(340, 20)})
		ClickPicture(corner.x, corner.y);
	ASSERT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE),
		ExpectMessage(wxS("Nothing of the picture is inside the outline. Please draw it over the object in the picture."),
			wxS("Message"), wxOK, wxID_OK));
	EXPECT_EQ(Rows(), "");
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));

	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	EXPECT_EQ(Rows(), "cup");
}

// Rescale factors of 0 stored by an earlier run (each an empty working
// image): the frame starts with the engine's own, and a model learned then
// is found as ever.
TEST_F(FrameTest, StoredRescaleFactorsOfZeroStillLearnAndRecognise)
{
	frame_->Destroy();
	wxTheApp->ProcessIdle();
	wxConfigBase::Get()->Write(wxS("LrnImageRescaleFactor"), 0.0);
	wxConfigBase::Get()->Write(wxS("RecImageRescaleFactor"), 0.0);
	theEngine->SetParameter<NDouble>(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, 0.5);
	frame_ = new LVSampleFrm(wxString());
	WxTest::TuneEngineForSamples(theEngine->GetHandle());
	frame_->Show();
	Settle();
	EXPECT_EQ(theEngine->GetParameter<NDouble>(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 1.0);
	EXPECT_EQ(theEngine->GetParameter<NDouble>(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR), 1.0);

	wxTEST_DIALOG(Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"}), ExpectNoDialog().Optional());
	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	ASSERT_EQ(frame_->GetTask()->GetShapes()->GetCount(), 1);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	EXPECT_EQ(Rows(), "cup");
	wxTEST_DIALOG(Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box_in_scene.png"}), ExpectNoDialog().Optional());
	EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));
}

// Answers a message box of caption "Message", checking that its text holds
// each of parts.
class ExpectMessageSaying : public wxExpectModalBase<wxMessageDialog, ExpectMessageSaying>
{
public:
	explicit ExpectMessageSaying(std::vector<wxString> parts) : parts_(std::move(parts)) {}

protected:
	int OnInvoked(wxMessageDialog *pDialog) const override
	{
		for (const wxString &part : parts_)
			EXPECT_NE(pDialog->GetMessage().find(part), wxString::npos) << part << " in " << pDialog->GetMessage();
		EXPECT_EQ(pDialog->GetTitle(), wxS("Message"));
		return wxID_OK;
	}

private:
	std::vector<wxString> parts_;
};

// The cut database of the shared cases, whose header still counts the
// pages it lost, is refused whole at the open.  This one's header counts
// the pages left: it opens, and the damage shows only when the rows run
// into the lost pages, after the models of the first ones.
namespace
{

void WriteDatabaseCutAmongItsRows(const std::string &path)
{
	for (const DamagedDatabase &damage : DamagedDatabases)
		if (std::string(damage.name) == "truncated") damage.make(path);
	std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
	unsigned char header[32] = {};
	file.read(reinterpret_cast<char *>(header), sizeof header);
	const size_t pageSize = static_cast<size_t>(header[16]) << 8 | header[17];
	ASSERT_TRUE(file && pageSize >= 512);
	const auto pages = static_cast<uint32_t>((std::filesystem::file_size(path) + pageSize - 1) / pageSize);
	const char count[4] = {static_cast<char>(pages >> 24), static_cast<char>(pages >> 16), static_cast<char>(pages >> 8),
		static_cast<char>(pages)};
	file.seekp(28);
	file.write(count, sizeof count);
}

}

// A model database that could not be opened or read: saving a learned
// model says which file it is and what to do, keeps the model in Learn,
// and leaves the file as it was, byte for byte.
TEST_F(FrameTest, SavingIntoADamagedDatabaseSaysWhatToDoAndLeavesTheFile)
{
	std::vector<DamagedDatabase> damages(std::begin(DamagedDatabases), std::end(DamagedDatabases));
	damages.push_back({"cut among its rows", WriteDatabaseCutAmongItsRows});
	for (const DamagedDatabase &damage : damages)
	{
		SCOPED_TRACE(damage.name);
		wxString shown;
		const KeptDatabase kept = StartOnDamagedDatabase(damage, &shown);
		const std::string &path = kept.path, &copy = kept.copy;
		EXPECT_FALSE(frame_->GetDatabase().IsOpen());

		Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
		for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
			ClickPicture(corner.x, corner.y);
		const std::vector<wxString> advice = {wxString(path), wxS("move this file to another folder"),
			wxS("start the program again")};
		// No identifier is asked for what cannot be stored.
		wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectMessageSaying(advice));
		EXPECT_NE(frame_->GetTask(), nullptr);
		EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
		// The models read before the damage are listed, those sqlite3 reads
		// of the file before it fails: none but for the file cut among its
		// rows, whose models cannot be removed either.
		std::string listed;
		for (const wxString &row : frame_->GetModelList()->GetStrings())
			listed += (listed.empty() ? "" : "\n") + std::string(row.utf8_str());
		EXPECT_EQ(listed, Capture("sqlite3 -batch " + copy + " 'SELECT TemplateId FROM Templates' 2>/dev/null"));
		const bool keepsModels = damage.make == WriteDatabaseCutAmongItsRows;
		ASSERT_EQ(frame_->GetModelList()->GetCount() > 0, keepsModels) << listed;
		if (keepsModels)
		{
			frame_->GetModelList()->SetSelection(0);
			wxTEST_DIALOG(Command(LVSampleFrm::ID_REMOVE_FROM_DATABASE), ExpectMessageSaying(advice));
			wxTEST_DIALOG(Command(LVSampleFrm::ID_CLEAR_DATABASE), ExpectMessageSaying(advice));
		}
		// Closing: the model is not saved, and nothing touched the file.
		wxTEST_DIALOG(frame_->Close(), ExpectMessage(wxS("Do you want to save the model?"), wxS("Model close"),
										   wxYES_NO | wxCANCEL, wxID_NO));
		ExpectDatabaseUntouched(kept);
	}
}

// The listener of the check boxes hears a checked model go before its
// record does, so that recognition never keeps a model of a deleted row.
TEST_F(FrameTest, RemovedAndClearedModelsAreUncheckedFirst)
{
	ModelDatabase &database = frame_->GetDatabase();
	for (const char *name : {"a", "b", "c"}) database.Insert(wxString(name), "blob", 4);
	wxCheckListBox &models = *frame_->GetModelList();
	ASSERT_EQ(models.GetCount(), 3u);
	models.Check(1, false);
	database.GetRecord(1).checked = false;
	CheckSpy spy(database);
	database.SetCheckedChangedListener(&spy);

	models.SetSelection(2);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_REMOVE_FROM_DATABASE),
		ExpectMessage(wxS("Do you want to remove selected model from the database?"), wxS("Remove model"), wxYES_NO,
			wxID_YES));
	EXPECT_EQ(spy.calls, (std::vector<CheckSpy::Call>{{2, false, 3}}));
	EXPECT_EQ(Rows(), "a\nb");

	const wxString question = wxS("Do you want to remove all models from the database?");
	wxTEST_DIALOG(Command(LVSampleFrm::ID_CLEAR_DATABASE), ExpectMessage(question, wxS("Clear database"), wxYES_NO, wxID_NO));
	EXPECT_EQ(Rows(), "a\nb");
	wxTEST_DIALOG(Command(LVSampleFrm::ID_CLEAR_DATABASE), ExpectMessage(question, wxS("Clear database"), wxYES_NO, wxID_YES));
	EXPECT_EQ(spy.calls, (std::vector<CheckSpy::Call>{{2, false, 3}, {0, false, 2}}));
	EXPECT_EQ(Rows(), "");
	EXPECT_EQ(models.GetCount(), 0u);
	database.SetCheckedChangedListener(nullptr);
}

// Remove and Clear on a model database that could not be opened say so, as
// saving does, and not that no model is selected or there are none: the
// file may hold models the list does not show.  The file stays as it was,
// byte for byte.
TEST_F(FrameTest, RemoveAndClearOnADatabaseThatCouldNotBeOpenedSaySoAndLeaveTheFile)
{
	for (const DamagedDatabase &damage : DamagedDatabases)
	{
		SCOPED_TRACE(damage.name);
		wxString started;
		const KeptDatabase kept = StartOnDamagedDatabase(damage, &started);
		const std::string &path = kept.path;
		ASSERT_FALSE(frame_->GetDatabase().IsOpen());
		ASSERT_EQ(frame_->GetModelList()->GetSelection(), wxNOT_FOUND);

		for (const int command : {LVSampleFrm::ID_REMOVE_FROM_DATABASE, LVSampleFrm::ID_CLEAR_DATABASE})
		{
			SCOPED_TRACE(command);
			wxString shown;
			wxTEST_DIALOG(Command(command), ExpectAnyMessage(&shown));
			EXPECT_TRUE(shown.StartsWith(wxS("The model database could not be opened, so models cannot be saved, "
											 "removed or cleared.\n\nFile: ") + wxString(path) + wxS("\nReason: ")))
				<< shown;
			EXPECT_NE(shown.find(wxS("move this file to another folder")), wxString::npos) << shown;
			// Saving a model says the same.
			EXPECT_EQ(shown, frame_->GetDatabase().GetUnavailableText());
		}

		ASSERT_TRUE(frame_->Close());
		ExpectDatabaseUntouched(kept);
	}
}

// The message of a frame that fails to load: the fixed text, then the
// frame's name and what went wrong.
// What a frame that fails says first: of a file that is gone, and of one
// that is there but cannot be read at that frame.
const wxString LoadFailure = wxS("Failed to load frame. Most likely the file was not found or format is invalid.");
const wxString UnreadableFrame = wxS("Failed to load frame. The file is there, but this frame of it cannot be read.");

// Answers the failure message of a frame, checking its text, and notes
// whether playback ran while it showed.
class ExpectLoadFailure : public wxExpectModalBase<wxMessageDialog, ExpectLoadFailure>
{
public:
	ExpectLoadFailure(LVSampleFrm *pFrame, const wxString &start, bool *pRunning = nullptr)
		: pFrame_(pFrame), start_(start), pRunning_(pRunning)
	{
	}

protected:
	int OnInvoked(wxMessageDialog *pDialog) const override
	{
		EXPECT_TRUE(pDialog->GetMessage().StartsWith(start_)) << pDialog->GetMessage();
		EXPECT_EQ(pDialog->GetTitle(), wxS("Message"));
		if (pRunning_) *pRunning_ = pFrame_->GetTimer().IsRunning();
		return wxID_OK;
	}

private:
	LVSampleFrm *pFrame_;
	wxString start_;
	bool *pRunning_;
};

// A frame that fails to load during playback is reported once, with no
// playback running under the box, and ends the playback there; Play goes
// on past it, and each step by hand onto it reports it again.
TEST_F(FrameTest, AFrameThatFailsToLoadIsReportedAndEndsPlayback)
{
	const std::vector<std::string> files = {Samples + "box.png", Samples + "box_in_scene.png", Samples + "box.png"};
	Open<BrokenSecondFrame>(LVSampleFrm::ID_RECOGNIZE, files);
	const wxString failure = UnreadableFrame + wxS("\n\n") + wxString(files[1]);
	wxTimerEvent tick(frame_->GetTimer());
	for (int playback = 0; playback < 2; ++playback)
	{
		SCOPED_TRACE(playback);
		frame_->ShowFrame(0);
		Command(LVSampleFrm::ID_PLAY);
		bool runningAtMessage = true;
		wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectLoadFailure(frame_, failure, &runningAtMessage));
		EXPECT_FALSE(runningAtMessage);
		EXPECT_FALSE(frame_->GetTimer().IsRunning());
		EXPECT_EQ(frame_->GetFrameIndex(), 1);
		EXPECT_EQ(Status(0), wxS("Error while loading frame."));
		EXPECT_EQ(Status(1), wxString("(2 / 3) " + files[1]));
		EXPECT_EQ(frame_->GetView()->GetShapes(), nullptr);
		// A tick the toolkit still had queued does nothing.
		wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
		EXPECT_EQ(frame_->GetFrameIndex(), 1);
		Command(LVSampleFrm::ID_PLAY);
		wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
		EXPECT_EQ(frame_->GetFrameIndex(), 2);
		EXPECT_EQ(Status(0), wxS("No objects found"));
		Command(LVSampleFrm::ID_STOP);
	}
	wxTEST_DIALOG(Command(LVSampleFrm::ID_PREVIOUS), ExpectLoadFailure(frame_, failure));
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
}

// A still picture of the kinds the kit's JPEG reader does or does not take,
// written by ImageMagick from box.png, stepped onto as the second of two:
// one in CMYK colours (the kit has no such pixel format) is named as such
// with what to do, and not called a frame; the others are shown, or fail
// with the general text.  ImageMagick's own reading of the file's colour
// space is the oracle of which kind the file is.
struct StillPicture
{
	const char *name;
	// How convert writes the file (its output prefix), or NULL for bytes
	// that begin as a JPEG does and hold none.
	const char *options;
	// What identify says of its colour space; empty where it reads none.
	const char *colourSpace;
	// The start of the failure box, empty when the picture is shown.
	const wxChar *failure;
};

void PrintTo(const StillPicture &picture, std::ostream *pOut)
{
	*pOut << picture.name;
}

const wxChar CmykPicture[] = wxS("Failed to load picture. It is a JPEG picture in CMYK colours, which this program "
								 "cannot read: convert it to RGB colours (an image editor can) and load it again.");

class StillPictureTest : public FrameTest, public ::testing::WithParamInterface<StillPicture>
{
};

TEST_P(StillPictureTest, IsShownOrNamedWithWhatToDo)
{
	const StillPicture &c = GetParam();
	const std::string path = home_.Path() + "/picture.jpg";
	if (c.options)
	{
		ASSERT_EQ(std::system(("convert " + Samples + "box.png " + c.options + "'" + path + "'").c_str()), 0);
		EXPECT_EQ(Capture("identify -format '%[colorspace]' '" + path + "'"), c.colourSpace);
	}
	else
	{
		std::ofstream file(path, std::ios::binary);
		file << "\xFF\xD8\xFF\xE0";
		for (int i = 0; i < 5000; ++i) file.put(static_cast<char>((i * 7919 + 13) % 251));
	}
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png", path});
	if (c.failure)
	{
		wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT),
			ExpectLoadFailure(frame_, wxString(c.failure) + wxS("\n\n") + wxString(path) + wxS(": ")));
		EXPECT_EQ(Status(0), wxS("Error while loading frame."));
	}
	else
	{
		wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
		EXPECT_EQ(frame_->GetView()->GetImageWidth(), 324);
	}
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StillPictureTest,
	::testing::Values(StillPicture{"CmykJpeg", "-colorspace CMYK JPEG:", "CMYK", CmykPicture},
		StillPicture{"GreyJpeg", "JPEG:", "Gray", nullptr},
		StillPicture{"RgbJpeg", "-type TrueColor JPEG:", "sRGB", nullptr},
		StillPicture{"NoPictureInside", nullptr, "", UnreadableFrame.wx_str()}),
	[](const ::testing::TestParamInfo<StillPicture> &info) { return std::string(info.param.name); });

TEST_F(FrameTest, AnUnreadableFileAmongOthersIsSteppedPlayedAndJumpedPast)
{
	// Bytes of no image format, between two pictures.
	const std::string broken = home_.Path() + "/broken.png";
	{
		std::ofstream file(broken, std::ios::binary);
		for (int i = 0; i < 5000; ++i) file.put(static_cast<char>((i * 7919 + 13) % 251));
	}
	const std::vector<std::string> files = {Samples + "box.png", broken, Samples + "box_in_scene.png"};
	Open(LVSampleFrm::ID_LEARN, files);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	EXPECT_EQ(Status(1), wxString("(1 / 3) " + files[0]));
	const wxString failure = UnreadableFrame + wxS("\n\n") + wxString(broken) + wxS(": ");

	// Next.
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectLoadFailure(frame_, failure));
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
	EXPECT_EQ(Status(0), wxS("Error while loading frame."));
	EXPECT_EQ(Status(1), wxString("(2 / 3) " + broken));
	EXPECT_EQ(frame_->GetFrameNumber()->GetValue(), wxS("2"));
	EXPECT_EQ(frame_->GetView()->GetShapes(), nullptr);
	Command(LVSampleFrm::ID_NEXT);
	EXPECT_EQ(frame_->GetFrameIndex(), 2);
	EXPECT_EQ(Status(1), wxString("(3 / 3) " + files[2]));
	EXPECT_EQ(frame_->GetView()->GetImageWidth(), 512);

	// The frame-number box, both ways.
	frame_->GetFrameNumber()->SetValue(wxS("2"));
	wxTEST_DIALOG(Command(LVSampleFrm::ID_FRAME_NUMBER, wxEVT_TEXT_ENTER), ExpectLoadFailure(frame_, failure));
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
	frame_->GetFrameNumber()->SetValue(wxS("1"));
	Command(LVSampleFrm::ID_FRAME_NUMBER, wxEVT_TEXT_ENTER);
	EXPECT_EQ(frame_->GetFrameIndex(), 0);

	// Play, on the toolkit's own timer: it stops at the broken file, and
	// played again goes on from there to the end.  Stop is pressed at the
	// first tick after the goal, before that tick shows another frame: on a
	// loaded machine a frame takes longer than a tick, one yield runs tick
	// after tick, and playback would go round to the broken file again.
	const auto playUntil = [&](const std::function<bool()> &done)
	{
		const auto stopAtGoal = [&](wxTimerEvent &tick)
		{
			if (done())
				Command(LVSampleFrm::ID_STOP);
			else
				tick.Skip();
		};
		frame_->Bind(wxEVT_TIMER, stopAtGoal);
		Command(LVSampleFrm::ID_PLAY);
		for (int i = 0; i < 2000 && !done(); ++i)
		{
			wxMilliSleep(5);
			wxTheApp->Yield(true);
		}
		Command(LVSampleFrm::ID_STOP);
		frame_->Unbind(wxEVT_TIMER, stopAtGoal);
	};
	wxTEST_DIALOG(playUntil([&] { return !frame_->GetTimer().IsRunning(); }), ExpectLoadFailure(frame_, failure));
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
	wxTEST_DIALOG(playUntil([&] { return frame_->GetFrameIndex() == 2; }), ExpectNoDialog().Optional());
	EXPECT_EQ(frame_->GetFrameIndex(), 2);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
}

// A picture removed after the source was loaded: "not found" is the case.
TEST_F(FrameTest, AFileThatWentSaysItWasNotFound)
{
	const std::string gone = home_.Path() + "/gone.png";
	ASSERT_EQ(std::system(("cp " + Samples + "box.png '" + gone + "'").c_str()), 0);
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png", gone});
	ASSERT_EQ(std::remove(gone.c_str()), 0);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectLoadFailure(frame_, LoadFailure + wxS("\n\n") + wxString(gone)));
	EXPECT_EQ(frame_->GetFrameIndex(), 1);
}

// An H.264 MP4 clip of 640x480 frames at 30 a second, some 4,200 bytes
// each, its index before its data or after it, cut after size bytes.
bool MakeCutClip(const std::string &path, int frames, bool indexFirst, int size)
{
	// ffmpeg tells the container by the name's extension.
	const std::string whole = path + ".whole" + path.substr(path.rfind('.'));
	return Capture("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v " + std::to_string(frames) +
			   " -c:v libx264 -pix_fmt yuv420p -b:v 1M -minrate 1M -maxrate 1M -bufsize 500k -x264-params nal-hrd=cbr " +
			   (indexFirst ? "-movflags +faststart " : "") + whole + " && head -c " + std::to_string(size) + " " +
			   whole + " > " + path + " && echo made") == "made";
}

// A video the user picked, without the native dialog.
class PickedVideo : public VideoLoader
{
public:
	explicit PickedVideo(const std::vector<std::string> &paths) : VideoLoader(wxString(paths.at(0))) {}
	bool Open(wxWindow *) override { return true; }
};

// A video cut short, as a download that stopped gives: an MP4 whose index
// still lists all 180 frames, a Matroska file whose length still says 180,
// its data ending among them.  The frames before the cut still show,
// before and after it.  The first frame past the end, reached by a step, by
// playback or by a jump, tells once that the file is cut short, and
// playback stops there; from then on the count is the frames the file
// holds, in the source and in the status bar, and the last of them shows.
class CutVideoTest : public FrameTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(CutVideoTest, CountsTheFramesTheFileHoldsOnceItSaidItIsCutShort)
{
	const std::string cut = home_.Path() + "/cut." + GetParam();
	ASSERT_TRUE(MakeCutClip(cut, 180, true, 370000));
	// What ffmpeg decodes of it: the frames before the cut.
	const int decoded = std::stoi(Capture("ffprobe -v quiet -select_streams v -count_frames -show_entries "
										  "stream=nb_read_frames -of csv=p=0 " + cut));
	ASSERT_GT(decoded, 60);
	ASSERT_LT(decoded, 110);
	const auto show = [&](int number)
	{
		TypeFrameNumber(number);
		EXPECT_EQ(frame_->GetFrameIndex(), number - 1);
	};
	const auto expectShown = [&](int number, int count)
	{
		SCOPED_TRACE(number);
		wxTEST_DIALOG(show(number), ExpectNoDialog().Optional());
		EXPECT_EQ(frame_->GetView()->GetImageWidth(), 640);
		EXPECT_EQ(Status(0), wxS("No objects found"));
		EXPECT_EQ(Status(1), wxString::Format(wxS("(%d / %d) %s"), number, count, cut));
	};
	// Where the file ends: the last frame it holds shows, under the count
	// of the frames it holds, and playback stopped.
	const auto expectEnd = [&]
	{
		EXPECT_EQ(frame_->GetFrameIndex(), decoded - 1);
		EXPECT_EQ(frame_->GetSource()->GetCount(), decoded);
		EXPECT_EQ(frame_->GetView()->GetImageWidth(), 640);
		EXPECT_EQ(Status(1), wxString::Format(wxS("(%d / %d) %s"), decoded, decoded, cut));
		EXPECT_FALSE(frame_->GetTimer().IsRunning());
	};
	// The last frame the file holds is shown, and the message says so.
	const wxString failure = wxString::Format(wxS("The video ends before the frame asked for: the file is cut short "
												  "after frame %d, which is shown.\n\n%s: The file is cut short: "),
		decoded, wxString(cut));
	wxTimerEvent tick(frame_->GetTimer());

	// A step past the end.
	Open<PickedVideo>(LVSampleFrm::ID_RECOGNIZE, {cut});
	ASSERT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	ASSERT_EQ(frame_->GetSource()->GetCount(), 180);
	for (const int number : {51, 1, 2, decoded}) expectShown(number, 180);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectLoadFailure(frame_, failure));
	expectEnd();
	for (const int number : {51, 1, decoded}) expectShown(number, decoded);

	// Played on to the end: one message, and playback stops.
	Open<PickedVideo>(LVSampleFrm::ID_RECOGNIZE, {cut});
	ASSERT_EQ(frame_->GetSource()->GetCount(), 180);
	expectShown(decoded - 1, 180);
	Command(LVSampleFrm::ID_PLAY);
	wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
	EXPECT_EQ(frame_->GetFrameIndex(), decoded - 1);
	bool runningAtMessage = true;
	wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectLoadFailure(frame_, failure, &runningAtMessage));
	EXPECT_FALSE(runningAtMessage);
	expectEnd();
	for (int i = 0; i < 3; ++i) wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
	expectEnd();

	// A jump past the end.
	Open<PickedVideo>(LVSampleFrm::ID_RECOGNIZE, {cut});
	ASSERT_EQ(frame_->GetSource()->GetCount(), 180);
	wxTEST_DIALOG(TypeFrameNumber(121), ExpectLoadFailure(frame_, failure));
	expectEnd();
	expectShown(1, decoded);
}

INSTANTIATE_TEST_SUITE_P(Containers, CutVideoTest, testing::Values("mp4", "mkv"));

// ffmpeg's source of 160x120 frames at 30 a second, each showing its number
// in eight stripes of 20 pixels (bit k, light or dark, in stripe k).
const std::string StripedFrames = "color=black:size=160x120:rate=30,format=gray,"
								  "geq=lum='16+219*mod(floor(N/pow(2,floor(X*8/W))),2)'";

// An MJPEG clip of 120 striped frames (AVI, or another container its
// name says); the JPEG data of the frame of index damaged is overwritten
// with zeros, which ffmpeg cannot decode.
bool MakeClipWithDamagedFrame(const std::string &path, int damaged)
{
	const std::string script = R"(
import struct, subprocess, sys
path, damaged = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
def avi_chunks():
    at = data.find(b'movi') + 4
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if chunk.endswith(b'dc'):
            yield at + 8, size
        at += 8 + size + (size & 1)
def probed_packets():
    lines = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries', 'packet=size,pos',
                            '-of', 'csv=p=0', path], capture_output=True, text=True).stdout.split()
    for line in lines:
        size, at = (int(value) for value in line.split(','))
        yield at, size
for frame, (at, size) in enumerate(avi_chunks() if path.endswith('.avi') else probed_packets()):
    if frame == damaged:
        data[at:at + size] = bytes(size)
        open(path, 'wb').write(data)
        print('made')
        break
)";
	return Capture("ffmpeg -v error -y -f lavfi -i \"" + StripedFrames + "\" -frames:v 120 -c:v mjpeg -q:v 2 "
			   "-pix_fmt yuvj420p " + path + " && python3 - " + path + " " + std::to_string(damaged) + " <<'EOF'" +
			   script + "EOF\n") == "made";
}

// The number of the frame the view shows, from its stripes (bits of them
// across the picture's 160 pixels); -1 when it shows no picture of the
// clip.
int ShownClipFrame(LVView &view, int bits = 8)
{
	const wxSize client = view.GetClientSize();
	wxBitmap bitmap(client.x, client.y, 24);
	{
		wxMemoryDC dc(bitmap);
		view.Render(dc);
	}
	const wxImage drawn = bitmap.ConvertToImage();
	const wxRect picture = view.GetPictureRect();
	int number = 0;
	const int stripe = 160 / bits;
	for (int bit = 0; bit < bits; ++bit)
	{
		const int x = picture.x + static_cast<int>((stripe * bit + stripe / 2) * view.GetZoom());
		const int y = picture.y + static_cast<int>(view.GetImageHeight() / 2 * view.GetZoom());
		if (x >= drawn.GetWidth() || y >= drawn.GetHeight()) return -1;
		const int grey = drawn.GetGreen(x, y);
		if (std::abs(grey - 16) > 8 && std::abs(grey - 235) > 8) return -1;
		if (grey > 128) number |= 1 << bit;
	}
	return number;
}

// A damaged frame in the middle of a video: its number says that it cannot
// be decoded, stepped onto from the frame before, jumped to or played
// into, and it never shows the next frame's picture; the frames around it
// show their own.  In AVI, which times pictures by their place, and in a
// container that times each (its packets say where the frame was).
class DamagedVideoTest : public FrameTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(DamagedVideoTest, ADamagedFrameSaysSoUnderItsOwnNumber)
{
	const std::string clip = home_.Path() + "/damaged." + GetParam();
	ASSERT_TRUE(MakeClipWithDamagedFrame(clip, 59));
	// ffmpeg drops that frame, and only that one.
	ASSERT_EQ(Capture("ffprobe -v quiet -select_streams v -count_frames -show_entries stream=nb_read_frames "
					  "-of csv=p=0 " + clip), "119");
	Open<PickedVideo>(LVSampleFrm::ID_RECOGNIZE, {clip});
	ASSERT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	ASSERT_EQ(frame_->GetSource()->GetCount(), 120);
	LVView &view = *frame_->GetView();
	const auto show = [&](int number)
	{
		TypeFrameNumber(number);
	};
	const auto expectShown = [&](int number)
	{
		SCOPED_TRACE(number);
		EXPECT_EQ(frame_->GetFrameIndex(), number - 1);
		EXPECT_EQ(ShownClipFrame(view), number - 1);
		EXPECT_EQ(Status(0), wxS("No objects found"));
		EXPECT_EQ(Status(1), wxString::Format(wxS("(%d / 120) %s"), number, clip));
	};
	const wxString failure = UnreadableFrame + wxS("\n\n") + wxString(clip) + wxS(": ");
	const auto expectDamaged = [&]
	{
		EXPECT_EQ(frame_->GetFrameIndex(), 59);
		EXPECT_EQ(ShownClipFrame(view), -1);
		EXPECT_EQ(Status(0), wxS("Error while loading frame."));
		EXPECT_EQ(Status(1), wxString::Format(wxS("(60 / 120) %s"), clip));
		EXPECT_EQ(frame_->GetView()->GetShapes(), nullptr);
	};
	wxString said;
	const auto expectSaid = [&]
	{
		EXPECT_TRUE(said.StartsWith(failure)) << said;
		EXPECT_NE(said.find(wxS("Frame 60 cannot be decoded.")), wxString::npos) << said;
	};

	// Stepped onto from the frame before, and on past it.
	wxTEST_DIALOG(show(59), ExpectNoDialog().Optional());
	expectShown(59);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectAnyMessage(&said));
	expectSaid();
	expectDamaged();
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
	expectShown(61);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
	expectShown(62);

	// Jumped to, and stepped back onto.
	said.clear();
	wxTEST_DIALOG(show(60), ExpectAnyMessage(&said));
	expectSaid();
	expectDamaged();
	wxTEST_DIALOG(show(61), ExpectNoDialog().Optional());
	expectShown(61);
	said.clear();
	wxTEST_DIALOG(Command(LVSampleFrm::ID_PREVIOUS), ExpectAnyMessage(&said));
	expectSaid();
	expectDamaged();

	// Played into: playback stops there, and goes on past it.
	wxTEST_DIALOG(show(58), ExpectNoDialog().Optional());
	Command(LVSampleFrm::ID_PLAY);
	wxTimerEvent tick(frame_->GetTimer());
	wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
	expectShown(59);
	said.clear();
	wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectAnyMessage(&said));
	expectSaid();
	expectDamaged();
	EXPECT_FALSE(frame_->GetTimer().IsRunning());
	Command(LVSampleFrm::ID_PLAY);
	wxTEST_DIALOG(frame_->ProcessWindowEvent(tick), ExpectNoDialog().Optional());
	expectShown(61);
	Command(LVSampleFrm::ID_STOP);
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedVideoTest, testing::Values("avi", "mov"));

// Videos whose times are not a grid from 0: B-frames put the first
// picture after 0, a phone's recording keeps no fixed rate, a recorder
// skips time slots, two pictures share a time, an MPEG program stream times
// only some pictures.  Opened as Video File, the count is the pictures
// ffmpeg decodes, and stepped through, every frame shows its own picture,
// as ffmpeg decodes it, and none is said to be damaged.  Stepped or jumped
// onto the last frame, the last picture shows under its own number.
struct TimedClip
{
	const char *name;
	const char *file;
	// ffmpeg's output options for the striped frames.
	std::string encoding;
};

void PrintTo(const TimedClip &clip, std::ostream *pOut)
{
	*pOut << clip.name;
}

class VideoTimingTest : public FrameTest, public testing::WithParamInterface<TimedClip>
{
};

TEST_P(VideoTimingTest, EveryFrameShowsItsOwnPicture)
{
	const TimedClip &clip = GetParam();
	const std::string path = home_.Path() + "/" + clip.file;
	ASSERT_EQ(Capture("ffmpeg -v error -y -f lavfi -i \"" + StripedFrames + "\" -frames:v 120 " + clip.encoding +
					  " -pix_fmt yuv420p " + path + " && echo made"), "made");
	// What ffmpeg decodes of it: every picture, the first after 0 where
	// the clip has B-frames.
	const int pictures = std::stoi(Capture("ffprobe -v quiet -select_streams v -count_frames -show_entries "
										   "stream=nb_read_frames -of csv=p=0 " + path));
	ASSERT_EQ(pictures, 120);
	frame_->GetSourceChoice()->SetSelection(2);
	frame_->SetSourceFactory([&](int kind) -> std::unique_ptr<ImageLoader> {
		EXPECT_EQ(kind, 2);
		return std::make_unique<PickedVideo>(std::vector<std::string>{path});
	});
	Command(LVSampleFrm::ID_RECOGNIZE);
	ASSERT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	const int count = frame_->GetSource()->GetCount();
	ASSERT_EQ(count, pictures);
	LVView &view = *frame_->GetView();
	for (int number = 1; number <= pictures; ++number)
	{
		SCOPED_TRACE(number);
		if (number > 1) wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
		ASSERT_EQ(frame_->GetFrameIndex(), number - 1);
		EXPECT_EQ(ShownClipFrame(view), number - 1);
		EXPECT_EQ(Status(0), wxS("No objects found"));
		EXPECT_EQ(Status(1), wxString::Format(wxS("(%d / %d) %s"), number, count, path));
	}
	const auto expectLast = [&]
	{
		EXPECT_EQ(frame_->GetFrameIndex(), pictures - 1);
		EXPECT_EQ(ShownClipFrame(view), pictures - 1);
		EXPECT_EQ(Status(0), wxS("No objects found"));
		EXPECT_EQ(Status(1), wxString::Format(wxS("(%d / %d) %s"), pictures, pictures, path));
		EXPECT_EQ(frame_->GetSource()->GetCount(), pictures);
	};
	// Next on to the last counted frame, and once more at the end.
	for (int number = pictures + 1; number <= count + 1; ++number)
	{
		SCOPED_TRACE(number);
		wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
		expectLast();
	}
	// Back and forth across the clip, as jumps and steps back reach them.
	const auto show = [&](int number)
	{
		TypeFrameNumber(number);
	};
	for (const int number : {44, 3, 118, 61})
	{
		SCOPED_TRACE(number);
		wxTEST_DIALOG(show(number), ExpectNoDialog().Optional());
		EXPECT_EQ(ShownClipFrame(view), number - 1);
		wxTEST_DIALOG(Command(LVSampleFrm::ID_PREVIOUS), ExpectNoDialog().Optional());
		EXPECT_EQ(ShownClipFrame(view), number - 2);
	}

	// Opened again and jumped straight to the last counted frame.
	Command(LVSampleFrm::ID_RECOGNIZE);
	ASSERT_EQ(frame_->GetSource()->GetCount(), count);
	wxTEST_DIALOG(show(count), ExpectNoDialog().Optional());
	expectLast();
	wxTEST_DIALOG(Command(LVSampleFrm::ID_PREVIOUS), ExpectNoDialog().Optional());
	EXPECT_EQ(ShownClipFrame(view), pictures - 2);
	wxTEST_DIALOG(show(count), ExpectNoDialog().Optional());
	expectLast();
}

// The rate of the variable clips swings around 30 a second by up to two
// thirds of a frame, as a phone's does.
const std::string PhoneTiming = "-vf \"settb=1/90000,setpts='(N/30+0.012*sin(N*1.7))/TB'\" -fps_mode passthrough "
								"-enc_time_base 1:90000 ";

// A recorder that drops a repeated picture leaves its time slot empty: here
// the one after the 59th picture (an empty chunk in AVI).  The gap holds no
// frame, in any container, with B-frames or without.
const std::string SkippedSlot = "-vf \"setpts='(N+gte(N,59))/(30*TB)'\" -fps_mode passthrough ";

// A variable-rate source written as it came: a time slot skipped every 14
// or 15 pictures, across the order of three B-frames (the encoder then gives
// pictures 117 and 118 one time).
const std::string RepeatedGaps = "-vf \"setpts='(N+floor(N/7)*0.5)/30/TB'\" -fps_mode passthrough ";

// Pictures 43 and 44 share a time, after an empty slot, as ffmpeg's muxer
// writes them.
const std::string SharedTime = "-vf \"setpts='(N+eq(N,42))/(30*TB)'\" -fps_mode passthrough ";

// MPEG-2 in an MPEG program stream, whose packets time only some pictures;
// small pictures share a packet of the stream.
const std::string MpegPs = "-c:v mpeg2video -bf 2 -q:v 2 -f vob";

INSTANTIATE_TEST_SUITE_P(Clips, VideoTimingTest, testing::Values(
	TimedClip{"H264AviWithBFrames", "h264.avi", "-c:v libx264 -bf 2 -crf 12"},
	TimedClip{"Mpeg4AviWithBFrames", "mpeg4.avi", "-c:v mpeg4 -bf 2 -q:v 2"},
	TimedClip{"VariableRateMp4", "phone.mp4", PhoneTiming + "-c:v libx264 -crf 12"},
	TimedClip{"VariableRateMkv", "phone.mkv", PhoneTiming + "-c:v libx264 -crf 12"},
	TimedClip{"SkippedSlotMp4", "skipped.mp4", SkippedSlot + "-c:v libx264 -crf 12"},
	TimedClip{"SkippedSlotMkv", "skipped.mkv", SkippedSlot + "-c:v libx264 -crf 12"},
	TimedClip{"SkippedSlotMjpegAvi", "skipped-mjpeg.avi", SkippedSlot + "-c:v mjpeg -q:v 2"},
	TimedClip{"SkippedSlotMpeg4AviWithBFrames", "skipped-mpeg4.avi", SkippedSlot + "-c:v mpeg4 -bf 2 -q:v 2"},
	TimedClip{"SkippedSlotH264AviWithBFrames", "skipped-h264.avi", SkippedSlot + "-c:v libx264 -bf 2 -crf 12"},
	TimedClip{"RepeatedGapsMp4WithBFrames", "gaps.mp4", RepeatedGaps + "-c:v libx264 -bf 3 -crf 12"},
	TimedClip{"RepeatedGapsMkvWithBFrames", "gaps.mkv", RepeatedGaps + "-c:v libx264 -bf 3 -crf 12"},
	TimedClip{"SharedTimeMkv", "shared.mkv", SharedTime + "-c:v libx264 -crf 12"},
	TimedClip{"SkippedSlotMpegPsWithBFrames", "skipped.mpg", SkippedSlot + MpegPs},
	TimedClip{"SmallPicturesMpegPsWithBFrames", "small.mpg", "-s 160x90 " + MpegPs}),
	[](const testing::TestParamInfo<TimedClip> &info) { return std::string(info.param.name); });

// ffmpeg's output options for a long clip: H.264 without B-frames, a key
// picture every 250 frames.
const std::string LongH264 = "-c:v libx264 -preset ultrafast -crf 10 -g 250 -pix_fmt yuv420p";

// A video of frames 160x90 at 30 a second, each showing its number in
// sixteen stripes of 10 pixels (bit k, light or dark, in stripe k), made
// with ffmpeg's output options encoding.
bool MakeLongStripedClip(const std::string &path, int frames, const std::string &encoding = LongH264)
{
	const std::string script = R"(
import sys
frames = int(sys.argv[1])
out = sys.stdout.buffer
for n in range(frames):
    row = b''.join((b'\xeb' if (n >> bit) & 1 else b'\x10') * 10 for bit in range(16))
    out.write(row * 90)
)";
	return Capture("python3 - " + std::to_string(frames) + " <<'EOF' | ffmpeg -v error -y -f rawvideo -pix_fmt gray "
			   "-s 160x90 -r 30 -i - " + encoding + " " + path + " && echo made" + script + "EOF\n") == "made";
}

// The frame shows frame number of the long striped clip of count frames
// at path: its picture, and its number in the status bar and the frame box.
void ExpectLongClipShown(const LVSampleFrm &frame, int number, int count, const std::string &path)
{
	SCOPED_TRACE(number);
	EXPECT_EQ(frame.GetFrameIndex(), number - 1);
	EXPECT_EQ(ShownClipFrame(*frame.GetView(), 16), number - 1);
	EXPECT_EQ(frame.GetStatusBar()->GetStatusText(1), wxString::Format(wxS("(%d / %d) %s"), number, count, path));
	EXPECT_EQ(frame.GetFrameNumber()->GetValue(), wxString::Format(wxS("%d"), number));
}

// What the user sees of a video while it works: whether the busy cursor
// showed while it loaded and while each frame was read.
struct BusyLog
{
	bool loading = false;
	std::map<int, bool> frames;
};

class WatchedVideo : public PickedVideo
{
public:
	WatchedVideo(const std::string &path, BusyLog &log) : PickedVideo({path}), log_(log) {}
	bool Load() override
	{
		log_.loading = wxIsBusy();
		return PickedVideo::Load();
	}
	Images::wxNImage *GetImage(int index) override
	{
		log_.frames[index] = wxIsBusy();
		return PickedVideo::GetImage(index);
	}

private:
	BusyLog &log_;
};

// A long video (7,200 frames, four minutes) opens on its first frame with
// a frame list of evenly spaced numbers, not one line a frame (which takes
// the toolkit seconds); a jump far into it is one seek, not a read of
// every picture before it, also in an AVI with B-frames, whose packets say
// when each picture is decoded only; the busy cursor shows meanwhile.
class LongVideoTest : public FrameTest, public testing::WithParamInterface<TimedClip>
{
};

TEST_P(LongVideoTest, OpensAtOnceAndJumpsFarByASeek)
{
	const std::string path = home_.Path() + "/" + GetParam().file;
	constexpr int count = 7200;
	ASSERT_TRUE(MakeLongStripedClip(path, count, GetParam().encoding));
	BusyLog busy;
	frame_->GetSourceChoice()->SetSelection(2);
	frame_->SetSourceFactory([&](int) -> std::unique_ptr<ImageLoader> { return std::make_unique<WatchedVideo>(path, busy); });
	Command(LVSampleFrm::ID_RECOGNIZE);
	ASSERT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	auto &source = dynamic_cast<VideoLoader &>(*frame_->GetSource());
	ASSERT_EQ(source.GetCount(), count);
	LVView &view = *frame_->GetView();
	EXPECT_EQ(ShownClipFrame(view, 16), 0);
	EXPECT_EQ(Status(1), wxString::Format(wxS("(1 / %d) %s"), count, path));
	EXPECT_TRUE(busy.loading);
	EXPECT_FALSE(wxIsBusy());
	wxComboBox &list = *frame_->GetFrameNumber();
	ASSERT_GT(list.GetCount(), 100u);
	EXPECT_LE(list.GetCount(), static_cast<unsigned>(LVSampleFrm::FrameListLength));
	EXPECT_EQ(list.GetString(0), wxS("1"));
	EXPECT_EQ(list.GetString(list.GetCount() - 1), wxString::Format(wxS("%d"), count));

	const auto show = [&](int number)
	{
		TypeFrameNumber(number);
	};
	const auto expectShown = [&](int number) { ExpectLongClipShown(*frame_, number, count, path); };
	int read = source.GetPicturesRead();
	wxTEST_DIALOG(show(7000), ExpectNoDialog().Optional());
	expectShown(7000);
	EXPECT_TRUE(busy.frames[6999]);
	EXPECT_LE(source.GetPicturesRead() - read, 2);
	// On from there, and back.
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
	expectShown(7001);
	read = source.GetPicturesRead();
	wxTEST_DIALOG(Command(LVSampleFrm::ID_PREVIOUS), ExpectNoDialog().Optional());
	expectShown(7000);
	EXPECT_LE(source.GetPicturesRead() - read, 2);
	// The last frame, and the frame list's choice.
	wxTEST_DIALOG(show(count), ExpectNoDialog().Optional());
	expectShown(count);
	list.SetSelection(1);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_FRAME_NUMBER, wxEVT_COMBOBOX), ExpectNoDialog().Optional());
	expectShown(wxAtoi(list.GetString(1)));
}

INSTANTIATE_TEST_SUITE_P(Clips, LongVideoTest, testing::Values(
	TimedClip{"Mp4", "long.mp4", LongH264},
	TimedClip{"Mpeg4AviWithBFrames", "long-mpeg4.avi", "-c:v mpeg4 -bf 2 -q:v 2 -g 250 -pix_fmt yuv420p"},
	TimedClip{"H264AviWithBFrames", "long-h264.avi", "-c:v libx264 -preset ultrafast -bf 2 -crf 10 -g 250 -pix_fmt yuv420p"}),
	[](const testing::TestParamInfo<TimedClip> &info) { return std::string(info.param.name); });

// Watches every event while it lives for a progress dialog: whether one
// showed, whether the view painted while it showed, and, when asked, it
// presses the dialog's Cancel as soon as it shows.
class ProgressWatch : public wxEventFilter
{
public:
	ProgressWatch(wxWindow *pView, bool cancel) : pView_(pView), cancel_(cancel) { wxEvtHandler::AddFilter(this); }
	~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
	int FilterEvent(wxEvent &event) override
	{
		wxGenericProgressDialog *pDialog = nullptr;
		for (wxWindow *pWindow : wxTopLevelWindows)
			if (auto *pShown = dynamic_cast<wxGenericProgressDialog *>(pWindow); pShown && pShown->IsShown())
				pDialog = pShown;
		if (!pDialog) return Event_Skip;
		if (!shown)
		{
			shown = true;
			// Painted now, while the read runs, if the window's thread is
			// free to paint.
			pView_->Refresh();
			pView_->Update();
		}
		else if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == pView_)
		{
			painted = true;
		}
		if (cancel_ && !cancelled)
		{
			cancelled = true;
			wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
			press.SetEventObject(pDialog);
			pDialog->ProcessWindowEvent(press);
		}
		return Event_Skip;
	}

	bool shown = false, painted = false, cancelled = false;

private:
	wxWindow *pView_;
	bool cancel_;
};

// A far frame of a video whose pictures a seek cannot find (MPEG-PS with
// B-frames, whose packets time only some pictures) is counted to off the
// window's thread: a dialog shows the progress while the view keeps
// painting, and Cancel leaves the frame shown under its own number; let
// run, the read shows the frame asked for.
TEST_F(FrameTest, AFarFrameCountedToShowsProgressAndCancels)
{
	const std::string path = home_.Path() + "/counted.mpg";
	ASSERT_TRUE(MakeLongStripedClip(path, 1000, "-c:v mpeg2video -bf 2 -q:v 2 -f vob"));
	frame_->GetSourceChoice()->SetSelection(2);
	frame_->SetSourceFactory([&](int) -> std::unique_ptr<ImageLoader> { return std::make_unique<PickedVideo>(std::vector<std::string>{path}); });
	Command(LVSampleFrm::ID_RECOGNIZE);
	ASSERT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	const int count = frame_->GetSource()->GetCount();
	// The length and the rate give the count, near the pictures made.
	ASSERT_GT(count, 900);
	LVView &view = *frame_->GetView();
	const auto expectShown = [&](int number) { ExpectLongClipShown(*frame_, number, count, path); };
	expectShown(1);
	{
		ProgressWatch watch(&view, true);
		wxTEST_DIALOG(TypeFrameNumber(900), ExpectNoDialog().Optional());
		EXPECT_TRUE(watch.shown);
		EXPECT_TRUE(watch.cancelled);
	}
	expectShown(1);
	{
		ProgressWatch watch(&view, false);
		wxTEST_DIALOG(TypeFrameNumber(600), ExpectNoDialog().Optional());
		EXPECT_TRUE(watch.shown);
		EXPECT_TRUE(watch.painted);
	}
	expectShown(600);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
	expectShown(601);
}

// A file that holds no video, chosen as the video: the message says why,
// in the kit's words, after its own text, and libav prints nothing.
TEST_F(FrameTest, AVideoThatDoesNotLoadIsReportedWithTheReason)
{
	const std::string text = home_.Path() + "/notes.txt", noIndex = home_.Path() + "/no-index.mp4";
	std::ofstream(text) << "Not a video at all.\n";
	// An MP4 file cut before the index it keeps at its end.
	ASSERT_TRUE(MakeCutClip(noIndex, 60, false, 100000));
	frame_->GetSourceChoice()->SetSelection(2);
	for (const std::string &path : {text, noIndex})
	{
		SCOPED_TRACE(path);
		// What the kit says of the file.
		wxString reason;
		try
		{
			Media::wxNMediaReader reader{wxString(path)};
		}
		catch (wxNException *pException)
		{
			const std::unique_ptr<wxNException> adopted(pException);
			reason = adopted->GetMessage();
		}
		ASSERT_FALSE(reason.empty());
		frame_->SetSourceFactory([&](int kind) -> std::unique_ptr<ImageLoader> {
			EXPECT_EQ(kind, 2);
			return std::make_unique<PickedVideo>(std::vector<std::string>{path});
		});
		wxString shown;
		testing::internal::CaptureStderr();
		wxTEST_DIALOG(Command(LVSampleFrm::ID_RECOGNIZE), ExpectAnyMessage(&shown));
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(shown, wxS("Failed to load video from the selected file.\n\n") + reason);
		EXPECT_EQ(frame_->GetSource(), nullptr);
		EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
		EXPECT_EQ(Enabled(), IdleCommands);
	}
}

// An MPEG transport stream (no length stated) closed by a zero tail longer
// than the reader looks through has no length, yet its pictures are listed
// up to the zeros: the mode opens on them, as a recorder's pre-allocated
// file is shown, and does not stand on an empty view.
TEST_F(FrameTest, AVideoOfUnknownLengthOpensOnThePicturesItHolds)
{
	const std::string path = home_.Path() + "/clip.ts";
	ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 20 -f mpegts - > '" +
		path + "' && truncate -s +80M '" + path + "'").c_str()), 0);
	{
		Media::wxNMediaReader reader{wxString(path)};
		ASSERT_LT(reader.GetLength(), 0);
	}
	frame_->GetSourceChoice()->SetSelection(2);
	frame_->SetSourceFactory([&](int) -> std::unique_ptr<ImageLoader> {
		return std::make_unique<PickedVideo>(std::vector<std::string>{path});
	});
	Command(LVSampleFrm::ID_LEARN);
	ASSERT_NE(frame_->GetSource(), nullptr);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	EXPECT_EQ(frame_->GetFrameNumber()->GetCount(), 20u);
}

TEST_F(FrameTest, HowToShowsTheHelpPane)
{
	wxAuiPaneInfo &pane = frame_->GetDockManager().GetPane(wxS("embedded_help"));
	ASSERT_TRUE(pane.IsOk());
	EXPECT_TRUE(pane.IsShown());
	pane.Hide();
	frame_->GetDockManager().Update();
	Command(LVSampleFrm::ID_HOW_TO);
	EXPECT_TRUE(frame_->GetDockManager().GetPane(wxS("embedded_help")).IsShown());
	EXPECT_TRUE(frame_->GetHelp().Display(wxS("liverec.html")));
	EXPECT_TRUE(HelpPage().EndsWith(wxS("liverec.html"))) << HelpPage();
}

// Answers the about box, keeping its rows before and after a refresh.
class ExpectAboutBox : public wxExpectModalBase<Tessivar::Gui::wxAboutBox, ExpectAboutBox>
{
public:
	explicit ExpectAboutBox(std::vector<std::vector<wxString>> *pRows) : pRows_(pRows) {}

protected:
	int OnInvoked(Tessivar::Gui::wxAboutBox *pBox) const override
	{
		EXPECT_EQ(pBox->GetTitle(), wxS("About Lumivane Technology Algorithm Demo"));
		EXPECT_TRUE(ShowsText(pBox, wxS("Version 3.0.0.0")));
		wxListCtrl &list = *pBox->GetModuleList();
		auto read = [&] {
			std::vector<std::vector<wxString>> rows;
			for (int row = 0; row < list.GetItemCount(); ++row)
				rows.push_back({list.GetItemText(row, 0), list.GetItemText(row, 1), list.GetItemText(row, 2)});
			return rows;
		};
		*pRows_ = read();
		wxCommandEvent refresh(wxEVT_BUTTON, Tessivar::Gui::wxAboutBox::ID_REFRESH);
		wxWindow *pButton = pBox->FindWindow(Tessivar::Gui::wxAboutBox::ID_REFRESH);
		refresh.SetEventObject(pButton);
		pButton->ProcessWindowEvent(refresh);
		EXPECT_EQ(read(), *pRows_);
		return wxID_OK;
	}

private:
	std::vector<std::vector<wxString>> *pRows_;
};

TEST_F(FrameTest, AboutBoxListsTheLibraryModules)
{
	std::vector<std::vector<wxString>> rows;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ABOUT), ExpectAboutBox(&rows));
	// One row per library of the kit, none for a device module.
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	ASSERT_EQ(NCoreGetModules(&arhModules, &count), N_OK);
	size_t libraries = 0;
	for (NInt32 i = 0; i < count; ++i)
	{
		NBool plugin = NFalse;
		ASSERT_EQ(NTypeIsInstance(NPluginModuleTypeOf(), arhModules[i], &plugin), N_OK);
		if (!plugin) ++libraries;
	}
	NFree(arhModules);
	// The camera modules the tests plugged are among the modules.
	EXPECT_GT(static_cast<size_t>(count), libraries);
	ASSERT_GE(rows.size(), 6u);
	EXPECT_EQ(rows.size(), libraries);
	const wxRegEx version(wxS("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"));
	std::set<wxString> titles;
	for (const auto &row : rows)
	{
		titles.insert(row[0]);
		EXPECT_TRUE(version.Matches(row[1])) << row[1];
		EXPECT_FALSE(row[2].empty()) << row[0];
		EXPECT_EQ(row[0].Find(wxS("Module")), wxNOT_FOUND) << row[0];
	}
	EXPECT_TRUE(titles.count(wxS("Kelvarith Media Processing 4.0"))) << rows.size();
	EXPECT_TRUE(titles.count(wxS("Kelvarith Devices 4.1")));

	// The cache keeps its wrappers: a second snapshot hands out the same.
	NInt first = 0, second = 0;
	std::unique_ptr<wxNModule *[]> a(Tessivar::Gui::GetModules(&first)), b(Tessivar::Gui::GetModules(&second));
	ASSERT_EQ(first, second);
	for (NInt i = 0; i < first; ++i) EXPECT_EQ(a[i], b[i]);
	EXPECT_THROW_WX(Tessivar::Gui::GetModules(nullptr), wxNArgumentNullException, "pCount is NULL");
}

// Answers the exception dialog with "Copy", then reads the clipboard.
class ExpectCopy : public wxExpectModalBase<Tessivar::Gui::wxExceptionDlg, ExpectCopy>
{
public:
	explicit ExpectCopy(wxString *pCopied) : pCopied_(pCopied) {}

protected:
	int OnInvoked(Tessivar::Gui::wxExceptionDlg *pDialog) const override
	{
		Press(*pDialog, wxS("Copy"));
		if (wxTheClipboard->Open())
		{
			wxTextDataObject text;
			if (wxTheClipboard->GetData(text)) *pCopied_ = text.GetText();
			wxTheClipboard->Close();
		}
		return Tessivar::Gui::wxExceptionDlg::ContinueCode;
	}

private:
	wxString *pCopied_;
};

// Answers the exception dialog with "Exit", which ends the process.
class ExpectExit : public wxExpectModalBase<Tessivar::Gui::wxExceptionDlg, ExpectExit>
{
protected:
	int OnInvoked(Tessivar::Gui::wxExceptionDlg *pDialog) const override
	{
		Press(*pDialog, wxS("Exit"));
		ADD_FAILURE() << "Exit returned";
		return Tessivar::Gui::wxExceptionDlg::ContinueCode;
	}
};

TEST(ExceptionDlgTest, CopyTakesTheWholeChain)
{
	const std::unique_ptr<wxNException> pError(new wxNException(wxS("Could not recognize"),
		new wxNException(wxS("Model is locked"), new wxNException(wxS("Lock was taken")))));
	const wxString text = pError->ToString();
	ASSERT_NE(text.find(wxS("Lock was taken")), wxString::npos) << text;
	wxString copied;
	wxTEST_DIALOG(Tessivar::Gui::ShowException(pError.get()), ExpectCopy(&copied));
	EXPECT_EQ(copied, text);
}

// The test program plugs the kit's table as the program does.
TEST(CameraModulesTest, StartUpPlugsTheFourModulesInTheTablesOrder)
{
	Plugins::wxNPluginManager::PluginCollection &plugins = *DeviceManager::DevicePluginManager()->GetPlugins();
	std::vector<std::string> names;
	for (NInt i = 0; i < plugins.GetCount(); ++i)
	{
		char name[64] = "";
		NModuleGetNameA(plugins.Get(i)->GetModule()->GetHandle(), name, sizeof(name));
		names.push_back(name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"VgxMedia", "VgxCisco", "VgxMobotix", "VgxProsillica"}));
}

// Run only as the child of the next test.
TEST(ExceptionDlgTest, DISABLED_ExitEndsTheProcess)
{
	wxTEST_DIALOG(Tessivar::Gui::ShowMessage(wxS("disk full")), ExpectExit());
}

TEST(ExceptionDlgTest, ExitEndsTheProcessWithCodeOne)
{
	// The child runs the one test whatever shard of the suite this process is.
	Process child = Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
		"--gtest_filter=ExceptionDlgTest.DISABLED_ExitEndsTheProcess"}, {},
		{"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"});
	ASSERT_GT(child.pid, 0);
	const auto [code, output] = Finish(child);
	EXPECT_EQ(code, 1) << output;
	// Ended at once: the test never finished.
	EXPECT_EQ(output.find("[       OK ]"), std::string::npos) << output;
}


// ---- Cameras: the simulated GigE camera library of the Prosillica module.

const wxString CameraId = wxS("Prosillica GC650 02-2150A");

// Answers the camera dialog with its first camera and the format it shows
// selected or the line of format, checking how the capturer made it.
// The camera dialog at its caller's size at the least, and large enough
// for every camera name and format line at the font in use: nothing is cut.
void ExpectContentsShown(CameraConfigurationDialog &dialog)
{
	const wxSize size = dialog.GetSize();
	EXPECT_GE(size.x, 246);
	EXPECT_GE(size.y, 193);
	wxChoice &choice = *dialog.GetCameraChoice();
	for (unsigned i = 0; i < choice.GetCount(); ++i)
		EXPECT_LE(choice.GetTextExtent(choice.GetString(i)).x, choice.GetClientSize().x) << choice.GetString(i);
	wxListBox &list = *dialog.GetFormatList();
	for (unsigned i = 0; i < list.GetCount(); ++i)
		EXPECT_LE(list.GetTextExtent(list.GetString(i)).x, list.GetClientSize().x) << list.GetString(i);
	// Every line shows without scrolling.
	EXPECT_LE(static_cast<int>(list.GetCount()) * list.GetCharHeight(), list.GetClientSize().y);
}

// What the dialog says of cameras left out; empty when it says nothing.
wxString ReportsShown(CameraConfigurationDialog &dialog)
{
	return dialog.GetReportsText() ? dialog.GetReportsText()->GetValue() : wxString();
}

// The reasons wrap at the width of their place, so that none runs past
// its right edge, however long its path: GTK's own text view says so.
void ExpectReasonsWrapped(wxTextCtrl &reports)
{
	using Function = void *(*)(void *);
	static const auto child = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
	static const auto wrapMode = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_wrap_mode"));
	static const auto horizontal = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "gtk_scrollable_get_hadjustment"));
	static const auto upper = reinterpret_cast<double (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_adjustment_get_upper"));
	static const auto page = reinterpret_cast<double (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_adjustment_get_page_size"));
	void *pView = child(reports.GetHandle());
	ASSERT_NE(pView, nullptr);
	EXPECT_NE(wrapMode(pView), 0);
	void *pAdjustment = horizontal(pView);
	ASSERT_NE(pAdjustment, nullptr);
	EXPECT_LE(upper(pAdjustment), page(pAdjustment) + 1);
}

// The list, the reasons and both buttons each have room of their own in
// the dialog's client, none over another.
void ExpectLaidOutApart(CameraConfigurationDialog &dialog)
{
	const wxRect client(dialog.GetClientSize());
	std::vector<wxWindow *> parts = {dialog.GetCameraChoice(), dialog.GetFormatList(), dialog.GetReportsText()};
	for (int id : {wxID_OK, wxID_CANCEL}) parts.push_back(dialog.FindWindow(id));
	for (size_t i = 0; i < parts.size(); ++i)
	{
		ASSERT_NE(parts[i], nullptr) << i;
		const wxRect rect = parts[i]->GetRect();
		EXPECT_GE(rect.height, parts[i]->GetCharHeight()) << i;
		EXPECT_TRUE(client.Contains(rect)) << i;
		for (size_t j = 0; j < i; ++j) EXPECT_FALSE(rect.Intersects(parts[j]->GetRect())) << i << " " << j;
	}
}

class ExpectCameraDialog : public wxExpectModalBase<CameraConfigurationDialog, ExpectCameraDialog>
{
public:
	// pReports, when given, receives the text of the reports (empty for
	// none); pCameras the number of cameras listed.
	explicit ExpectCameraDialog(int id = wxID_OK, int format = -1, wxString *pReports = nullptr,
		unsigned *pCameras = nullptr)
		: id_(id), format_(format), pReports_(pReports), pCameras_(pCameras)
	{
	}
	// The camera the dialog must show chosen, when not the simulated one.
	ExpectCameraDialog &Showing(const wxString &camera)
	{
		camera_ = camera;
		return *this;
	}
	// *pLine receives the format line selected as the dialog opened.
	ExpectCameraDialog &Selected(wxString *pLine)
	{
		pLine_ = pLine;
		return *this;
	}

protected:
	int OnInvoked(CameraConfigurationDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Camera Configuration"));
		ExpectContentsShown(*pDialog);
		EXPECT_EQ(pDialog->GetCameraChoice()->GetStringSelection(), camera_);
		if (pLine_) *pLine_ = pDialog->GetFormatList()->GetStringSelection();
		if (format_ >= 0) pDialog->GetFormatList()->SetSelection(format_);
		if (pReports_) *pReports_ = ReportsShown(*pDialog);
		if (pCameras_) *pCameras_ = pDialog->GetCameraChoice()->GetCount();
		return id_;
	}

private:
	int id_;
	int format_;
	wxString *pReports_;
	unsigned *pCameras_;
	wxString *pLine_ = nullptr;
	wxString camera_ = CameraId;
};

// Answers the compressor choice with the compressor of index.
class ExpectCompressor : public wxExpectModalBase<wxSingleChoiceDialog, ExpectCompressor>
{
public:
	explicit ExpectCompressor(int index) : index_(index) {}

protected:
	int OnInvoked(wxSingleChoiceDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Video Compression"));
		pDialog->SetSelection(index_);
		return wxID_OK;
	}

private:
	int index_;
};

class CaptureTest : public FrameTest
{
protected:
	void SetUp() override
	{
		FrameTest::SetUp();
		Watch();
	}

	void Restart() override
	{
		FrameTest::Restart();
		Watch();
	}

	void Watch()
	{
		frame_->SetCaptureFileChooser([this](wxWindow *, wxString *pFileName) {
			*pFileName = wxString(video_);
			return true;
		});
		// Counts the frames the frame takes on while the capture runs, and
		// the ends of captures, before the frame handles them.
		frame_->Bind(wxEVT_CAPTURE_THREAD, [this](CaptureEvent &event) {
			FrameCapturer *pCapturer = frame_->GetCapturer();
			if (event.GetId() == CaptureEvent::ID_FRAME && pCapturer && pCapturer->GetThread() &&
				pCapturer->GetThread()->GetStop() == FrameCapturerThread::Capturing)
				++framesTaken_;
			if (event.GetId() == CaptureEvent::ID_FINISHED) ++finished_;
			event.Skip();
		});
	}

	void TearDown() override
	{
		if (cameraAdded_)
		{
			EXPECT_EQ(PvTestRemoveCamera(uniqueId_), 0);
		}
		FrameTest::TearDown();
	}

	// A camera of the simulated library, whose frames are frames (PNG files)
	// or its pattern.
	void AddCamera(const char *formats, const char *frames = nullptr, tPvUint32 width = 0, tPvUint32 height = 0,
		tPvUint32 rate = 30)
	{
		// A removed camera keeps its number in the library.
		static tPvUint32 lastId = 100;
		uniqueId_ = ++lastId;
		tPvTestCamera camera{};
		camera.UniqueId = uniqueId_;
		camera.Name = "Desk";
		camera.Model = "GC650";
		camera.Serial = "02-2150A";
		camera.Width = width;
		camera.Height = height;
		camera.Formats = formats;
		camera.Rate = rate;
		camera.Frames = frames;
		ASSERT_EQ(PvTestAddCamera(&camera), 0);
		cameraAdded_ = true;
	}

	// Lets the capture thread's events arrive until done says so; a capture
	// that never gets there fails the test instead of hanging it.
	template <typename TDone>
	void Pump(TDone done)
	{
		for (int i = 0; i < 3000 && !done(); ++i)
		{
			wxMilliSleep(5);
			wxTheApp->Yield(true);
		}
		ASSERT_TRUE(done());
	}

	void SelectSource(int kind) { frame_->GetSourceChoice()->SetSelection(kind); }

	// Fails each frame the camera completes until the capture has ended;
	// the box that said so, answered.
	wxString FailUntilTheCaptureEnds()
	{
		wxString shown;
		wxTEST_DIALOG(Pump([&] {
			PvTestCompleteFrames(uniqueId_, 1, ePvErrDataLost);
			return !frame_->GetCapturer();
		}),
			ExpectAnyMessage(&shown));
		return shown;
	}

	std::string Probe(const std::string &entries)
	{
		return Capture("ffprobe -v error -select_streams v -count_frames -show_entries stream=" + entries +
			" -of csv=p=0 '" + video_ + "'");
	}

	std::string video_ = home_.Path() + "/captured.avi";
	int framesTaken_ = 0;
	int finished_ = 0;
	bool cameraAdded_ = false;
	tPvUint32 uniqueId_ = 0;
};

TEST_F(CaptureTest, WithoutACameraNothingStarts)
{
	for (int command : {LVSampleFrm::ID_LEARN, LVSampleFrm::ID_LIVE_RECOGNITION})
	{
		SelectSource(3);
		wxTEST_DIALOG(Command(command), ExpectMessage(wxS("No cameras found."), wxS("Message"), wxOK, wxID_OK));
		EXPECT_EQ(frame_->GetCapturer(), nullptr);
		EXPECT_EQ(Enabled(), IdleCommands);
		EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	}
	// The manager's reference was given back: it lists cameras afresh.
	AddCamera("Rgb24", nullptr, 64, 48);
	DeviceManager::wxCameraMan::Initialize();
	EXPECT_EQ(DeviceManager::wxCameraMan::GetCameras()->GetCount(), 1);
	DeviceManager::wxCameraMan::Uninitialize();
	EXPECT_EQ(DeviceManager::wxCameraMan::GetCameras(), nullptr);
}

TEST_F(CaptureTest, DialogListsTheCamerasFormatsWithTheCurrentOneSelected)
{
	AddCamera("Mono8,Rgb24", nullptr, 64, 48);
	DeviceManager::wxCameraMan::Initialize();
	DeviceManager::wxCameraMan::Initialize();
	{
		CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
		ASSERT_EQ(dialog.GetCameraChoice()->GetCount(), 1u);
		EXPECT_EQ(dialog.GetCameraChoice()->GetString(0), CameraId);
		wxListBox &list = *dialog.GetFormatList();
		DeviceManager::wxCamera &camera = *DeviceManager::wxCameraMan::GetCameras()->Get(0);
		const NInt count = camera.GetVideoFormats(nullptr);
		ASSERT_GT(count, 0);
		ASSERT_EQ(list.GetCount(), static_cast<unsigned>(count));
		// The simulated camera gives no rate; the two formats of one size
		// differ in their pixel format, which their lines show.
		ASSERT_EQ(count, 2);
		EXPECT_EQ(list.GetString(0), wxS("64x48 @ 0.00 fps (RGB24)"));
		EXPECT_EQ(list.GetString(1), wxS("64x48 @ 0.00 fps (L8)"));
		std::vector<CameraVideoFormat> formats(static_cast<size_t>(count));
		camera.GetVideoFormats(formats.data());
		const CameraVideoFormat current = camera.GetCurrentVideoFormat();
		ASSERT_NE(list.GetSelection(), wxNOT_FOUND);
		const CameraVideoFormat &selected = formats[static_cast<size_t>(list.GetSelection())];
		EXPECT_EQ(selected.Width, current.Width);
		EXPECT_EQ(selected.Height, current.Height);
		EXPECT_EQ(selected.FrameRate, current.FrameRate);

		CameraVideoFormat format{};
		DeviceManager::wxCamera *pCamera = nullptr;
		ASSERT_TRUE(dialog.GetSelection(&format, &pCamera));
		EXPECT_EQ(pCamera, &camera);
		EXPECT_EQ(format.Width, 64);
		EXPECT_EQ(format.Height, 48);
		list.SetSelection(wxNOT_FOUND);
		EXPECT_FALSE(dialog.GetSelection(&format, &pCamera));
	}
	// Two references: the first release keeps the cameras.
	DeviceManager::wxCameraMan::Uninitialize();
	EXPECT_NE(DeviceManager::wxCameraMan::GetCameras(), nullptr);
	DeviceManager::wxCameraMan::Uninitialize();
	EXPECT_EQ(DeviceManager::wxCameraMan::GetCameras(), nullptr);
}

// A camera offering colour and grey at one size and rate: the dialog shows
// the line of the format the camera is in, its pixel format included,
// whichever it is.
TEST_F(CaptureTest, DialogSelectsTheLineOfThePixelFormatTheCameraIsIn)
{
	AddCamera("Rgb24,Mono8", nullptr, 64, 48);
	DeviceManager::wxCameraMan::Initialize();
	DeviceManager::wxCamera &camera = *DeviceManager::wxCameraMan::GetCameras()->Get(0);
	const struct
	{
		int line;
		const wxChar *text;
	} cases[] = {{0, wxS("64x48 @ 0.00 fps (RGB24)")}, {1, wxS("64x48 @ 0.00 fps (L8)")}, {0, wxS("64x48 @ 0.00 fps (RGB24)")}};
	for (const auto &c : cases)
	{
		camera.SetCurrentVideoFormatAt(c.line);
		CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
		EXPECT_EQ(dialog.GetFormatList()->GetSelection(), c.line);
		EXPECT_EQ(dialog.GetFormatList()->GetStringSelection(), c.text);
	}
	DeviceManager::wxCameraMan::Uninitialize();
}

// The dialog grows with its contents: long camera names and both formats
// of a grey and colour camera show whole at once, and so does a camera
// chosen later.
TEST_F(CaptureTest, DialogShowsLongNamesAndEveryFormatWhole)
{
	AddCamera("Mono8,Rgb24", nullptr, 640, 480);
	const tPvTestCamera wide{.UniqueId = 900,
		.Name = "Loading bay",
		.Model = "GC1380CH-long-model-name-of-the-camera",
		.Serial = "02-2150A-0000000000000000",
		.Width = 1360,
		.Height = 1024,
		.Formats = "Mono16,Mono8,Rgb24",
		.Rate = 0,
		.Fail = nullptr,
		.Frames = nullptr};
	ASSERT_EQ(PvTestAddCamera(&wide), 0);
	DeviceManager::wxCameraMan::Initialize();
	{
		CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
		dialog.Show();
		Settle();
		ASSERT_EQ(dialog.GetCameraChoice()->GetCount(), 2u);
		wxListBox &list = *dialog.GetFormatList();
		ASSERT_EQ(list.GetCount(), 2u);
		EXPECT_EQ(list.GetString(0), wxS("640x480 @ 0.00 fps (RGB24)"));
		EXPECT_EQ(list.GetString(1), wxS("640x480 @ 0.00 fps (L8)"));
		ExpectContentsShown(dialog);
		const int other = 1 - dialog.GetCameraChoice()->GetSelection();
		dialog.GetCameraChoice()->SetSelection(other);
		wxCommandEvent changed(wxEVT_CHOICE, CameraConfigurationDialog::ID_CAMERA);
		changed.SetInt(other);
		dialog.GetCameraChoice()->ProcessWindowEvent(changed);
		Settle();
		ExpectContentsShown(dialog);
		dialog.Hide();
	}
	DeviceManager::wxCameraMan::Uninitialize();
	EXPECT_EQ(PvTestRemoveCamera(900), 0);
}

// A configured camera that cannot be read is named in the reason the
// program gives: with no camera at all, beside "No cameras found.", and
// with another camera listed, in the camera dialog.  It is printed too.
TEST_F(CaptureTest, AConfiguredFileThatIsMissingIsNamedWhereCamerasAreChosen)
{
	const std::string gone = home_.Path() + "/gone.avi";
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home_.Path(), "[Camera]\nFilename=" + gone + "\nId=Gone\n");
		SelectSource(3);
		wxString text;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectAnyMessage(&text));
		EXPECT_TRUE(text.StartsWith(wxS("No cameras found.\n\n"))) << text;
		EXPECT_NE(text.find(wxS("gone.avi")), wxString::npos) << text;
		EXPECT_EQ(frame_->GetCapturer(), nullptr);

		AddCamera("Rgb24", nullptr, 64, 48);
		wxString reports;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL, -1, &reports));
		EXPECT_NE(reports.find(wxS("gone.avi")), wxString::npos) << reports;
	}
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_NE(printed.find("gone.avi"), std::string::npos) << printed;
	// Without reports the dialog has no such text.
	wxString reports = wxS("none");
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL, -1, &reports));
	EXPECT_EQ(reports, wxString());
}

// A configured file that cannot be read, and why the kit cannot read it.
struct UnreadableFile
{
	const char *name;
	// What the file holds; NULL for no file at all.
	const char *content;
	const char *reason;
};

void PrintTo(const UnreadableFile &file, std::ostream *pOut)
{
	*pOut << file.name;
}

class UnreadableCameraFileTest : public CaptureTest, public testing::WithParamInterface<UnreadableFile>
{
};

// The reason is told with the file, on one line: printed, beside "No
// cameras found." and in the camera dialog.
TEST_P(UnreadableCameraFileTest, TheFileIsNamedWithWhyItCannotBeRead)
{
	const UnreadableFile &file = GetParam();
	const std::string path = home_.Path() + "/" + file.name;
	if (file.content) std::ofstream(path) << file.content;
	const wxString line = wxS("Cannot read the configured file ") + wxString::FromUTF8(path) + wxS(": ") + file.reason;
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home_.Path(), "[Camera]\nFilename=" + path + "\nId=Unreadable\n");
		SelectSource(3);
		wxString text;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectAnyMessage(&text));
		EXPECT_EQ(text, wxS("No cameras found.\n\n") + line);
		AddCamera("Rgb24", nullptr, 64, 48);
		wxString reports;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL, -1, &reports));
		EXPECT_EQ(reports, line);
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(line.utf8_str()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableCameraFileTest, testing::Values(
	UnreadableFile{"gone.avi", nullptr, "The system cannot find the file specified."},
	UnreadableFile{"notes.avi", "Not a video at all.\n", "The media type of this file is not recognized."}),
	[](const testing::TestParamInfo<UnreadableFile> &info) { return std::string(info.param.content ? "NotAVideo" : "Missing"); });

// A left-out camera's reason shows whole in the camera dialog however long
// its path: it wraps in a place of a few lines beneath the formats, and the
// dialog stays on the screen.  Shrunk as far as it goes, the dialog keeps
// the list, the reasons and the buttons apart, and GTK has nothing to say.
TEST_F(CaptureTest, ALongReasonShowsWholeAndTheDialogKeepsItsPartsApart)
{
	std::string gone = home_.Path();
	for (int i = 0; i < 6; ++i) gone += "/a-folder-with-a-rather-long-name-" + std::to_string(i);
	gone += "/gone.avi";
	AddCamera("Rgb24", nullptr, 64, 48);
	testing::internal::CaptureStderr();
	{
		const MediaCameras media(home_.Path(), "[Camera]\nFilename=" + gone + "\nId=Gone\n");
		DeviceManager::wxCameraMan::Initialize();
		{
			CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
			dialog.Show();
			Settle();
			EXPECT_NE(ReportsShown(dialog).find(wxString(gone)), wxString::npos) << ReportsShown(dialog);
			EXPECT_LE(dialog.GetSize().x, wxGetDisplaySize().x);
			ExpectContentsShown(dialog);
			ASSERT_NE(dialog.GetReportsText(), nullptr);
			ExpectReasonsWrapped(*dialog.GetReportsText());
			ExpectLaidOutApart(dialog);
			for (const wxSize &smaller : {wxSize(200, 150), wxSize(120, 80), wxSize(1, 1)})
			{
				SCOPED_TRACE(smaller.x);
				dialog.SetSize(smaller);
				Settle();
				ExpectReasonsWrapped(*dialog.GetReportsText());
				ExpectLaidOutApart(dialog);
			}
			dialog.Hide();
		}
		DeviceManager::wxCameraMan::Uninitialize();
	}
	const std::string printed = testing::internal::GetCapturedStderr();
	for (const char *warning : {"Gtk-CRITICAL", "Gdk-CRITICAL", "CRITICAL **", "WARNING **"})
		EXPECT_EQ(printed.find(warning), std::string::npos) << printed;
}

// A camera unplugged since the last choice is not offered again.
TEST_F(CaptureTest, AnUnpluggedCameraLeavesTheList)
{
	AddCamera("Rgb24", nullptr, 64, 48);
	const tPvTestCamera other{
		.UniqueId = 901, .Name = "Door", .Model = "GC650", .Serial = "02-2150C", .Width = 64, .Height = 48, .Formats = "Rgb24",
		.Rate = 0, .Fail = nullptr, .Frames = nullptr};
	ASSERT_EQ(PvTestAddCamera(&other), 0);
	SelectSource(3);
	unsigned listed = 0;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL, -1, nullptr, &listed));
	EXPECT_EQ(listed, 2u);
	ASSERT_EQ(PvTestRemoveCamera(901), 0);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL, -1, nullptr, &listed));
	EXPECT_EQ(listed, 1u);

	// Unplugged while it captures: the capture ends, and the camera is not
	// offered again.
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectCameraDialog());
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] { return framesTaken_ >= 2; });
	ASSERT_EQ(PvTestRemoveCamera(uniqueId_), 0);
	cameraAdded_ = false;
	wxString shown;
	wxTEST_DIALOG(Pump([&] { return !frame_->GetCapturer(); }), ExpectAnyMessage(&shown));
	// The camera stops capturing at once and leaves the kit's list a moment
	// later: the capture thread sees either the camera's end or its failure,
	// whichever comes first.
	EXPECT_TRUE(shown == wxS("The camera stopped capturing.") || shown.StartsWith(wxS("Capturing from camera failed: ")))
		<< shown;
	// What the kit said of the camera since it was last listed follows.
	wxString none;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectAnyMessage(&none));
	EXPECT_TRUE(none.StartsWith(wxS("No cameras found."))) << none;
	EXPECT_EQ(frame_->GetCapturer(), nullptr);
}

// A camera whose device went while the program still holds the camera list
// (the legacy manager keeps such a camera listed) is not offered: the
// dialog, or the box that says no camera can be used, names it and says
// why, with or without another camera to choose.
class GoneCameraTest : public CaptureTest, public testing::WithParamInterface<bool>
{
};

TEST_P(GoneCameraTest, IsNotOfferedAndIsNamedWithWhy)
{
	const bool another = GetParam();
	const tPvTestCamera door{
		.UniqueId = 902, .Name = "Door", .Model = "GC650", .Serial = "02-2150D", .Width = 64, .Height = 48, .Formats = "Rgb24",
		.Rate = 0, .Fail = nullptr, .Frames = nullptr};
	if (another)
	{
		ASSERT_EQ(PvTestAddCamera(&door), 0);
	}
	AddCamera("Mono8,Rgb24", nullptr, 64, 48);
	SelectSource(3);
	// The list the program makes is kept while anybody holds it.
	DeviceManager::wxCameraMan::Initialize();
	DeviceManager::wxCamera *pGone = nullptr;
	DeviceManager::wxCameraCollection &cameras = *DeviceManager::wxCameraMan::GetCameras();
	for (NInt i = 0; i < cameras.GetCount(); ++i)
		if (cameras.Get(i)->GetId() == CameraId) pGone = cameras.Get(i);
	ASSERT_NE(pGone, nullptr);
	ASSERT_EQ(PvTestRemoveCamera(uniqueId_), 0);
	cameraAdded_ = false;
	Pump([&] { return !pGone->GetUnavailableReason().empty(); });
	const wxString line = CameraId + wxS(": Device is not available");
	if (another)
	{
		wxString reports;
		unsigned listed = 0;
		ExpectCameraDialog dialog(wxID_CANCEL, -1, &reports, &listed);
		dialog.Showing(wxS("Prosillica GC650 02-2150D"));
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), dialog);
		EXPECT_EQ(listed, 1u);
		EXPECT_EQ(reports, line);
	}
	else
	{
		wxString text;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectAnyMessage(&text));
		EXPECT_EQ(text, wxS("No cameras found.\n\n") + line);
	}
	EXPECT_EQ(frame_->GetCapturer(), nullptr);
	DeviceManager::wxCameraMan::Uninitialize();
	if (another)
	{
		EXPECT_EQ(PvTestRemoveCamera(902), 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Others, GoneCameraTest, testing::Bool(),
	[](const testing::TestParamInfo<bool> &info) { return std::string(info.param ? "BesideAnother" : "Alone"); });

// A recording whose file cannot be made says so with the file and the
// system's reason, and blames no camera; nothing is captured.
struct UnwritableVideo
{
	const char *name;
	// The file under the test's folder; made unwritable by make.
	const char *file;
	void (*make)(const std::string &folder);
	const char *reason;
};

void PrintTo(const UnwritableVideo &video, std::ostream *pOut)
{
	*pOut << video.name;
}

class UnwritableVideoTest : public CaptureTest, public testing::WithParamInterface<UnwritableVideo>
{
};

TEST_P(UnwritableVideoTest, IsToldWithTheFileAndWhy)
{
	const UnwritableVideo &c = GetParam();
	c.make(home_.Path());
	video_ = home_.Path() + "/" + c.file;
	AddCamera("Rgb24", (Samples + "box_in_scene.png").c_str());
	SelectSource(3);
	wxString text;
	{
		// As root too: permissions bind this thread.
		const ScopedPermissionChecks checked;
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(), ExpectCompressor(1), ExpectAnyMessage(&text));
	}
	EXPECT_EQ(text, wxString::FromUTF8("Failed to create AVI file \"" + video_ + "\": " + c.reason));
	EXPECT_EQ(frame_->GetCapturer(), nullptr);
	EXPECT_FALSE(std::filesystem::exists(video_));
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableVideoTest,
	testing::Values(UnwritableVideo{"MissingFolder", "missing/captured.avi", [](const std::string &) {},
						"No such file or directory"},
		UnwritableVideo{"UnderAFile", "notes.txt/captured.avi",
			[](const std::string &folder) { std::ofstream(folder + "/notes.txt") << "notes\n"; }, "Not a directory"},
		UnwritableVideo{"ReadOnlyFolder", "kept/captured.avi",
			[](const std::string &folder) {
				std::filesystem::create_directory(folder + "/kept");
				std::filesystem::permissions(folder + "/kept", std::filesystem::perms::owner_read |
						std::filesystem::perms::owner_exec);
			},
			"Permission denied"}),
	[](const testing::TestParamInfo<UnwritableVideo> &info) { return std::string(info.param.name); });

TEST_F(CaptureTest, RecordingEndsInLearnOnTheRecordedVideo)
{
	AddCamera("Rgb24", (Samples + "box_in_scene.png").c_str());
	SelectSource(3);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(), ExpectCompressor(1));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	EXPECT_TRUE(frame_->GetDockManager().GetPane(wxS("finish_capture")).IsShown());
	EXPECT_FALSE(frame_->GetMenuBar()->IsEnabled(LVSampleFrm::ID_OPTIONS));
	Pump([&] { return framesTaken_ >= 5; });

	// Space, as the accelerator delivers it.
	wxCommandEvent space(wxEVT_BUTTON, LVSampleFrm::ID_FINISH_CAPTURE);
	frame_->ProcessWindowEvent(space);
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	ASSERT_NE(frame_->GetSource(), nullptr);
	EXPECT_EQ(frame_->GetSource()->GetCount(), framesTaken_);
	EXPECT_EQ(Status(1), wxString::Format(wxS("(1 / %d) %s"), framesTaken_, video_));
	EXPECT_EQ(frame_->GetView()->GetImageWidth(), 512);
	EXPECT_EQ(frame_->GetView()->GetImageHeight(), 384);
	EXPECT_FALSE(frame_->GetDockManager().GetPane(wxS("finish_capture")).IsShown());

	// Whatever the camera's rate, the file plays at 65535 / 2184 a second.
	EXPECT_EQ(Probe("codec_name,r_frame_rate,nb_read_frames"),
		"mjpeg,21845/728," + std::to_string(framesTaken_));
}

TEST_F(CaptureTest, ClosingWhileCapturingEndsWithoutTheFinishEvent)
{
	AddCamera("Rgb24", nullptr, 64, 48);
	SelectSource(3);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_RECOGNIZE), ExpectCameraDialog(), ExpectCompressor(0));
	Pump([&] { return framesTaken_ >= 2; });
	// What closing the frame does first: the capture thread is stopped and
	// joined, and nothing it posted before is handled.
	ASSERT_TRUE(frame_->LeaveMode(true));
	EXPECT_EQ(frame_->GetCapturer(), nullptr);
	Settle();
	EXPECT_EQ(finished_, 0);
	EXPECT_EQ(frame_->GetSource(), nullptr);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	// An uncompressed file, complete with the frames written before.
	EXPECT_EQ(Probe("codec_name"), "rawvideo");
}

// A network camera that takes the connection and never answers keeps the
// start of live recognition or of a recording waiting for it, however the
// start ends: Space ends it at once, as a finish, and live recognition says
// no failure; left to wait, the start gives up on its own after about 10 s,
// and the box names the camera with the kit's reason and what to check;
// the mode left meanwhile (as closing the program does) ends it without a
// word.  A recording says that nothing was recorded and leaves no file of
// a header alone behind, whichever way it ended.  The frame is idle again.
enum class SilentStartEnd
{
	Space,
	Waiting,
	LeavingTheMode
};

struct SilentStart
{
	const char *name;
	bool recording;
	SilentStartEnd end;
};

void PrintTo(const SilentStart &start, std::ostream *pOut)
{
	*pOut << start.name;
}

class SilentCameraCaptureTest : public CaptureTest, public testing::WithParamInterface<SilentStart>
{
};

TEST_P(SilentCameraCaptureTest, EndsWithoutAnEmptyRecordingAndNamesTheCameraWhenItGivesUp)
{
	const SilentStart &c = GetParam();
	{
		const std::string ip = KitTest::ProcessLoopbackAddress();
		KitTest::SilentPeer peer(ip, 80);
		ASSERT_TRUE(peer.Listening()) << ip << ":80";
		const PluggedCameras cisco(VgxCiscoModuleOf, "VgxCisco.ini", home_.Path(),
			"[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\nId=Silent\n");
		SelectSource(3);
		ExpectCameraDialog silent;
		silent.Showing(wxS("Silent"));
		if (c.recording)
		{
			wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), silent, ExpectCompressor(0));
		}
		else
		{
			wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), silent);
		}
		ASSERT_NE(frame_->GetCapturer(), nullptr);
		const wxString cameraId = frame_->GetCapturer()->GetCameraId();
		EXPECT_TRUE(cameraId.EndsWith(wxS("Silent"))) << cameraId;
		// The start reached the camera, which will not answer.
		peer.WaitForConnection();
		const auto ended = [&] { return !frame_->GetCapturer(); };
		wxString shown;
		switch (c.end)
		{
		case SilentStartEnd::Space:
		{
			wxCommandEvent space(wxEVT_BUTTON, LVSampleFrm::ID_FINISH_CAPTURE);
			frame_->ProcessWindowEvent(space);
			if (c.recording)
			{
				wxTEST_DIALOG(Pump(ended), ExpectAnyMessage(&shown));
				EXPECT_TRUE(shown.StartsWith(wxS("Nothing was recorded: the camera gave no picture. The camera had "
												 "not answered its start when the capture was finished"))) << shown;
			}
			else
			{
				wxTEST_DIALOG(Pump(ended), ExpectNoDialog().Optional());
			}
			EXPECT_EQ(finished_, 1);
			break;
		}
		case SilentStartEnd::Waiting:
		{
			// The kit's own bound on the start, well within the wait's.
			wxTEST_DIALOG(EXPECT_TRUE(PumpUntil(ended)), ExpectAnyMessage(&shown));
			const wxString start = wxS("The camera ") + cameraId + wxS(" could not be started: ");
			EXPECT_TRUE(shown.StartsWith(start)) << shown;
			EXPECT_NE(shown.find(wxS("did not answer in time")), wxString::npos) << shown;
			EXPECT_NE(shown.find(wxS("Check that the camera is switched on and reachable from this computer")),
				wxString::npos) << shown;
			if (c.recording)
			{
				EXPECT_TRUE(shown.EndsWith(wxS("\n\nNothing was recorded: the empty file ") + wxString(video_) +
					wxS(" was deleted."))) << shown;
			}
			EXPECT_EQ(finished_, 0);
			break;
		}
		case SilentStartEnd::LeavingTheMode:
			ASSERT_TRUE(frame_->LeaveMode(true));
			Settle();
			EXPECT_EQ(finished_, 0);
			break;
		}
		if (c.recording && c.end != SilentStartEnd::LeavingTheMode)
		{
			EXPECT_NE(shown.find(wxString(video_)), wxString::npos) << shown;
		}
		EXPECT_FALSE(std::filesystem::exists(video_));
		EXPECT_EQ(frame_->GetSource(), nullptr);
		EXPECT_EQ(framesTaken_, 0);
		EXPECT_EQ(Enabled(), IdleCommands);
		EXPECT_FALSE(frame_->GetDockManager().GetPane(wxS("finish_capture")).IsShown());
		// What the start gave up on ends on a thread of its own once its
		// peer is gone, and the kit reports the camera's logout failing;
		// the module's replugging at the end of this scope waits for it.
		peer.Close();
	}
	// That report is no reason for a later camera choice to give.
	DeviceManager::wxCameraMan::Initialize();
	DeviceManager::wxCameraMan::Uninitialize();
}

INSTANTIATE_TEST_SUITE_P(Ends, SilentCameraCaptureTest,
	testing::Values(SilentStart{"RecordingSpace", true, SilentStartEnd::Space},
		SilentStart{"LiveRecognitionSpace", false, SilentStartEnd::Space},
		SilentStart{"RecordingWaiting", true, SilentStartEnd::Waiting},
		SilentStart{"LiveRecognitionWaiting", false, SilentStartEnd::Waiting},
		SilentStart{"RecordingLeavingTheMode", true, SilentStartEnd::LeavingTheMode}),
	[](const testing::TestParamInfo<SilentStart> &info) { return std::string(info.param.name); });

TEST_F(CaptureTest, CancellingTheCameraDialogLeavesTheFrameIdle)
{
	AddCamera("Rgb24", nullptr, 64, 48);
	SelectSource(3);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(wxID_CANCEL));
	EXPECT_EQ(frame_->GetCapturer(), nullptr);
	EXPECT_EQ(Enabled(), IdleCommands);
}

TEST_F(CaptureTest, AFailingWriteIsShownOnceAndEndsTheRecording)
{
	// A file that cannot grow: the first frame does not fit.
	AddCamera("Rgb24", nullptr, 64, 48);
	NVfwTestSetFileSizeLimit(2048);
	SelectSource(3);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(), ExpectCompressor(0));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	wxString shown, ended;
	wxTEST_DIALOG(Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); }), ExpectAnyMessage(&shown),
		ExpectAnyMessage(&ended));
	NVfwTestSetFileSizeLimit(0);
	EXPECT_TRUE(shown.StartsWith(wxS("Could not write video frame: "))) << shown;
	EXPECT_GT(shown.length(), wxStrlen(wxS("Could not write video frame: "))) << shown;
	// The recording holds no frame, and the user is told so.
	EXPECT_EQ(ended, wxString("Failed to load recorded video: " + video_));
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_EQ(Enabled(), IdleCommands);
}

TEST_F(CaptureTest, EitherFormatOfAGreyAndColourCameraRecordsEveryFrame)
{
	// Two formats of one size: the line chosen is the format captured.
	const struct
	{
		int line;
		const char *pixelFormat;
	} lines[] = {{0, "Rgb24"}, {1, "Mono8"}};
	AddCamera("Mono8,Rgb24", (Samples + "box_in_scene.png").c_str());
	for (const auto &line : lines)
	{
		SCOPED_TRACE(line.pixelFormat);
		framesTaken_ = 0;
		finished_ = 0;
		SelectSource(3);
		wxTEST_DIALOG(Command(LVSampleFrm::ID_RECOGNIZE), ExpectCameraDialog(wxID_OK, line.line),
			ExpectCompressor(0));
		ASSERT_NE(frame_->GetCapturer(), nullptr);
		Pump([&] { return framesTaken_ >= 3; });
		EXPECT_STREQ(PvTestPixelFormat(uniqueId_), line.pixelFormat);
		wxCommandEvent space(wxEVT_BUTTON, LVSampleFrm::ID_FINISH_CAPTURE);
		frame_->ProcessWindowEvent(space);
		Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
		EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
		ASSERT_NE(frame_->GetSource(), nullptr);
		EXPECT_EQ(frame_->GetSource()->GetCount(), framesTaken_);
		// Every frame is in the file, as ffprobe decodes it.
		EXPECT_EQ(Probe("codec_name,width,height,nb_read_frames"),
			"rawvideo,512,384," + std::to_string(framesTaken_));
		ASSERT_TRUE(frame_->LeaveMode(false));
	}
}

// The camera the README describes, offering colour and grey at one size:
// it starts in colour, the first format it lists, so the dialog opens on
// the colour line and OK learns on colour pictures.
TEST_F(CaptureTest, TheReadmesCameraStartsInColour)
{
	AddCamera("Rgb24,Mono8", (Samples + "box_in_scene.png").c_str());
	SelectSource(3);
	wxString line;
	ExpectCameraDialog dialog;
	dialog.Selected(&line);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), dialog, ExpectCompressor(0));
	EXPECT_EQ(line, wxS("512x384 @ 0.00 fps (RGB24)"));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] { return framesTaken_ >= 1; });
	EXPECT_STREQ(PvTestPixelFormat(uniqueId_), "Rgb24");
	wxCommandEvent space(wxEVT_BUTTON, LVSampleFrm::ID_FINISH_CAPTURE);
	frame_->ProcessWindowEvent(space);
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
}

// Return in the camera dialog as it opens is OK: the choice as it stands.
TEST_F(CaptureTest, ReturnInTheCameraDialogPressesOk)
{
	AddCamera("Rgb24,Mono8", nullptr, 64, 48);
	DeviceManager::wxCameraMan::Initialize();
	{
		CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
		int pressed = wxID_NONE;
		dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent &event) {
			pressed = event.GetId();
			event.Skip();
		});
		dialog.Show();
		Settle();
		wxUIActionSimulator keys;
		// Without a window manager the keyboard follows the pointer.
		keys.MouseMove(dialog.ClientToScreen(wxPoint(2, 2)));
		Settle();
		// The camera box would take Return to open itself.
		EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(wxID_OK));
		keys.Char(WXK_RETURN);
		Settle();
		EXPECT_EQ(pressed, wxID_OK);
		EXPECT_FALSE(dialog.IsShown());
		CameraVideoFormat format{};
		DeviceManager::wxCamera *pCamera = nullptr;
		EXPECT_TRUE(dialog.GetSelection(&format, &pCamera));
	}
	DeviceManager::wxCameraMan::Uninitialize();
}

TEST_F(CaptureTest, LiveRecognitionLabelsEveryFrameUntilEscape)
{
	// A model of the box, learned from its picture.
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	ASSERT_TRUE(frame_->GetModelList()->IsChecked(0));

	AddCamera("Rgb24", (Samples + "box_in_scene.png").c_str());
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectCameraDialog());
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Live Recognition"));
	EXPECT_TRUE(HelpPage().EndsWith(wxS("liverec.html"))) << HelpPage();
	for (int frames = 1; frames <= 3; ++frames)
	{
		Pump([&] { return framesTaken_ >= frames; });
		FrameShapes *pShapes = frame_->GetView()->GetShapes();
		ASSERT_NE(pShapes, nullptr);
		ASSERT_EQ(pShapes->GetCount(), 1);
		EXPECT_TRUE(pShapes->GetFirst()->GetLabel().StartsWith(wxS("cup"))) << pShapes->GetFirst()->GetLabel();
		// The status bar counts what the camera's frame shows; no loaded
		// images are missing.
		EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));
		EXPECT_EQ(Status(1), wxString());
	}

	wxKeyEvent escape(wxEVT_KEY_DOWN);
	escape.m_keyCode = WXK_ESCAPE;
	EXPECT_TRUE(frame_->GetCapturer()->OnKey(escape));
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_EQ(Enabled(), IdleCommands);
	EXPECT_EQ(frame_->GetSource(), nullptr);
}

// A row whose model cannot be read beside a good one: damaged bytes, an
// empty blob or a text.  Recognition, on files and live, goes on with the
// good model, and one message names the row and says why; its check box
// can be cleared and set again.  One test per damage: each restarts the
// frame and recognises on files and live.
struct ModelDamage
{
	const char *name;
	const char *blob; // SQL for the row's template
};

void PrintTo(const ModelDamage &c, std::ostream *os)
{
	*os << c.name;
}

class UnreadableModelTest : public CaptureTest, public ::testing::WithParamInterface<ModelDamage>
{
};

TEST_P(UnreadableModelTest, IsNamedOnceAndLeftOut)
{
	const ModelDamage &damage = GetParam();
	Open(LVSampleFrm::ID_LEARN, {Samples + "box.png"});
	for (const wxPoint &corner : {wxPoint(2, 2), wxPoint(321, 2), wxPoint(321, 220), wxPoint(2, 220), wxPoint(2, 2)})
		ClickPicture(corner.x, corner.y);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_ADD_TO_DATABASE), ExpectIdentifier(wxS("cup")));
	ASSERT_EQ(Rows(), "cup");
	const std::string database = std::string(frame_->GetDatabase().GetPath().utf8_str());
	AddCamera("Rgb24", (Samples + "box_in_scene.png").c_str());
	Sqlite(database, std::string("DELETE FROM Templates WHERE TemplateId = 'broken'; INSERT INTO "
								 "Templates(TemplateId, Template) VALUES('broken', ") + damage.blob + ");");
	const std::string row = Sqlite(database, "SELECT Id FROM Templates WHERE TemplateId = 'broken'");
	Restart();
	const wxString named = wxString::Format(wxS("\"broken\" (row %s): "), row);

	wxString shown;
	wxTEST_DIALOG(Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box_in_scene.png", Samples + "box_in_scene.png"}),
		ExpectAnyMessage(&shown));
	EXPECT_NE(shown.find(named), wxString::npos) << shown;
	EXPECT_EQ(shown.find(wxS("cup")), wxString::npos) << shown;
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Recognize"));
	EXPECT_EQ(Enabled(), RecognizeCommands);
	EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));
	wxTEST_DIALOG(Command(LVSampleFrm::ID_NEXT), ExpectNoDialog().Optional());
	EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));
	// Its check box, cleared and set again, changes nothing.
	wxCheckListBox &models = *frame_->GetModelList();
	ASSERT_EQ(models.GetString(1), wxS("broken"));
	for (const bool checked : {false, true})
	{
		models.Check(1, checked);
		wxCommandEvent toggled(wxEVT_CHECKLISTBOX, LVSampleFrm::ID_MODEL_LIST);
		toggled.SetInt(1);
		toggled.SetEventObject(&models);
		wxTEST_DIALOG(models.ProcessWindowEvent(toggled), ExpectNoDialog().Optional());
		EXPECT_EQ(Status(0), wxS("Found 1 object(s)"));
	}

	// Live: the same message, before the camera is chosen.
	framesTaken_ = finished_ = 0;
	wxString live;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectAnyMessage(&live), ExpectCameraDialog());
	EXPECT_EQ(live, shown);
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] { return framesTaken_ >= 2; });
	FrameShapes *pShapes = frame_->GetView()->GetShapes();
	ASSERT_NE(pShapes, nullptr);
	ASSERT_EQ(pShapes->GetCount(), 1);
	EXPECT_TRUE(pShapes->GetFirst()->GetLabel().StartsWith(wxS("cup"))) << pShapes->GetFirst()->GetLabel();
	wxKeyEvent escape(wxEVT_KEY_DOWN);
	escape.m_keyCode = WXK_ESCAPE;
	EXPECT_TRUE(frame_->GetCapturer()->OnKey(escape));
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
}

INSTANTIATE_TEST_SUITE_P(Damages, UnreadableModelTest,
	::testing::Values(ModelDamage{"random_bytes", "randomblob(3000)"}, ModelDamage{"empty", "zeroblob(0)"},
		ModelDamage{"text", "CAST('a model, once' AS BLOB)"}),
	[](const ::testing::TestParamInfo<ModelDamage> &info) { return std::string(info.param.name); });

// A model that can be read but not recognised with (one never learned)
// stops Recognize with the task's error: the frame stays idle, its
// navigation disabled over no images.
TEST_F(FrameTest, AModelThatCannotBeRecognisedWithLeavesTheFrameIdle)
{
	const std::unique_ptr<Lumivane::wxLVModel> pEmpty(theEngine->CreateModel());
	std::vector<unsigned char> blob(static_cast<size_t>(pEmpty->GetSize()));
	pEmpty->Save(blob.data(), static_cast<NInt32>(blob.size()));
	frame_->GetDatabase().Insert(wxS("empty"), blob.data(), static_cast<int>(blob.size()));
	wxString shown;
	wxTEST_DIALOG(Open(LVSampleFrm::ID_RECOGNIZE, {Samples + "box_in_scene.png"}), ExpectExceptionDlg(&shown));
	EXPECT_NE(shown.find(wxS("Failed to add model to recognition.")), wxString::npos) << shown;
	EXPECT_EQ(frame_->GetTask(), nullptr);
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_EQ(Enabled(), IdleCommands);
	EXPECT_FALSE(frame_->GetFrameNumber()->IsEnabled());
	EXPECT_EQ(Status(1), wxS("No images loaded"));
}

// The window shrunk to almost nothing while live frames arrive: the view
// goes on painting them, and GTK finds nothing to complain about.
TEST_F(CaptureTest, ATinyWindowDuringLiveRecognitionPrintsNoToolkitWarning)
{
	AddCamera("Rgb24", nullptr, 640, 480);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectCameraDialog());
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] { return framesTaken_ >= 1; });
	testing::internal::CaptureStderr();
	frame_->SetSize(120, 80);
	const int before = framesTaken_;
	Pump([&] { return framesTaken_ >= before + 5; });
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_EQ(printed.find("Gtk-WARNING"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("CRITICAL"), std::string::npos) << printed;
	wxKeyEvent escape(wxEVT_KEY_DOWN);
	escape.m_keyCode = WXK_ESCAPE;
	EXPECT_TRUE(frame_->GetCapturer()->OnKey(escape));
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
}

// A video file used as a camera ends during a recording for Learn: the
// user is told that the camera stopped, and the capture ends as Finish
// Capture ends it, with every frame taken kept in the recording.
TEST_F(CaptureTest, AVideoCameraThatEndsWhileRecordingKeepsTheFramesAndSaysSo)
{
	const std::string clip = home_.Path() + "/clip.avi";
	Capture("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 12 -c:v rawvideo -pix_fmt bgr24 " +
		clip);
	ASSERT_EQ(Capture("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + clip), "12");
	const MediaCameras media(home_.Path(), "[Camera]\nFilename=" + clip + "\nId=Clip\n");
	SelectSource(3);
	ExpectCameraDialog clipCamera;
	clipCamera.Showing(wxS("Clip"));
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), clipCamera, ExpectCompressor(0));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	// Nobody finishes the capture: the file's end does.
	wxString told;
	wxTEST_DIALOG(Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); }), ExpectInformation(&told));
	EXPECT_EQ(told, wxS("The camera stopped capturing."));
	EXPECT_GT(framesTaken_, 0);
	EXPECT_FALSE(frame_->GetDockManager().GetPane(wxS("finish_capture")).IsShown());
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	ASSERT_NE(frame_->GetSource(), nullptr);
	EXPECT_EQ(frame_->GetSource()->GetCount(), framesTaken_);
	EXPECT_EQ(frame_->GetView()->GetImageWidth(), 320);
	EXPECT_EQ(frame_->GetView()->GetImageHeight(), 240);
	// Every frame the frame took is in the file, as ffprobe decodes it.
	EXPECT_EQ(Probe("codec_name,width,height,nb_read_frames"), "rawvideo,320,240," + std::to_string(framesTaken_));
}

// The view's scroll bars follow the size of the frames that arrive: at the
// default window size a 640x480 live frame is taller than the view, and
// scrolling to either end of each scroll bar brings its first and its last
// row and column into view.
TEST_F(CaptureTest, EveryRowOfALiveFrameCanBeScrolledIntoView)
{
	AddCamera("Rgb24", nullptr, 640, 480);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectCameraDialog());
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] { return framesTaken_ >= 2; });
	Settle();
	LVView &view = *frame_->GetView();
	ASSERT_EQ(view.GetImageWidth(), 640);
	ASSERT_EQ(view.GetImageHeight(), 480);
	const wxSize client = view.GetClientSize();
	ASSERT_LT(client.y, 480) << "the view shows the whole frame at this size";
	for (const int orient : {wxVERTICAL, wxHORIZONTAL})
	{
		SCOPED_TRACE(orient == wxVERTICAL ? "vertical" : "horizontal");
		// What the scroll bar's ends do, as its arrows, Home and End do.
		for (const wxEventType end : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM})
		{
			wxScrollWinEvent scroll(end, 0, orient);
			scroll.SetEventObject(&view);
			view.ProcessWindowEvent(scroll);
			Settle();
			const wxRect picture = view.GetPictureRect();
			const wxSize shown = view.GetClientSize();
			if (end == wxEVT_SCROLLWIN_TOP)
			{
				EXPECT_GE(orient == wxVERTICAL ? picture.GetTop() : picture.GetLeft(), 0);
			}
			else
			{
				EXPECT_LT(orient == wxVERTICAL ? picture.GetBottom() : picture.GetRight(),
					orient == wxVERTICAL ? shown.y : shown.x);
			}
		}
	}
	// A scroll bar the user can see and use: GTK shows it, in its full
	// length.
	static const auto vscrollbar = reinterpret_cast<void *(*)(void *)>(
		dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_vscrollbar"));
	static const auto isVisible = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
	static const auto height = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
	void *pBar = vscrollbar(view.GetHandle());
	ASSERT_NE(pBar, nullptr);
	EXPECT_TRUE(isVisible(pBar));
	EXPECT_GE(height(pBar), client.y / 2);

	wxKeyEvent escape(wxEVT_KEY_DOWN);
	escape.m_keyCode = WXK_ESCAPE;
	EXPECT_TRUE(frame_->GetCapturer()->OnKey(escape));
	Pump([&] { return finished_ == 1 && !frame_->GetCapturer(); });
}

// Shows the compressor choice as the user sees it before answering it with
// the first compressor: what the toolkit printed meanwhile and whether the
// list's scroll bars are shown.
class ExpectCompressorShown : public wxExpectModalBase<wxSingleChoiceDialog, ExpectCompressorShown>
{
public:
	ExpectCompressorShown(std::string *pPrinted, bool *pScrollBars) : pPrinted_(pPrinted), pScrollBars_(pScrollBars) {}

protected:
	int OnInvoked(wxSingleChoiceDialog *pDialog) const override
	{
		static const auto vscrollbar =
			reinterpret_cast<void *(*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_vscrollbar"));
		static const auto hscrollbar =
			reinterpret_cast<void *(*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_hscrollbar"));
		// GTK hides a scroll bar that is not needed from its window, and
		// keeps it a visible widget.
		static const auto isVisible =
			reinterpret_cast<int (*)(void *)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_child_visible"));
		wxListBox *pList = nullptr;
		for (wxWindow *pChild : pDialog->GetChildren())
			if (auto *pFound = dynamic_cast<wxListBox *>(pChild)) pList = pFound;
		if (!pList)
		{
			ADD_FAILURE() << "no list";
			return wxID_CANCEL;
		}
		EXPECT_EQ(pList->GetCount(), 2u);
		// GTK lays the dialog out, the list's scroll bars with it, in the
		// frame it first paints.
		bool painted = false;
		const auto notePaint = [&painted](wxPaintEvent &event)
		{
			painted = true;
			event.Skip();
		};
		pDialog->Bind(wxEVT_PAINT, notePaint);
		testing::internal::CaptureStderr();
		pDialog->Show();
		for (int i = 0; i < 2000 && !painted; ++i)
		{
			wxMilliSleep(5);
			wxTheApp->Yield(true);
		}
		pDialog->Unbind(wxEVT_PAINT, notePaint);
		*pPrinted_ = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(painted);
		*pScrollBars_ = isVisible(vscrollbar(pList->GetHandle())) || isVisible(hscrollbar(pList->GetHandle()));
		pDialog->Hide();
		pDialog->SetSelection(0);
		return wxID_OK;
	}

private:
	std::string *pPrinted_;
	bool *pScrollBars_;
};

// The two compressors show in the choice without scroll bars, and GTK
// finds nothing wrong with the dialog's layout.
TEST_F(CaptureTest, TheCompressorChoiceShowsBothLinesWithoutAToolkitWarning)
{
	AddCamera("Rgb24", nullptr, 64, 48);
	SelectSource(3);
	std::string printed = "not shown";
	bool scrollBars = true;
	wxTEST_DIALOG(Command(LVSampleFrm::ID_RECOGNIZE), ExpectCameraDialog(), ExpectCompressorShown(&printed, &scrollBars));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_FALSE(scrollBars);
	ASSERT_TRUE(frame_->LeaveMode(true));
}

TEST_F(CaptureTest, ACameraFailureEndsLiveRecognitionWithItsMessage)
{
	// Frames come only when the test completes them.
	AddCamera("Rgb24", nullptr, 64, 48, 0);
	// A second capture after the failure starts and fails the same way.
	wxString first;
	for (int attempt = 0; attempt < 2; ++attempt)
	{
		wxTEST_DIALOG(Command(LVSampleFrm::ID_LIVE_RECOGNITION), ExpectCameraDialog());
		ASSERT_NE(frame_->GetCapturer(), nullptr) << attempt;
		const wxString shown = FailUntilTheCaptureEnds();
		EXPECT_TRUE(shown.StartsWith(wxS("Capturing from camera failed: "))) << shown;
		if (attempt == 0) first = shown;
		EXPECT_EQ(shown, first);
		EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
		EXPECT_EQ(Enabled(), IdleCommands);
		EXPECT_EQ(finished_, 0);
	}
}

// A camera that fails after pictures came ends a recording as a finish
// does: the box says why, and what was recorded is kept and opened, every
// picture of it (ffprobe's count of the file).
TEST_F(CaptureTest, ACameraFailureEndsARecordingAsAFinishWithWhatWasRecorded)
{
	AddCamera("Rgb24", nullptr, 64, 48, 0);
	SelectSource(3);
	wxTEST_DIALOG(Command(LVSampleFrm::ID_LEARN), ExpectCameraDialog(), ExpectCompressor(0));
	ASSERT_NE(frame_->GetCapturer(), nullptr);
	Pump([&] {
		if (framesTaken_ < 3) PvTestCompleteFrames(uniqueId_, 1, ePvErrSuccess);
		return framesTaken_ >= 3;
	});
	const wxString shown = FailUntilTheCaptureEnds();
	EXPECT_TRUE(shown.StartsWith(wxS("Capturing from camera failed: "))) << shown;
	EXPECT_EQ(Title(), wxS("Lumivane 3.0 Technology Algorithm Demo - Learn"));
	ASSERT_NE(frame_->GetSource(), nullptr);
	EXPECT_EQ(frame_->GetSource()->GetCount(), framesTaken_);
	EXPECT_EQ(Probe("nb_read_frames"), std::to_string(framesTaken_));
	EXPECT_EQ(finished_, 0);
}

// Run only as the child of the next test: the device manager's plug-in
// manager is the process's.
TEST(CameraModulesTest, DISABLED_AFailingModuleEndsTheStartUp)
{
	using DeviceManager::CameraModuleEntry;
	static const CameraModuleEntry modules[] = {{VgxMediaModuleOf, nullptr}, {VgxCiscoModuleOf, nullptr},
		{VgxMobotixModuleOf, nullptr}, {[]() -> HNModule { return nullptr; }, nullptr}};
	auto &app = static_cast<LVSampleApp &>(*wxTheApp);
	app.SetCameraModules(modules);
	Plugins::wxNPluginManager::PluginCollection &plugins = *DeviceManager::DevicePluginManager()->GetPlugins();
	const NInt before = plugins.GetCount();
	wxString shown;
	bool started = true;
	wxTEST_DIALOG(started = app.OnInit(), ExpectExceptionDlg(&shown));
	std::printf("shown: %s\n", static_cast<const char *>(shown.utf8_str()));
	for (NInt i = before; i < plugins.GetCount(); ++i)
	{
		char name[64] = "";
		NModuleGetNameA(plugins.Get(i)->GetModule()->GetHandle(), name, sizeof(name));
		std::printf("added: %s\n", name);
	}
	std::fflush(stdout);
	std::_Exit(started ? 0 : 3);
}

TEST(CameraModulesTest, AFailingModuleEndsTheStartUpAndKeepsTheOthers)
{
	TempDir home;
	Process child = Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
		"--gtest_filter=CameraModulesTest.DISABLED_AFailingModuleEndsTheStartUp"}, {"HOME=" + home.Path()},
		{"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"});
	ASSERT_GT(child.pid, 0);
	const auto [code, output] = Finish(child);
	EXPECT_EQ(code, 3) << output;
	EXPECT_NE(output.find("shown: wxNArgumentNullException: hModule is NULL"), std::string::npos) << output;
	EXPECT_NE(output.find("added: VgxMedia"), std::string::npos) << output;
	EXPECT_LT(output.find("added: VgxMedia"), output.find("added: VgxCisco")) << output;
	EXPECT_LT(output.find("added: VgxCisco"), output.find("added: VgxMobotix")) << output;
	EXPECT_EQ(output.find("added: ", output.find("added: VgxMobotix") + 1), std::string::npos) << output;
	// No frame came up.
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith"), -1);
}

}

} // namespace FrameCases
