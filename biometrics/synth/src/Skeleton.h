#ifndef FINGER_SYNTH_SKELETON_H_INCLUDED
#define FINGER_SYNTH_SKELETON_H_INCLUDED

// The generator's ground truth: ridge endings and bifurcations of a binary
// ridge map, found on its thinned skeleton by crossing numbers.  Written
// independently of the kit's extraction, which the tests measure against it.

#include "FingerSynth.h"

namespace FingerSynth
{

// ridge: width x height, 1 on ridges.  Thins it in place (to one-pixel
// lines) and returns the minutiae whose branches can be traced for
// traceLength pixels.
std::vector<Minutia> SkeletonMinutiae(std::vector<uint8_t> &ridge, int width, int height, int traceLength);

}

#endif
