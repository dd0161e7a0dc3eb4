#ifndef MODEL_ACCESS_HPP_INCLUDED
#define MODEL_ACCESS_HPP_INCLUDED

// What aggregation and generalisation need of a recognition model and its
// nodes, kept to that: the nodes in learning order, each with its keypoint
// template, the rectangle of its learned outline and its cross-match rows,
// and the model's cross-match state.  The engine's model and node classes
// implement it.

#include <FtrTemplateNMSF.hpp>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

// A rotated rectangle: centre, sides, and the angle in radians.
struct OutlineRect
{
	double centreX, centreY, width, height, angle;
};

// The three cross-match rows of a node: one entry per node of the model.
// Every access is bounds-checked (argument-out-of-range error).
class NodeCrossMatchRows
{
public:
	bool IsCreated() const noexcept { return created_; }
	// Empty rows.
	void Create() noexcept;
	// n entries each, new ones 0; when the rows grew, the last entry's
	// score is -1.
	void Resize(NInt32 n);
	NInt32 GetLength() const noexcept { return static_cast<NInt32>(scores_.size()); }

	// Erases entry index of the three rows; an index out of range is ignored.
	void RemoveAt(NInt32 index) noexcept;

	double &Score(NInt32 index) { return scores_[CheckIndex(index)]; }
	NUInt32 &Applied(NInt32 index) { return applied_[CheckIndex(index)]; }
	// Kept for the engine's node removal; generalisation does not use it.
	NUInt32 &Flag(NInt32 index) { return flags_[CheckIndex(index)]; }
	double Score(NInt32 index) const { return scores_[CheckIndex(index)]; }
	NUInt32 Applied(NInt32 index) const { return applied_[CheckIndex(index)]; }
	NUInt32 Flag(NInt32 index) const { return flags_[CheckIndex(index)]; }

private:
	NSizeType CheckIndex(NInt32 index) const;

	std::vector<double> scores_;
	std::vector<NUInt32> applied_;
	std::vector<NUInt32> flags_;
	bool created_ = false;
};

class IModelNodeAccess
{
public:
	// NULL when the node has no keypoint template.
	virtual FtrTemplateNMSF *GetKeypointTemplate() const = 0;
	// The minimum-area rectangle of the node's outline, as the outline's
	// GetMinAreaRect gives it (older angle convention); an outline without
	// points raises the invalid-operation error.
	virtual OutlineRect GetOutlineMinAreaRect() const = 0;
	virtual NodeCrossMatchRows &GetCrossMatchRows() = 0;

protected:
	~IModelNodeAccess() = default;
};

struct ModelCrossMatchState
{
	// Cross-match scores accumulated so far, and their running mean.
	NUInt32 pairCount = 0;
	float generalizationScore = 0.0f;
	// Nonzero once generalised; adding or removing a node clears it.
	NUInt32 isGeneralized = 0;
};

class IModelAccess
{
public:
	virtual NInt32 GetNodeCount() const = 0;
	// index in [0, GetNodeCount()).
	virtual IModelNodeAccess *GetNode(NInt32 index) const = 0;
	virtual ModelCrossMatchState &GetCrossMatchState() = 0;

protected:
	~IModelAccess() = default;
};

}

#endif
