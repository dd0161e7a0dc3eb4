#include "LVSampleFrm.h"

#include "FrameCapturer.h"
#include "FrameImages.h"
#include "LVSampleApp.h"
#include "LVView.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"
#include "ShapeTools.h"
#include "Task.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/html/helpwnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace Tessivar::Samples
{

namespace
{

// Under a window manager that reports the size of its decorations, wxGTK
// holds a frame's first show back until the report arrives, and meanwhile
// realizes the window at its default allocation made two pixels wide, so
// that realizing lays nothing out.  When the show comes, GTK lays the
// window out at the size it was realized at: the menu bar gets two pixels
// (GTK complains on the standard error stream) and the panes a few size
// events of a few pixels.  Given the window's own size as its allocation
// beforehand, the window is realized at that size, and the first layout is
// the real one.  GTK is the toolkit's own library here, reached where the
// program runs.
void AllocateBeforeFirstShow(wxTopLevelWindow &window)
{
#ifdef __WXGTK__
	struct Allocation
	{
		int x, y, width, height;
	};
	using WidgetFunction = int (*)(void *);
	using AllocationFunction = void (*)(void *, Allocation *);
	using SizeFunction = void (*)(void *, int *, int *);
	static const auto isRealized = reinterpret_cast<WidgetFunction>(dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
	static const auto getAllocation =
		reinterpret_cast<AllocationFunction>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
	static const auto setAllocation =
		reinterpret_cast<AllocationFunction>(dlsym(RTLD_DEFAULT, "gtk_widget_set_allocation"));
	static const auto getSize = reinterpret_cast<SizeFunction>(dlsym(RTLD_DEFAULT, "gtk_window_get_size"));
	void *pWidget = window.GetHandle();
	if (!pWidget || !isRealized || !getAllocation || !setAllocation || !getSize || isRealized(pWidget)) return;
	Allocation allocation{};
	getAllocation(pWidget, &allocation);
	// Only the allocation of a window never laid out.
	if (allocation.width > 1 || allocation.height > 1) return;
	int width = 0, height = 0;
	getSize(pWidget, &width, &height);
	if (width <= 1 || height <= 1) return;
	allocation = Allocation{0, 0, width, height};
	setAllocation(pWidget, &allocation);
#else
	(void)window;
#endif
}

}

// clang-format off
wxBEGIN_EVENT_TABLE(LVSampleFrm, wxFrame)
	EVT_CLOSE(LVSampleFrm::OnClose)
	EVT_MENU(ID_LEARN, LVSampleFrm::OnLearn)
	EVT_MENU(ID_RECOGNIZE, LVSampleFrm::OnRecognize)
	EVT_MENU(ID_LIVE_RECOGNITION, LVSampleFrm::OnLiveRecognition)
	EVT_BUTTON(ID_LIVE_RECOGNITION, LVSampleFrm::OnLiveRecognition)
	EVT_MENU(ID_EXIT, LVSampleFrm::OnExit)
	EVT_MENU(ID_PREVIOUS, LVSampleFrm::OnPrevious)
	EVT_MENU(ID_NEXT, LVSampleFrm::OnNext)
	EVT_MENU(ID_PLAY, LVSampleFrm::OnPlay)
	EVT_MENU(ID_STOP, LVSampleFrm::OnStop)
	EVT_MENU(ID_MARK_INVALID, LVSampleFrm::OnMarkInvalid)
	EVT_MENU(ID_RELOAD, LVSampleFrm::OnReload)
	EVT_MENU(ID_OPTIONS, LVSampleFrm::OnOptions)
	EVT_MENU(ID_HOW_TO, LVSampleFrm::OnHowTo)
	EVT_MENU(ID_ABOUT, LVSampleFrm::OnAbout)
	EVT_BUTTON(ID_LEARN_BUTTON, LVSampleFrm::OnLearn)
	EVT_BUTTON(ID_RECOGNIZE_BUTTON, LVSampleFrm::OnRecognize)
	EVT_MENU(ID_ZOOM_IN, LVSampleFrm::OnZoomIn)
	EVT_MENU(ID_ZOOM_OUT, LVSampleFrm::OnZoomOut)
	EVT_MENU_RANGE(ID_PAN_TOOL, ID_SHAPE_TOOL, LVSampleFrm::OnSelectTool)
	EVT_MENU(ID_ADD_TO_DATABASE, LVSampleFrm::OnAddToDatabase)
	EVT_MENU(ID_REMOVE_FROM_DATABASE, LVSampleFrm::OnRemoveFromDatabase)
	EVT_MENU(ID_CLEAR_DATABASE, LVSampleFrm::OnClearDatabase)
	EVT_BUTTON(ID_FINISH_CAPTURE, LVSampleFrm::OnFinishCapture)
	// The Space accelerator arrives as a menu command of the same id.
	EVT_MENU(ID_FINISH_CAPTURE, LVSampleFrm::OnFinishCapture)
	EVT_TIMER(ID_TIMER, LVSampleFrm::OnTimer)
	EVT_CHECKLISTBOX(ID_MODEL_LIST, LVSampleFrm::OnModelChecked)
	EVT_COMBOBOX(ID_FRAME_NUMBER, LVSampleFrm::OnFrameNumber)
	EVT_TEXT_ENTER(ID_FRAME_NUMBER, LVSampleFrm::OnFrameNumber)
wxEND_EVENT_TABLE()
// clang-format on

LVSampleFrm::LVSampleFrm(const wxString &title)
	: wxFrame(nullptr, 1, title, wxDefaultPosition, wxDefaultSize,
		  (wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN) | wxTAB_TRAVERSAL, wxS("frame")),
	  help_(wxHF_EMBEDDED, nullptr), sourceFactory_(NewImageLoader), captureFileChooser_(FrameCapturer::ChooseVideoFile)
{
	Bind(wxEVT_CAPTURE_THREAD, &LVSampleFrm::OnCaptureEvent, this);
	// A file that is no database, a damaged one or a directory that cannot
	// hold one must not keep the program from opening: the user learns
	// which file failed, and the frame opens with the models it could read.
	bool opened = true;
	try
	{
		database_.Open(wxS("Lumivane.db"));
	}
	catch (const wxSQLite3Exception &)
	{
		opened = false;
	}
	BuildLayout();
	if (opened)
	{
		try
		{
			database_.LoadAll();
		}
		catch (const wxSQLite3Exception &)
		{
		}
	}
	// The plain words that saving a model gives later lead; SQLite's own
	// message stays as the reason.
	if (!database_.GetFailure().empty())
		wxMessageBox(database_.GetUnavailableText(
						 wxString::Format(wxS("failed to load database: %s\n"), database_.GetFailure())),
			wxS("Message"), wxOK | wxCENTRE, this);
	database_.SetChangedListener(this);
	DatabaseChanged();
	LeaveMode(false);
}

LVSampleFrm::~LVSampleFrm()
{
	database_.SetChangedListener(nullptr);
	database_.SetCheckedChangedListener(nullptr);
	// The view still points at the task's outlines and the tools.
	if (view_)
	{
		view_->SetShapes(nullptr);
		view_->SetKeyListener(nullptr);
		view_->SetTool(nullptr);
	}
	timer_.Stop();
	// The capture thread ends before anything it posts to goes.
	capturer_.reset();
	dockManager_.UnInit();
}

bool LVSampleFrm::ProcessEvent(wxEvent &event)
{
	bool handled = false;
	if (!LVSampleApp::RunGuarded([&] { handled = wxFrame::ProcessEvent(event); })) return true;
	return handled;
}

void LVSampleFrm::BuildLayout()
{
	wxAcceleratorEntry space(wxACCEL_NORMAL, WXK_SPACE, ID_FINISH_CAPTURE);
	SetAcceleratorTable(wxAcceleratorTable(1, &space));
	LVSampleApp::RunGuarded(LoadOptionSettings);
	dockManager_.SetManagedWindow(this);

	view_ = new LVView(this);
	dockManager_.AddPane(view_, wxAuiPaneInfo().Name(wxS("seview")).CenterPane().PaneBorder(false));
	// The list sits in a panel: the docking manager updates the window of a
	// pane whose place changed, and a bare list box asks GTK, before the
	// frame is first shown, to update a drawing window it has not made yet.
	auto *modelPane = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxTAB_TRAVERSAL);
	modelList_ = new wxCheckListBox(modelPane, ID_MODEL_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
		wxDefaultValidator, wxS("listBox"));
	auto *modelSizer = new wxBoxSizer(wxVERTICAL);
	modelSizer->Add(modelList_, 1, wxEXPAND);
	modelPane->SetSizer(modelSizer);
	dockManager_.AddPane(modelPane, wxAuiPaneInfo()
		.Name(wxS("database")).Caption(wxS("Database")).Right().CloseButton(false).PaneBorder(false)
		.BestSize(180, 300));

	BuildToolbars();
	statusBar_ = CreateStatusBar(2, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, wxS("status_line"));
	SetStatusText(wxS("Ready"), 0);
	BuildMenus();

	auto *finishPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxTAB_TRAVERSAL);
	auto *finishSizer = new wxBoxSizer(wxHORIZONTAL);
	finishSizer->Add(new wxStaticText(finishPanel, wxID_ANY,
		wxS("Press Space key or click Finish Capture button to finish capturing"), wxDefaultPosition, wxDefaultSize,
		wxST_NO_AUTORESIZE), 0, wxALL, 5);
	finishSizer->Add(new wxButton(finishPanel, ID_FINISH_CAPTURE, wxS("Finish Capture")), 0, wxALL, 5);
	finishPanel->SetSizer(finishSizer);
	dockManager_.AddPane(finishPanel, wxAuiPaneInfo()
		.Name(wxS("finish_capture")).Top().Layer(1).MinSize(200, 36).CaptionVisible(false).Resizable(false).Hide());

	BuildHelp();

	SetTitle(ProgramTitle);
	SetIcon(wxIcon(FrameImages::frameIcon));
	SetSize(900, 800);
	Centre(wxBOTH);
	dockManager_.Update();
	AllocateBeforeFirstShow(*this);
	timer_.SetOwner(this, ID_TIMER);
}

