#ifndef LEARN_PAGE_H_INCLUDED
#define LEARN_PAGE_H_INCLUDED

// The learning steps' shared part.  While such a page is shown every camera
// frame goes through the page's own processing on the capture thread, under
// the engine lock; the GUI thread then shows the frame and what the
// processing made of it and counts progress, until the page's budget of
// frames or seconds is used up or the processing says it needs no more.
// Learning then stops the frames and the page moves the wizard on.

#include "PageLayouts.h"
#include "Gate.h"
#include "Wizard.h"
#include <NTypes.h>
#include <wx/panel.h>
#include <atomic>

class wxGauge;
class wxStaticText;

namespace Tessivar::Images
{
class wxNImage;
}

namespace Tessivar::Samples
{

// One frame's outcome on its way to the GUI thread.
struct LearnFrameResult
{
	wxImage camera;
	// Not valid when the processing handed back no picture.
	wxImage processed;
	bool counted = false;
};

wxDECLARE_EVENT(wxEVT_LEARN_PAGE, wxCommandEvent);

class LearnPageImpl : public SplitCaptureViewPage, public IWizardPage
{
public:
	// The ids of wxEVT_LEARN_PAGE: a frame's result, and the end of learning.
	enum
	{
		FrameResultId = 6000,
		LearningFinishedId = 6001
	};

	explicit LearnPageImpl(wxWindow *parent);

	// The shared part of entering; each page prepares itself first.
	void Enter() override;
	void Leave() override;

	// Ends learning on this visit once: no further frame reaches the page,
	// and the page's finish runs on the GUI thread.
	void Finish();

	NInt32 GetFrameCounter() const noexcept { return frameCounter_; }
	// Frame results shown on this visit.
	NInt32 GetShownFrames() const noexcept { return shownFrames_; }
	NInt64 GetElapsedTime() const noexcept { return elapsedTime_; }
	bool IsFinished() const noexcept { return finished_; }

	// Milliseconds of a clock that only runs forward; tests may set another.
	static NInt64 (*Now)();

protected:
	// On the capture thread, under the engine lock: learns from the frame;
	// *ppProcessed may get a picture to show, which the engine keeps.
	// Whether the frame counts as progress.
	virtual bool ProcessFrame(Images::wxNImage *pFrame, Images::wxNImage **ppProcessed) = 0;
	// On the GUI thread, once per visit after learning ended: moves on.
	virtual void OnLearningFinished() = 0;
	// On the GUI thread, under the engine lock, when the page is left
	// before its learning ended: forgets what this visit learned.
	virtual void DropLearning() = 0;

	// On the GUI thread, after each frame result this visit showed.
	virtual void OnFrameShown() {}

	// A budget of frames, else of seconds, from the settings; the gauge's
	// range follows it.
	void SetBudget(bool countFrames, NInt32 frames, NInt32 seconds);
	// In ProcessFrame: whether the camera gave the frame in grey (the
	// engine gets it made RGB).
	bool IsGreyFrame() const noexcept { return greyFrame_; }

private:
	// The frame callback of the capture thread; the frame is its.
	static void OnFrame(Images::wxNImage *pFrame, void *pContext);
	void OnLearnPageEvent(wxCommandEvent &event);
	void ShowFrameResult(const LearnFrameResult &result);
	void OnFrameConsumed(wxIdleEvent &event);

	NInt32 secondsBudget_ = 0;
	NInt32 frameBudget_ = 0;
	NInt32 frameCounter_ = 0;
	NInt32 shownFrames_ = 0;
	NInt64 elapsedTime_ = 0;
	NInt64 lastFrameTime_ = -1;
	// Set by either thread, read by both.
	std::atomic<bool> finished_{false};
	// Between Enter and Leave; a frame taken before the page was left is
	// then not learned.
	std::atomic<bool> visiting_{false};
	Gate gate_;
	// The capture thread's, under the engine lock.
	bool greyFrame_ = false;
};

}

#endif
