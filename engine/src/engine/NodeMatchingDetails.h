#ifndef LV_NODE_MATCHING_DETAILS_H_INCLUDED
#define LV_NODE_MATCHING_DETAILS_H_INCLUDED

// The matching-details objects of one model in the recognition set, one per
// node in node order, all of one feature kind.  A pass copies each node's
// match into its object, and the aggregator reads them as one array.

#include <LVInterfaces.hpp>
#include <LVMemory.hpp>
#include <MatchHypAgregator.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

class NodeMatchingDetails
{
public:
	NodeMatchingDetails() = default;
	NodeMatchingDetails(NodeMatchingDetails &&other) noexcept : items_(std::move(other.items_)) {}
	NodeMatchingDetails &operator=(NodeMatchingDetails &&other) noexcept
	{
		std::swap(items_, other.items_);
		return *this;
	}
	NodeMatchingDetails(const NodeMatchingDetails &) = delete;
	NodeMatchingDetails &operator=(const NodeMatchingDetails &) = delete;
	~NodeMatchingDetails() { Free(); }

	// count new, empty objects of TDetails; nothing is kept if one fails.
	template <typename TDetails>
	static NodeMatchingDetails Create(NInt32 count)
	{
		NodeMatchingDetails list;
		list.items_.reserve(static_cast<size_t>(count));
		for (NInt32 i = 0; i < count; i++) list.items_.push_back(LVNew<TDetails>());
		return list;
	}

	NInt32 Count() const noexcept { return static_cast<NInt32>(items_.size()); }
	IMatchingDetails *operator[](NInt32 index) const { return items_[static_cast<size_t>(index)]; }
	IMatchingDetails *const *Items() const noexcept { return items_.data(); }
	ModelMatchingDetails ForAggregation() const noexcept { return {items_.data(), Count()}; }

private:
	void Free() noexcept
	{
		for (IMatchingDetails *pDetails : items_) LVDelete(pDetails);
		items_.clear();
	}

	std::vector<IMatchingDetails *> items_;
};

}

#endif
