// The recognition set: the models a pass searches for, under the callers'
// ids.  Every change keeps the six lists in step and makes the tracker start
// again from a full recognition.

#include "engine/LVEngine.h"

#include <NExceptions.hpp>

#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

// A model without nodes or one not generalized is reported through pStatus with no exception and
// no change to the set. Misuse, such as a null pointer, a used id or a locked model, throws.
void LVEngine::AddModel(LVModel *pModel, NUInt32 modelId, NInt32 *pStatus)
{
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (!pStatus) ThrowArgumentNullException(u"pStatus");
	*pStatus = ModelAdded;
	if (modelIndexById.contains(modelId)) ThrowInvalidOperationException(u"Specified modelID is already used");
	if (pModel->IsLocked()) ThrowInvalidOperationException(u"The model is already added");
	if (pModel->nodes.count == 0)
	{
		*pStatus = ModelHasNoNodes;
		return;
	}
	if (!pModel->isGeneralized)
	{
		*pStatus = ModelNotGeneralized;
		return;
	}

	// Everything that can fail is made first, so that a failure adds nothing.
	const NInt32 nodeCount = pModel->nodes.count;
	// One entry per node, so a node index is valid in both the model and its matching lists.
	NodeMatchingDetails nmsfDetails = NodeMatchingDetails::Create<MatchingDetailsNMSF>(nodeCount);
	NodeMatchingDetails nefDetails = NodeMatchingDetails::Create<MatchingDetailsNEF>(nodeCount);
	const size_t n = models.size();
	// With the room reserved, the push_back calls after Own need no memory, so they cannot fail
	// halfway and leave the lists with different lengths.
	models.reserve(n + 1);
	modelIds.reserve(n + 1);
	nmsfModelDetails.reserve(n + 1);
	nefModelDetails.reserve(n + 1);
	aggregationSlots.reserve(n + 1);
	// Inserting into the map may allocate, so it comes before Own and is undone if Own throws.
	modelIndexById.emplace(modelId, static_cast<NInt32>(n));
	try
	{
		Own(pModel);
	}
	catch (...)
	{
		modelIndexById.erase(modelId);
		throw;
	}
	models.push_back(pModel);
	modelIds.push_back(modelId);
	nmsfModelDetails.push_back(std::move(nmsfDetails));
	nefModelDetails.push_back(std::move(nefDetails));
	aggregationSlots.push_back(nullptr);
	trackerNeedsInit = 1;
	// Marks results of earlier passes as out of date for IsCurrentResult.
	recognitionSetVersion++;
}

void LVEngine::RemoveModel(NUInt32 modelId)
{
	const size_t n = models.size();
	// The erasures below use one position in each list, so lists of different lengths are refused
	// before anything changes.
	if (nmsfModelDetails.size() != n || nefModelDetails.size() != n || modelIds.size() != n ||
		aggregationSlots.size() != n)
		throw new NException();
	const auto found = modelIndexById.find(modelId);
	if (found == modelIndexById.end()) ThrowArgumentException(u"modelID");
	const NInt32 position = found->second;
	const auto at = [position](auto &list) { return list.begin() + position; };

	// Has to precede the erase, which drops the pointer needed here.
	Disown(models[static_cast<size_t>(position)]);
	models.erase(at(models));
	nmsfModelDetails.erase(at(nmsfModelDetails));
	nefModelDetails.erase(at(nefModelDetails));
	modelIds.erase(at(modelIds));
	// The slots are not tied to a model here; only their number has to match, so the last one
	// goes.
	aggregationSlots.pop_back();
	modelIndexById.erase(found);
	// Models behind the removed one move down a place. With ids 7, 8 and 9 at positions 0, 1 and
	// 2, removing 8 changes the entry of 9 from 2 to 1.
	for (auto &entry : modelIndexById)
		if (entry.second > position) entry.second--;
	trackerNeedsInit = 1;
	recognitionSetVersion++;
}

