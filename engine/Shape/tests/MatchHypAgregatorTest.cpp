/*
 * Drives the match hypothesis aggregator with hand-made matching details, so that the expected
 * candidates can be worked out on paper. A run holds one model and, for each of its nodes, one
 * details object of either kind; its Aggregate hands them over and returns the candidates of that
 * model. Mode 1 joins instances whose placed outlines agree into clusters, while the other modes
 * tried here give one candidate with the best instance of each kind. Further tests take the parts
 * beneath one by one: footprint agreement, connected components, the ring queue and the argument
 * checks.
 */
#include "../../Extractor/tests/ModelTestSupport.h"
#include <KitClassTest.h>
#include <MatchHypAgregator.hpp>
#include <MatchingDetailsNEF.hpp>
#include <MatchingDetailsNMSF.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace MatchHypAgregatorCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr double Pi = std::numbers::pi;

// Adds an instance of score, shifted by (shiftX, shiftY) without rotation
// or scaling; valid unless told otherwise.
template <typename TDetails>
void AddInstance(TDetails &details, double score, double shiftX = 0, double shiftY = 0, bool valid = true)
{
	auto *pInstance = details.AddInstance();
	pInstance->score = score;
	pInstance->scale = 1.0;
	pInstance->shiftX = shiftX;
	pInstance->shiftY = shiftY;
	if (valid)
	{
		// One pair is enough to make the instance valid; left without pairs, it counts as not
		// valid.
		pInstance->pairs.Resize(1);
		pInstance->pairs[0] = {0, 0};
	}
}

// The pointer lists refer to elements of nmsf and nef, so these vectors must keep the size given
// in the constructor. Growing them could move the elements, and a copied run would still point
// into the first one.
struct MatchRun
{
	ModelTest::Model model;
	std::vector<MatchingDetailsNMSF> nmsf;
	std::vector<MatchingDetailsNEF> nef;
	std::vector<IMatchingDetails *> nmsfPointers, nefPointers;

	// nodes nodes with a 10 x 10 outline at (50, 50), one details object of
	// each kind per node.
	explicit MatchRun(NInt32 nodes) : nmsf(static_cast<size_t>(nodes)), nef(static_cast<size_t>(nodes))
	{
		for (NInt32 i = 0; i < nodes; i++)
		{
			model.nodes.emplace_back().outline = {50, 50, 10, 10, 0};
			nmsfPointers.push_back(&nmsf[static_cast<size_t>(i)]);
			nefPointers.push_back(&nef[static_cast<size_t>(i)]);
		}
	}

	const MatchHypAgregator::CandidateList &Aggregate(MatchHypAgregator &agregator, NInt32 mode)
	{
		const ModelMatchingDetails nmsfDetails{nmsfPointers.data(), static_cast<NInt32>(nmsfPointers.size())};
		const ModelMatchingDetails nefDetails{nefPointers.data(), static_cast<NInt32>(nefPointers.size())};
		// The aggregator takes an array of models; pModel serves as an array of one, whose
		// candidates are at index 0.
		IModelAccess *pModel = &model;
		agregator.Aggregate(&nmsfDetails, &nefDetails, &pModel, 1, mode);
		return agregator.GetCandidates(0);
	}
};

// Flattens each member to {node, instance, kind}, with kind 0 for NMSF and 1 for NEF, so that
// whole lists can be compared at once.
std::vector<std::vector<NInt32>> Members(const MatchHypAgregator::AgregatorDetailsInstance &candidate)
{
	std::vector<std::vector<NInt32>> members;
	for (NInt32 i = 0; i < candidate.members.count; i++)
		members.push_back({candidate.members[i].nodeIndex, candidate.members[i].instanceIndex,
			candidate.members[i].kind});
	return members;
}

// The values after the angle are the same in each footprint, so only place, size and angle decide
// the cases below.
InstanceFootprint Footprint(double x, double y, double width, double height, double angle)
{
	return {x, y, width, height, angle, 1.0, 0, 0, 0};
}

}

