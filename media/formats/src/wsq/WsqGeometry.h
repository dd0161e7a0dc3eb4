#ifndef WSQ_GEOMETRY_H_INCLUDED
#define WSQ_GEOMETRY_H_INCLUDED

// The fixed wavelet tree of WSQ: 21 decomposition nodes, each split into
// four quadrants, and the 64 subbands they leave, shared by encoder and
// decoder.

#include <NTypes.h>

namespace Wsq
{

struct Rect
{
	NInt32 x;
	NInt32 y;
	NInt32 width;
	NInt32 height;
};

constexpr int nodeCount = 21;
constexpr int subbandCount = 64;
// Subbands 0..59 carry coefficients; 60..63 (the last quadrant of the
// first split) are never coded.
constexpr int codedSubbandCount = 60;
constexpr int blockCount = 3;
// First subband of each coded block, and one past the last.
constexpr int blockFirstSubband[blockCount + 1] = {0, 19, 52, 60};

// Whether a node's rows (and columns) are written high band first.
extern const NByte nodeRowInversion[nodeCount];
extern const NByte nodeColumnInversion[nodeCount];

struct Tree
{
	Rect nodes[nodeCount];
	Rect subbands[subbandCount];
};

// Builds the nodes and subbands of a width x height image.
void BuildTree(NInt32 width, NInt32 height, Tree &tree) noexcept;

}

#endif
