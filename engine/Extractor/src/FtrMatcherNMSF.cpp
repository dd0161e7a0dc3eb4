/*
 * Compares one kept test template with model templates and reports the matched instances with
 * their scores. SetTestTemplate comes first and copies the test side; Match then copies the model,
 * pairs each test keypoint with its nearest model keypoint, hands the close pairs to the pipeline
 * and turns the resulting hypotheses into instances. The layout of the test copy depends on
 * simdLevel, so it must still suit that level when Match runs. The details handed out are the
 * matcher's own results_, which the next Match clears.
 */
#include "NibbleDistance.h"
#include <FtrMatcherNMSF.hpp>
#include <NExceptions.hpp>
#include <SimdLevel.hpp>
#include <climits>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag MatcherTag = LVMakeTag('S', 'M', 'N', 1, 0);
// Pairs at this descriptor distance or beyond are not similar at all.
constexpr NInt32 DistanceLimit = 65000;

// The view borrows the template's arrays, so it is valid only until that template is reallocated
// or released.
FeatureView ViewOf(const FtrTemplateNMSF &keypoints)
{
	FeatureView view;
	view.count = keypoints.GetKeypointCount();
	view.x = keypoints.x;
	view.y = keypoints.y;
	view.direction = keypoints.direction;
	view.scale = keypoints.scale;
	return view;
}

}

FtrMatcherNMSF::FtrMatcherNMSF() : IMatcher(&MatcherTag)
{
}

void FtrMatcherNMSF::CheckSimdLevel() const
{
	if (simdLevel < SimdLevelPlain || simdLevel > SimdLevelSsse3) throw new NNotSupportedException();
}

void FtrMatcherNMSF::SetTestTemplate(IFtrTemplate *pTemplate)
{
	// Released before any check, so a null or refused template leaves no test side and Match then
	// finds no instances.
	test_.Release();
	if (!pTemplate) return;
	CheckSimdLevel();
	if (!pTemplate->HasLetters("STN")) ThrowArgumentException(u"pTemplate");
	const FtrTemplateNMSF &source = *static_cast<const FtrTemplateNMSF *>(pTemplate);
	if (simdLevel == SimdLevelSsse3)
		test_.CopyExpanded(source);
	else
		test_.CopyFrom(source);
	const NInt32 count = test_.GetKeypointCount();
	// The rectangle and the array sizes depend on the test side alone, so they are worked out once
	// here and serve each later Match.
	testRect_ = BoundingRect(test_.x, test_.y, count);
	nearestDistances_.Resize(count);
	nearestIndices_.Resize(count);
}

void FtrMatcherNMSF::GetTestTemplate(FtrTemplateNMSF **ppTestTemplate)
{
	if (!ppTestTemplate) ThrowArgumentNullException(u"pTestTemplate");
	*ppTestTemplate = &test_;
}

void FtrMatcherNMSF::Match(IFtrTemplate *pModelTemplate, IMatchingDetails **ppDetails)
{
	results_.Clear();
	try
	{
		// Checked inside the try block, so that this failure too passes through EnsureNotEmpty.
		if (!ppDetails) ThrowArgumentNullException(u"ppDetails");
		*ppDetails = &results_;
		if (pModelTemplate && test_.GetKeypointCount() > 0)
		{
			CheckSimdLevel();
			if (!pModelTemplate->HasLetters("STN")) ThrowArgumentException(u"pModelTemplate");
			model_.CopyFrom(*static_cast<const FtrTemplateNMSF *>(pModelTemplate));
			const NInt32 testCount = test_.GetKeypointCount(), modelCount = model_.GetKeypointCount();
			// The test copy is expanded at level 2 only; a template with another
			// descriptor length cannot be compared.
			const NInt32 expected = simdLevel == SimdLevelSsse3 ? 2 * model_.GetDescriptorLength()
																 : model_.GetDescriptorLength();
			if (testCount >= minFeatures && modelCount >= minFeatures && test_.GetDescriptorLength() == expected)
			{
				FindNearest();
				CorrespondenceList &initial = pipeline_.InitialList();
				initial.records.Clear();
				for (NInt32 i = 0; i < testCount; i++)
				{
					const NInt32 distance = nearestDistances_[i], m = nearestIndices_[i];
					// Also keeps the weight below above zero: distance 13000 gives 52000 / 65000 =
					// 0.8, and distance 0 gives 1.
					if (m < 0 || distance >= DistanceLimit) continue;
					initial.records.Resize(initial.records.count + 1);
					initial.records[initial.records.count - 1] = Correspondence{i, m,
						(DistanceLimit - distance) / static_cast<double>(DistanceLimit), 0.0, model_.x[m],
						model_.y[m], model_.direction[m], model_.scale[m]};
				}
				if (initial.records.count > 0)
				{
					const FeatureRect modelRect = BoundingRect(model_.x, model_.y, modelCount);
					// Reset first, as the list is reused from one Match to the next; the centre is
					// then the middle of the model's bounding box.
					initial.transform = HypothesisTransform{};
					initial.transform.centreX = modelRect.x + modelRect.width / 2;
					initial.transform.centreY = modelRect.y + modelRect.height / 2;
					pipeline_.Run(ViewOf(test_), ViewOf(model_), testRect_,
						PipelineParameters{translationTolerance, angleTolerance, scaleTolerance, minInliers},
						exploreAllPeaks != 0);
					BuildInstances();
				}
			}
		}
	}
	catch (...)
	{
		results_.EnsureNotEmpty();
		throw;
	}
	results_.EnsureNotEmpty();
}

