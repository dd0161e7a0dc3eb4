#ifndef EYE_SYNTH_H_INCLUDED
#define EYE_SYNTH_H_INCLUDED

// A seeded generator of synthetic eye images with known boundaries, for
// tests and for looking at: an eye (its iris texture, band-limited noise in
// polar coordinates, and its grey levels) seen in scenes that place a dark
// pupil and the iris (circles, or ellipses of one aspect) with the iris
// centre apart from the pupil's, a bright sclera, optional eyelid arcs
// with lashes, specular highlights, blur, noise and interlaced fields.
// The texture is laid out from the pupil boundary to the iris boundary
// along rays from the pupil centre, so turning the eye by a degrees moves
// the unwrapped texture by a degrees of columns.  8-bit images; the same
// seed and scene always give the same bytes.

#include <cstdint>
#include <vector>

namespace EyeSynth
{

struct Eye
{
	double pupilGrey = 25;
	double irisGrey = 110;
	double scleraGrey = 190;
	double skinGrey = 150;
	double textureContrast = 22;
	int textureAngles = 360;
	int textureRadii = 48;
	// Zero mean, unit deviation; row r (0 at the pupil) holds the angles
	// 0..textureAngles-1, counter-clockwise from +x with y up.
	std::vector<float> texture;
};

Eye MakeEye(uint64_t seed);

struct Highlight
{
	double x;
	double y;
	double size; // diameter in pixels
};

struct Scene
{
	int width = 640;
	int height = 480;
	double pupilX = 320;
	double pupilY = 240;
	double pupilRadius = 30;
	double irisX = 320;
	double irisY = 240;
	double irisRadius = 80;
	double aspect = 1; // vertical over horizontal radius of both boundaries
	double rotationDegrees = 0;
	// Eyelids, arcs over and under the iris: the upper lid's highest point
	// lies upperLid iris radii above the iris centre, the lower lid's lowest
	// lowerLid below; 0 for none.
	double upperLid = 0;
	double lowerLid = 0;
	int lashes = 0;
	std::vector<Highlight> highlights;
	double blurSigma = 0;
	double noiseSigma = 0;
	// Odd rows come from a second field, the eye moved by fieldShift columns.
	bool interlaced = false;
	double fieldShift = 2;
	uint64_t noiseSeed = 0;
};

std::vector<uint8_t> Render(const Eye &eye, const Scene &scene);

// A scene of 640 x 480 with the eye placed at random: pupil radius 24 to
// 44, iris radius 88 to 118, centres apart by up to 4 pixels; with clutter
// set, eyelids with lashes, one or two highlights of 10 or 20 pixels inside
// the pupil, blur and noise.
Scene RandomScene(uint64_t seed, bool clutter);

// Another impression of the eye of base: turned by up to maxRotation
// degrees, the pupil dilated or constricted by up to 15 %, moved by up to
// 20 pixels, with new noise.
Scene Impression(const Scene &base, uint64_t seed, double maxRotation = 10);

}

#endif
