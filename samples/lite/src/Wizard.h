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

protected:
	~IWizard() = default;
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
