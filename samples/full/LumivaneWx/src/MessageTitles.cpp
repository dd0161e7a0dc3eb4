#include "wxMessageTitles.h"

#include <wx/msgdlg.h>

namespace Tessivar::Gui
{

MessageTitles::~MessageTitles()
{
	if (installed_) Unregister();
}

void MessageTitles::Install()
{
	if (installed_) return;
	Register();
	installed_ = true;
}

int MessageTitles::Enter(wxDialog *pDialog)
{
	auto *pBox = dynamic_cast<wxMessageDialog *>(pDialog);
	if (!pBox) return wxID_NONE;
	pBox->CallAfter([pBox]
	{
		// The box's own SetTitle only stores the caption; the window's sets
		// the title of the native window.
		if (pBox->GetHandle() && !pBox->GetTitle().empty())
			pBox->wxTopLevelWindow::SetTitle(pBox->GetTitle());
	});
	return wxID_NONE;
}

}