void LVSampleFrm::BuildToolbars()
{
	const long style = wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER;
	mainToolbar_ = new wxToolBar(this, ID_MAIN_TOOLBAR, wxDefaultPosition, wxDefaultSize, style);
	mainToolbar_->SetToolBitmapSize(wxSize(16, 16));
	mainToolbar_->AddControl(new wxStaticText(mainToolbar_, wxID_ANY, wxS("Data Source:")));
	sourceChoice_ = new wxComboBox(mainToolbar_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
		static_cast<int>(std::size(SourceNames)), SourceNames, wxCB_READONLY);
	sourceChoice_->SetSelection(0);
	mainToolbar_->AddControl(sourceChoice_);
	mainToolbar_->AddControl(new wxButton(mainToolbar_, ID_LEARN_BUTTON, wxS("&LEARN")));
	mainToolbar_->AddControl(new wxButton(mainToolbar_, ID_RECOGNIZE_BUTTON, wxS("&RECOGNIZE")));
	mainToolbar_->AddControl(new wxButton(mainToolbar_, ID_LIVE_RECOGNITION, wxS("LI&VE RECOGNITION")));
	mainToolbar_->Realize();
	dockManager_.AddPane(mainToolbar_, wxAuiPaneInfo()
		.Name(wxS("MainToolbar")).Caption(wxS("Main")).ToolbarPane().Top().LeftDockable(false).RightDockable(false)
		.CloseButton(false));

	navigateToolbar_ = new wxToolBar(this, ID_NAVIGATE_TOOLBAR, wxDefaultPosition, wxDefaultSize, style);
	navigateToolbar_->SetToolBitmapSize(wxSize(16, 16));
	// A tooltip shows its text as it is: the label without its mnemonic.
	const auto addTool = [this](int id, const wxString &label, const char *const *image, const wxString &longHelp)
	{
		navigateToolbar_->AddTool(id, label, wxBitmap(image), wxNullBitmap, wxITEM_NORMAL, wxStripMenuCodes(label, wxStrip_Mnemonics),
			longHelp);
	};
	addTool(ID_PREVIOUS, wxS("&Previous"), FrameImages::previousFrame, wxS("Go to previous image"));
	frameNumber_ = new wxComboBox(navigateToolbar_, ID_FRAME_NUMBER, wxString(), wxDefaultPosition,
		wxSize(FrameNumberWidth, -1), 0, nullptr, wxTE_PROCESS_ENTER);
	navigateToolbar_->AddControl(frameNumber_);
	addTool(ID_NEXT, wxS("&Next"), FrameImages::nextFrame, wxS("Go to next image"));
	addTool(ID_PLAY, wxS("Pl&ay"), FrameImages::play, wxS("Play images"));
	addTool(ID_STOP, wxS("&Stop"), FrameImages::stop, wxS("Stop image playback"));
	addTool(ID_MARK_INVALID, wxS("&Mark as Invalid"), FrameImages::markInvalid,
		wxS("If objects in the frame are of bad quality, then it should be marked as bad and ignored when learning."));
	addTool(ID_RELOAD, wxS("&Reload"), FrameImages::reload, wxS("Removed any shapes from the frame and recognize again."));
	navigateToolbar_->AddSeparator();
	addTool(ID_ZOOM_IN, wxS("Zoom &In"), FrameImages::zoomIn, wxS("Zoom in one level."));
	addTool(ID_ZOOM_OUT, wxS("Zoom &Out"), FrameImages::zoomOut, wxS("Zoom out one level."));
	navigateToolbar_->Realize();
	dockManager_.AddPane(navigateToolbar_, wxAuiPaneInfo()
		.Name(wxS("NavigateToolbar")).Caption(wxS("Navigate")).ToolbarPane().Top().Row(1).LeftDockable(false)
		.RightDockable(false).CloseButton(false));

	toolsToolbar_ = new wxToolBar(this, ID_TOOLS_TOOLBAR, wxDefaultPosition, wxDefaultSize,
		wxTB_VERTICAL | wxTB_FLAT | wxTB_NODIVIDER);
	toolsToolbar_->SetToolBitmapSize(wxSize(16, 16));
	panTool_ = std::make_unique<PanTool>(view_);
	transformTool_ = std::make_unique<TransformTool>(view_);
	shapeTool_ = std::make_unique<DrawSelectionTool>(view_);
	const std::pair<int, Tool *> tools[] = {
		{ID_PAN_TOOL, panTool_.get()}, {ID_TRANSFORM_TOOL, transformTool_.get()}, {ID_SHAPE_TOOL, shapeTool_.get()}};
	for (const auto &[id, pTool] : tools)
		toolsToolbar_->AddTool(id, pTool->GetName(), wxBitmap(pTool->GetImage()), wxNullBitmap, wxITEM_RADIO,
			pTool->GetName(), pTool->GetDescription(), pTool);
	toolsToolbar_->Realize();
	dockManager_.AddPane(toolsToolbar_, wxAuiPaneInfo()
		.Name(wxS("ToolsToolbar")).Caption(wxS("Tools")).ToolbarPane().Left().TopDockable(false)
		.BottomDockable(false).GripperTop().CloseButton(false));
}

