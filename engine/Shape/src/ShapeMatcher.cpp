/*
 * Matches a model template against the test template given to SetTestTemplate. Match resets the
 * results and calls Run when both templates are usable. Run lets FindNearest pick a model feature
 * for each test feature, turns the close ones into weighted correspondences and hands them to the
 * pipeline, whose hypotheses become scored instances. The neighbour arrays and the test rectangle
 * are prepared in SetTestTemplate, so a test template whose features change must be set again.
 */
#include <NExceptions.hpp>
#include <ShapeMatcher.hpp>
#include <SimdLevel.hpp>
#include <algorithm>
#include <climits>

namespace Tessivar::Lumivane::Internal
{

namespace
{

FeatureView ViewOf(const ShapeFeatureTemplate &shapes)
{
	FeatureView view;
	view.count = shapes.Count();
	view.x = shapes.x;
	view.y = shapes.y;
	view.direction = shapes.direction;
	view.scale = shapes.scale;
	view.direction2 = shapes.direction2;
	view.direction3 = shapes.direction3;
	return view;
}

}

// Keeps the pointer, not a copy, so the template must outlive its use here. Null leaves the former
// one in place.
void ShapeMatcher::SetTestTemplate(const ShapeFeatureTemplate *pTemplate)
{
	if (!pTemplate) return;
	pTest_ = pTemplate;
	const NInt32 count = pTemplate->Count();
	nearestDistances_.Resize(count);
	nearestIndices_.Resize(count);
	indexDistances_.Resize(count);
	indexIndices_.Resize(count);
	testRect_ = BoundingRect(pTemplate->x, pTemplate->y, count);
}

void ShapeMatcher::GetTestTemplate(const ShapeFeatureTemplate **pTestTemplate) const
{
	if (!pTestTemplate) ThrowArgumentNullException(u"pTestTemplate");
	*pTestTemplate = pTest_;
}

void ShapeMatcher::MatchExtended()
{
	throw new NNotImplementedException();
}

// The details handed out belong to the matcher, and the next call clears them.
void ShapeMatcher::Match(const ShapeFeatureTemplate *pModel, MatchingDetailsNEF **ppDetails)
{
	results_.Clear();
	try
	{
		if (!ppDetails) ThrowArgumentNullException(u"ppDetails");
		*ppDetails = &results_;
		// Templates without a buffer, or too small, give the empty instance;
		// so do templates whose descriptors the distance cannot read.
		if (pModel && pTest_ && pModel->HasBuffer() && pTest_->HasBuffer() && pModel->Count() >= minFeatures &&
			pTest_->Count() >= minFeatures && pModel->DescriptorSize() >= ShapeDescriptorBytes &&
			pTest_->DescriptorSize() >= ShapeDescriptorBytes)
			Run(*pModel);
	}
	catch (...)
	{
		results_.EnsureNotEmpty();
		throw;
	}
	results_.EnsureNotEmpty();
}

void ShapeMatcher::FindNearest(const ShapeFeatureTemplate &model)
{
	if (simdLevel < SimdLevelPlain || simdLevel > SimdLevelSsse3) throw new NNotSupportedException();
	const ShapeFeatureTemplate &test = *pTest_;
	const NInt32 testCount = test.Count(), modelCount = model.Count();
	if (useIndex && model.IsIndexBuilt() && model.DescriptorSize() == test.DescriptorSize())
	{
		model.FindNearest(test, indexDistances_.data, indexIndices_.data);
		for (NInt32 i = 0; i < testCount; i++)
		{
			nearestIndices_[i] = indexIndices_[i];
			// INT_MAX marks a test feature for which the index found no neighbour; Run drops it.
			nearestDistances_[i] = indexIndices_[i] < 0 ? INT_MAX : static_cast<NInt32>(indexDistances_[i]);
		}
		return;
	}
	const NSizeType testSize = static_cast<NSizeType>(test.DescriptorSize());
	const NSizeType modelSize = static_cast<NSizeType>(model.DescriptorSize());
	// Levels above plain all use the SSE2 distance.
	auto distance = simdLevel == SimdLevelPlain ? ShapeDistancePlain : ShapeDistanceSse2;
	for (NInt32 i = 0; i < testCount; i++)
	{
		const NByte *pTest = test.descriptors + static_cast<NSizeType>(i) * testSize;
		const NInt32 groupValue = test.group[i];
		NInt32 best = 0;
		// If no model feature shares the group, best stays 0 with INT_MAX, which Run rejects as
		// over the limit. Equal distances keep the lowest model index.
		NInt32 bestDistance = model.group[0] == groupValue ? distance(pTest, model.descriptors) : INT_MAX;
		for (NInt32 k = 1; k < modelCount; k++)
		{
			if (model.group[k] != groupValue) continue;
			const NInt32 d = distance(pTest, model.descriptors + static_cast<NSizeType>(k) * modelSize);
			if (d < bestDistance)
			{
				best = k;
				bestDistance = d;
			}
		}
		nearestIndices_[i] = best;
		nearestDistances_[i] = bestDistance;
	}
}

void ShapeMatcher::Run(const ShapeFeatureTemplate &model)
{
	FindNearest(model);
	const ShapeFeatureTemplate &test = *pTest_;
	// The list belongs to the pipeline and is filled in place, so records of an earlier match must
	// be cleared first.
	CorrespondenceList &initial = pipeline_.InitialList();
	initial.records.Clear();
	for (NInt32 i = 0; i < test.Count(); i++)
	{
		const NInt32 m = nearestIndices_[i], distance = nearestDistances_[i];
		if (m < 0 || m >= model.Count() || distance >= ShapeDistanceLimit) continue;
		// The weight falls linearly with distance: a quarter of the limit gives 0.75.
		initial.records.Resize(initial.records.count + 1);
		initial.records[initial.records.count - 1] = Correspondence{i, m,
			std::max(0.0, 1.0 - distance / static_cast<double>(ShapeDistanceLimit)), 0.0, model.x[m], model.y[m],
			model.direction[m], model.scale[m]};
	}
	if (initial.records.count == 0) return;
	const FeatureRect modelRect = BoundingRect(model.x, model.y, model.Count());
	// The starting transform is centred on the model's bounding rectangle and must be set before
	// the pipeline runs: x = 10 with width 40 gives centreX = 30.
	initial.transform = HypothesisTransform{};
	initial.transform.centreX = modelRect.x + modelRect.width / 2;
	initial.transform.centreY = modelRect.y + modelRect.height / 2;
	pipeline_.Run(ViewOf(test), ViewOf(model), testRect_,
		PipelineParameters{translationTolerance, angleTolerance, scaleTolerance, minInliers}, exploreAllPeaks != 0);

	for (NInt32 h = 0; h < pipeline_.GetHypothesisCount(); h++)
	{
		const MatchHyp &hypothesis = pipeline_.GetHypothesis(h);
		MatchingDetailsNEF::MatchedInstance *pInstance = results_.AddInstance();
		// The first member's transform stands for the whole hypothesis, which therefore needs at
		// least one member.
		const HypothesisTransform &transform = pipeline_.GetBest(hypothesis.members[0]).transform;
		pInstance->centreX = transform.centreX;
		pInstance->centreY = transform.centreY;
		pInstance->angle = transform.angle;
		pInstance->scale = transform.scale;
		pInstance->shiftX = transform.shiftX;
		pInstance->shiftY = transform.shiftY;
		pInstance->pairs.Resize(hypothesis.members.count);
		double sum = 0.0;
		for (NInt32 m = 0; m < hypothesis.members.count; m++)
		{
			const NInt32 k = hypothesis.members[m];
			const Correspondence &pair = pipeline_.GetCorrespondence(k);
			pInstance->pairs[m] = MatchedPair{pair.testIndex, pair.modelIndex};
			// A sum, not a mean, so the score grows with the number of pairs: cost 0.2 and weight
			// 0.75 add 0.6, or 60 points.
			sum += (1.0 - pipeline_.GetBest(k).cost) * pair.weight;
		}
		pInstance->score = 100.0 * sum;
	}
}

}
