#ifndef FINGER_SYNTH_H_INCLUDED
#define FINGER_SYNTH_H_INCLUDED

// A seeded generator of synthetic fingerprints with known features, for
// tests and for looking at: a finger (pattern class, cores and deltas, an
// orientation field from them with a smooth perturbation, a ridge period of
// 8 to 11 pixels), its master ridge pattern grown from seeded noise by
// filtering along the field, its minutiae found on the master, and
// impressions of it under a known rigid motion, elastic distortion, partial
// contact, ridge width, noise, blur and contrast.  8-bit images at 500 ppi,
// ridges dark.  The same seed and size always give the same bytes.

#include <cstdint>
#include <vector>

namespace FingerSynth
{

enum class PatternClass
{
	Arch,
	TentedArch,
	LeftLoop,
	RightLoop,
	Whorl
};

struct SingularPoint
{
	double x;
	double y;
	bool core; // else a delta
};

// Directions take 256 steps to a full turn from +x toward +y (y downwards).
// An ending points along its ridge away from the free end; a bifurcation
// between the two branches that leave it closest together.
struct Minutia
{
	double x;
	double y;
	int direction;
	int type; // 1 ending, 2 bifurcation
};

struct Finger
{
	int width = 0;
	int height = 0;
	PatternClass pattern = PatternClass::Arch;
	double period = 0;  // mean ridge period in pixels
	double centerX = 0; // the contact ellipse
	double centerY = 0;
	double radiusX = 0;
	double radiusY = 0;
	std::vector<SingularPoint> singularPoints;
	// Ridge orientation in radians, 0 to pi, per pixel.
	std::vector<float> orientation;
	// The ridge pattern: positive on ridges, negative in valleys, about 1
	// at the crests, 0 outside the finger.
	std::vector<float> master;
	std::vector<Minutia> minutiae;
	// Features too close to another to tell apart (a short ridge, a
	// bridge, a broken ridge): neither sure minutiae nor noise.
	std::vector<Minutia> uncertainMinutiae;
};

Finger MakeFinger(uint64_t seed, int width = 416, int height = 560);

// The master as an image: ridges 0, valleys and background 255.
std::vector<uint8_t> MasterImage(const Finger &finger);

struct ImpressionSettings
{
	double maxRotationDegrees = 20;
	double maxShift = 40;
	double maxDistortion = 6;
	bool partialContact = true;
	double noiseSigma = 0;
	double blurRadius = 1;
	double contrast = 1;      // 1: ridges 255 levels below the background
	double ridgeWidth = 0;    // -0.5 thin to 0.5 thick
};

struct Impression
{
	int width = 0;
	int height = 0;
	double rotation = 0; // radians, applied about the image centre
	double shiftX = 0;
	double shiftY = 0;
	std::vector<uint8_t> pixels;
	// 1 where the finger touched.
	std::vector<uint8_t> contact;
	// The finger's features moved with the impression and kept where the
	// finger touched.
	std::vector<Minutia> minutiae;
	std::vector<SingularPoint> singularPoints;
};

Impression MakeImpression(const Finger &finger, uint64_t seed, const ImpressionSettings &settings);

}

#endif
