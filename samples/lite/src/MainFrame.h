#ifndef MAIN_FRAME_H_INCLUDED
#define MAIN_FRAME_H_INCLUDED

// The wizard frame's controls: the steps pane, the title line above the
// page column, and the Tools and Help menus.

#include <wx/frame.h>

class wxBoxSizer;
class wxHtmlWindow;
class wxStaticText;

namespace Tessivar::Samples
{

class MainFrame : public wxFrame
{
public:
	MainFrame();
	~MainFrame() override;

protected:
	virtual void OnClose(wxCloseEvent &event) { event.Skip(); }
	virtual void OnOptions(wxCommandEvent &) {}
	virtual void OnAbout(wxCommandEvent &) {}

	wxBoxSizer *mainSizer_;
	wxHtmlWindow *stepsPane_;
	wxBoxSizer *pageColumn_;
	wxStaticText *titleLine_;

private:
	int optionsId_;
	int aboutId_;
};

}

#endif
