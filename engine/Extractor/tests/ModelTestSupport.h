#ifndef MODEL_TEST_SUPPORT_H_INCLUDED
#define MODEL_TEST_SUPPORT_H_INCLUDED

// A model of plain nodes for the aggregation and generalisation tests: each
// node has an outline rectangle and, optionally, a keypoint template.

#include <ModelAccess.hpp>
#include <deque>

namespace ModelTest
{

using namespace Tessivar::Lumivane::Internal;

class Node : public IModelNodeAccess
{
public:
	OutlineRect outline{};
	FtrTemplateNMSF *pKeypoints = nullptr;
	NodeCrossMatchRows rows;

	FtrTemplateNMSF *GetKeypointTemplate() const override { return pKeypoints; }
	OutlineRect GetOutlineMinAreaRect() const override { return outline; }
	NodeCrossMatchRows &GetCrossMatchRows() override { return rows; }
};

class Model : public IModelAccess
{
public:
	std::deque<Node> nodes;
	ModelCrossMatchState state;

	NInt32 GetNodeCount() const override { return static_cast<NInt32>(nodes.size()); }
	IModelNodeAccess *GetNode(NInt32 index) const override
	{
		return const_cast<Node *>(&nodes[static_cast<size_t>(index)]);
	}
	ModelCrossMatchState &GetCrossMatchState() override { return state; }
};

}

#endif
