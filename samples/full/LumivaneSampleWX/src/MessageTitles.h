#ifndef MESSAGE_TITLES_H_INCLUDED
#define MESSAGE_TITLES_H_INCLUDED

// The program's message boxes carry their caption as the window's title.
// The GTK toolkit leaves a box untitled when its caption is the toolkit's
// default one, "Message", which is the caption of most of the program's
// boxes: a window without a title says nothing of where it comes from.

#include <wx/modalhook.h>

namespace Tessivar::Samples
{

class MessageTitles : public wxModalDialogHook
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