void LVSampleFrm::BuildMenus()
{
	menuBar_ = new wxMenuBar;
	auto *file = new wxMenu;
	file->Append(ID_LEARN, wxS("&Learn\tCtrl-L"), wxS("Learn model"));
	file->Append(ID_RECOGNIZE, wxS("&Recognize\tCtrl-R"), wxS("Recognize model"));
	file->Append(ID_LIVE_RECOGNITION, wxS("Li&ve recognition\tCtrl-I"), wxS("Li&ve recognition"));
	file->AppendSeparator();
	file->Append(ID_EXIT, wxS("E&xit"), wxS("Exit from application"));
	menuBar_->Append(file, wxS("&File"));

	auto *navigation = new wxMenu;
	navigation->Append(ID_NEXT, wxS("&Next"), wxS("Go to next frame"));
	navigation->Append(ID_PREVIOUS, wxS("&Previous"), wxS("Go to previous frame"));
	navigation->Append(ID_PLAY, wxS("Pl&ay"), wxS("Play sequence of images"));
	navigation->Append(ID_STOP, wxS("Stop"), wxS("Stop image playback"));
	menuBar_->Append(navigation, wxS("&Navigation"));

	toolsMenu_ = new wxMenu;
	toolsMenu_->AppendRadioItem(ID_PAN_TOOL, wxS("&Pan Tool"), wxS("Pan image"));
	toolsMenu_->AppendRadioItem(ID_TRANSFORM_TOOL, wxS("&Transform Tool"), wxS("Translate/Rotate/Scale shapes"));
	toolsMenu_->AppendRadioItem(ID_SHAPE_TOOL, wxS("&Create/Edit Shape Tool"),
		wxS("Create new shapes or move points of existing shapes"));
	toolsMenu_->AppendSeparator();
	toolsMenu_->Append(ID_MARK_INVALID, wxS("&Mark as Invalid"), wxS("Exclude frame from learning"));
	toolsMenu_->Append(ID_RELOAD, wxS("&Reload"), wxS("Try to find objects in the frame."));
	toolsMenu_->AppendSeparator();
	toolsMenu_->Append(ID_OPTIONS, wxS("&Options"), wxS("Open options dialog"));
	menuBar_->Append(toolsMenu_, wxS("&Tools"));

	auto *database = new wxMenu;
	database->Append(ID_ADD_TO_DATABASE, wxS("&Add to database"), wxS("Add current model to database"));
	database->Append(ID_REMOVE_FROM_DATABASE, wxS("&Remove from database"), wxS("Remove selected model to database"));
	database->Append(ID_CLEAR_DATABASE, wxS("&Clear database"), wxS("Remove all models from database"));
	menuBar_->Append(database, wxS("&Database"));

	auto *help = new wxMenu;
	help->Append(ID_HOW_TO, wxS("How to..."), wxS("Display How to... help window"));
	help->AppendSeparator();
	help->Append(ID_ABOUT, wxS("&About"), wxS("Open about dialog"));
	menuBar_->Append(help, wxS("&Help"));
	SetMenuBar(menuBar_);
}