TEST(MatchHypAgregatorTest, BestOfNothingIsOneEmptyCandidate)
{
	MatchHypAgregator agregator;
	MatchRun run(2);
	// Instance 0 not valid: the whole object is left out, later valid
	// instances and all.
	AddInstance(run.nmsf[0], 5.0, 0, 0, false);
	AddInstance(run.nmsf[0], 9.0);
	// Scores at or below 0 never become best.
	AddInstance(run.nef[1], 0.0);
	AddInstance(run.nef[1], -3.0);
	// These modes all take the best of each kind. With nothing to choose from they still give one
	// candidate, with member indices of -1, where mode 1 gives none.
	for (const NInt32 mode : {0, 256, 7})
	{
		const auto &candidates = run.Aggregate(agregator, mode);
		ASSERT_EQ(candidates.count, 1);
		EXPECT_EQ(candidates[0]->bestNmsfMember, -1);
		EXPECT_EQ(candidates[0]->bestNefMember, -1);
		EXPECT_EQ(candidates[0]->bestNmsfScore, 0.0);
		EXPECT_EQ(candidates[0]->bestNefScore, 0.0);
		EXPECT_EQ(candidates[0]->members.count, 0);
	}
}

TEST(MatchHypAgregatorTest, BestOfKeepsTheFirstStrongestOfEachKind)
{
	MatchHypAgregator agregator;
	MatchRun run(3);
	AddInstance(run.nef[2], 4.0);
	// This refers to the aggregator's own list, so its checks have to come before the next
	// Aggregate call.
	const auto &edgeOnly = run.Aggregate(agregator, 0);
	ASSERT_EQ(edgeOnly.count, 1);
	EXPECT_EQ(edgeOnly[0]->bestNmsfMember, -1);
	EXPECT_EQ(edgeOnly[0]->bestNefMember, 0);
	EXPECT_EQ(Members(*edgeOnly[0]), (std::vector<std::vector<NInt32>>{{2, 0, 1}}));

	AddInstance(run.nmsf[0], 3.0);
	AddInstance(run.nmsf[1], 1.0);
	AddInstance(run.nmsf[1], 7.0); // the best
	AddInstance(run.nmsf[2], 7.0); // a tie: the first stays
	AddInstance(run.nef[0], 4.0);  // a tie with node 2's, which comes later
	const auto &both = run.Aggregate(agregator, 0);
	ASSERT_EQ(both.count, 1);
	// The best indices point into the candidate's member list, not at nodes: member 0 is node 1,
	// instance 1, and member 1 is the edge instance of node 0.
	EXPECT_EQ(both[0]->bestNmsfMember, 0);
	EXPECT_EQ(both[0]->bestNmsfScore, 7.0);
	EXPECT_EQ(both[0]->bestNefMember, 1);
	EXPECT_EQ(both[0]->bestNefScore, 4.0);
	EXPECT_EQ(Members(*both[0]), (std::vector<std::vector<NInt32>>{{1, 1, 0}, {0, 0, 1}}));
}

TEST(MatchHypAgregatorTest, FootprintAgreementThresholds)
{
	const double side = 10.0;
	// The distance limit is a fifth of the side, exclusive: 1.9 agrees, 2.0 does not. For areas it
	// lies between the ratios 100 / 160 = 0.625 and 100 / 167 = 0.599. Angles count modulo half a
	// turn, after which a rectangle covers the same place: 0.1 and pi - 0.1 are only 0.2 apart.
	struct Case
	{
		const char *what;
		InstanceFootprint b;
		bool agree;
	} cases[] = {
		{"centres 0.19 side apart", Footprint(50 + 0.19 * side, 50, 10, 10, 1.0), true},
		{"centres 0.2 side apart", Footprint(50 + 0.2 * side, 50, 10, 10, 1.0), false},
		{"areas 100 and 160", Footprint(50, 50, 10, 16, 1.0), true},
		{"areas 100 and 167", Footprint(50, 50, 10, 16.7, 1.0), false},
		{"angles 0.1 and pi - 0.1", Footprint(50, 50, 10, 10, Pi - 0.1), true},
		{"angles 0.1 and 1.4", Footprint(50, 50, 10, 10, 1.4), false},
		{"angles 0.1 and 2 pi - 0.1", Footprint(50, 50, 10, 10, 2 * Pi - 0.1), true},
		// Rectangles a quarter turn apart, their angles more than pi apart.
		{"angles 0.1 and 3 pi / 2 + 0.1", Footprint(50, 50, 10, 10, 1.5 * Pi + 0.1), false},
		{"a NaN centre", Footprint(std::numeric_limits<double>::quiet_NaN(), 50, 10, 10, 1.0), false},
	};
	for (const Case &c : cases)
	{
		InstanceFootprint a = Footprint(50, 50, 10, 10, 1.0);
		// The case text selects the angle: names that start with "angles" compare against 0.1, the
		// others against 1.0, which their own footprint has too. Rewording such a name changes
		// what is tested.
		if (std::string(c.what).starts_with("angles")) a.angle = 0.1;
		EXPECT_EQ(FootprintsAgree(a, c.b), c.agree) << c.what;
		// Agreement has to be symmetric, or the links between footprints would depend on which of
		// the two is taken first.
		EXPECT_EQ(FootprintsAgree(c.b, a), c.agree) << c.what << ", swapped";
	}
}

