#ifndef NF_SEGMENT_H_INCLUDED
#define NF_SEGMENT_H_INCLUDED

/* The fingers of a slap: an image of several fingers pressed flat together
   (four fingers of a hand, or both thumbs) is cut into one rotated
   rectangle per finger, each with the finger position it is taken to be and
   a status (1 usable, 22 too narrow or too short).  Positions 0 to 12 give
   one upright box around the single finger.  Coordinates are pixels of the
   image, multiples of 8; a segment's top is its fingertip end.  Images must
   be 8-bit grayscale of at least 64 x 64 pixels with the full value range. */

#include <NImage.h>
#include <NBiometricTypes.h>

typedef HNObject HNFSegment;

typedef struct NFSegmentPoint_
{
	NInt32 X;
	NInt32 Y;
} NFSegmentPoint;

N_BEGIN_C

N_API HNType NFSegmentTypeOf(void) N_NOEXCEPT;
/* arMissingFingers lists positions 1 to 10 known to be absent (NULL with
   count 0); positions the slap does not hold are ignored.  The caller frees
   each segment with NObjectFree and the array with NFree.  When every
   expected finger is missing, or no finger is found at all, *pSegmentCount
   is 0 and *parhSegments is not written. */
N_API NResult NFSegmentCreateFromImageEx(HNImage hImage, NFPosition position, const NFPosition *arMissingFingers,
	NInt missingFingerCount, HNFSegment **parhSegments, NInt *pSegmentCount) N_NOEXCEPT;
N_API NResult NFSegmentCreateFromImage(HNImage hImage, NFPosition position, HNFSegment **parhSegments,
	NInt *pSegmentCount) N_NOEXCEPT;
/* The segment's rectangle cut out of hImage (the image it was found in) as
   an upright grayscale image with hImage's resolution; a segment whose
   status is not 1 gives one pixel of 255. */
N_API NResult NFSegmentGetImage(HNImage hImage, HNFSegment hSegment, HNImage *phImage) N_NOEXCEPT;
/* The images of segmentCount segments, in their order, in a new array
   (free each image with NObjectFree and the array with NFree). */
N_API NResult NFSegmentGetImages(HNImage hImage, const HNFSegment *arhSegments, NInt segmentCount,
	HNImage **parhImages) N_NOEXCEPT;
N_API NResult NFSegmentGetTopLeft(HNFSegment hSegment, NFSegmentPoint *pValue) N_NOEXCEPT;
N_API NResult NFSegmentGetTopRight(HNFSegment hSegment, NFSegmentPoint *pValue) N_NOEXCEPT;
N_API NResult NFSegmentGetBottomLeft(HNFSegment hSegment, NFSegmentPoint *pValue) N_NOEXCEPT;
N_API NResult NFSegmentGetBottomRight(HNFSegment hSegment, NFSegmentPoint *pValue) N_NOEXCEPT;
N_API NResult NFSegmentGetPosition(HNFSegment hSegment, NFPosition *pValue) N_NOEXCEPT;
N_API NResult NFSegmentGetStatus(HNFSegment hSegment, NBiometricStatus *pValue) N_NOEXCEPT;

N_END_C

#endif
