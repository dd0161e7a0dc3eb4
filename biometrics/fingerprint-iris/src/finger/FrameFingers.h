#ifndef FINGER_FRAME_FINGERS_H_INCLUDED
#define FINGER_FRAME_FINGERS_H_INCLUDED

// Finger candidates in one scanner frame: the frame is reduced to a 1/4
// texture image (sums of neighbour differences), stretched and
// binarised; a grid over it is turned through 33 angles and the angle whose
// columns hold the longest runs of textured cells gives a column profile,
// whose peaks with clear feet are the fingers ("mountains").

#include <NImage.h>

#include <vector>

namespace Biometrics
{

struct FrameMountain
{
	NInt32 position; // column of the reduced image
	NInt32 leftFoot;
	NInt32 rightFoot;
	NInt32 area;
};

// The mountains of hImage, at most maxMountains, left to right; *pWidth
// receives the reduced width.  -10 "Image is too small" below 64 x 64.
// May throw std::bad_alloc.
NResult FrameFindMountains(HNImage hImage, NInt32 normalizationThresholdHigh, NInt32 maxMountains,
	std::vector<FrameMountain> &mountains, NInt32 *pWidth);

// The column profile's smoothing and peaks, apart for the tests.
std::vector<NInt64> FrameSmoothProfile(const std::vector<NInt64> &profile);
std::vector<FrameMountain> FrameProfileMountains(const std::vector<NInt64> &profile, NInt32 maxMountains,
	NInt32 width, NInt32 height);

}

#endif