TEST(MatchHypAgregatorTest, ClustersAreConnectedGroupsInFootprintOrder)
{
	MatchHypAgregator agregator;
	MatchRun run(2);
	EXPECT_EQ(run.Aggregate(agregator, 1).count, 0);

	// Footprints 0 (x 50), 1 (x 53.6) and 2 (x 51.8): 0 agrees with 2, 2
	// with 1, 0 not with 1.  Footprint 3 lies far away, alone.
	AddInstance(run.nmsf[0], 2.0);
	AddInstance(run.nmsf[0], 5.0, 3.6);
	AddInstance(run.nmsf[1], 1.0, 200);
	// At 51.8 this lies 1.8 from both 50 and 53.6, under the limit of 2 for a side of 10, while
	// those two are 3.6 apart.
	AddInstance(run.nef[1], 6.0, 1.8);
	const auto &candidates = run.Aggregate(agregator, 1);
	ASSERT_EQ(candidates.count, 2);
	EXPECT_EQ(Members(*candidates[0]), (std::vector<std::vector<NInt32>>{{0, 0, 0}, {0, 1, 0}, {1, 0, 1}}));
	EXPECT_EQ(candidates[0]->bestNmsfMember, 1);
	EXPECT_EQ(candidates[0]->bestNmsfScore, 5.0);
	EXPECT_EQ(candidates[0]->bestNefMember, 2);
	EXPECT_EQ(candidates[0]->bestNefScore, 6.0);
	EXPECT_EQ(Members(*candidates[1]), (std::vector<std::vector<NInt32>>{{1, 0, 0}}));
	EXPECT_EQ(candidates[1]->bestNefMember, -1);

	// Each node's own outline is placed: turned a quarter, node 1's
	// footprints agree with none of node 0's, which break apart.
	run.model.nodes[1].outline = {50, 50, 10, 10, Pi / 2};
	// The instance at 51.8 was the only link between 50 and 53.6. Turned a quarter it agrees with
	// neither, so all four footprints stand alone.
	EXPECT_EQ(run.Aggregate(agregator, 1).count, 4);
	// A best-of run on the same aggregator has to replace the four clusters, not add to them.
	run.Aggregate(agregator, 0);
	EXPECT_EQ(agregator.GetCandidates(0).count, 1);
}

