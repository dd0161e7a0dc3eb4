/*
 * Builds the wizard's first page: a text, a picture computed pixel by pixel, and two buttons.
 * WelcomePage creates and lays out the controls and binds the clicks to virtual handlers;
 * WelcomePageImpl then fills in the text and picture, and its overrides pass the clicks to
 * theWizard.
 */
#include "WelcomePage.h"
#include "LiteGlobals.h"
#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <cmath>

namespace Tessivar::Samples
{

const wxChar WelcomeText[] =
	wxS("<html><body><p><b>Welcome to Lumivane Technology Lite Sample!</b><p>The sample demonstrates automatic object "
		"learning with extraction from static background and object recognition using Lumivane SDK.<p>This wizard "
		"will guide you through all the steps. Firstly, camera has to be chosen. To begin click 'Next'.</body></html>");

wxImage WelcomePicture()
{
	// A lens over a pale blue ground: rings that darken toward a bright
	// pupil, with a highlight.
	constexpr int width = 180, height = 201;
	// The pixels are not cleared first, since the loop below sets every one.
	wxImage image(width, height, false);
	const double cx = width / 2.0, cy = height / 2.0;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const double r = std::hypot(x - cx, y - cy);
			// The highlight's centre lies 22 left of and 24 above the lens's centre, at (68,
			// 76.5).
			const double glint = std::hypot(x - cx + 22, y - cy + 24);
			unsigned char red = 175, green = 238, blue = 238;
			if (r < 78)
			{
				// Swings between 0 and 1, one ring about every 25 pixels (8 pi) of radius.
				const double ring = 0.5 + 0.5 * std::cos(r / 4.0);
				red = static_cast<unsigned char>(20 + 40 * ring);
				// As r stays below 78, the factor 1 - r / 90 stays positive and green lies between
				// 70 and 160, within a byte.
				green = static_cast<unsigned char>(70 + 90 * ring * (1 - r / 90));
				blue = static_cast<unsigned char>(110 + 100 * (1 - r / 78));
			}
			// Grey from 15 at the centre to 40 at the rim. The order matters: the pupil covers the
			// rings, and the highlight, which reaches to about 23 from the centre, covers part of
			// the pupil.
			if (r < 26) red = green = blue = static_cast<unsigned char>(15 + r);
			if (glint < 10) red = green = blue = 250;
			image.SetRGB(x, y, red, green, blue);
		}
	return image;
}

WelcomePage::WelcomePage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *mainSizer = new wxBoxSizer(wxVERTICAL);
	textPane_ = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
		wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, wxS("htmlWindow"));
	textPane_->SetFont(wxFont(14, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
	// Text and picture share the height left over by the buttons 2 to 3.
	mainSizer->Add(textPane_, 2, wxEXPAND | wxALL, 5);
	// Empty until the derived constructor sets the bitmap.
	picture_ = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
		wxS("staticBitmap"));
	mainSizer->Add(picture_, 3, wxALIGN_RIGHT | wxALL, 5);
	auto *buttons = new wxBoxSizer(wxHORIZONTAL);
	nextButton_ = new wxButton(this, wxID_ANY, wxS("&Next"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
		wxS("button"));
	nextButton_->SetDefault();
	buttons->Add(nextButton_, 0, wxALL, 5);
	cancelButton_ = new wxButton(this, wxID_ANY, wxS("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, wxS("button"));
	buttons->Add(cancelButton_, 0, wxALL, 5);
	mainSizer->Add(buttons, 0, wxALIGN_RIGHT);
	SetSizer(mainSizer);
	Layout();
	// The handlers are virtual, so a click reaches the derived class's override although the base
	// is named here.
	nextButton_->Bind(wxEVT_BUTTON, &WelcomePage::OnNext, this);
	cancelButton_->Bind(wxEVT_BUTTON, &WelcomePage::OnCancel, this);
}

WelcomePage::~WelcomePage()
{
	// Unbind finds a handler by the same event, method and object as in Bind. The buttons still
	// exist here, as the window base class destroys its children later.
	nextButton_->Unbind(wxEVT_BUTTON, &WelcomePage::OnNext, this);
	cancelButton_->Unbind(wxEVT_BUTTON, &WelcomePage::OnCancel, this);
}

// The base constructor has already made the controls, so they can be filled here.
WelcomePageImpl::WelcomePageImpl(wxWindow *parent) : WelcomePage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300))
{
	textPane_->SetPage(WelcomeText);
	picture_->SetBitmap(wxBitmap(WelcomePicture(), wxBITMAP_SCREEN_DEPTH));
}

void WelcomePageImpl::OnNext(wxCommandEvent &)
{
	theWizard->SetStep(1);
}

void WelcomePageImpl::OnCancel(wxCommandEvent &)
{
	theWizard->Close();
}

}
