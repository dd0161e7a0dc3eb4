// Learning: outlined or masked objects of an image become model nodes, and
// a model's generalisation data (the cross-match of its nodes) is made or
// kept current when a node goes.

#include "engine/LVEngine.h"

#include <ModelGeneralization.hpp>
#include <NExceptions.hpp>
#include <NPixelFormat.h>
#include <NScoped.hpp>

#include <memory>
#include <vector>

#include "geometry/ImageHelpers.h"
#include "geometry/MaskOutline.h"
#include "media/ImageMedia.h"
#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

// The keypoint capacity of the learning template.
constexpr NInt32 LearnKeypointCapacity = 3000;

// Keypoint matcher 0 serves learning with its recognition switches off and
// in its thorough mode; its settings come back however the work ends.
class LearningMatcher
{
public:
	explicit LearningMatcher(FtrMatcherNMSF &matcher, bool exploreOnePeak) noexcept
		: matcher_(matcher), sameCodewordOnly_(matcher.sameCodewordOnly), weightedScore_(matcher.weightedScore),
		  exploreAllPeaks_(matcher.exploreAllPeaks)
	{
		matcher_.sameCodewordOnly = 0;
		matcher_.weightedScore = 0;
		if (exploreOnePeak) matcher_.exploreAllPeaks = 0;
	}
	~LearningMatcher()
	{
		matcher_.sameCodewordOnly = sameCodewordOnly_;
		matcher_.weightedScore = weightedScore_;
		matcher_.exploreAllPeaks = exploreAllPeaks_;
	}
	LearningMatcher(const LearningMatcher &) = delete;
	LearningMatcher &operator=(const LearningMatcher &) = delete;

	FtrMatcherNMSF &Get() noexcept { return matcher_; }

private:
	FtrMatcherNMSF &matcher_;
	NByte sameCodewordOnly_, weightedScore_;
	NInt32 exploreAllPeaks_;
};

void CheckUnlocked(LVModel &model)
{
	if (model.IsLocked()) ThrowInvalidOperationException(u"Model is locked");
}

bool HasFeatures(LVModel &model, NInt32 index)
{
	return ModelNodeHasFeatures(&model, index) == 1;
}

// The first placement node o's template has in the test template, or
// NULL when the match found none.
const SimilarityInstance *FirstPlacement(FtrMatcherNMSF &matcher, FtrTemplateNMSF &modelTemplate)
{
	IMatchingDetails *pDetails = nullptr;
	matcher.Match(&modelTemplate, &pDetails);
	if (!pDetails || pDetails->GetCount() == 0) return nullptr;
	const auto *pFirst = static_cast<const SimilarityInstance *>(pDetails->GetInstance(0));
	return pFirst->IsValid() ? pFirst : nullptr;
}

void AddVote(FtrTemplateNMSF &keypoints, NInt32 index, NInt32 delta) noexcept
{
	if (keypoints.weights && index >= 0 && index < keypoints.GetKeypointCount()) keypoints.weights[index] += delta;
}

// The pairs of a placement vote for (or no longer for) the keypoints on
// both sides: the model side is node o's template, the test side node m's.
void ChangeVotes(const SimilarityInstance *pPlacement, FtrTemplateNMSF &testSide, FtrTemplateNMSF &modelSide,
	NInt32 delta) noexcept
{
	if (!pPlacement) return;
	for (NInt32 p = 0; p < pPlacement->pairs.count; p++)
	{
		AddVote(modelSide, pPlacement->pairs[p].modelIndex, delta);
		AddVote(testSide, pPlacement->pairs[p].testIndex, delta);
	}
}

}

LVModel *LVEngine::CreateModel()
{
	return new LVModel();
}