void LVEngine::ClearModels()
{
	for (LVModel *pModel : models) Disown(pModel);
	models.clear();
	nmsfModelDetails.clear();
	nefModelDetails.clear();
	modelIds.clear();
	modelIndexById.clear();
	aggregationSlots.clear();
	trackerNeedsInit = 1;
	recognitionSetVersion++;
}

// A null array asks for the count alone. Otherwise the array must hold that many ids, which come
// in list order and not sorted by value.
NInt32 LVEngine::GetModelIds(NUInt32 *arModelIds) const
{
	if (arModelIds) std::copy(modelIds.begin(), modelIds.end(), arModelIds);
	return static_cast<NInt32>(modelIds.size());
}

// Returns the index of the model's node whose keypoint match stands behind the result, found by
// the same path as GetResultMatch.
NInt32 LVEngine::GetModelTemplateIndex(const LVRecognitionDetails &details) const
{
	// Results name the aggregator's lists by position; after the set or the
	// lists changed, the position may name nothing.
	const auto stale = [] { ThrowInvalidOperationException(u"Recognition details are out of date"); };
	if (!IsCurrentResult(details)) stale();
	if (details.modelIndex < 0 || details.modelIndex >= aggregator.GetModelCount()) stale();
	const MatchHypAgregator::CandidateList &candidates = aggregator.GetCandidates(details.modelIndex);
	if (details.instanceIndex < 0 || details.instanceIndex >= candidates.count) stale();
	const MatchHypAgregator::AgregatorDetailsInstance &instance = *candidates[details.instanceIndex];
	const NInt32 member = instance.bestNmsfMember;
	// The kind is checked too, because members of other kinds can share the list and their node
	// index would not be a keypoint match.
	if (member < 0 || member >= instance.members.count || instance.members[member].kind != InstanceKindNmsf)
		ThrowInvalidOperationException(u"Recognition details have no keypoint part");
	return instance.members[member].nodeIndex;
}

void LVEngine::SetReferenceModel(LVModel *pModel)
{
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (pModel->nodes.count == 0) ThrowInvalidOperationException(u"Model is empty");
	// Only the first node serves as the reference; further nodes of the model are ignored.
	FtrTemplateNMSF *pTemplate = pModel->nodes[0]->keypointTemplate;
	if (!pTemplate) ThrowInvalidOperationException(u"Model has no keypoint template");
	// Dropped while the matcher changes, so a throw from SetTestTemplate leaves no reference set
	// instead of a doubtful one.
	hasReferenceModel = 0;
	nmsfMatchers[0].SetTestTemplate(pTemplate);
	hasReferenceModel = 1;
}

// Matches each node of the model against the reference held in matcher 0 and returns the best
// score found over all nodes and instances, or 0 when nothing matches.
NInt32 LVEngine::GetModelSimilarity(LVModel *pModel)
{
	if (!pModel) ThrowArgumentNullException(u"pModel");
	if (!hasReferenceModel) ThrowInvalidOperationException(u"Reference model is not set");
	FtrMatcherNMSF &matcher = nmsfMatchers[0];
	matcher.exploreAllPeaks = recSpeed == 0 ? 1 : 0;
	double best = 0.0;
	for (NInt32 i = 0; i < pModel->nodes.count; i++)
	{
		IMatchingDetails *pDetails = nullptr;
		matcher.Match(pModel->nodes[i]->keypointTemplate, &pDetails);
		for (NInt32 j = 0; j < pDetails->GetCount(); j++)
		{
			const double score = static_cast<const SimilarityInstance *>(pDetails->GetInstance(j))->score;
			if (score > best) best = score;
		}
	}
	// The fraction is cut off, so 41.9 gives 41. Larger scores stop at the NInt32 maximum, because
	// converting an out-of-range double is undefined.
	return best < 2147483647.0 ? static_cast<NInt32>(best) : 2147483647;
}

}
