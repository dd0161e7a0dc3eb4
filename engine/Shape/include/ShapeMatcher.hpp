#ifndef SHAPE_MATCHER_HPP_INCLUDED
#define SHAPE_MATCHER_HPP_INCLUDED

// Finds a model shape template in the test shape template: each test
// feature is paired with the nearest model feature of its group (through
// the model's index when it has one), and the pairs vote for similarity
// transforms (MatchHypotheses.hpp).  The test template is referenced, not
// copied: it must stay alive and unchanged until the next SetTestTemplate.
// One thread at a time; templates are only read.

#include <MatchHypotheses.hpp>
#include <MatchingDetailsNEF.hpp>
#include <ShapeFeatureTemplate.hpp>

namespace Tessivar::Lumivane::Internal
{

class ShapeMatcher
{
public:
	double translationTolerance = 16.0;
	double angleTolerance = 0.6108651757240295; // 35 degrees in single precision
	double scaleTolerance = 1.2999999523162842; // 1.3 in single precision
	NInt32 minFeatures = 10;
	NInt32 minInliers = 8;
	NInt32 exploreAllPeaks = 0;
	// 0 plain, 1 and 2 the vector distance routine.
	NInt32 simdLevel = 0;
	NByte useIndex = 1;

	ShapeMatcher() = default;
	ShapeMatcher(const ShapeMatcher &) = delete;
	ShapeMatcher &operator=(const ShapeMatcher &) = delete;
	virtual ~ShapeMatcher() = default;

	// A matcher has no stored form.
	virtual void Load(const void *, NSizeType, NUInt32 *) {}
	virtual void Save(void *, NSizeType, NUInt32 *) const {}
	virtual void GetSize(NUInt32 *pSize) const
	{
		if (pSize) *pSize = 0;
	}
	// NULL keeps the current test template.
	virtual void SetTestTemplate(const ShapeFeatureTemplate *pTemplate);
	virtual void Match(const ShapeFeatureTemplate *pModel, MatchingDetailsNEF **ppDetails);
	virtual void EndMatching() {}
	virtual void MatchExtended();
	virtual void GetTestTemplate(const ShapeFeatureTemplate **pTestTemplate) const;

private:
	void FindNearest(const ShapeFeatureTemplate &model);
	void Run(const ShapeFeatureTemplate &model);

	MatchingDetailsNEF results_;
	const ShapeFeatureTemplate *pTest_ = nullptr;
	SimpleVector<NInt32> nearestDistances_;
	SimpleVector<NInt32> nearestIndices_;
	SimpleVector<float> indexDistances_;
	SimpleVector<NInt32> indexIndices_;
	FeatureRect testRect_{};
	HypothesisPipeline pipeline_;
};

// The L1 distance of the first 32 bytes of two descriptors.
NInt32 ShapeDistancePlain(const NByte *pA, const NByte *pB) noexcept;
NInt32 ShapeDistanceSse2(const NByte *pA, const NByte *pB) noexcept;

}

#endif
