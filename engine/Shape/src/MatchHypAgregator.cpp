/*
 * Merges the matches of two feature kinds, NMSF and NEF, into candidates for each model. Aggregate
 * picks one of two ways: AggregateBest keeps the top instance of each kind, while
 * AggregateClusters places the outline of each instance's node, links the outlines that agree and
 * makes one candidate of each connected group. A candidate stores node and instance indices, not
 * copies, so the details arrays are needed to resolve them. The work buffers are members reused
 * from model to model, so one object serves one call at a time.
 */
#include <MatchHypAgregator.hpp>

#include <MatchingDetailsList.hpp>
#include <NExceptions.hpp>
#include <OutlineGeometry.hpp>
#include <cmath>
#include <numbers>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Both feature kinds report SimilarityInstance records (MatchingDetailsList).
const SimilarityInstance &InstanceAt(const IMatchingDetails &details, NInt32 index)
{
	return *static_cast<const SimilarityInstance *>(details.GetInstance(index));
}

// A details object speaks for its node only when its first instance is a
// real placement; it then brings all of its instances.
bool TakesPart(const IMatchingDetails *pDetails)
{
	return pDetails && pDetails->GetCount() != 0 && pDetails->GetInstance(0)->IsValid();
}

void CheckArguments(IMatchingDetails *const *mdNMSF, IMatchingDetails *const *mdNEF, IModelAccess *model)
{
	if (!mdNMSF) ThrowArgumentNullException(u"mdNMSF");
	if (!mdNEF) ThrowArgumentNullException(u"mdNEF");
	if (!model) ThrowArgumentNullException(u"model");
}

struct BestInstance
{
	// Starting at 0 with a strict comparison means that an instance scoring 0 or less is never
	// chosen, and that the first of equal scores wins. A node of -1 reports that nothing was
	// found.
	double score = 0.0;
	NInt32 node = -1;
	NInt32 instance = -1;
};

BestInstance FindBest(IMatchingDetails *const *arDetails, NInt32 count)
{
	BestInstance best;
	for (NInt32 node = 0; node < count; node++)
	{
		if (!TakesPart(arDetails[node])) continue;
		const IMatchingDetails &details = *arDetails[node];
		for (NInt32 j = 0; j < details.GetCount(); j++)
		{
			const double score = InstanceAt(details, j).score;
			if (score > best.score) best = {score, node, j};
		}
	}
	return best;
}

}

bool FootprintsAgree(const InstanceFootprint &a, const InstanceFootprint &b) noexcept
{
	const double areaA = a.width * a.height, areaB = b.width * b.height;
	// The side of a square with the mean area serves as the unit of distance, so the test does not
	// depend on scale. Areas of 5000 and 4000 give about 67, which lets the centres lie up to
	// about 13.4 apart.
	const double side = std::sqrt((areaA + areaB) * 0.5);
	// Smaller area over larger. Two zero areas give a NaN, which fails the comparison below, so
	// such outlines never agree.
	const double ratio = areaB > areaA ? areaA / areaB : areaB / areaA;
	const double areaDifference = 1.0 - ratio;
	const double dx = b.centreX - a.centreX, dy = b.centreY - a.centreY;
	const double distance = std::sqrt(dx * dx + dy * dy);
	// A rectangle turned half a turn is the same rectangle: the difference
	// is taken modulo pi before it is folded, so that angles more than pi
	// apart are not all taken as agreeing.
	double d = std::fabs(b.angle - a.angle);
	if (d >= std::numbers::pi) d -= std::numbers::pi;
	// Angles of 170 and 10 degrees differ by 160, which folds to 20.
	if (d > std::numbers::pi / 2) d = std::numbers::pi - d;
	// The smaller area must exceed 60 percent of the larger, and the folded angle must stay below
	// 0.4 pi, or 72 degrees.
	return areaDifference < 0.4 && distance / side < 0.2 && d / std::numbers::pi * 0.5 < 0.2;
}

IntRingQueue::~IntRingQueue()
{
	LVFree(data);
}

void IntRingQueue::Reallocate(NInt32 newCapacity)
{
	if (newCapacity < 0) ThrowArgumentLessThanZeroException(u"newCapacity");
	if (newCapacity != capacity)
	{
		// The new array is obtained before the old one is freed, so a failed allocation leaves the
		// queue usable. Stored values are not carried over.
		NInt32 *newData = LVAllocateArray<NInt32>(static_cast<NSizeType>(newCapacity));
		LVFree(data);
		data = newData;
		capacity = newCapacity;
	}
	// Runs for an unchanged capacity too, so the queue is empty after each call.
	readPosition = writePosition = count = 0;
}

void IntRingQueue::Enqueue(NInt32 value)
{
	// The count tells a full queue from an empty one; the two positions are equal in both cases.
	if (count >= capacity) throw new NInvalidOperationException();
	data[writePosition] = value;
	if (++writePosition == capacity) writePosition = 0;
	count++;
}

NInt32 IntRingQueue::Dequeue()
{
	if (count <= 0) throw new NInvalidOperationException();
	const NInt32 value = data[readPosition];
	if (++readPosition == capacity) readPosition = 0;
	count--;
	return value;
}

