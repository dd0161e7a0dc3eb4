#ifndef MATCH_HYP_AGREGATOR_HPP_INCLUDED
#define MATCH_HYP_AGREGATOR_HPP_INCLUDED

// Turns the matching details of a recognition run into a short list of
// candidates per model.  Best-of mode keeps, per model, the strongest
// keypoint and the strongest edge instance over all nodes.  Cluster mode
// places every instance in the test image as the rectangle of its node's
// outline, links instances whose rectangles agree in place, size and
// orientation, and makes each connected group one candidate.  All storage
// is kept between runs.

#include <LVContainers.hpp>
#include <LVInterfaces.hpp>
#include <ModelAccess.hpp>

namespace Tessivar::Lumivane::Internal
{

enum InstanceKind : NInt32
{
	InstanceKindNmsf = 0,
	InstanceKindNef = 1
};

struct InstanceRef
{
	NInt32 nodeIndex;
	NInt32 instanceIndex;
	NInt32 kind;
};

// One instance placed in the test image.
struct InstanceFootprint
{
	double centreX, centreY, width, height, angle;
	double score;
	NInt32 nodeIndex;
	NInt32 instanceIndex;
	NInt32 kind;
};

// The details objects of one model's nodes, in node order, for one kind.
struct ModelMatchingDetails
{
	IMatchingDetails *const *arDetails;
	NInt32 count;
};

// Whether two footprints describe the same placement.
bool FootprintsAgree(const InstanceFootprint &a, const InstanceFootprint &b) noexcept;

// A fixed-capacity ring of int32; misuse raises the invalid-operation error.
struct IntRingQueue
{
	NInt32 *data = nullptr;
	NInt32 capacity = 0;
	NInt32 readPosition = 0;
	NInt32 writePosition = 0;
	NInt32 count = 0;

	IntRingQueue() = default;
	IntRingQueue(const IntRingQueue &) = delete;
	IntRingQueue &operator=(const IntRingQueue &) = delete;
	~IntRingQueue();

	// Exactly capacity entries, emptied.
	void Reallocate(NInt32 newCapacity);
	void Enqueue(NInt32 value);
	NInt32 Dequeue();
};

// Labels the nodes of the graph given by neighbour lists with their
// connected component, numbered by lowest member; *pCCCount = components.
void ConnectedComponents(const GrowablePtrVector<SimpleVector<NInt32>> &neighbours, SimpleVector<NInt32> &labels,
	IntRingQueue &queue, NInt32 *pCCCount);

class MatchHypAgregator
{
public:
	class AgregatorDetailsInstance
	{
	public:
		NInt32 bestNmsfMember = -1;
		double bestNmsfScore = 0.0;
		NInt32 bestNefMember = -1;
		double bestNefScore = 0.0;
		SimpleVector<InstanceRef> members;

		// Appends one member, uninitialised.
		void Add(InstanceRef **ppResult);
		void Reset() noexcept;
	};
	using CandidateList = GrowablePtrVector<AgregatorDetailsInstance>;

	MatchHypAgregator();
	MatchHypAgregator(const MatchHypAgregator &) = delete;
	MatchHypAgregator &operator=(const MatchHypAgregator &) = delete;

	// arNmsf and arNef hold modelCount entries, arModels as many models.
	// mode 1 clusters, any other value takes the best of each model.
	void Aggregate(const ModelMatchingDetails *arNmsf, const ModelMatchingDetails *arNef, IModelAccess *const *arModels,
		NInt32 modelCount, NInt32 mode);
	// Candidates of model index of the last run, valid until the next.
	const CandidateList &GetCandidates(NInt32 index) const { return *candidates_[index]; }
	NInt32 GetModelCount() const noexcept { return candidates_.count; }

	void AggregateBest(IMatchingDetails *const *mdNMSF, IMatchingDetails *const *mdNEF, IModelAccess *model,
		NInt32 nmsfCount, NInt32 nefCount, CandidateList &result);
	void AggregateClusters(IMatchingDetails *const *mdNMSF, IMatchingDetails *const *mdNEF, IModelAccess *model,
		NInt32 nmsfCount, NInt32 nefCount, CandidateList &result);

private:
	void AddFootprints(IMatchingDetails *const *arDetails, NInt32 count, IModelAccess *model, NInt32 kind,
		NInt32 *pIndex);

	SimpleVector<InstanceFootprint> footprints_;
	GrowablePtrVector<SimpleVector<NInt32>> neighbours_;
	SimpleVector<NInt32> labels_;
	IntRingQueue queue_;
	GrowablePtrVector<CandidateList> candidates_;
};

}

#endif
