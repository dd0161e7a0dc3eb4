#ifndef LV_SAMPLE_FRM_H_INCLUDED
#define LV_SAMPLE_FRM_H_INCLUDED

// The main window: the view, the model list, the toolbars, the status bar
// and the help pane, and the modes that drive them.  Idle has no source and
// no task; Learn and Recognize work on a frame source with their task.
// Every handler runs inside one guard that shows what it throws.

#include "ImageLoader.h"
#include "ModelDatabase.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

class wxCheckListBox;
class wxComboBox;
class wxMenu;
class wxToolBar;

namespace Tessivar::Samples
{

class CaptureEvent;
class DrawSelectionTool;
class FrameShapes;
class FrameCapturer;
class LVView;
class PanTool;
class Task;
class TransformTool;

class LVSampleFrm : public wxFrame, public IDatabaseChangedListener
{
public:
	// The program's commands and windows.
	enum
	{
		ID_LEARN = 1002,
		ID_RECOGNIZE = 1003,
		ID_EXIT = 1004,
		ID_OPTIONS = 1011,
		ID_ABOUT = 1012,
		ID_MAIN_TOOLBAR = 1013,
		ID_NAVIGATE_TOOLBAR = 1014,
		ID_TOOLS_TOOLBAR = 1015,
		ID_LEARN_BUTTON = 1016,
		ID_RECOGNIZE_BUTTON = 1017,
		ID_LIVE_RECOGNITION = 1018,
		ID_PREVIOUS = 1019,
		ID_NEXT = 1020,
		ID_PLAY = 1021,
		ID_STOP = 1022,
		ID_MARK_INVALID = 1023,
		ID_RELOAD = 1024,
		ID_PAN_TOOL = 1025,
		ID_TRANSFORM_TOOL = 1026,
		ID_SHAPE_TOOL = 1027,
		ID_ADD_TO_DATABASE = 1028,
		ID_REMOVE_FROM_DATABASE = 1029,
		ID_CLEAR_DATABASE = 1030,
		ID_ZOOM_IN = 1031,
		ID_ZOOM_OUT = 1032,
		ID_HOW_TO = 1033,
		ID_FINISH_CAPTURE = 1034,
		ID_FRAME_NUMBER = 1036,
		ID_MODEL_LIST = 1037,
		ID_TIMER = 1043
	};

	// The working modes; the frame keeps the last one chosen.
	enum Mode
	{
		ModeLiveRecognition = 0,
		ModeLearn = 1,
		ModeRecognize = 2
	};

	// Makes a frame source of a kind of the source choice (SourceNames);
	// NULL for a kind the program cannot open.
	using SourceFactory = std::function<std::unique_ptr<ImageLoader>(int kind)>;

	explicit LVSampleFrm(const wxString &title);
	~LVSampleFrm() override;

	// Handlers' exceptions are shown here, and the event counts as handled.
	bool ProcessEvent(wxEvent &event) override;
	// Refills the model list and lets the task follow the database.
	void DatabaseChanged() override;

	// Leaves the mode (ask: the task may ask the user, who may refuse):
	// false when the task refused and nothing changed.
	bool LeaveMode(bool ask);
	// Enters Learn or Recognize on the open source.
	void EnterMode(int mode);
	// Lets the user choose a source of the chosen kind and opens it; for the
	// camera it starts recording instead and returns false.
	bool OpenSource();
	void SelectTool(int id);
	// Shows frame index (clamped) of the source with the task's outlines.
	void ShowFrame(int index);
	void FillFrameList();
	// The status bar's count of the outlines recognition found.
	void ShowFoundCount(const FrameShapes *pShapes);

	// The help book beside the executable.
	static wxString HelpBookPath();
	// The six view scales that zoom in and out step through, and the index
	// of the one nearest to scale (ties go to the lower one).
	static const double ZoomLevels[6];
	// The frame-number box's width when a frame number needs no more.
	static constexpr int FrameNumberWidth = 60;
	// The most numbers the frame list holds.
	static constexpr int FrameListLength = 500;
	// The numbers the frame list holds for count frames: every one up to
	// FrameListLength, else the first, evenly spaced ones and the last.
	static std::vector<int> FrameListNumbers(int count);
	static int NearestZoomLevel(double scale);

