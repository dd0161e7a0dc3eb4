// The main frame's modes, its database commands and its other commands.
#include "LVSampleFrm.h"

#include "FrameCapturer.h"
#include "LVView.h"
#include "LearnTask.h"
#include "OptionSettings.h"
#include "RecognizeTask.h"
#include "SampleGlobals.h"
#include "ShapeTools.h"

#include <wxAboutBox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace Tessivar::Samples
{

// Both ends of the range are included, and the ids must be consecutive: those from ID_PAN_TOOL up
// are looked for on the tools toolbar, lower ones on the navigation toolbar.
void LVSampleFrm::EnableCommands(int firstId, int lastId, bool enable)
{
	for (int id = firstId; id <= lastId; ++id)
	{
		(id >= ID_PAN_TOOL ? toolsToolbar_ : navigateToolbar_)->EnableTool(id, enable);
		menuBar_->Enable(id, enable);
	}
}

// Brings the frame back to idle from a task, a capture or idle itself. It returns false just when
// the task's Finish refuses; the task, source and view are then kept, and a caller about to start
// something new must stop.
bool LVSampleFrm::LeaveMode(bool ask)
{
	if (task_)
	{
		if (!task_->Finish(this, ask)) return false;
		// The view lets go of the task's outlines before they go.
		view_->SetShapes(nullptr);
		view_->SetKeyListener(nullptr);
		task_.reset();
	}
	timer_.Stop();
	SetTitle(ProgramTitle);
	view_->SetImage(nullptr);
	// Cleared again outside the branch above, because a capture gives the view outlines and a key
	// listener while task_ is empty.
	view_->SetShapes(nullptr);
	view_->SetKeyListener(nullptr);
	SetStatusText(wxString(), 0);
	SetStatusText(wxString(), 1);
	frameNumber_->Clear();
	frameNumber_->Disable();
	// During live recognition the listener is the capturer's task, so it is taken off before
	// capturer_ is reset below.
	database_.SetCheckedChangedListener(nullptr);
	ShowFinishCapture(false);
	source_.reset();
	capturer_.reset();
	// Undoes what StartCapture disabled.
	menuBar_->Enable(ID_OPTIONS, true);
	EnableCommands(ID_PREVIOUS, ID_RELOAD, false);
	EnableCommands(ID_PAN_TOOL, ID_SHAPE_TOOL, false);
	menuBar_->Enable(ID_ADD_TO_DATABASE, false);
	SelectTool(ID_PAN_TOOL);
	Layout();
	view_->SetFocus();
	ShowHelpPage(wxS("index.html"));
	return true;
}

// Needs a loaded source_, whose count sizes the task. Commands are only switched on here, so
// LeaveMode must have switched off those of the mode before.
void LVSampleFrm::EnterMode(int mode)
{
	switch (mode)
	{
	// The task comes first: a frame whose task could not be made stays idle,
	// its commands disabled.
	case ModeLearn:
		task_ = std::make_unique<LearnTask>(source_->GetCount(), &database_);
		frameNumber_->Enable();
		EnableCommands(ID_PREVIOUS, ID_RELOAD, true);
		EnableCommands(ID_PAN_TOOL, ID_SHAPE_TOOL, true);
		menuBar_->Enable(ID_ADD_TO_DATABASE, true);
		SelectTool(ID_SHAPE_TOOL);
		// Follows the making of the task, since ShowFrame shows a picture only when both task_ and
		// source_ are set.
		FillFrameList();
		SetTitle(wxString::Format(wxS("%s - Learn"), ProgramTitle));
		ShowHelpPage(wxS("learn.html"));
		break;
	case ModeRecognize:
	{
		auto pTask = std::make_unique<RecognizeTask>(source_->GetCount(), &database_);
		// Fetched while pTask still has its own type, but reported last, so that the message box
		// opens over a mode that is fully set up.
		const std::vector<wxString> unreadable = pTask->UnreadableModels();
		frameNumber_->Enable();
		EnableCommands(ID_PREVIOUS, ID_STOP, true);
		// The pointer stays good after the move below, which hands over the ownership and leaves
		// the task where it is.
		database_.SetCheckedChangedListener(pTask.get());
		task_ = std::move(pTask);
		FillFrameList();
		SetTitle(wxString::Format(wxS("%s - Recognize"), ProgramTitle));
		ShowHelpPage(wxS("recognize.html"));
		ReportUnreadableModels(unreadable);
		break;
	}
	default: SetTitle(ProgramTitle); break;
	}
	Refresh();
}

// Returns true only with source_ loaded and ready for EnterMode. False covers a refusal to leave
// the old mode, a cancelled dialog, a failed load, and also the camera, where EndCapture enters
// the mode later.
bool LVSampleFrm::OpenSource()
{
	if (!LeaveMode(true)) return false;
	// LeaveMode has emptied source_, so this clears the number box and shows that no images are
	// loaded.
	FillFrameList();
	const int kind = sourceChoice_->GetSelection();
	if (kind == 3)
	{
		// The mode begins on the recorded video when the recording ends.
		StartCapture(std::make_unique<FrameCapturer>(this, nullptr, captureFileChooser_));
		return false;
	}
	std::unique_ptr<ImageLoader> pLoader = sourceFactory_(kind);
	if (!pLoader) return false;
	if (!pLoader->Open(this))
	{
		pLoader.reset();
		FillFrameList();
		return false;
	}
	source_ = std::move(pLoader);
	// Works on source_, so it has to follow the move; it does nothing unless the source is a
	// VideoLoader.
	ReadLongWithProgress();
	bool loaded = false;
	{
		// A video's packets are read through for the times of its pictures.
		const wxBusyCursor busy;
		loaded = source_->Load();
	}
	if (!loaded)
	{
		// The texts follow the kinds 0 to 2 of NewImageLoader; kind 3, the camera, has returned
		// above.
		static const wxString failures[] = {wxS("Failed to load selected image(s)."),
			wxS("Failed to load images from the selected directory."),
			wxS("Failed to load video from the selected file.")};
		wxString text = failures[kind];
		// Read before the reset below, which deletes the loader that knows the reason.
		const wxString reason = source_->GetLoadFailure();
		if (!reason.empty()) text << wxS("\n\n") << reason;
		wxMessageBox(text, wxS("Message"), wxOK | wxCENTRE, this);
		source_.reset();
		return false;
	}
	return true;
}

void LVSampleFrm::OnLearn(wxCommandEvent &)
{
	// Stored before OpenSource, because with a camera that returns false and EndCapture later
	// takes the mode to enter from mode_.
	mode_ = ModeLearn;
	if (OpenSource()) EnterMode(ModeLearn);
}

void LVSampleFrm::OnRecognize(wxCommandEvent &)
{
	mode_ = ModeRecognize;
	if (OpenSource()) EnterMode(ModeRecognize);
}

// Takes over the capturer. If it does not start, it is deleted again and the menu, view and status
// text stay untouched, so a null capturer_ means that no capture is running.
bool LVSampleFrm::StartCapture(std::unique_ptr<FrameCapturer> pCapturer)
{
	capturer_ = std::move(pCapturer);
	if (!capturer_->Start())
	{
		capturer_.reset();
		return false;
	}
	menuBar_->Enable(ID_OPTIONS, false);
	// The camera's frames are no loaded images.
	SetStatusText(wxString(), 1);
	view_->SetKeyListener(capturer_.get());
	ShowFinishCapture(true);
	Layout();
	return true;
}

void LVSampleFrm::OnLiveRecognition(wxCommandEvent &)
{
	mode_ = ModeLiveRecognition;
	if (!LeaveMode(true)) return;
	FillFrameList();
	capturer_.reset();
	auto pTask = std::make_unique<RecognizeTask>(1, &database_);
	ReportUnreadableModels(pTask->UnreadableModels());
	// Set before the release() below, after which pTask is empty.
	database_.SetCheckedChangedListener(pTask.get());
	// The capturer owns the task from here on.
	if (!StartCapture(std::make_unique<FrameCapturer>(this, pTask.release(), captureFileChooser_)))
	{
		// The capturer that failed to start is gone and its task with it, so the database must not
		// keep the pointer.
		database_.SetCheckedChangedListener(nullptr);
		return;
	}
	SetTitle(wxString::Format(wxS("%s - Live Recognition"), ProgramTitle));
	ShowHelpPage(wxS("liverec.html"));
}

void LVSampleFrm::ReportUnreadableModels(const std::vector<wxString> &unreadable)
{
	if (unreadable.empty()) return;
	wxString text = wxS("These models of the database could not be read and are left out of recognition:\n");
	for (const wxString &line : unreadable) text << wxS("\n") << line;
	text << wxS("\n\nRemove them from the database and learn them again.");
	wxMessageBox(text, wxS("Message"), wxOK | wxCENTRE, this);
}

// Keeps the menu and the toolbar in step: whichever of them the choice came from is already set,
// and only the other is changed.
void LVSampleFrm::SelectTool(int id)
{
	auto *pTool = static_cast<Tool *>(toolsToolbar_->GetToolClientData(id));
	view_->SetTool(pTool);
	view_->Refresh();
	if (!toolsMenu_->IsChecked(id)) toolsMenu_->Check(id, true);
	if (!toolsToolbar_->GetToolState(id)) toolsToolbar_->ToggleTool(id, true);
}

void LVSampleFrm::OnSelectTool(wxCommandEvent &event)
{
	SelectTool(event.GetId());
}

// Rebuilds the list in the order of the records, so that row i is record i. Removing, unchecking
// and OnModelChecked all use a row number as a record index and rely on this.
void LVSampleFrm::DatabaseChanged()
{
	modelList_->Clear();
	for (int i = 0; i < database_.GetCount(); ++i)
	{
		const ModelRecord &record = database_.GetRecord(i);
		modelList_->Check(modelList_->Append(record.TemplateId), record.checked);
	}
	if (task_) task_->Reload();
}

// Checking a row from code sends no event, so the record and the listener are brought up to date
// here. The listener is told only if the record was checked, and after the record has changed.
void LVSampleFrm::UncheckModel(int index)
{
	modelList_->Check(index, false);
	ModelRecord &record = database_.GetRecord(index);
	if (!record.checked) return;
	record.checked = false;
	if (IDatabaseCheckedChangedListener *pListener = database_.GetCheckedChangedListener())
		pListener->CheckedChanged(index, false);
}

// Puts the current frame through the task again, with the view letting go of the borrowed outlines
// first.
void LVSampleFrm::ShowFrameAgain()
{
	view_->SetShapes(nullptr);
	ShowFrame(frameIndex_);
}

// Does nothing to the database itself: the task's Finish is called with ask false, and the mode
// ends unless it refuses.
void LVSampleFrm::OnAddToDatabase(wxCommandEvent &)
{
	LeaveMode(false);
}

void LVSampleFrm::OnRemoveFromDatabase(wxCommandEvent &)
{
	// As Clear: nothing can be removed from a file that could not be opened
	// or cannot be written,
	// whatever the list shows.
	if (!database_.IsUsable(this)) return;
	const int selection = modelList_->GetSelection();
	if (selection == wxNOT_FOUND)
	{
		wxMessageBox(wxS("Please select a model from model database."), wxS("Message"), wxOK | wxCENTRE, this);
		return;
	}
	if (wxMessageBox(wxS("Do you want to remove selected model from the database?"), wxS("Remove model"),
			wxYES_NO | wxNO_DEFAULT | wxCENTRE, this) != wxYES)
		return;
	// Comes before the deletion, so that the listener hears of the model while the index still
	// names it.
	if (modelList_->IsChecked(static_cast<unsigned>(selection))) UncheckModel(selection);
	database_.Delete(selection);
	ShowFrameAgain();
}

void LVSampleFrm::OnClearDatabase(wxCommandEvent &)
{
	// A file that could not be opened, or read whole, may hold models that
	// the list does not show: an empty list does not make it empty.
	if (!database_.IsUsable(this)) return;
	if (database_.GetCount() == 0)
	{
		wxMessageBox(wxS("There are no models in the database."), wxS("Message"), wxOK | wxCENTRE, this);
		return;
	}
	if (wxMessageBox(wxS("Do you want to remove all models from the database?"), wxS("Clear database"),
			wxYES_NO | wxNO_DEFAULT | wxCENTRE, this) != wxYES)
		return;
	// Unchecking takes no row away, so the indexes hold through the loop; the listener is told of
	// each checked model before the records go.
	for (unsigned i = 0; i < modelList_->GetCount(); ++i)
		if (modelList_->IsChecked(i)) UncheckModel(static_cast<int>(i));
	database_.Clear();
	ShowFrameAgain();
}

// Ignores which row the event names and compares all rows with their records. With rows on, off,
// on against records on, on, on, the listener is told of index 1 alone. The frame is shown again
// once, after the loop.
void LVSampleFrm::OnModelChecked(wxCommandEvent &)
{
	for (unsigned i = 0; i < modelList_->GetCount(); ++i)
	{
		ModelRecord &record = database_.GetRecord(static_cast<int>(i));
		const bool checked = modelList_->IsChecked(i);
		if (checked == record.checked) continue;
		record.checked = checked;
		if (IDatabaseCheckedChangedListener *pListener = database_.GetCheckedChangedListener())
			pListener->CheckedChanged(static_cast<int>(i), checked);
	}
	ShowFrameAgain();
}

void LVSampleFrm::OnOptions(wxCommandEvent &)
{
	if (!ShowOptionsDialog(this)) return;
	// Without a source ShowFrame would blank the view, so then a repaint has to do.
	if (source_) ShowFrameAgain();
	view_->Refresh();
}

void LVSampleFrm::OnHowTo(wxCommandEvent &)
{
	dockManager_.GetPane(wxS("embedded_help")).Show();
	// Show only marks the pane; the layout changes with Update.
	dockManager_.Update();
}

void LVSampleFrm::OnAbout(wxCommandEvent &)
{
	// Qualified: the toolkit has a function of the same name.
	auto *pBox = new Tessivar::Gui::wxAboutBox(this, wxS("Lumivane Technology Algorithm Demo"), wxS("3.0.0.0"),
		wxS("Copyright (C) Kelvarith. All rights reserved."), wxS("About"));
	pBox->ShowModal();
	pBox->Destroy();
}

}
