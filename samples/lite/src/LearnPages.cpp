#include "LearnPages.h"
#include "CameraHolder.h"
#include "CameraSelectPage.h"
#include "LiteGlobals.h"
#include "ModelNames.h"
#include <wxExceptionDlg.h>
#include <wxLVEngine.h>
#include <wxNCameras.h>
#include <wxSampleException.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <vector>

namespace Tessivar::Samples
{

using Images::wxNImage;
using Lumivane::wxLVModel;

namespace
{

// Engine work of the GUI thread; a frame still on its way from the last
// visit may hold the engine.
std::unique_lock<std::mutex> LockEngine()
{
	return std::unique_lock<std::mutex>(EngineLock());
}

// Segments the frame and shows what is left of it; whether anything is.
bool Segment(wxNImage *pFrame, wxNImage **ppMask, wxNImage **ppProcessed)
{
	wxNImage *pBackground = nullptr;
	return theEngine->SegmentImage(pFrame, ppMask, &pBackground, ppProcessed);
}

}

LearnBackgroundPageImpl::LearnBackgroundPageImpl(wxWindow *parent)
	: LearnPageImpl(parent),
	  unsettled_(new wxStaticText(this, wxID_ANY,
		  wxS("The picture keeps changing. The camera must see a still scene, without movement.")))
{
	unsettled_->Hide();
	GetSizer()->Add(unsettled_, 0, wxEXPAND | wxALL, 5);
}

void LearnBackgroundPageImpl::Enter()
{
	unsettled_->Hide();
	Layout();
	{
		const auto locked = LockEngine();
		theEngine->ResetBackgroundModel();
	}
	LearnPageImpl::Enter();
}

bool LearnBackgroundPageImpl::ProcessFrame(wxNImage *pFrame, wxNImage **ppProcessed)
{
	if (!theEngine->LearnBackground(pFrame, ppProcessed)) Finish();
	return true;
}

void LearnBackgroundPageImpl::OnLearningFinished()
{
	theWizard->SetStep(5);
}

void LearnBackgroundPageImpl::OnFrameShown()
{
	if (GetShownFrames() < UnsettledFrames || IsFinished() || unsettled_->IsShown()) return;
	unsettled_->Show();
	Layout();
}

void LearnBackgroundPageImpl::DropLearning()
{
	theEngine->ResetBackgroundModel();
}

void LearnHandPageImpl::Enter()
{
	{
		const auto locked = LockEngine();
		theEngine->ResetHolderModel();
		theEngine->ResetObjectModel();
	}
	SetBudget(CurrentSettings.UseImageCount, CurrentSettings.LearnHandFramesCount, CurrentSettings.LearnHandSeconds);
	LearnPageImpl::Enter();
}

bool LearnHandPageImpl::ProcessFrame(wxNImage *pFrame, wxNImage **ppProcessed)
{
	theEngine->SetSegmentationImageSize(
		{static_cast<NInt32>(pFrame->GetWidth()), static_cast<NInt32>(pFrame->GetHeight())});
	wxNImage *pMask = nullptr;
	return Segment(pFrame, &pMask, ppProcessed);
}

void LearnHandPageImpl::OnLearningFinished()
{
	{
		const auto locked = LockEngine();
		const NInt32 size = theEngine->GetObjectModelSize();
		std::vector<NByte> buffer(static_cast<size_t>(size > 0 ? size : 0));
		const NInt32 written = theEngine->SaveObjectModel(buffer.data(), size);
		theEngine->LoadHolderModel(buffer.data(), written);
	}
	theWizard->SetStep(7);
}

void LearnHandPageImpl::DropLearning()
{
	theEngine->ResetHolderModel();
	theEngine->ResetObjectModel();
}

LearnObjectPageImpl::LearnObjectPageImpl(wxWindow *parent) : LearnPageImpl(parent)
{
}

LearnObjectPageImpl::~LearnObjectPageImpl() = default;

void LearnObjectPageImpl::Enter()
{
	{
		const auto locked = LockEngine();
		theEngine->ResetObjectModel();
		model_.reset(theEngine->CreateModel());
		warmUpCount_ = WarmUpFrames;
	}
	greyCamera_ = false;
	SetBudget(CurrentSettings.UseImageCount, CurrentSettings.LearnObjectFramesCount, CurrentSettings.LearnObjectSeconds);
	LearnPageImpl::Enter();
}

bool LearnObjectPageImpl::ProcessFrame(wxNImage *pFrame, wxNImage **ppProcessed)
{
	wxNImage *pMask = nullptr;
	const bool foreground = Segment(pFrame, &pMask, ppProcessed);
	if (warmUpCount_ > 0)
	{
		--warmUpCount_;
		return false;
	}
	// The holder model was learned from grey as well and covers every grey
	// the object has: the whole budget would pass learning nothing.  Asked
	// of the first frame to learn, not of the first shown: a camera just
	// given another format may still hand over frames of the one before.
	if (IsGreyFrame())
	{
		greyCamera_ = true;
		Finish();
		return false;
	}
	if (!foreground) return false;
	NInt32 refId = 0, status = 0;
	theEngine->UpdateModel(pMask, model_.get(), pFrame, &refId, &status);
	return true;
}

void LearnObjectPageImpl::DropLearning()
{
	theEngine->ResetObjectModel();
	model_.reset();
}

wxString LearnObjectPageImpl::AskName()
{
	std::vector<NInt32> ids;
	{
		const auto locked = LockEngine();
		Lumivane::LVRecognition &recognition = *theEngine->GetRecognition();
		ids.resize(static_cast<size_t>(recognition.GetModelIds(nullptr)));
		if (!ids.empty()) ids.resize(static_cast<size_t>(recognition.GetModelIds(ids.data())));
	}
	wxTextEntryDialog dialog(this, wxS("Please enter id for the learned model"), wxS("Model id"), wxEmptyString,
		wxOK | wxCANCEL | wxCENTRE);
	// The box opens again with what was typed until the name can be used;
	// the user is told why it cannot.
	while (dialog.ShowModal() == wxID_OK)
	{
		const wxString name = dialog.GetValue();
		wxString refusal;
		if (name.empty()) refusal = wxS("The model needs an id. Please enter one.");
		for (NInt32 id : ids)
			if (!name.empty() && LearnedModelNames().NameOf(id) == name)
				refusal = wxString::Format(
					wxS("A model with the id \"%s\" has been learned already. Please enter another id."), name);
		if (refusal.empty()) return name;
		wxMessageBox(refusal, wxS("Model id"), wxOK | wxICON_EXCLAMATION, this);
	}
	return wxString();
}

void LearnObjectPageImpl::TellColourNeeded()
{
	// A camera lists its formats only while it does not capture; the camera
	// step stops it in any case.
	DeviceManager::wxCamera *pCamera = theCameraHolder->camera;
	Gui::RunGuarded([] { theCameraHolder->StopCapture(); });
	const wxString text = GreyPicturesText(pCamera);
	{
		const PageHold telling(*theWizard);
		wxMessageBox(text, wxS("Message"), wxOK | wxICON_INFORMATION, this);
	}
	theWizard->SetStep(1);
}

void LearnObjectPageImpl::OnLearningFinished()
{
	if (greyCamera_)
	{
		TellColourNeeded();
		return;
	}
	bool empty;
	{
		const auto locked = LockEngine();
		empty = model_->IsEmpty();
	}
	if (empty)
	{
		int answer;
		{
			const PageHold asking(*theWizard);
			answer = wxMessageBox(wxS("Nothing was learned. Would you like to try again ?"), wxS("Nothing learned"),
				wxYES_NO | wxICON_QUESTION, nullptr);
		}
		theWizard->SetStep(answer == wxYES ? 8 : 7);
		return;
	}
	wxString name;
	{
		// The model is named and kept whatever the camera does meanwhile.
		const PageHold asking(*theWizard);
		name = AskName();
	}
	if (name.empty())
	{
		theWizard->SetStep(7);
		return;
	}
	{
		const auto locked = LockEngine();
		if (!model_->IsGeneralized() && theEngine->GetLearning()->GeneralizeModel(model_.get()) != 1)
			throw new wxSampleException(wxS("Failed to generalize model."));
		ModelNames &names = LearnedModelNames();
		const NInt32 id = names.Add(name);
		NInt32 status = 0;
		try
		{
			// The model stays the page's unless recognition took it.
			status = theEngine->GetRecognition()->AddModel(model_, id);
		}
		catch (...)
		{
			names.Remove(id);
			throw;
		}
		if (status != 1)
		{
			names.Remove(id);
			throw new wxSampleException(wxS("Failed to add model to recognition."));
		}
	}
	theWizard->SetStep(9);
}

}