void LVEngine::UpdateModel(LVModel &model, HNImage hImage, NInt32 count, const HNImage *arMasks,
	LVShape *const *arOutlines, NUInt32 *arRefIds, NInt32 *arStatuses)
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	if (!arRefIds) ThrowArgumentNullException(u"arRefIds");
	if (!arStatuses) ThrowArgumentNullException(u"arUpdateStatuses");
	CheckUnlocked(model);
	if (count < 0) ThrowArgumentLessThanZeroException(u"count");
	const size_t n = static_cast<size_t>(count);

	std::vector<HNImage> masks(n, nullptr);
	std::vector<LVShape *> outlines(n, nullptr);
	for (size_t i = 0; i < n; i++)
	{
		if (arMasks) masks[i] = arMasks[i];
		if (arOutlines) outlines[i] = arOutlines[i];
		if (!masks[i]) continue;
		NPixelFormat pixelFormat = 0;
		Check(NImageGetPixelFormat(masks[i], &pixelFormat));
		if (pixelFormat != npfGrayscale) ThrowArgumentException(u"Pixel format of hMask is not npfGrayscale");
	}

	RequireGreyOrColourImage(hImage);
	workers.workerCount = GetWorkerCount();

	// Learning works on the image, masks and outlines at the learning
	// scale; the copies made for that go with the call.
	HNImage hWork = hImage;
	NHalfMadeObject rescaledImage;
	std::vector<NHalfMadeObject> rescaledMasks;
	std::vector<NHalfMadeObjectOf<LVShape>> scaledOutlines;
	rescaledMasks.reserve(n);
	scaledOutlines.reserve(n);
	if (lrnImageRescaleFactor != 1.0)
	{
		*rescaledImage.Out() = RescaleImage(hImage, lrnImageRescaleFactor);
		hWork = rescaledImage.Get();
		for (size_t i = 0; i < n; i++)
		{
			if (masks[i])
			{
				rescaledMasks.emplace_back(RescaleImage(masks[i], lrnImageRescaleFactor));
				masks[i] = rescaledMasks.back().Get();
			}
			if (outlines[i])
			{
				scaledOutlines.emplace_back(static_cast<LVShape *>(outlines[i]->Clone()));
				scaledOutlines.back()->Scale(lrnImageRescaleFactor);
				outlines[i] = scaledOutlines.back().Get();
			}
		}
	}

	for (size_t i = 0; i < n; i++)
	{
		arStatuses[i] = LearnedStatus;
		bool empty = false;
		if (masks[i])
		{
			MaskIsEmpty(masks[i], &empty);
			if (empty) arStatuses[i] = NoMaskStatus;
		}
		if (outlines[i] && !outlines[i]->IsValid()) arStatuses[i] = InvalidOutlineStatus;
		arRefIds[i] = 0;
	}

	nmsfLearnTemplate.Allocate(LearnKeypointCapacity, nmsfExtractor.DescriptorGridLength());
	for (size_t i = 0; i < n; i++)
	{
		if (arStatuses[i] != LearnedStatus) continue;
		LearnObject(model, hWork, masks[i], outlines[i], &arRefIds[i], &arStatuses[i]);
	}
}

void LVEngine::LearnObject(LVModel &model, HNImage hImage, HNImage hMask, const LVShape *pOutline, NUInt32 *pRefId,
	NInt32 *pStatus)
{
	// The mask the features are taken under: the given one (enhanced when
	// asked), or one drawn from the outline, which already lies at the
	// working scale.
	NHalfMadeObject madeMask;
	HNImage hMediaMask = hMask;
	if (hMask && enhanceMask)
	{
		*madeMask.Out() = EnhanceMask(hMask);
		hMediaMask = madeMask.Get();
	}
	else if (!hMask && pOutline)
	{
		*madeMask.Out() = ShapeToMask(hImage, *pOutline, 1.0);
		hMediaMask = madeMask.Get();
	}
	ImageMedia wholeImage;
	ImageMediaWithMask maskedImage;
	wholeImage.image = maskedImage.image = hImage;
	maskedImage.mask = hMediaMask;
	LVObject *pMedia = hMediaMask ? static_cast<LVObject *>(&maskedImage) : &wholeImage;

	LVOwned<FtrTemplateNEF> edges;
	LVOwned<FtrTemplateNMSF> keypoints;
	LVOwned<IFtrTemplate> texture;
	NInt32 edgesFound = 0, keypointsFound = 0;
	if (lrnFeatureType & EdgeFeatures)
	{
		edges.reset(LVNew<FtrTemplateNEF>());
		nefExtractor.parameters.extraLevels = lrnShapeScalingLevel;
		nefExtractor.Extract(pMedia, edges.get(), &edgesFound);
	}
	if (lrnFeatureType & KeypointFeatures)
	{
		nmsfExtractor.Extract(pMedia, &nmsfLearnTemplate, &keypointsFound);
		if (keypointsFound)
		{
			keypoints.reset(LVNew<FtrTemplateNMSF>());
			keypoints->CopyFrom(nmsfLearnTemplate);
			if (lrnMode == 2) texture.reset(ExtractTexture(pMedia));
		}
	}
	if (!edgesFound && !keypointsFound)
	{
		*pStatus = NoFeaturesStatus;
		return;
	}
	if (!edgesFound) edges.reset();

	NHalfMadeObjectOf<LVShape> outline(new LVShape());
	if (pOutline)
		LVShape::Copy(pOutline, outline.Get());
	else if (hMask)
	{
		bool made = false;
		OutlineFromMask(hMask, outline.Get(), &made);
		if (!made)
		{
			*pStatus = NoMaskStatus;
			return;
		}
	}
	else
		OutlineOfImage(hImage, outline.Get());

	const NUInt32 refId = model.nextRefId;
	const double noGeometry[5] = {};
	// The model takes the templates and the outline over, added or not.
	model.AddNode(keypoints.release(), edges.release(), texture.release(), 0, outline.Release(), noGeometry);
	*pRefId = refId;
}

