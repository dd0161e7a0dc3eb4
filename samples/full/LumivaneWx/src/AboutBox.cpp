#include <wxAboutBox.h>
#include <wxNTextGetter.h>
#include <NCore.h>
#include <NModules.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <algorithm>
#include <memory>

namespace Tessivar::Gui
{

namespace
{

struct ModuleCache
{
	// Not recursive: nothing called while it is held may come back into GetModules or
	// FreeModuleCache.
	wxMutex lock;
	// Owned here as raw pointers, so the vector's own destruction frees no wrapper;
	// FreeModuleCache has to.
	std::vector<wxNModule *> wrappers;
};

ModuleCache &Cache()
{
	static ModuleCache cache;
	return cache;
}

// The product picture: the name on a band of the kit's colours.
wxBitmap ProductLogo(const wxString &productName)
{
	// From the top: 52 rows of blue, 6 of green, and the last 22 stay white from the clear.
	wxBitmap logo(230, 80);
	wxMemoryDC dc(logo);
	dc.SetBackground(*wxWHITE_BRUSH);
	dc.Clear();
	dc.SetPen(*wxTRANSPARENT_PEN);
	dc.SetBrush(wxBrush(wxColour(30, 90, 160)));
	dc.DrawRectangle(0, 0, 230, 52);
	dc.SetBrush(wxBrush(wxColour(110, 190, 60)));
	dc.DrawRectangle(0, 52, 230, 6);
	dc.SetTextForeground(*wxWHITE);
	dc.SetFont(wxFontInfo(20).Bold());
	// The first word alone, or the whole name when it has no space.
	dc.DrawText(productName.BeforeFirst(' '), 10, 10);
	// The context must let go of the bitmap before it is handed out.
	dc.SelectObject(wxNullBitmap);
	return logo;
}

NInt32 Number(NResult (*get)(HNModule, NInt32 *), HNModule hModule)
{
	NInt32 value = 0;
	CheckResult(get(hModule, &value));
	return value;
}

}

// The caller frees the returned array with delete[], but never the wrappers in it.
wxNModule **GetModules(NInt *pCount)
{
	if (!pCount) RaiseArgumentNull(wxS("pCount"));
	ModuleCache &cache = Cache();
	wxMutexLocker locker(cache.lock);
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	CheckResult(NCoreGetModules(&arhModules, &count));
	// Frees the kit's array on every way out, a throw included.
	const std::unique_ptr<HNModule, void (*)(HNModule *)> snapshot(arhModules, [](HNModule *p) { NFree(p); });

	// A failure part-way leaves the old cache as it was.
	std::vector<wxNModule *> fresh;
	std::vector<std::unique_ptr<wxNModule>> made;
	for (NInt32 i = 0; i < count; ++i)
	{
		// Matching by handle keeps a wrapper's address the same from call to call while its module
		// stays listed.
		auto known = std::find_if(cache.wrappers.begin(), cache.wrappers.end(),
			[&](wxNModule *pModule) { return pModule->GetHandle() == arhModules[i]; });
		if (known == cache.wrappers.end())
		{
			made.emplace_back(wxNModule::FromHandle(arhModules[i]));
			fresh.push_back(made.back().get());
		}
		else
			fresh.push_back(*known);
	}
	// Nothing was published until here, so a throw in the loop frees just the new wrappers. With A
	// and B cached and B and C listed, B is reused, C is made, and A is deleted below.
	for (auto &pMade : made) pMade.release();
	for (wxNModule *pOld : cache.wrappers)
		if (std::find(fresh.begin(), fresh.end(), pOld) == fresh.end()) delete pOld;
	cache.wrappers = std::move(fresh);

	auto **result = new wxNModule *[cache.wrappers.size() + 1];
	std::copy(cache.wrappers.begin(), cache.wrappers.end(), result);
	*pCount = static_cast<NInt>(cache.wrappers.size());
	return result;
}

void FreeModuleCache() noexcept
{
	ModuleCache &cache = Cache();
	wxMutexLocker locker(cache.lock);
	for (wxNModule *pModule : cache.wrappers) delete pModule;
	cache.wrappers.clear();
}

wxAboutBox::wxAboutBox(wxWindow *parent, const wxString &productName, const wxString &version,
	const wxString &copyright, const wxString &title)
	: wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
		  wxS("dialog"))
{
	outerSizer_ = new wxBoxSizer(wxVERTICAL);
	gridSizer_ = new wxFlexGridSizer(3, 0, 0);
	// The text column takes the spare width, which keeps the button at the right edge.
	gridSizer_->AddGrowableCol(1);

	logo_ = new wxStaticBitmap(this, wxID_ANY, ProductLogo(productName));
	logo_->Disable();
	gridSizer_->Add(logo_, 0, wxALL, 5);

	textSizer_ = new wxBoxSizer(wxVERTICAL);
	nameText_ = new wxStaticText(this, wxID_ANY, productName);
	textSizer_->Add(nameText_, 0, wxALL, 5);
	versionText_ = new wxStaticText(this, wxID_ANY, wxString::Format(wxS("Version %s"), version));
	textSizer_->Add(versionText_, 0, wxALL, 5);
	copyrightText_ = new wxStaticText(this, wxID_ANY, copyright);
	textSizer_->Add(copyrightText_, 0, wxALL, 5);
	gridSizer_->Add(textSizer_, 0, wxEXPAND | wxALL, 5);

	refreshButton_ = new wxButton(this, ID_REFRESH, wxS("&Refresh"));
	gridSizer_->Add(refreshButton_, 0, wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALL, 5);
	outerSizer_->Add(gridSizer_, 0, wxEXPAND | wxALL, 5);

	moduleList_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
		wxS("listCtrl"));
	moduleList_->AppendColumn(wxS("Component"), wxLIST_FORMAT_LEFT);
	moduleList_->AppendColumn(wxS("Version"), wxLIST_FORMAT_CENTRE);
	moduleList_->AppendColumn(wxS("Copyright"), wxLIST_FORMAT_LEFT);
	moduleList_->SetMinSize(wxSize(640, 240));
	// Expanding, it is centred as well.
	outerSizer_->Add(moduleList_, 1, wxEXPAND | wxALL, 5);

	okButton_ = new wxButton(this, wxID_OK, wxS("&OK"));
	outerSizer_->Add(okButton_, 0, wxALIGN_RIGHT | wxALL, 5);

	SetTitle(wxString::Format(wxS("%s %s"), title, productName));
	SetBackgroundColour(wxColour(255, 255, 255));
	SetSizer(outerSizer_);
	// Runs before the list is filled, so the list counts with its minimum size and not its
	// contents.
	outerSizer_->SetSizeHints(this);
	Centre(wxBOTH);

	Bind(wxEVT_CLOSE_WINDOW, &wxAboutBox::OnClose, this);
	refreshButton_->Bind(wxEVT_BUTTON, &wxAboutBox::OnRefresh, this);
	FillModules();
}