// Labels each node with the number of its group by breadth-first search, numbering groups by their
// lowest node. With links 0-1 and 1-2 and a lone node 3, the labels are 0, 0, 0, 1 and the count
// is 2. Nodes 0 and 2 share a group without a direct link. Each link must be listed at both ends,
// or the grouping would depend on the order of the nodes.
void ConnectedComponents(const GrowablePtrVector<SimpleVector<NInt32>> &neighbours, SimpleVector<NInt32> &labels,
	IntRingQueue &queue, NInt32 *pCCCount)
{
	if (!pCCCount) ThrowArgumentNullException(u"pCCCount");
	const NInt32 n = neighbours.count;
	// An empty input is an error here; AggregateClusters returns before the call when it has no
	// instances.
	if (n == 0 || n != labels.count || queue.capacity < n)
		ThrowArgumentException(u"Invalid length of the input parameters");
	queue.readPosition = queue.writePosition = queue.count = 0;
	for (NInt32 i = 0; i < n; i++) labels[i] = -1;

	NInt32 component = 0;
	for (NInt32 i = 0; i < n; i++)
	{
		if (labels[i] != -1) continue;
		labels[i] = component;
		queue.Enqueue(i);
		while (queue.count > 0)
		{
			const SimpleVector<NInt32> &list = *neighbours[queue.Dequeue()];
			for (NInt32 k = 0; k < list.count; k++)
			{
				const NInt32 other = list[k];
				if (labels[other] != -1) continue;
				// Labelled before it is queued, so no node enters twice and a capacity of n is
				// enough.
				labels[other] = component;
				queue.Enqueue(other);
			}
		}
		component++;
	}
	*pCCCount = component;
}

// Hands out the next slot for the caller to fill. A later Add may move the array, so the pointer
// is good only until then.
void MatchHypAgregator::AgregatorDetailsInstance::Add(InstanceRef **ppResult)
{
	if (!ppResult) ThrowArgumentNullException(u"ppResult");
	if (members.count == members.capacity)
	{
		const NInt32 newCapacity = members.capacity + members.growth;
		InstanceRef *newData = LVAllocateArray<InstanceRef>(static_cast<NSizeType>(newCapacity));
		if (members.count > 0)
			std::memcpy(newData, members.data, sizeof(InstanceRef) * static_cast<NSizeType>(members.count));
		LVFree(members.data);
		members.data = newData;
		members.capacity = newCapacity;
	}
	*ppResult = &members.data[members.count++];
}

void MatchHypAgregator::AgregatorDetailsInstance::Reset() noexcept
{
	// An index of -1 means that the candidate has no best member of that kind.
	bestNmsfMember = bestNefMember = -1;
	bestNmsfScore = bestNefScore = 0.0;
	members.Clear();
}

MatchHypAgregator::MatchHypAgregator() = default;

void MatchHypAgregator::Aggregate(const ModelMatchingDetails *arNmsf, const ModelMatchingDetails *arNef,
	IModelAccess *const *arModels, NInt32 modelCount, NInt32 mode)
{
	if (modelCount < 0) ThrowArgumentLessThanZeroException(u"modelCount");
	if (modelCount > 0 && !arNmsf) ThrowArgumentNullException(u"arNmsf");
	if (modelCount > 0 && !arNef) ThrowArgumentNullException(u"arNef");
	if (modelCount > 0 && !arModels) ThrowArgumentNullException(u"arModels");
	candidates_.Resize(modelCount);
	for (NInt32 i = 0; i < modelCount; i++)
	{
		CandidateList &result = *candidates_[i];
		if (mode == 1)
			AggregateClusters(arNmsf[i].arDetails, arNef[i].arDetails, arModels[i], arNmsf[i].count, arNef[i].count,
				result);
		else
			AggregateBest(arNmsf[i].arDetails, arNef[i].arDetails, arModels[i], arNmsf[i].count, arNef[i].count,
				result);
	}
}

void MatchHypAgregator::AggregateBest(IMatchingDetails *const *mdNMSF, IMatchingDetails *const *mdNEF,
	IModelAccess *model, NInt32 nmsfCount, NInt32 nefCount, CandidateList &result)
{
	// Emptied before the arguments are checked, so a failing call leaves no candidates of an
	// earlier one.
	result.count = 0;
	CheckArguments(mdNMSF, mdNEF, model);
	const BestInstance bestNmsf = FindBest(mdNMSF, nmsfCount);
	const BestInstance bestNef = FindBest(mdNEF, nefCount);

	// There is one candidate even when neither kind found anything; it then has no members and
	// both indices stay -1.
	result.Resize(1);
	AgregatorDetailsInstance &candidate = *result[0];
	candidate.Reset();
	InstanceRef *pMember = nullptr;
	if (bestNmsf.node >= 0)
	{
		candidate.bestNmsfMember = 0;
		candidate.bestNmsfScore = bestNmsf.score;
		candidate.Add(&pMember);
		*pMember = {bestNmsf.node, bestNmsf.instance, InstanceKindNmsf};
	}
	if (bestNef.node >= 0)
	{
		candidate.bestNefScore = bestNef.score;
		// Taken before Add, the count is the position the new member will get: 1 after an NMSF
		// member, otherwise 0.
		candidate.bestNefMember = candidate.members.count;
		candidate.Add(&pMember);
		*pMember = {bestNef.node, bestNef.instance, InstanceKindNef};
	}
}

