/*
 * Lays out the WSQ wavelet tree for a given image size. BuildTree splits the image into nodes
 * level by level, then splits the end nodes into the subband rectangles, using the inversion
 * tables to decide where an odd side's larger half goes. The result depends only on width and
 * height, so equal sizes give equal trees.
 */
#include "wsq/WsqGeometry.h"

namespace Wsq
{

const NByte nodeRowInversion[nodeCount] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const NByte nodeColumnInversion[nodeCount] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};

namespace {

// Quadrants 0..3 of a node.  An odd side gives its larger half to the low
// band, which comes first unless the side is inverted.
void Split(const Rect &node, bool invertX, bool invertY, Rect quadrants[4]) noexcept
{
	NInt32 w1 = node.width / 2, w2 = w1;
	if (node.width % 2)
	{
		// A width of 5 splits into 3 and 2, or into 2 and 3 when inverted.
		w1 = invertX ? (node.width - 1) / 2 : (node.width + 1) / 2;
		w2 = node.width - w1;
	}
	NInt32 h1 = node.height / 2, h2 = h1;
	if (node.height % 2)
	{
		h1 = invertY ? (node.height - 1) / 2 : (node.height + 1) / 2;
		h2 = node.height - h1;
	}
	quadrants[0] = {node.x, node.y, w1, h1};
	quadrants[1] = {node.x + w1, node.y, w2, h1};
	quadrants[2] = {node.x, node.y + h1, w1, h2};
	quadrants[3] = {node.x + w1, node.y + h1, w2, h2};
}

void SplitNode(const Rect *nodes, int node, Rect quadrants[4]) noexcept
{
	Split(nodes[node], nodeRowInversion[node] != 0, nodeColumnInversion[node] != 0, quadrants);
}

}

void BuildTree(NInt32 width, NInt32 height, Tree &tree) noexcept
{
	Rect *nodes = tree.nodes;
	Rect q[4];
	nodes[0] = {0, 0, width, height};
	Split(nodes[0], false, false, q);
	for (int i = 0; i < 4; i++) nodes[1 + i] = q[i];
	Split(nodes[1], false, false, q);
	// The fourth quadrant of node 1 is not split again; it becomes subband 51.
	for (int i = 0; i < 3; i++) nodes[5 + i] = q[i];
	Split(nodes[5], false, false, q);
	for (int i = 0; i < 4; i++) nodes[8 + i] = q[i];
	Split(nodes[6], true, false, q);
	for (int i = 0; i < 4; i++) nodes[12 + i] = q[i];
	Split(nodes[7], false, true, q);
	for (int i = 0; i < 4; i++) nodes[16 + i] = q[i];
	// Same rectangle as the first quadrant of node 8, rounded up for odd sides.
	nodes[20] = {0, 0, (nodes[8].width + 1) / 2, (nodes[8].height + 1) / 2};

	Rect *subbands = tree.subbands;
	// The order of these steps matters. Node 1 writes subbands 48 to 51 here, and the next loop
	// overwrites 48 to 50 with quadrants of node 19.
	for (int n = 0; n < 4; n++)
	{
		SplitNode(nodes, 1 + n, q);
		for (int i = 0; i < 4; i++) subbands[48 + 4 * n + i] = q[i];
	}
	for (int n = 0; n < 12; n++)
	{
		SplitNode(nodes, 8 + n, q);
		for (int i = 0; i < 4; i++) subbands[3 + 4 * n + i] = q[i];
	}
	// Overwrites subband 3, which held node 8's first quadrant, with the last quadrant of node 20.
	Split(nodes[20], false, false, q);
	for (int i = 0; i < 4; i++) subbands[i] = q[i];
}

}
