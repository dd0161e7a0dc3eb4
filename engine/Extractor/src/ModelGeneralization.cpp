/*
 * Matches the usable nodes of a model against each other, themselves included, and lets pairs that
 * score above the running mean raise the weights of their matched keypoints. GeneralizeModel gets
 * the pairs and the mean from CrossMatchNodes, then applies or revokes each pair through
 * ChangePair. Scores and applied marks stay in the nodes' rows between runs, so pairs known from
 * an earlier run are matched again only if their support changes. The pair counts in the model
 * state and in the templates tell which nodes are already done, and must advance together.
 */
#include <ModelGeneralization.hpp>

#include <NExceptions.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Cross-matching tries the strongest peak only; the caller's setting comes
// back however the work ends.
class ExploreAllPeaksOff
{
public:
	explicit ExploreAllPeaksOff(FtrMatcherNMSF &matcher) noexcept : matcher_(matcher), saved_(matcher.exploreAllPeaks)
	{
		matcher_.exploreAllPeaks = 0;
	}
	~ExploreAllPeaksOff() { matcher_.exploreAllPeaks = saved_; }
	// A copy would restore the setting when it is destroyed, while the original still needs it
	// off.
	ExploreAllPeaksOff(const ExploreAllPeaksOff &) = delete;
	ExploreAllPeaksOff &operator=(const ExploreAllPeaksOff &) = delete;

private:
	FtrMatcherNMSF &matcher_;
	NInt32 saved_;
};

FtrTemplateNMSF *TemplateOf(IModelAccess &model, NInt32 index)
{
	return model.GetNode(index)->GetKeypointTemplate();
}

bool IsValidNode(IModelAccess &model, NInt32 index)
{
	return ModelNodeHasFeatures(&model, index) == 1;
}

// Matches node b's template against node a's and returns instance 0.
const SimilarityInstance *MatchNodes(FtrMatcherNMSF &matcher, IModelAccess &model, NInt32 a, NInt32 b)
{
	matcher.SetTestTemplate(TemplateOf(model, a));
	IMatchingDetails *pDetails = nullptr;
	matcher.Match(TemplateOf(model, b), &pDetails);
	if (!pDetails || pDetails->GetCount() == 0) return nullptr;
	return static_cast<const SimilarityInstance *>(pDetails->GetInstance(0));
}

void CopyPairs(const SimilarityInstance *pInstance, CrossMatchPair &pair)
{
	// Without an instance the list stays empty and the count becomes 0, which means matched
	// without result, unlike the -1 of a pair not matched in this run.
	pair.keypointPairs.clear();
	if (pInstance) pair.keypointPairs.assign(pInstance->pairs.data, pInstance->pairs.data + pInstance->pairs.count);
	pair.pairListCount = static_cast<NInt32>(pair.keypointPairs.size());
}

void AddSupport(FtrTemplateNMSF &keypoints, NInt32 index, NInt32 delta)
{
	// Templates without weights and indices outside the keypoints are passed over.
	if (keypoints.weights && index >= 0 && index < keypoints.GetKeypointCount()) keypoints.weights[index] += delta;
}

// Adds or removes one unit of weight for every keypoint of the pair and records the new state in
// row a, column b. Callers must check the mark first, as applying twice would count twice.
void ChangePair(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, CrossMatchPair &pair, bool apply)
{
	if (!pMatcher) ThrowArgumentNullException(u"pMatcher");
	if (!pModel) ThrowArgumentNullException(u"pModel");
	const NInt32 a = pair.nodeA, b = pair.nodeB;
	if (!IsValidNode(*pModel, a) || !IsValidNode(*pModel, b)) return;
	pModel->GetNode(a)->GetCrossMatchRows().Applied(b) = apply ? 1 : 0;
	// A negative count marks a pair taken from the stored scores. Its keypoint pairs are needed
	// only now, so it is matched here.
	if (pair.pairListCount < 0)
	{
		ExploreAllPeaksOff strongestPeak(*pMatcher);
		CopyPairs(MatchNodes(*pMatcher, *pModel, a, b), pair);
	}
	FtrTemplateNMSF &test = *TemplateOf(*pModel, a), &model = *TemplateOf(*pModel, b);
	const NInt32 delta = apply ? 1 : -1;
	for (const MatchedPair &keypointPair : pair.keypointPairs)
	{
		// Node b was the model side and node a the test side of the match, so each index goes to
		// its own template.
		AddSupport(model, keypointPair.modelIndex, delta);
		AddSupport(test, keypointPair.testIndex, delta);
	}
}

NInt32 CrossMatchedNodeCount(const ModelCrossMatchState &state)
{
	// d nodes matched with each other make d * d pairs, so 9 pairs mean 3 nodes. A count that is
	// not a square rounds down.
	return static_cast<NInt32>(std::sqrt(static_cast<double>(state.pairCount)));
}

}

NInt32 ModelNodeHasFeatures(IModelAccess *pModel, NInt32 index)
{
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (index < 0 || index >= pModel->GetNodeCount()) return 0;
	const FtrTemplateNMSF *pTemplate = TemplateOf(*pModel, index);
	if (!pTemplate) return 0;
	NInt32 value = 0;
	pTemplate->GetValue(&value);
	return value;
}

