#ifndef MODEL_GENERALIZATION_HPP_INCLUDED
#define MODEL_GENERALIZATION_HPP_INCLUDED

// Generalising a model cross-matches the keypoint templates of all its
// nodes.  For every pair of nodes that matches better than the model's
// running mean score, the keypoints that took part gain one support count
// (the templates' weights) on both sides; a pair's support is withdrawn
// once the mean rises to its score.  Scores are kept in the nodes, so a
// later run matches only the pairs that involve a node added since.

#include <FtrMatcherNMSF.hpp>
#include <ModelAccess.hpp>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

struct CrossMatchPair
{
	// nodeA's template was the test template, nodeB's the model.
	NInt32 nodeA;
	NInt32 nodeB;
	// (index in nodeA's template, index in nodeB's) of the match.
	std::vector<MatchedPair> keypointPairs;
	// The pairs' count; -1 while the score is a stored one, not matched.
	NInt32 pairListCount;
	double score;
};
using CrossMatchPairList = std::vector<CrossMatchPair>;

// *pStatus = 1 and the model generalised when it has a node, 5 when it has
// none.  The matcher's exploreAllPeaks is restored on every exit.
void GeneralizeModel(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, NInt32 *pStatus);
// Matches every pair of valid nodes not matched before, fills pairs and
// updates the model's mean score and count; *pMean = the new mean.
void CrossMatchNodes(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, float *pMean, CrossMatchPairList &pairs);
// Adds (ApplyPair) or withdraws (RevokePair) one pair's support counts.
void ApplyPair(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, CrossMatchPair &pair);
void RevokePair(FtrMatcherNMSF *pMatcher, IModelAccess *pModel, CrossMatchPair &pair);
// Whether 0 <= index < d and the node's template took part in 2d pairs.
bool IsNodeCrossMatched(IModelAccess *pModel, NInt32 index, NInt32 d);
// 0 outside the nodes or without a keypoint template, else the template's
// GetValue (1 with enough keypoints).
NInt32 ModelNodeHasFeatures(IModelAccess *pModel, NInt32 index);

}

#endif
