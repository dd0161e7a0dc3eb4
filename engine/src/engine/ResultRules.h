#ifndef LV_RESULT_RULES_H_INCLUDED
#define LV_RESULT_RULES_H_INCLUDED

// The rules that turn an aggregated instance into a recognition result:
// its score from the keypoint and edge scores, whether it may be placed by
// a perspective transform, and how the texture check changes the score.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

// The score of an instance with a keypoint part, an edge part or both;
// keypointMean is the mean edge measure of the keypoint template of the
// node the keypoint part names.  The fitted constants are those of float
// arithmetic; the sum runs in double and ends as a float, which is what
// the threshold is compared with.
float ResultScore(bool hasKeypointPart, double keypointScore, bool hasEdgePart, double edgeScore,
	float keypointMean) noexcept;

// Whether the transform-type setting (0 auto, 1 perspective, 2 affine,
// 3 similarity) and the match allow the perspective placement at all: 10
// point pairs or more and a score of 10000 or more.
bool MayPlaceWithPerspective(NInt32 recTransformType, NInt32 pairCount, float score) noexcept;

// The matched model points are spread evenly enough for a perspective fit
// when the ellipse through them is rounder than 1.5 : 1.
bool IsRoundEnoughForPerspective(double axis1, double axis2) noexcept;

// The texture check: the distance score t becomes a vote (t - 900000) * 10,
// and the result keeps the mean of the best vote so far and its score.
float TextureVote(float textureScore) noexcept;
float ScoreWithTexture(float bestVote, float score) noexcept;

}

#endif
