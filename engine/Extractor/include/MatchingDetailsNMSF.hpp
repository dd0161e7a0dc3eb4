#ifndef MATCHING_DETAILS_NMSF_HPP_INCLUDED
#define MATCHING_DETAILS_NMSF_HPP_INCLUDED

// The placements of one model keypoint template in the test template that
// the keypoint matcher found; pairs are keypoint indices.

#include <MatchingDetailsList.hpp>

namespace Tessivar::Lumivane::Internal
{

class MatchingDetailsNMSFInstance : public SimilarityInstance
{
};

class MatchingDetailsNMSF : public MatchingDetailsList<MatchingDetailsNMSFInstance>
{
public:
	using MatchedInstance = MatchingDetailsNMSFInstance;

	MatchingDetailsNMSF();
};

}

#endif
