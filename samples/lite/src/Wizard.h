#ifndef WIZARD_H_INCLUDED
#define WIZARD_H_INCLUDED

namespace Tessivar::Samples
{

// What the pages move the wizard with.
class IWizard
{
public:
	// Shows step index (0 to 9), leaving the current page first.
	virtual void SetStep(int index) = 0;
	// Asks to close the wizard; the user may refuse.
	virtual void Close() = 0;
	// A page asks the user something before it moves the wizard on: until
	// the matching ReleasePage the wizard takes the user nowhere by itself.
	// What would have (a capture that ended) waits for the page's move,
	// which it then overrides.
	virtual void HoldPage() = 0;
	virtual void ReleasePage() = 0;

protected:
	~IWizard() = default;
};

// Holds the wizard on the page while it lives.
class PageHold
{
public:
	explicit PageHold(IWizard &wizard) : wizard_(wizard) { wizard_.HoldPage(); }
	~PageHold() { wizard_.ReleasePage(); }
	PageHold(const PageHold &) = delete;
	PageHold &operator=(const PageHold &) = delete;

private:
	IWizard &wizard_;
};

// What the wizard tells its pages.
class IWizardPage
{
public:
	// The page was shown.
	virtual void Enter() = 0;
	// The page is about to be hidden.
	virtual void Leave() = 0;

protected:
	~IWizardPage() = default;
};

}

#endif
