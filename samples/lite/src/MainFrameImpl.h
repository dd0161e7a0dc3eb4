#ifndef MAIN_FRAME_IMPL_H_INCLUDED
#define MAIN_FRAME_IMPL_H_INCLUDED

// The wizard: ten steps, one page each, made at start and kept; moving to
// a step leaves and hides the old page and shows and enters the new one.

#include "MainFrame.h"
#include "Wizard.h"
#include <NTypes.h>
#include <array>
#include <functional>
#include <optional>

namespace Tessivar::Samples
{

constexpr int StepCount = 10;

// A step's name in the steps pane, its instruction in the title line and
// the size its page is built with.
struct WizardStep
{
	const wxChar *name;
	const wxChar *instruction;
	wxSize pageSize;
};
extern const WizardStep WizardSteps[StepCount];

// Makes the page of a step; the page must be a window, child of parent.
using PageMaker = std::function<IWizardPage *(wxWindow *parent, int step)>;
using PageMakers = std::array<PageMaker, StepCount>;
// The program's pages.
PageMakers ProgramPages();

// Queued to the frame when the capture thread ends by itself: the string
// tells why, the payload (NUInt64) names the capture.
wxDECLARE_EVENT(wxEVT_CAPTURE_ENDED, wxThreadEvent);

class MainFrameImpl : public MainFrame, public IWizard
{
public:
	explicit MainFrameImpl(const PageMakers &makers = ProgramPages());
	~MainFrameImpl() override;

	void SetStep(int index) override;
	void Close() override;
	void HoldPage() override;
	void ReleasePage() override;

	IWizardPage *GetPage(int index) const { return pages_[static_cast<size_t>(index)]; }
	// A capture ended while the page was held, and the wizard waits for the
	// page's move to tell it.
	bool HasCaptureEndWaiting() const noexcept { return captureEnd_.has_value(); }
	IWizardPage *GetCurrentPage() const noexcept { return currentPage_; }
	// The HTML the steps pane shows for a step.
	static wxString StepsText(int current);
	const wxString &GetStepsHtml() const noexcept { return stepsHtml_; }
	wxString GetTitleLine() const;
	const wxStaticText *GetTitleLineControl() const noexcept { return titleLine_; }
	// The width of the longest instruction in the title line's font.
	int WidestInstruction() const;

protected:
	void OnClose(wxCloseEvent &event) override;
	void OnOptions(wxCommandEvent &event) override;
	void OnAbout(wxCommandEvent &event) override;

private:
	void AddPage(IWizardPage *page, int index);
	// A camera that failed or stopped leaves nothing to learn from: back to
	// the camera choice, then the user is told why; once the page is no
	// longer held.
	void OnCaptureEnded(wxThreadEvent &event);
	// Does that for the capture end kept, if it is still the current
	// capture's; whether it did.
	bool TellCaptureEnded();
	// Leaves the current page and shows the page of step index.
	void ShowStep(int index);
	static void QueueCaptureEnded(NUInt64 capture, const wxString &reason, bool failed, void *pContext);
	// Leaves and hides the current page.
	void LeaveCurrentPage();

	// A capture end that came while the page was held.
	struct CaptureEnd
	{
		NUInt64 capture;
		wxString reason;
		bool failed;
	};
	std::optional<CaptureEnd> captureEnd_;
	int holds_ = 0;

	std::array<IWizardPage *, StepCount> pages_{};
	IWizardPage *currentPage_ = nullptr;
	NInt32 largestWidth_ = 0;
	NInt32 largestHeight_ = 0;
	// The frame fitted around its largest page.  GTK shrinks a frame to its
	// sizer when it is first shown, and with every page hidden then that is
	// barely the steps pane; the first step gives the size back.
	wxSize fittedSize_;
	bool sized_ = false;
	wxString stepsHtml_;
};

}

#endif