bool IsNodeCrossMatched(IModelAccess *pModel, NInt32 index, NInt32 d)
{
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (index < 0 || index >= d || index >= pModel->GetNodeCount()) return false;
	const FtrTemplateNMSF *pTemplate = TemplateOf(*pModel, index);
	// Each node meets all d nodes once as test and once as model, and its pair with itself counts
	// for both sides: with d = 3 the count is 6.
	return pTemplate && pTemplate->pairCount == 2u * static_cast<NUInt32>(d);
}

void ApplyPair(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, CrossMatchPair &pair)
{
	ChangePair(pMatcher, pModel, pair, true);
}

void RevokePair(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, CrossMatchPair &pair)
{
	ChangePair(pMatcher, pModel, pair, false);
}

// Lists every pair of usable nodes and moves the model's mean score by the pairs that are new.
void CrossMatchNodes(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, float *pMean, CrossMatchPairList &pairs)
{
	if (!pMatcher) ThrowArgumentNullException(u"pMatcher");
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (!pMean) ThrowArgumentNullException(u"pMean");
	ExploreAllPeaksOff strongestPeak(*pMatcher);
	IModelAccess &model = *pModel;
	ModelCrossMatchState &state = model.GetCrossMatchState();
	const NInt32 n = model.GetNodeCount();
	// Must be read before pairCount grows below, because it says how many nodes earlier runs
	// covered.
	const NInt32 d = CrossMatchedNodeCount(state);
	double sum = 0.0;
	NUInt32 newCount = 0;

	for (NInt32 a = 0; a < n; a++)
	{
		if (!IsValidNode(model, a)) continue;
		NodeCrossMatchRows &rows = model.GetNode(a)->GetCrossMatchRows();
		if (!rows.IsCreated()) rows.Create();
		if (rows.GetLength() != n) rows.Resize(n);
		const bool aCrossMatched = IsNodeCrossMatched(pModel, a, d);
		pMatcher->SetTestTemplate(TemplateOf(model, a));
		for (NInt32 b = 0; b < n; b++)
		{
			if (!IsValidNode(model, b)) continue;
			if (aCrossMatched && b < d && TemplateOf(model, b)->pairCount == 2u * static_cast<NUInt32>(d))
			{
				// Already matched: the stored score is reused, and the pair does not enter the
				// sum, as the mean holds it already.
				pairs.push_back({a, b, {}, -1, rows.Score(b)});
				continue;
			}
			IMatchingDetails *pDetails = nullptr;
			pMatcher->Match(TemplateOf(model, b), &pDetails);
			const SimilarityInstance *pInstance = pDetails && pDetails->GetCount() > 0
				? static_cast<const SimilarityInstance *>(pDetails->GetInstance(0))
				: nullptr;
			// A pair without an instance scores 0 and still counts in the mean.
			CrossMatchPair pair{a, b, {}, 0, pInstance ? pInstance->score : 0.0};
			CopyPairs(pInstance, pair);
			newCount++;
			sum += pair.score;
			rows.Score(b) = pair.score;
			pairs.push_back(std::move(pair));
		}
	}

	const NUInt32 oldCount = state.pairCount;
	state.pairCount = oldCount + newCount;
	// With nothing ever matched there is no mean to move: 0 / 0 would leave
	// a NaN that no later score could pass.
	if (state.pairCount != 0)
	{
		const double all = static_cast<double>(oldCount) + static_cast<double>(newCount);
		const float ratio = static_cast<float>(static_cast<double>(oldCount) / all);
		const float inverse = static_cast<float>(1.0 / all);
		// Weights the old mean by its share of all pairs: a mean of 40 over 4 pairs and 5 new ones
		// summing to 300 give 40 * 4 / 9 + 300 / 9, about 51.1.
		state.generalizationScore = static_cast<float>(state.generalizationScore * ratio + sum * inverse);
	}
	*pMean = state.generalizationScore;
}

void GeneralizeModel(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, NInt32 *pStatus)
{
	if (!pMatcher) ThrowArgumentNullException(u"pMatcher");
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (!pStatus) ThrowArgumentNullException(u"pStatus");
	*pStatus = 1;
	ExploreAllPeaksOff strongestPeak(*pMatcher);
	IModelAccess &model = *pModel;
	if (model.GetNodeCount() == 0)
	{
		*pStatus = 5;
		return;
	}
	ModelCrossMatchState &state = model.GetCrossMatchState();
	// Read before CrossMatchNodes, which raises the pair count it is derived from.
	const NInt32 d = CrossMatchedNodeCount(state);
	CrossMatchPairList pairs;
	float mean = 0.0f;
	CrossMatchNodes(pMatcher, pModel, &mean, pairs);

	for (CrossMatchPair &pair : pairs)
	{
		const NInt32 a = pair.nodeA, b = pair.nodeB;
		if (a < d && b < d)
		{
			// The mean has moved since the last run, so an old pair may change sides. applied is a
			// reference that ChangePair updates, but the two score tests exclude each other, so at
			// most one change runs.
			NUInt32 &applied = model.GetNode(a)->GetCrossMatchRows().Applied(b);
			if (applied == 1 && mean >= pair.score) RevokePair(pMatcher, pModel, pair);
			if (applied == 0 && mean < pair.score) ApplyPair(pMatcher, pModel, pair);
		}
		else
		{
			// For a node paired with itself both lines raise the same count, giving the two per
			// node that IsNodeCrossMatched expects.
			TemplateOf(model, a)->pairCount += 1;
			TemplateOf(model, b)->pairCount += 1;
			if (mean < pair.score) ApplyPair(pMatcher, pModel, pair);
		}
	}
	state.isGeneralized = 1;
}

}
