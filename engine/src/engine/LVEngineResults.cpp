// The results of the last pass as callers reach them, and the match
// behind a result as long as it still describes the pass's data.

#include "engine/LVEngine.h"

#include <NExceptions.hpp>

#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

NInt32 LVEngine::GetDetailsCount() const noexcept
{
	return results.count;
}

// The returned object is borrowed: the engine keeps ownership, and a later pass may overwrite it
// in place.
LVRecognitionDetails *LVEngine::GetDetails(NInt32 index) const
{
	if (index < 0 || index >= results.count) ThrowArgumentOutOfRangeException(u"index", u"index is out of range");
	return results[index];
}

// The caller's array must have room for GetDetailsCount() handles, since no length is passed and
// nothing here limits the writes.
NInt32 LVEngine::GetAllDetails(HLVRecognitionDetails *arhRecognitionDetails) const
{
	if (!arhRecognitionDetails) ThrowArgumentNullException(u"arhRecognitionDetails");
	for (NInt32 i = 0; i < results.count; i++) arhRecognitionDetails[i] = results[i]->GetHandle();
	return results.count;
}

// Compares addresses only, so a stale object is recognised without reading its fields.
bool LVEngine::IsCurrentResult(const LVRecognitionDetails &details) const noexcept
{
	// Adding, removing or clearing models raises recognitionSetVersion. Positions stored in a
	// result may then name another model: after model 0 is removed, the one at position 2 sits at
	// 1.
	if (resultsSetVersion != recognitionSetVersion) return false;
	for (NInt32 i = 0; i < results.count; i++)
		if (results[i] == &details) return true;
	return false;
}

// Follows a result back to its match: modelIndex picks the candidate list, instanceIndex the
// aggregated instance, and bestNmsfMember the node and hypothesis inside nmsfModelDetails. The
// pointers returned are borrowed from the engine's lists.
LVEngine::ResultMatch LVEngine::GetResultMatch(const LVRecognitionDetails &details) const
{
	if (!IsCurrentResult(details)) ThrowInvalidOperationException(u"Recognition details are out of date");
	const NInt32 position = details.modelIndex;
	if (position < 0 || position >= GetModelCount() || position >= aggregator.GetModelCount())
		ThrowInvalidOperationException(u"Recognition details are out of date");
	const MatchHypAgregator::CandidateList &candidates = aggregator.GetCandidates(position);
	if (details.instanceIndex < 0 || details.instanceIndex >= candidates.count)
		ThrowInvalidOperationException(u"Recognition details are out of date");
	const MatchHypAgregator::AgregatorDetailsInstance &instance = *candidates[details.instanceIndex];
	// An instance can lack a keypoint member, which gets its own message because the result is not
	// stale.
	if (instance.bestNmsfMember < 0 || instance.bestNmsfMember >= instance.members.count)
		ThrowInvalidOperationException(u"Recognition details have no keypoint part");
	const InstanceRef &ref = instance.members[instance.bestNmsfMember];
	LVModel &model = *models[static_cast<size_t>(position)];
	const NodeMatchingDetails &list = nmsfModelDetails[static_cast<size_t>(position)];
	// The node index is used on both the model's nodes and the matching list, so it has to fit
	// both.
	if (ref.nodeIndex < 0 || ref.nodeIndex >= model.nodes.count || ref.nodeIndex >= list.Count())
		ThrowInvalidOperationException(u"Recognition details are out of date");
	const IMatchingDetails &found = *list[ref.nodeIndex];
	if (ref.instanceIndex < 0 || ref.instanceIndex >= found.GetCount())
		ThrowInvalidOperationException(u"Recognition details are out of date");
	ResultMatch match;
	match.pModel = &model;
	match.pNode = model.nodes[ref.nodeIndex];
	match.nodeIndex = ref.nodeIndex;
	match.pHypothesis = static_cast<const SimilarityInstance *>(found.GetInstance(ref.instanceIndex));
	return match;
}

}
