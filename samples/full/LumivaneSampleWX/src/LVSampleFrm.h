#ifndef LV_SAMPLE_FRM_H_INCLUDED
#define LV_SAMPLE_FRM_H_INCLUDED

#include <wx/frame.h>

namespace Tessivar::Samples
{

// The main window.
class LVSampleFrm : public wxFrame
{
public:
	explicit LVSampleFrm(const wxString &title);

private:
	void OnClose(wxCloseEvent &event);
};

}

#endif