void LVEngine::GeneralizeModel(LVModel &model, NInt32 *pStatus)
{
	if (!pStatus) ThrowArgumentNullException(u"pStatus");
	CheckUnlocked(model);
	LearningMatcher matcher(nmsfMatchers[0], false);
	Internal::GeneralizeModel(&matcher.Get(), &model, pStatus);
}

LVModel *LVEngine::CreateGeneralizedModel(LVModel &model, NInt32 *pStatus)
{
	if (!pStatus) ThrowArgumentNullException(u"pStatus");
	NHalfMadeObjectOf<LVModel> clone(static_cast<LVModel *>(model.Clone()));
	GeneralizeModel(*clone.Get(), pStatus);
	return *pStatus == 1 ? clone.Release() : nullptr;
}

void LVEngine::RemoveFromModel(LVModel &model, NUInt32 refId)
{
	// A model in the recognition set keeps its nodes: the set's detail
	// lists count them.
	CheckUnlocked(model);
	LearningMatcher matcher(nmsfMatchers[0], true);
	FtrMatcherNMSF &m0 = matcher.Get();
	const double g = model.generalizationScore;
	NInt32 n = 0;
	for (NInt32 i = 0; i < model.nodes.count; i++)
		if (HasFeatures(model, i)) n++;
	NInt32 k = -1;
	for (NInt32 i = 0; i < n; i++)
		if (model.nodes[i]->refId == refId) k = i;

	const auto rows = [&](NInt32 index) -> NodeCrossMatchRows & { return model.nodes[index]->crossRows; };
	const auto keypoints = [&](NInt32 index) -> FtrTemplateNMSF & { return *model.nodes[index]->keypointTemplate; };
	// With one node left there is no mean of pairs to keep; without a
	// cross-matched node k nothing to update from.
	const bool canUpdate = n >= 2 && k >= 0 && HasFeatures(model, k) &&
		keypoints(k).pairCount == 2u * static_cast<NUInt32>(n) && rows(k).GetLength() >= n;
	bool rowsComplete = canUpdate;
	for (NInt32 i = 0; rowsComplete && i < n; i++)
		if (HasFeatures(model, i) && rows(i).GetLength() < n) rowsComplete = false;
	if (!rowsComplete)
	{
		for (NInt32 i = 0; i < n; i++) rows(i).RemoveAt(k);
		model.RemoveNode(refId);
		return;
	}

	double removed = rows(k).Score(k);
	for (NInt32 m = 0; m < n; m++)
		if (m != k && HasFeatures(model, m)) removed += rows(k).Score(m) + rows(m).Score(k);
	const double nd = n;
	const double newMean = (nd * nd * g - removed) / ((nd - 1.0) * (nd - 1.0));

	for (NInt32 m = 0; m < n; m++)
	{
		if (!HasFeatures(model, m)) continue;
		m0.SetTestTemplate(&keypoints(m));
		for (NInt32 o = 0; o < n; o++)
		{
			if (!HasFeatures(model, o)) continue;
			if (m == k || o == k)
			{
				const SimilarityInstance *pFirst = FirstPlacement(m0, keypoints(o));
				if (pFirst && g < pFirst->score) ChangeVotes(pFirst, keypoints(m), keypoints(o), -1);
				continue;
			}
			NUInt32 &applied = rows(m).Applied(o);
			const double score = rows(m).Score(o);
			if (applied == 1 && !(newMean < score))
			{
				ChangeVotes(FirstPlacement(m0, keypoints(o)), keypoints(m), keypoints(o), -1);
				applied = 0;
			}
			if (applied == 0 && newMean < score)
			{
				ChangeVotes(FirstPlacement(m0, keypoints(o)), keypoints(m), keypoints(o), +1);
				applied = 1;
			}
		}
	}

	for (NInt32 i = 0; i < n; i++)
	{
		rows(i).RemoveAt(k);
		if (FtrTemplateNMSF *pTemplate = model.nodes[i]->keypointTemplate; pTemplate && pTemplate->pairCount >= 2)
			pTemplate->pairCount -= 2;
	}
	model.generalizationScore = static_cast<float>(newMean);
	model.pairCount = static_cast<NUInt32>((n - 1) * (n - 1));
	model.RemoveNode(refId);
	model.isGeneralized = 1;
}

}
