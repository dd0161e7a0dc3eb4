#ifndef WX_ABOUT_BOX_H_INCLUDED
#define WX_ABOUT_BOX_H_INCLUDED

// The about box: the product's name, version and copyright, and the kit's
// library modules registered in the process, with their versions.

#include <wxNPlugins.h>
#include <wx/dialog.h>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxFlexGridSizer;
class wxListCtrl;
class wxStaticBitmap;
class wxStaticText;

namespace Tessivar::Gui
{

class N_CLASS_EXPORT wxAboutBox : public wxDialog
{
public:
	enum
	{
		ID_REFRESH = 1000
	};

	wxAboutBox(wxWindow *parent, const wxString &productName, const wxString &version, const wxString &copyright,
		const wxString &title);

	// Lists the registered modules again; plug-in modules (device modules)
	// are left out.
	void FillModules();
	wxListCtrl *GetModuleList() const noexcept { return moduleList_; }

private:
	void OnClose(wxCloseEvent &event);
	void OnRefresh(wxCommandEvent &event);

	// Borrowed from the module cache.
	std::vector<wxNModule *> modules_;
	wxBoxSizer *outerSizer_;
	wxFlexGridSizer *gridSizer_;
	wxBoxSizer *textSizer_;
	wxStaticBitmap *logo_;
	wxStaticText *nameText_, *versionText_, *copyrightText_;
	wxButton *refreshButton_;
	wxListCtrl *moduleList_;
	wxButton *okButton_;
};

// A wrapper of every module registered now, in registration order.  The
// wrappers stay in a process-wide cache, which reuses the wrapper of a
// module it already holds; the caller frees the array, not the wrappers.
N_CLASS_EXPORT wxNModule **GetModules(NInt *pCount);
// Frees the cache; at exit, once nothing shows a module any more.
N_CLASS_EXPORT void FreeModuleCache() noexcept;

}

#endif