	// For the tests: what the frame is made of.
	LVView *GetView() const noexcept { return view_; }
	wxCheckListBox *GetModelList() const noexcept { return modelList_; }
	wxComboBox *GetSourceChoice() const noexcept { return sourceChoice_; }
	wxComboBox *GetFrameNumber() const noexcept { return frameNumber_; }
	wxToolBar *GetNavigateToolbar() const noexcept { return navigateToolbar_; }
	wxToolBar *GetToolsToolbar() const noexcept { return toolsToolbar_; }
	wxTimer &GetTimer() noexcept { return timer_; }
	ImageLoader *GetSource() const noexcept { return source_.get(); }
	Task *GetTask() const noexcept { return task_.get(); }
	FrameCapturer *GetCapturer() const noexcept { return capturer_.get(); }
	int GetFrameIndex() const noexcept { return frameIndex_; }
	ModelDatabase &GetDatabase() noexcept { return database_; }
	wxAuiManager &GetDockManager() noexcept { return dockManager_; }
	wxHtmlHelpController &GetHelp() noexcept { return help_; }
	wxHtmlHelpWindow *GetHelpWindow() const noexcept { return helpWindow_; }
	// Replaces how sources are made (tests skip the native dialogs).
	void SetSourceFactory(SourceFactory factory) { sourceFactory_ = std::move(factory); }
	// Replaces how the recording's file is chosen (tests skip the native
	// dialog).
	void SetCaptureFileChooser(std::function<bool(wxWindow *, wxString *)> chooser)
	{
		captureFileChooser_ = std::move(chooser);
	}

private:
	void BuildLayout();
	void BuildToolbars();
	void BuildMenus();
	void BuildHelp();
	void ShowHelpPage(const wxString &page);
	void ShowFinishCapture(bool show);
	// Widens the frame-number box, when it must, to show largest whole.
	void FitFrameNumber(int largest);
	// Turns the items of ids on the navigate toolbar and in the menus on or off.
	void EnableCommands(int firstId, int lastId, bool enable);
	// Starts the capturer made for a capture; false (and no capturer) when
	// it does not start.
	bool StartCapture(std::unique_ptr<FrameCapturer> pCapturer);
	// Clears the view's outlines and shows the current frame again, so
	// that the task works with the changed models.
	void ShowFrameAgain();
	// Makes a video source count the pictures before a far frame off the
	// window's thread, under a progress dialog with Cancel.
	void ReadLongWithProgress();
	// Clears a line's check and takes its model out of recognition.
	void UncheckModel(int index);
	// One message naming the models a recognition task left out, if any.
	void ReportUnreadableModels(const std::vector<wxString> &unreadable);

	void OnClose(wxCloseEvent &event);
	void OnLearn(wxCommandEvent &event);
	void OnRecognize(wxCommandEvent &event);
	void OnLiveRecognition(wxCommandEvent &event);
	void OnExit(wxCommandEvent &event);
	void OnPrevious(wxCommandEvent &event);
	void OnNext(wxCommandEvent &event);
	void OnPlay(wxCommandEvent &event);
	void OnStop(wxCommandEvent &event);
	void OnMarkInvalid(wxCommandEvent &event);
	void OnReload(wxCommandEvent &event);
	void OnOptions(wxCommandEvent &event);
	void OnHowTo(wxCommandEvent &event);
	void OnAbout(wxCommandEvent &event);
	void OnZoomIn(wxCommandEvent &event);
	void OnZoomOut(wxCommandEvent &event);
	void OnSelectTool(wxCommandEvent &event);
	void OnAddToDatabase(wxCommandEvent &event);
	void OnRemoveFromDatabase(wxCommandEvent &event);
	void OnClearDatabase(wxCommandEvent &event);
	void OnFinishCapture(wxCommandEvent &event);
	void OnCaptureEvent(CaptureEvent &event);
	// The end of a capture, finished (failure empty) or failed (what the
	// user is told of it): an empty recording is deleted and said so, one
	// with pictures is opened; live recognition that failed goes idle.
	void EndCapture(const CaptureEvent &event, const wxString &failure);
	void OnTimer(wxTimerEvent &event);
	void OnModelChecked(wxCommandEvent &event);
	void OnFrameNumber(wxCommandEvent &event);

	LVView *view_ = nullptr;
	wxCheckListBox *modelList_ = nullptr;
	wxToolBar *mainToolbar_ = nullptr, *navigateToolbar_ = nullptr, *toolsToolbar_ = nullptr;
	wxMenu *toolsMenu_ = nullptr;
	wxComboBox *sourceChoice_ = nullptr;
	wxComboBox *frameNumber_ = nullptr;
	wxMenuBar *menuBar_ = nullptr;
	wxTimer timer_;
	wxStatusBar *statusBar_ = nullptr;
	std::unique_ptr<ImageLoader> source_;
	int frameIndex_ = -1;
	// Whether the user cancelled the read of the frame asked for last.
	bool readCancelled_ = false;
	std::unique_ptr<PanTool> panTool_;
	std::unique_ptr<TransformTool> transformTool_;
	std::unique_ptr<DrawSelectionTool> shapeTool_;
	std::unique_ptr<Task> task_;
	std::unique_ptr<FrameCapturer> capturer_;
	int mode_ = ModeLearn;
	ModelDatabase database_;
	wxAuiManager dockManager_;
	wxHtmlHelpController help_;
	wxHtmlHelpWindow *helpWindow_ = nullptr;
	SourceFactory sourceFactory_;
	std::function<bool(wxWindow *, wxString *)> captureFileChooser_;

	wxDECLARE_EVENT_TABLE();
};

}

#endif
