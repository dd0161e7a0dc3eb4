/*
 * Builds the main window: a steps pane on the left, a column headed by the title line beside it,
 * and a menu bar. The constructor lays out the controls first, then makes the menus, whose
 * generated ids the handlers are bound to. The destructor undoes those bindings.
 */
#include "MainFrame.h"
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Tessivar::Samples
{

MainFrame::MainFrame()
	: wxFrame(nullptr, wxID_ANY, wxS("Lumivane Sample Lite"), wxDefaultPosition, wxSize(500, 300),
		  wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL, wxS("frame"))
{
	SetSizeHints(wxDefaultSize, wxDefaultSize);
	SetForegroundColour(*wxBLACK);
	SetBackgroundColour(*wxWHITE);

	mainSizer_ = new wxBoxSizer(wxVERTICAL);
	auto *row = new wxBoxSizer(wxHORIZONTAL);
	stepsPane_ = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
		wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, wxS("htmlWindow"));
	stepsPane_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
	stepsPane_->SetBackgroundColour(wxColour(175, 238, 238));
	// With proportion 0 in the row the pane keeps its 180 pixels, and the column, with proportion
	// 1, takes the width that is left; -1 sets no minimum height.
	stepsPane_->SetMinSize(wxSize(180, -1));
	row->Add(stepsPane_, 0, wxEXPAND);

	pageColumn_ = new wxBoxSizer(wxVERTICAL);
	// Without wxST_NO_AUTORESIZE a new label would shrink the control to its text, and the title
	// would no longer be centred over the column.
	titleLine_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
		wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, wxS("staticText"));
	titleLine_->Wrap(-1);
	titleLine_->SetFont(wxFont(14, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
	pageColumn_->Add(titleLine_, 0, wxEXPAND | wxALL, 5);
	row->Add(pageColumn_, 1, wxEXPAND);
	mainSizer_->Add(row, 1, wxEXPAND);
	SetSizer(mainSizer_);
	Layout();

	auto *menuBar = new wxMenuBar();
	auto *tools = new wxMenu();
	// wxID_ANY makes the toolkit choose the id, so it is kept for Bind and Unbind.
	optionsId_ = tools->Append(wxID_ANY, wxS("&Options"))->GetId();
	menuBar->Append(tools, wxS("&Tools"));
	auto *help = new wxMenu();
	aboutId_ = help->Append(wxID_ANY, wxS("&About\tF1"))->GetId();
	menuBar->Append(help, wxS("&Help"));
	SetMenuBar(menuBar);

	Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
	Bind(wxEVT_MENU, &MainFrame::OnOptions, this, optionsId_);
	Bind(wxEVT_MENU, &MainFrame::OnAbout, this, aboutId_);
}

MainFrame::~MainFrame()
{
	// Unbind finds a binding only by the same event, method, object and id as were given to Bind.
	Unbind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
	Unbind(wxEVT_MENU, &MainFrame::OnOptions, this, optionsId_);
	Unbind(wxEVT_MENU, &MainFrame::OnAbout, this, aboutId_);
}

}