// Appends a footprint for each instance from *pIndex on. footprints_ must already have room, which
// AggregateClusters ensures by counting with the same TakesPart test.
void MatchHypAgregator::AddFootprints(IMatchingDetails *const *arDetails, NInt32 count, IModelAccess *model,
	NInt32 kind, NInt32 *pIndex)
{
	for (NInt32 node = 0; node < count; node++)
	{
		if (!TakesPart(arDetails[node])) continue;
		if (node >= model->GetNodeCount())
			ThrowArgumentOutOfRangeException(u"model", u"A details object has no node in the model");
		const OutlineRect outline = model->GetNode(node)->GetOutlineMinAreaRect();
		const IMatchingDetails &details = *arDetails[node];
		for (NInt32 j = 0; j < details.GetCount(); j++)
		{
			const SimilarityInstance &instance = InstanceAt(details, j);
			OutlineRect placed;
			TransformPointsSimilarity(instance.angle, instance.centreX, instance.centreY, instance.scale,
				instance.shiftX, instance.shiftY, outline, &placed);
			footprints_[(*pIndex)++] = {placed.centreX, placed.centreY, placed.width, placed.height, placed.angle,
				instance.score, node, j, kind};
		}
	}
}

void MatchHypAgregator::AggregateClusters(IMatchingDetails *const *mdNMSF, IMatchingDetails *const *mdNEF,
	IModelAccess *model, NInt32 nmsfCount, NInt32 nefCount, CandidateList &result)
{
	result.count = 0;
	CheckArguments(mdNMSF, mdNEF, model);
	NInt64 total = 0;
	// Counted in 64 bits, so that the sum cannot overflow before the limit is tested.
	for (NInt32 i = 0; i < nmsfCount; i++)
		if (TakesPart(mdNMSF[i])) total += mdNMSF[i]->GetCount();
	for (NInt32 i = 0; i < nefCount; i++)
		if (TakesPart(mdNEF[i])) total += mdNEF[i]->GetCount();
	// Unlike AggregateBest, this leaves the result without any candidate.
	if (total == 0) return;
	if (total > INT32_MAX - LVDefaultGrowth) ThrowArgumentException(u"Too many matched instances");
	const NInt32 n = static_cast<NInt32>(total);

	footprints_.Resize(n);
	neighbours_.Resize(n);
	labels_.Resize(n);
	// The lists are reused and would otherwise still hold links of the previous model.
	for (NInt32 i = 0; i < n; i++) neighbours_[i]->Clear();
	queue_.Reallocate(n);

	NInt32 index = 0;
	AddFootprints(mdNMSF, nmsfCount, model, InstanceKindNmsf, &index);
	AddFootprints(mdNEF, nefCount, model, InstanceKindNef, &index);

	// Each pair is tested once and linked in both directions, as ConnectedComponents needs. The
	// work grows with the square of n: 100 instances take 4950 tests.
	for (NInt32 i = 0; i < n; i++)
		for (NInt32 j = i + 1; j < n; j++)
		{
			if (!FootprintsAgree(footprints_[i], footprints_[j])) continue;
			SimpleVector<NInt32> &listI = *neighbours_[i], &listJ = *neighbours_[j];
			listI.Resize(listI.count + 1);
			listI[listI.count - 1] = j;
			listJ.Resize(listJ.count + 1);
			listJ[listJ.count - 1] = i;
		}

	NInt32 componentCount = 0;
	ConnectedComponents(neighbours_, labels_, queue_, &componentCount);
	result.Resize(componentCount);
	// Candidates are reused too; old members and scores would mix with the new ones.
	for (NInt32 c = 0; c < componentCount; c++) result[c]->Reset();

	for (NInt32 i = 0; i < n; i++)
	{
		const InstanceFootprint &footprint = footprints_[i];
		AgregatorDetailsInstance &candidate = *result[labels_[i]];
		// Each instance joins its group, but only a score above the best so far of its kind moves
		// the index. NMSF scores of 0.5 and 0.7 followed by a NEF score of 0.6 give bestNmsfMember
		// 1 and bestNefMember 2.
		if (footprint.score > candidate.bestNmsfScore && footprint.kind == InstanceKindNmsf)
		{
			candidate.bestNmsfScore = footprint.score;
			// The member is added further down, so the present count is its index.
			candidate.bestNmsfMember = candidate.members.count;
		}
		else if (footprint.score > candidate.bestNefScore && footprint.kind == InstanceKindNef)
		{
			candidate.bestNefScore = footprint.score;
			candidate.bestNefMember = candidate.members.count;
		}
		InstanceRef *pMember = nullptr;
		candidate.Add(&pMember);
		*pMember = {footprint.nodeIndex, footprint.instanceIndex, footprint.kind};
	}
}

}
