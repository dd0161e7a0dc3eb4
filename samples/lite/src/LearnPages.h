#ifndef LEARN_PAGES_H_INCLUDED
#define LEARN_PAGES_H_INCLUDED

// The three learning steps, in the order that lets the program tell an
// object from everything else: the still background, then the hand moving
// over it (its colours become the holder model), then an object in the
// hand, learned into a model that the user names and adds to recognition.

#include "LearnPage.h"
#include <memory>

namespace Tessivar::Lumivane
{
class wxLVModel;
}

namespace Tessivar::Samples
{

// Learns until the engine needs no more frames, however many that takes:
// the page has no way on but closing the wizard.  It says why it goes on
// once a visit has shown UnsettledFrames frames and the engine still asks:
// the picture keeps changing.
class LearnBackgroundPageImpl : public LearnPageImpl
{
public:
	// The engine asks for frames while anything differs from the background
	// it learned, and takes in 2 % of a difference a frame: a change of full
	// contrast that stopped has faded below its notice (16 levels) after 141
	// frames.  Still asking after this many, the picture has not stopped.
	static constexpr NInt32 UnsettledFrames = 150;

	explicit LearnBackgroundPageImpl(wxWindow *parent);
	void Enter() override;

	// The line that tells why learning goes on; hidden until it does.
	wxStaticText *GetUnsettledText() const noexcept { return unsettled_; }

protected:
	bool ProcessFrame(Images::wxNImage *pFrame, Images::wxNImage **ppProcessed) override;
	void OnLearningFinished() override;
	void DropLearning() override;
	void OnFrameShown() override;

private:
	wxStaticText *unsettled_;
};

class LearnHandPageImpl : public LearnPageImpl
{
public:
	using LearnPageImpl::LearnPageImpl;
	void Enter() override;

protected:
	bool ProcessFrame(Images::wxNImage *pFrame, Images::wxNImage **ppProcessed) override;
	void OnLearningFinished() override;
	void DropLearning() override;
};

class LearnObjectPageImpl : public LearnPageImpl
{
public:
	// Frames shown but neither learned nor counted after entering.
	static constexpr NInt32 WarmUpFrames = 30;

	explicit LearnObjectPageImpl(wxWindow *parent);
	~LearnObjectPageImpl() override;
	void Enter() override;

	// The model of this visit; NULL once it joined recognition, or when the
	// visit ended before learning did.
	Lumivane::wxLVModel *GetModel() const noexcept { return model_.get(); }

protected:
	bool ProcessFrame(Images::wxNImage *pFrame, Images::wxNImage **ppProcessed) override;
	void OnLearningFinished() override;
	void DropLearning() override;

private:
	// Asks until the user gives a name no model in recognition has, or
	// cancels (empty).
	wxString AskName();
	// Tells the user why grey frames teach nothing and which format to
	// choose instead, then goes back to the camera choice.
	void TellColourNeeded();

	std::unique_ptr<Lumivane::wxLVModel> model_;
	NInt32 warmUpCount_ = 0;
	// The camera gives grey frames on this visit: the hand, a colour model,
	// cannot be told from the object in them.
	std::atomic<bool> greyCamera_{false};
};

}

#endif
