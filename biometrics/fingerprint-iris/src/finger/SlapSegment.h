#ifndef FINGER_SLAP_SEGMENT_H_INCLUDED
#define FINGER_SLAP_SEGMENT_H_INCLUDED

// One finger of a slap: a rectangle that may be turned (corners named in
// the finger's own upright frame, the top at the fingertip), its bounds
// inside the strip it was found in, and whether its size is usable.

#include <NFSegment.h>

#include <vector>

namespace Biometrics
{

struct SlapSegment
{
	NFSegmentPoint topLeft;
	NFSegmentPoint topRight;
	NFSegmentPoint bottomLeft;
	NFSegmentPoint bottomRight;
	NFSegmentPoint centre;
	NInt32 width; // across the finger
	NInt32 height; // along the finger
	double angle; // the axis from tip to base points along (sin angle, cos angle)
	NInt32 top;
	NInt32 bottom;
	NInt32 left;
	NInt32 right;
	NInt32 sizeFlag; // 0 usable, 1 too narrow, 2 too short
};

inline constexpr NInt32 slapSizeUsable = 0;
inline constexpr NInt32 slapSizeNarrow = 1;
inline constexpr NInt32 slapSizeShort = 2;

// The reduced binary slap image: w x h bytes, 0 finger, 255 background.
struct SlapReduced
{
	std::vector<NByte> pixels;
	NInt32 width = 0;
	NInt32 height = 0;
	NByte At(NInt32 x, NInt32 y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The finger's bounds inside its strip (the segment's rectangle), ahead of
// the rectangle and size steps.  May throw std::bad_alloc.
void StripFindExtent(const SlapReduced &reduced, SlapSegment &segment, NInt32 fingerCount);
// The finger's final rectangle in reduced-image pixels (two fingers or more).
void StripToRectangle(SlapSegment &segment);
void StripSizeFlag(SlapSegment &segment);

// The slap's fingers, left to right, in pixels of the source; empty when
// the image holds no finger pixels.  -10 "Input image too small" below
// 64 x 64.  May throw std::bad_alloc.
NResult SlapSegmentFingers(HNImage hImage, NInt32 fingerCount, NInt32 minShift, NInt32 maxShift,
	std::vector<SlapSegment> &segments);

}

#endif