void wxAboutBox::FillModules()
{
	NInt count = 0;
	const std::unique_ptr<wxNModule *[]> all(GetModules(&count));
	// Some of the old pointers may have been deleted by the GetModules call above, so they are
	// dropped unread.
	modules_.clear();
	for (NInt i = 0; i < count; ++i)
		if (!all[i]->IsKindOf(wxCLASSINFO(Plugins::wxNPluginModule))) modules_.push_back(all[i]);

	moduleList_->DeleteAllItems();
	for (wxNModule *pModule : modules_)
	{
		const HNModule hModule = pModule->GetHandle();
		const long row = moduleList_->InsertItem(moduleList_->GetItemCount(), wxNGetText(NModuleGetTitleW, hModule));
		moduleList_->SetItem(row, 1,
			wxString::Format(wxS("%d.%d.%d.%d"), Number(NModuleGetVersionMajor, hModule),
				Number(NModuleGetVersionMinor, hModule), Number(NModuleGetVersionBuild, hModule),
				Number(NModuleGetVersionRevision, hModule)));
		moduleList_->SetItem(row, 2, wxNGetText(NModuleGetCopyrightW, hModule));
	}
	// Widths are set after the rows are in, since the first and last columns are measured from
	// their texts.
	moduleList_->SetColumnWidth(0, wxLIST_AUTOSIZE);
	moduleList_->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
	moduleList_->SetColumnWidth(2, wxLIST_AUTOSIZE);
}

void wxAboutBox::OnClose(wxCloseEvent &)
{
	// Destroying a modal dialog also ends its loop.
	if (IsModal()) EndModal(wxID_CANCEL);
	Destroy();
}

void wxAboutBox::OnRefresh(wxCommandEvent &)
{
	FillModules();
}

}