TEST(MatchHypAgregatorTest, ConnectedComponentsChainAndArguments)
{
	GrowablePtrVector<SimpleVector<NInt32>> neighbours;
	SimpleVector<NInt32> labels;
	IntRingQueue queue;
	NInt32 components = -1;
	EXPECT_THROW_N(ConnectedComponents(neighbours, labels, queue, &components), NArgumentException, N_E_ARGUMENT);

	// 0 - 2 - 1, and 3 alone.
	neighbours.Resize(4);
	// link appends after the current count, so each list has to start empty.
	for (NInt32 i = 0; i < 4; i++) neighbours[i]->Clear();
	// Enters the edge in the lists of both nodes, so that it can be followed from either end.
	const auto link = [&](NInt32 a, NInt32 b) {
		for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
		{
			neighbours[from]->Resize(neighbours[from]->count + 1);
			(*neighbours[from])[neighbours[from]->count - 1] = to;
		}
	};
	link(0, 2);
	link(2, 1);
	labels.Resize(4);
	// Three places would hold the largest component, yet the call is refused: the queue needs room
	// for all four nodes.
	queue.Reallocate(3);
	EXPECT_THROW_N(ConnectedComponents(neighbours, labels, queue, &components), NArgumentException, N_E_ARGUMENT);
	queue.Reallocate(4);
	EXPECT_THROW_N(ConnectedComponents(neighbours, labels, queue, nullptr), NArgumentNullException,
		N_E_ARGUMENT_NULL);
	ConnectedComponents(neighbours, labels, queue, &components);
	EXPECT_EQ(components, 2);
	// Nodes 0 and 1 share a label only through node 2; node 3 opens the next one.
	EXPECT_EQ(std::vector<NInt32>(labels.data, labels.data + 4), (std::vector<NInt32>{0, 0, 0, 1}));

	labels.Resize(3);
	EXPECT_THROW_N(ConnectedComponents(neighbours, labels, queue, &components), NArgumentException, N_E_ARGUMENT);
}

TEST(MatchHypAgregatorTest, RingQueueWrapsAndRefusesMisuse)
{
	IntRingQueue queue;
	queue.Reallocate(2);
	EXPECT_THROW_N(queue.Dequeue(), NInvalidOperationException, N_E_INVALID_OPERATION);
	queue.Enqueue(1);
	queue.Enqueue(2);
	EXPECT_THROW_N(queue.Enqueue(3), NInvalidOperationException, N_E_INVALID_OPERATION);
	EXPECT_EQ(queue.Dequeue(), 1);
	// Goes into the place freed by taking out 1, so the write position wraps round, and 2 must
	// still come out before 3.
	queue.Enqueue(3);
	EXPECT_EQ(queue.Dequeue(), 2);
	EXPECT_EQ(queue.Dequeue(), 3);
}

TEST(MatchHypAgregatorTest, ArgumentsAndLeftoverLists)
{
	MatchHypAgregator agregator;
	MatchHypAgregator::CandidateList result;
	MatchRun run(1);
	AddInstance(run.nmsf[0], 1.0);
	IMatchingDetails *const *arNmsf = run.nmsfPointers.data();
	IMatchingDetails *const *arNef = run.nefPointers.data();
	// Both aggregation methods take the same arguments and have to refuse the same nulls.
	for (const bool clusters : {false, true})
	{
		const auto aggregate = [&](IMatchingDetails *const *a, IMatchingDetails *const *b, IModelAccess *pModel) {
			if (clusters) agregator.AggregateClusters(a, b, pModel, 1, 1, result);
			else agregator.AggregateBest(a, b, pModel, 1, 1, result);
		};
		aggregate(arNmsf, arNef, &run.model);
		EXPECT_EQ(result.count, 1);
		EXPECT_THROW_N(aggregate(nullptr, arNef, &run.model), NArgumentNullException, N_E_ARGUMENT_NULL);
		// The list held a candidate from the good call, so a failing call has to empty it and not
		// leave old results behind.
		EXPECT_EQ(result.count, 0);
		EXPECT_THROW_N(aggregate(arNmsf, nullptr, &run.model), NArgumentNullException, N_E_ARGUMENT_NULL);
		EXPECT_THROW_N(aggregate(arNmsf, arNef, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	}

	MatchHypAgregator::AgregatorDetailsInstance candidate;
	EXPECT_THROW_N(candidate.Add(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	for (NInt32 i = 0; i < 45; i++)
	{
		// Add hands back the address of the new slot. It is filled at once, as a later Add may
		// move the storage.
		InstanceRef *pMember = nullptr;
		candidate.Add(&pMember);
		*pMember = {i, i, 0};
	}
	// 45 members leave a capacity of 60; members 44 and 0 show that the latest and the earliest
	// entries are kept.
	EXPECT_EQ(candidate.members.capacity, 60);
	EXPECT_EQ(candidate.members[44].nodeIndex, 44);
	EXPECT_EQ(candidate.members[0].nodeIndex, 0);
}

} // namespace MatchHypAgregatorCases
