#ifndef FINGER_SYNTH_SKELETON_H_INCLUDED
#define FINGER_SYNTH_SKELETON_H_INCLUDED

// The generator's ground truth: ridge endings and bifurcations of a binary
// ridge map, found on its thinned skeleton by crossing numbers.  Written
// independently of the kit's extraction, which the tests measure against it.

#include "FingerSynth.h"

namespace FingerSynth
{

// ridge: width x height, 1 on ridges.  Thins it in place (to one-pixel
// lines) and returns the endings whose ridge can be followed for
// endingLength pixels and the bifurcations whose three branches can be
// followed for branchLength pixels; a junction the thinning leaves two or
// three pixels wide is one bifurcation.
// An ending within crowdRadius of another ridge is marked crowded: thinning
// may as well see it joined to that ridge.
struct SkeletonMinutia
{
	Minutia minutia;
	bool crowded;
};
std::vector<SkeletonMinutia> SkeletonMinutiae(std::vector<uint8_t> &ridge, int width, int height, int endingLength,
	int branchLength, int crowdRadius);

}

#endif
