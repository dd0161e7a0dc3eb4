#ifndef MATCHING_DETAILS_NEF_HPP_INCLUDED
#define MATCHING_DETAILS_NEF_HPP_INCLUDED

// The placements of shape templates found by the shape matcher; pairs are
// feature indices of the two shape templates, which each instance names
// (-1 in the empty instance).

#include <MatchingDetailsList.hpp>

namespace Tessivar::Lumivane::Internal
{

class MatchingDetailsNEFInstance : public SimilarityInstance
{
public:
	NInt32 testTemplateIndex = -1;
	NInt32 modelTemplateIndex = -1;

	void Reset() noexcept
	{
		SimilarityInstance::Reset();
		testTemplateIndex = modelTemplateIndex = -1;
	}

	void CopyFrom(const MatchingDetailsNEFInstance &other)
	{
		SimilarityInstance::CopyFrom(other);
		testTemplateIndex = other.testTemplateIndex;
		modelTemplateIndex = other.modelTemplateIndex;
	}
};

class MatchingDetailsNEF : public MatchingDetailsList<MatchingDetailsNEFInstance>
{
public:
	using MatchedInstance = MatchingDetailsNEFInstance;

	MatchingDetailsNEF();
};

}

#endif
