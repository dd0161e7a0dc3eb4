#ifndef FTR_MATCHER_NEF_HPP_INCLUDED
#define FTR_MATCHER_NEF_HPP_INCLUDED

// Matches edge-pair templates level against level: every shape template of
// the test image against every shape template of the model, through one
// shape matcher.  The instances found are gathered test-major, each labelled
// with the two shape templates it came from.  The test template is
// referenced, not copied.  One thread at a time.

#include <FtrTemplateNEF.hpp>
#include <LVInterfaces.hpp>
#include <MatchingDetailsNEF.hpp>
#include <ShapeMatcher.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrMatcherNEF : public IMatcher
{
public:
	NByte exploreAllPeaks = 0;

	FtrMatcherNEF();

	// An FtrTemplateNEF, kept until the next call.  NULL, or a template
	// without shape templates, leaves the matcher without a test template:
	// matches then find nothing.
	void SetTestTemplate(IFtrTemplate *pTemplate) override;
	// Results: at least one instance per (test, model) shape template pair,
	// the empty instance of a pair without a match carrying the pair.
	void Match(IFtrTemplate *pModelTemplate, IMatchingDetails **ppDetails) override;
	void EndMatching() override { shapeMatcher_.EndMatching(); }
	void MatchExtended() override { shapeMatcher_.MatchExtended(); }

	ShapeMatcher &GetShapeMatcher() noexcept { return shapeMatcher_; }
	const FtrTemplateNEF *GetTestTemplate() const noexcept { return pTest_; }

private:
	MatchingDetailsNEF results_;
	MatchingDetailsNEF gathered_;
	ShapeMatcher shapeMatcher_;
	const FtrTemplateNEF *pTest_ = nullptr;
};

}

#endif