wxString LVSampleFrm::HelpBookPath()
{
	wxFileName book(wxStandardPaths::Get().GetExecutablePath());
	book.SetName(wxS("LumivaneSampleHelp"));
	book.SetExt(wxS("zip"));
	return book.GetFullPath();
}

void LVSampleFrm::BuildHelp()
{
	helpWindow_ = new wxHtmlHelpWindow;
	help_.SetHelpWindow(helpWindow_);
	helpWindow_->Create(this, wxID_ANY, wxDefaultPosition, GetClientSize(), wxNO_BORDER | wxTAB_TRAVERSAL, 0);
	help_.UseConfig(wxConfigBase::Get(), wxString());
	help_.AddBook(wxFileName(HelpBookPath()), false);
	const bool show = wxConfigBase::Get()->ReadBool(wxS("ShowHowToHelp"), true);
	dockManager_.AddPane(helpWindow_, wxAuiPaneInfo()
		.Name(wxS("embedded_help")).Caption(wxS("Help")).Bottom().Layer(1).BestSize(600, 200).Show(show));
}

void LVSampleFrm::ShowHelpPage(const wxString &page)
{
	help_.Display(page);
}

void LVSampleFrm::ShowFinishCapture(bool show)
{
	dockManager_.GetPane(wxS("finish_capture")).Show(show);
	dockManager_.Update();
}

void LVSampleFrm::OnClose(wxCloseEvent &event)
{
	if (!LeaveMode(true))
	{
		if (event.CanVeto()) event.Veto();
		return;
	}
	LVSampleApp::RunGuarded(SaveOptionSettings);
	wxConfigBase::Get()->Write(wxS("ShowHowToHelp"), dockManager_.GetPane(wxS("embedded_help")).IsShown());
	// Destroying the last top-level window ends the event loop.
	Destroy();
}

void LVSampleFrm::OnExit(wxCommandEvent &)
{
	Close(true);
}

}
