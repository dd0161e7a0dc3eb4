#ifndef WX_MESSAGE_TITLES_H_INCLUDED
#define WX_MESSAGE_TITLES_H_INCLUDED

// A program's message boxes carry their caption as the window's title.
// The GTK toolkit leaves a box untitled when its caption is the toolkit's
// default one, "Message", which is the caption of most of the programs'
// boxes: a window without a title says nothing of where it comes from.
// Both programs install one for their whole run.

#include <NTypes.h>
#include <wx/modalhook.h>

namespace Tessivar::Gui
{

class N_CLASS_EXPORT MessageTitles : public wxModalDialogHook
{
public:
	~MessageTitles() override;
	// Once; the hook stays until this object goes.
	void Install();

protected:
	// The native box is made inside ShowModal, after this: its title is
	// set once its modal loop runs.
	int Enter(wxDialog *pDialog) override;
	void Exit(wxDialog *) override {}

private:
	bool installed_ = false;
};

}

#endif
