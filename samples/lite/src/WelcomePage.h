#ifndef WELCOME_PAGE_H_INCLUDED
#define WELCOME_PAGE_H_INCLUDED

// Step 0: what the program does, with "Next" to the camera choice.

#include "Wizard.h"
#include <wx/image.h>
#include <wx/panel.h>

class wxButton;
class wxHtmlWindow;
class wxStaticBitmap;

namespace Tessivar::Samples
{

class WelcomePage : public wxPanel
{
public:
	WelcomePage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style = wxTAB_TRAVERSAL);
	~WelcomePage() override;

protected:
	virtual void OnNext(wxCommandEvent &event) { event.Skip(); }
	virtual void OnCancel(wxCommandEvent &event) { event.Skip(); }

	wxHtmlWindow *textPane_;
	wxStaticBitmap *picture_;
	wxButton *nextButton_;
	wxButton *cancelButton_;
};

// The page's text.
extern const wxChar WelcomeText[];
// The welcome picture, 180 x 201, drawn by the program.
wxImage WelcomePicture();

class WelcomePageImpl : public WelcomePage, public IWizardPage
{
public:
	explicit WelcomePageImpl(wxWindow *parent);

	void Enter() override {}
	void Leave() override {}

	wxStaticBitmap *GetPicture() const noexcept { return picture_; }

protected:
	void OnNext(wxCommandEvent &event) override;
	void OnCancel(wxCommandEvent &event) override;
};

}

#endif
