#ifndef RECOGNITION_PAGE_H_INCLUDED
#define RECOGNITION_PAGE_H_INCLUDED

// Step 9: the live picture with every learned object the engine finds in it
// labelled with its name and score.  Recognition runs on the capture thread,
// one engine call a frame; "Learn another" goes back to object learning.

#include "ImageView.h"
#include "PageLayouts.h"
#include "Gate.h"
#include "Wizard.h"
#include <NTypes.h>
#include <wx/panel.h>

class wxButton;

namespace Tessivar::Images
{
class wxNImage;
}

namespace Tessivar::Samples
{

// One frame's outcome on its way to the GUI thread: the frame and a label
// per result, in the engine's order.
struct RecognitionFrameResult
{
	wxImage image;
	std::vector<ObjectLabel> labels;
};

wxDECLARE_EVENT(wxEVT_RECOGNITION_RESULT, wxCommandEvent);

// The label of a result: its model's name, centred on its outline's centre,
// with the score cut toward zero.
ObjectLabel LabelOf(const wxString &name, double x, double y, double score);

class RecognitionPageImpl : public RecognitionPage, public IWizardPage
{
public:
	explicit RecognitionPageImpl(wxWindow *parent);

	void Enter() override;
	void Leave() override;

	// Frame results shown since the page was entered.
	NInt32 GetShownFrames() const noexcept { return shownFrames_; }

protected:
	void OnLearnAnother(wxCommandEvent &event) override;
	void OnExit(wxCommandEvent &event) override;

private:
	static void OnFrame(Images::wxNImage *pFrame, void *pContext);
	void OnRecognitionResult(wxCommandEvent &event);
	void OnFrameConsumed(wxIdleEvent &event);

	NInt32 shownFrames_ = 0;
	Gate gate_;
};

}

#endif
