#include "LVSampleApp.h"
#include "DataDirectory.h"
#include "LVSampleFrm.h"
#include <NCore.h>
#include <wxExceptionDlg.h>
#include <wxNStatics.h>
#include <wx/config.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <memory>

namespace Tessivar::Samples
{

using Gui::ShowException;
using Gui::ShowMessage;

LVSampleApp::LVSampleApp()
{
	wxNStaticsInit();
}

LVSampleApp::~LVSampleApp()
{
	wxNStaticsExit();
}

void LVSampleApp::RunGuarded(const std::function<void()> &step)
{
	try
	{
		step();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		ShowException(pException);
	}
	catch (const std::exception &e)
	{
		ShowMessage(wxString(e.what(), wxConvLibc));
	}
}

bool LVSampleApp::OnInit()
{
	try
	{
		NCoreInit();
		// The camera modules are plugged here; a failure ends the start-up.

		wxFileSystem::AddHandler(new wxArchiveFSHandler);
		wxImage::AddHandler(new wxJPEGHandler);

		RunGuarded([]
		{
			// The engine is created here, before the settings.
			InitDataDirectory();
			// The option defaults are read from the engine here, before the
			// frame loads the settings.
			auto *frame = new LVSampleFrm(wxString());
			wxTheApp->SetTopWindow(frame);
			frame->Show();
			frame->Refresh();
			frame->Update();
		});
		return true;
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		ShowException(pException);
		return false;
	}
}

int LVSampleApp::OnExit()
{
	RunGuarded([]
	{
		wxConfigBase *config = wxConfigBase::Get();
		wxConfigBase::Set(nullptr);
		if (config)
		{
			config->Flush();
			delete config;
		}
	});
	// Every wrapper that holds a kit handle (the engine, the camera
	// modules' plug-in manager) is freed here, before the kit goes down.
	NCoreUninit(NFalse);
	return wxApp::OnExit();
}

}
