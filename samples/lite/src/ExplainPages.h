#ifndef EXPLAIN_PAGES_H_INCLUDED
#define EXPLAIN_PAGES_H_INCLUDED

// The steps that tell the user what the next learning step does, with a
// camera picture beside what learning keeps of it.

#include "PageLayouts.h"
#include "Wizard.h"

namespace Tessivar::Samples
{

// What an explain page shows and where its Next leads.
struct ExplainContent
{
	const wxChar *html;
	const unsigned char *left;
	size_t leftSize;
	const unsigned char *right;
	size_t rightSize;
	int nextStep;
};

class ExplainPageImpl : public ExplainPage, public IWizardPage
{
public:
	ExplainPageImpl(wxWindow *parent, const ExplainContent &content);

	void Enter() override {}
	void Leave() override {}

protected:
	void OnNext(wxCommandEvent &event) override;
	void OnCancel(wxCommandEvent &event) override;

private:
	int nextStep_;
};

// Step 5, before the hand is learned.
class ExplainHandLearningPageImpl : public ExplainPageImpl
{
public:
	explicit ExplainHandLearningPageImpl(wxWindow *parent);
};

// Step 7, before an object is learned.
class ExplainObjectLearningPageImpl : public ExplainPageImpl
{
public:
	explicit ExplainObjectLearningPageImpl(wxWindow *parent);
};

}

#endif