// Brute force over all pairs, filling one distance and one index per test keypoint. Needs at least
// one model keypoint, since each search starts from keypoint 0.
void FtrMatcherNMSF::FindNearest()
{
	const NInt32 testCount = test_.GetKeypointCount(), modelCount = model_.GetKeypointCount();
	const NInt32 packedLength = model_.GetDescriptorLength();
	// Codeword restriction needs the codes of both sides.
	const bool restrict = sameCodewordOnly && test_.codes && model_.codes;
	// A packed length of 64 takes the vector routines, while 40 takes the plain routine for the
	// same layout.
	const bool vector = packedLength % 16 == 0;
	auto distance = [&](NInt32 i, NInt32 k) -> NInt32 {
		const NByte *pTest = test_.GetDescriptor(i), *pModel = model_.GetDescriptor(k);
		switch (simdLevel)
		{
		case SimdLevelSse2:
			return vector ? PackedDistanceSse2(pTest, pModel, packedLength)
						  : PackedDistancePlain(pTest, pModel, packedLength);
		// Here the test descriptor is expanded and twice as long as packedLength, while the model
		// descriptor stays packed.
		case SimdLevelSsse3:
			return vector ? ExpandedDistanceSsse3(pTest, pModel, packedLength)
						  : ExpandedDistancePlain(pTest, pModel, packedLength);
		default:
			return PackedDistancePlain(pTest, pModel, packedLength);
		}
	};
	for (NInt32 i = 0; i < testCount; i++)
	{
		// Model keypoint 0 is the first candidate whatever its codeword.
		NInt32 best = 0, bestDistance = distance(i, 0);
		for (NInt32 k = 1; k < modelCount; k++)
		{
			if (restrict && model_.codes[k] != test_.codes[i]) continue;
			const NInt32 d = distance(i, k);
			// Strictly smaller, so among equal distances the lowest model index wins.
			if (d < bestDistance)
			{
				best = k;
				bestDistance = d;
			}
		}
		nearestDistances_[i] = bestDistance;
		nearestIndices_[i] = best;
	}
}

double FtrMatcherNMSF::Score(const MatchHyp &hypothesis) const
{
	const NInt32 modelCount = model_.GetKeypointCount();
	// Models with fewer than 10 keypoints count as 10, which caps the factor at 2; 40 keypoints
	// give 0.5.
	const double norm = 20.0 / (modelCount < 10 ? 10 : modelCount);
	// Weighting needs the model's codeword statistics.
	const bool weighted = weightedScore && model_.codes && model_.histogram && model_.weights;
	// The sum over all members must be complete before the second loop, which divides by it to get
	// shares that add up to 1.
	double expSum = 0.0;
	if (weighted)
		for (NInt32 m = 0; m < hypothesis.members.count; m++)
		{
			const Correspondence &pair = pipeline_.GetCorrespondence(hypothesis.members[m]);
			expSum += std::exp(model_.histogram[model_.codes[pair.modelIndex]]);
		}
	double sum = 0.0;
	for (NInt32 m = 0; m < hypothesis.members.count; m++)
	{
		const NInt32 k = hypothesis.members[m];
		const Correspondence &pair = pipeline_.GetCorrespondence(k);
		// A cost of 0.25 and a weight of 0.8 contribute 0.6.
		double contribution = (1.0 - pipeline_.GetBest(k).cost) * pair.weight;
		if (weighted)
		{
			// A weight below 1 (never set by the codebook) counts as 1 rather
			// than dividing by zero.
			const double support = std::max(1.0, static_cast<double>(static_cast<NUInt32>(model_.weights[pair.modelIndex])));
			const double share = std::exp(model_.histogram[model_.codes[pair.modelIndex]]) / expSum;
			// Common codewords count less: support 16 with share 0.4 divides by 16 to the power
			// 0.5, so 0.6 becomes 0.15.
			contribution /= std::pow(support, share + 0.1);
		}
		sum += contribution;
	}
	// A sum of 6 with norm 0.5 gives 3000. An overflow in the exponentials can make this infinite
	// or not a number, which scores 0.
	const double score = std::trunc(sum * norm * 1000.0);
	// Saturated rather than converted out of range.
	if (!std::isfinite(score)) return 0.0;
	return std::max(static_cast<double>(INT_MIN), std::min(score, static_cast<double>(INT_MAX)));
}

void FtrMatcherNMSF::BuildInstances()
{
	for (NInt32 h = 0; h < pipeline_.GetHypothesisCount(); h++)
	{
		const MatchHyp &hypothesis = pipeline_.GetHypothesis(h);
		MatchingDetailsNMSF::MatchedInstance *pInstance = results_.AddInstance();
		// The transform of the first member stands for the whole hypothesis, so a hypothesis must
		// have at least one member.
		const HypothesisTransform &transform = pipeline_.GetBest(hypothesis.members[0]).transform;
		pInstance->centreX = transform.centreX;
		pInstance->centreY = transform.centreY;
		pInstance->angle = transform.angle;
		pInstance->scale = transform.scale;
		pInstance->shiftX = transform.shiftX;
		pInstance->shiftY = transform.shiftY;
		pInstance->score = Score(hypothesis);
		pInstance->pairs.Resize(hypothesis.members.count);
		for (NInt32 m = 0; m < hypothesis.members.count; m++)
		{
			const Correspondence &pair = pipeline_.GetCorrespondence(hypothesis.members[m]);
			pInstance->pairs[m] = MatchedPair{pair.testIndex, pair.modelIndex};
		}
	}
}

}
