#ifndef NTFI_INTERNAL_H_INCLUDED
#define NTFI_INTERNAL_H_INCLUDED

// The pieces of token face images that the object's operations put
// together: the geometry of the cut, the lightness stretch and the three
// raw measures of a test.

#include <Ntfi.h>

namespace Biometrics
{

struct NtfiData
{
	NObject header;
	NInt32 TokenFaceImageWidth;
	NBool UseLightnessNormalization;
	NBool UseScoresNormalization;
	NDouble QualityThreshold;
	NDouble SharpnessThreshold;
	NDouble BackgroundUniformityThreshold;
	NDouble GrayscaleDensityThreshold;
};

struct NtfiAttributesData
{
	NObject header;
	NDouble Sharpness;
	NDouble BackgroundUniformity;
	NDouble GrayscaleDensity;
};

// The source rectangle of a token: centred at (centreX, centreY), turned by
// angle (radians, the eye line's), sourceWidth x sourceHeight pixels.
struct NtfiGeometry
{
	NInt32 centreX, centreY;
	NDouble eyeDistance, angle;
	NInt32 sourceWidth, sourceHeight;
};

NtfiGeometry NtfiTokenGeometry(NPoint leftEye, NPoint rightEye) noexcept;

// Stretches the lightness of three 8-bit planes (width x height, rows of
// stride bytes) to 0..1, keeping hue and saturation; one lightness leaves
// the pixels as they are.
void NtfiNormalizeLightness(NByte *red, NByte *green, NByte *blue, NUInt32 width, NUInt32 height,
	NSizeType stride) noexcept;

// The raw measures of an 8-bit grayscale image; windows without a pixel
// measure 0.
NDouble NtfiRawSharpness(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept;
NDouble NtfiRawBackgroundUniformity(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept;
NInt32 NtfiRawGrayscaleDensity(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept;
// The Box-Cox score of a raw value, clamped to 0..1.
NDouble NtfiScore(NDouble value, NDouble lambda, NDouble mu, NDouble sigma) noexcept;

}

#endif
