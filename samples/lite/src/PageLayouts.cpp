/*
 * Builds the controls of the wizard's page layouts from a few shared helpers and connects their
 * buttons. Each constructor creates child windows, nests them in sizers and, where the page has
 * buttons, binds them last, once the helper has filled in the button pointers. The handlers are
 * bound as virtual members, so a click reaches the override of the most derived page. Destructors
 * undo those bindings while the child buttons still exist.
 */
#include "PageLayouts.h"
#include "ImageView.h"
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Tessivar::Samples
{

namespace
{

constexpr int border = 5;

// A column of a caption above a picture, both filling its width.
wxBoxSizer *PictureColumn(wxWindow *parent, const wxString &caption, wxStaticBitmap *&picture)
{
	auto *column = new wxBoxSizer(wxVERTICAL);
	auto *text = new wxStaticText(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
	// A width of -1 means no wrapping: the caption stays on one line.
	text->Wrap(-1);
	column->Add(text, 0, wxEXPAND | wxALL, border);
	// Handed back through the reference so that the page keeps a pointer to it; it starts without
	// a bitmap.
	picture = new wxStaticBitmap(parent, wxID_ANY, wxNullBitmap);
	column->Add(picture, 0, wxEXPAND | wxALL, border);
	return column;
}

// Two rows and two columns that share the room the sizer gets; the second
// row takes the height.
wxFlexGridSizer *TwoByTwo()
{
	auto *grid = new wxFlexGridSizer(2, 2, 0, 0);
	// Both columns are growable with no proportion given, so spare width is split evenly on top of
	// what each column needs. Columns needing 410 and 206 pixels in a width of 716 share the spare
	// 100 and become 460 and 256.
	grid->AddGrowableCol(0);
	grid->AddGrowableCol(1);
	grid->AddGrowableRow(1);
	grid->SetFlexibleDirection(wxBOTH);
	grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
	return grid;
}

}

// Sets both button references before it returns, so a page may bind its handlers only after this
// call. The buttons become children of parent, while the returned row still has to be added to a
// sizer.
wxBoxSizer *ButtonRow(wxWindow *parent, const wxString &first, const wxString &second, wxButton *&firstButton,
	wxButton *&secondButton)
{
	auto *row = new wxBoxSizer(wxHORIZONTAL);
	firstButton = new wxButton(parent, wxID_ANY, first);
	firstButton->SetDefault();
	row->Add(firstButton, 0, wxALL, border);
	secondButton = new wxButton(parent, wxID_ANY, second);
	row->Add(secondButton, 0, wxALL, border);
	return row;
}

ImageView *NewPageView(wxWindow *parent, const wxSize &minSize)
{
	auto *view = new ImageView(parent);
	view->SetBackgroundColour(wxColour(128, 128, 128));
	view->SetMinSize(minSize);
	return view;
}

ExplainPage::ExplainPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *sizer = new wxBoxSizer(wxVERTICAL);
	htmlWindow_ = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
		wxS("htmlWindow"));
	htmlWindow_->SetFont(wxFont(14, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
	// Proportion 1 here against 3 for the pictures, with 0 for the button row: of 320 pixels left
	// above the buttons, the text gets 80 and the pictures 240, as far as minimum sizes allow.
	sizer->Add(htmlWindow_, 1, wxEXPAND | wxALL, border);

	wxFlexGridSizer *grid = TwoByTwo();
	grid->Add(PictureColumn(this, wxS("Sample image from camera"), leftPicture_), 1, wxEXPAND);
	grid->Add(PictureColumn(this, wxS("Sample image from camera after processing"), rightPicture_), 1, wxEXPAND);
	sizer->Add(grid, 3, wxEXPAND);

	sizer->Add(ButtonRow(this, wxS("&Next"), wxS("&Cancel"), next_, cancel_), 0, wxALIGN_RIGHT);
	SetSizer(sizer);
	Layout();

	next_->Bind(wxEVT_BUTTON, &ExplainPage::OnNext, this);
	cancel_->Bind(wxEVT_BUTTON, &ExplainPage::OnCancel, this);
}

ExplainPage::~ExplainPage()
{
	next_->Unbind(wxEVT_BUTTON, &ExplainPage::OnNext, this);
	cancel_->Unbind(wxEVT_BUTTON, &ExplainPage::OnCancel, this);
}

SplitCaptureViewPage::SplitCaptureViewPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size,
	long style)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *sizer = new wxBoxSizer(wxVERTICAL);
	wxFlexGridSizer *grid = TwoByTwo();
	// The grid fills row by row, so the two captions must be added before the two views. That puts
	// the views in the second row, the one that grows.
	grid->Add(new wxStaticText(this, wxID_ANY, wxS("Processed image:")), 0, wxALL, border);
	grid->Add(new wxStaticText(this, wxID_ANY, wxS("Picture from camera")), 0, wxALL, border);
	processedView_ = NewPageView(this, wxSize(400, 320));
	grid->Add(processedView_, 3, wxEXPAND | wxALL, border);
	cameraView_ = NewPageView(this, wxSize(196, 196));
	grid->Add(cameraView_, 1, wxEXPAND | wxALL, border);
	sizer->Add(grid, 1, wxEXPAND);
	// The range is 100, so values set on the gauge run from 0 to 100.
	gauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
		wxDefaultValidator, wxS("gauge"));
	sizer->Add(gauge_, 0, wxEXPAND | wxALL, border);
	SetSizer(sizer);
	Layout();
}

CaptureViewPage::CaptureViewPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: CaptureViewPage(parent, id, pos, size, style, wxSize(400, 320), wxS("&Next"), wxS("&Cancel"))
{
}

// Does the work for both the plain page and RecognitionPage, which differ in the view's minimum
// size and the two labels. The buttons are therefore kept by position, first and second, not by
// meaning.
CaptureViewPage::CaptureViewPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style,
	const wxSize &viewMinSize, const wxString &first, const wxString &second)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *sizer = new wxBoxSizer(wxVERTICAL);
	view_ = NewPageView(this, viewMinSize);
	sizer->Add(view_, 1, wxEXPAND | wxALL, border);
	sizer->Add(ButtonRow(this, first, second, first_, second_), 0, wxALIGN_RIGHT);
	SetSizer(sizer);
	Layout();

	// In a RecognitionPage this binding arrives at its final OnNext, which forwards to
	// OnLearnAnother; the second button reaches OnExit in the same way through OnCancel.
	first_->Bind(wxEVT_BUTTON, &CaptureViewPage::OnNext, this);
	second_->Bind(wxEVT_BUTTON, &CaptureViewPage::OnCancel, this);
}

CaptureViewPage::~CaptureViewPage()
{
	// The buttons are deleted later, by the base window's destructor, so both pointers are still
	// valid.
	first_->Unbind(wxEVT_BUTTON, &CaptureViewPage::OnNext, this);
	second_->Unbind(wxEVT_BUTTON, &CaptureViewPage::OnCancel, this);
}

RecognitionPage::RecognitionPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: CaptureViewPage(parent, id, pos, size, style, wxSize(640, 480), wxS("&Learn another"), wxS("&Exit"))
{
}

}
