/*
 * Compares each shape template of a test template with each one of a model and gathers the matches
 * in one list, tagged with both indices. SetTestTemplate comes before Match and keeps only a
 * pointer, so the test template must outlive the matching.
 */
#include <FtrMatcherNEF.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag MatcherTag = LVMakeTag('S', 'M', 'E', 1, 0);

}

FtrMatcherNEF::FtrMatcherNEF() : IMatcher(&MatcherTag) {}

void FtrMatcherNEF::SetTestTemplate(IFtrTemplate *pTemplate)
{
	// Cleared first, so a rejected or empty template leaves no test set.
	pTest_ = nullptr;
	if (!pTemplate) return;
	if (!pTemplate->HasLetters("STE")) ThrowArgumentException(u"pTemplate");
	const auto *pTest = static_cast<const FtrTemplateNEF *>(pTemplate);
	if (pTest->GetTemplateCount() > 0) pTest_ = pTest;
}

void FtrMatcherNEF::Match(IFtrTemplate *pModelTemplate, IMatchingDetails **ppDetails)
{
	if (!ppDetails) ThrowArgumentNullException(u"ppDetails");
	// The caller gets a pointer to results_, which the next Match clears; without a test template
	// it stays empty.
	results_.Clear();
	*ppDetails = &results_;
	if (!pTest_) return;
	if (!pModelTemplate) ThrowArgumentNullException(u"pModelTemplate");
	if (!pModelTemplate->HasLetters("STE")) ThrowArgumentException(u"pModelTemplate");
	const auto &model = *static_cast<const FtrTemplateNEF *>(pModelTemplate);
	shapeMatcher_.exploreAllPeaks = exploreAllPeaks;
	gathered_.Clear();
	for (NInt32 i = 0; i < pTest_->GetTemplateCount(); i++)
	{
		shapeMatcher_.SetTestTemplate(&pTest_->GetTemplate(i));
		for (NInt32 j = 0; j < model.GetTemplateCount(); j++)
		{
			MatchingDetailsNEF *pFound = nullptr;
			shapeMatcher_.Match(&model.GetTemplate(j), &pFound);
			for (NInt32 k = 0; k < pFound->GetCount(); k++)
			{
				// Copied at once, because shapeMatcher_ is used again for the next pair.
				MatchingDetailsNEF::MatchedInstance *pInstance = gathered_.AddInstance();
				pInstance->CopyFrom(*pFound->GetInstance(k));
				pInstance->testTemplateIndex = i;
				pInstance->modelTemplateIndex = j;
			}
		}
	}
	results_.CopyFrom(&gathered_);
}

}
