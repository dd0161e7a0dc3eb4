#ifndef NTFI_H_INCLUDED
#define NTFI_H_INCLUDED

/* Token face images: a face cut out of a photograph and brought to one
   geometry by its two eyes (on a horizontal line, half the image width
   apart, 3 : 4 aspect), and a test of such an image for sharpness,
   background uniformity and grayscale density with one overall score.
   Parameters, by id: Create group 10000: TokenFaceImageWidth 10001 (Int32,
   240 to 24000, 480), UseLightnessNormalization 10002 (Boolean, false);
   Test group 20000: UseScoresNormalization 29999 (Boolean, true),
   QualityThreshold 20001, SharpnessThreshold 20002,
   BackgroundUniformityThreshold 20003, GrayscaleDensityThreshold 20004
   (Double, 0 to 1, 0.5 each). */

#include <NImage.h>

typedef HNObject HNtfi;
typedef HNObject HNtfiAttributes;

#ifndef N_POINT_DEFINED
#define N_POINT_DEFINED
typedef struct NPoint_
{
	NInt32 X;
	NInt32 Y;
} NPoint;
#endif

N_BEGIN_C

N_API HNType NtfiTypeOf(void) N_NOEXCEPT;
N_API HNType NtfiAttributesTypeOf(void) N_NOEXCEPT;
N_API NResult NtfiCreate(HNtfi *phNtfi) N_NOEXCEPT;
/* The eyes are pixels of hImage; the same point twice is refused (-10).
   The token has hImage's pixel format and resolution. */
N_API NResult NtfiCreateTokenFaceImage(HNtfi hNtfi, HNImage hImage, NPoint leftEye, NPoint rightEye,
	HNImage *phTokenFaceImage) N_NOEXCEPT;
/* A failed test scores 0 and still hands out the attributes. */
N_API NResult NtfiTestTokenFaceImage(HNtfi hNtfi, HNImage hImage, HNtfiAttributes *phNtfiAttributes,
	NDouble *pScore) N_NOEXCEPT;
N_API NResult NtfiAttributesGetSharpness(HNtfiAttributes hAttributes, NDouble *pValue) N_NOEXCEPT;
N_API NResult NtfiAttributesGetBackgroundUniformity(HNtfiAttributes hAttributes, NDouble *pValue) N_NOEXCEPT;
N_API NResult NtfiAttributesGetGrayscaleDensity(HNtfiAttributes hAttributes, NDouble *pValue) N_NOEXCEPT;

N_END_C

#endif
