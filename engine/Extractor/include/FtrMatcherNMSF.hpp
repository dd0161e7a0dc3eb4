#ifndef FTR_MATCHER_NMSF_HPP_INCLUDED
#define FTR_MATCHER_NMSF_HPP_INCLUDED

// Finds a model's keypoint template in the test image's keypoint template:
// nearest descriptors pair the keypoints, and the pairs vote for the
// similarity transforms that place the model (MatchHypotheses.hpp).  The
// test template is copied once per test image, the model once per match;
// all work storage is kept between matches.  One thread at a time.

#include <FtrTemplateNMSF.hpp>
#include <MatchHypotheses.hpp>
#include <MatchingDetailsNMSF.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrMatcherNMSF : public IMatcher
{
public:
	// Which distance routine runs: 0 plain, 1 and 2 vector (2 keeps the test
	// descriptors expanded).  Set before SetTestTemplate.
	NInt32 simdLevel = 0;
	double translationTolerance = 50.0;
	double angleTolerance = 0.6108652277777777; // 35 degrees
	double scaleTolerance = 1.7;
	NInt32 minFeatures = 10;
	NInt32 minInliers = 4;
	// Whether every strong histogram peak is tried rather than the highest.
	NInt32 exploreAllPeaks = 0;
	// Recognition restricts each test keypoint's search to model keypoints
	// of its codeword and weights the score by the codeword statistics;
	// cross-matching a model's nodes uses neither.
	NByte sameCodewordOnly = 0;
	NByte weightedScore = 0;

	FtrMatcherNMSF();

	void SetTestTemplate(IFtrTemplate *pTemplate) override;
	void Match(IFtrTemplate *pModelTemplate, IMatchingDetails **ppDetails) override;
	void GetTestTemplate(FtrTemplateNMSF **ppTestTemplate);

private:
	void CheckSimdLevel() const;
	void FindNearest();
	void BuildInstances();
	double Score(const MatchHyp &hypothesis) const;

	MatchingDetailsNMSF results_;
	FtrTemplateNMSF test_;
	FtrTemplateNMSF model_;
	FeatureRect testRect_{};
	SimpleVector<NInt32> nearestDistances_;
	SimpleVector<NInt32> nearestIndices_;
	HypothesisPipeline pipeline_;
};

}

#endif
