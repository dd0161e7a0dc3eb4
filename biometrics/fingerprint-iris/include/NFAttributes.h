#ifndef NF_ATTRIBUTES_H_INCLUDED
#define NF_ATTRIBUTES_H_INCLUDED

/* What a capture found or expects of one finger or palm: its impression
   type, position, index in a sequence and a box in the image, over the
   common attributes (biometric type 8, or 0x20000 for a palm position;
   status; quality).  The detection sequences create and hand them out. */

#include <NBiometricAttributes.h>

typedef HNObject HNFAttributes;

/* A box in the captured image, in pixels. */
typedef struct NAttributesBox_
{
	NInt32 X;
	NInt32 Y;
	NInt32 Width;
	NInt32 Height;
} NAttributesBox;

N_BEGIN_C

N_API HNType NFAttributesTypeOf(void) N_NOEXCEPT;
/* The index starts at -1 (none) and the box at zero. */
N_API NResult NFAttributesCreate(NFImpressionType impressionType, NFPosition position,
	HNFAttributes *phAttributes) N_NOEXCEPT;
N_API NResult NFAttributesGetImpressionType(HNFAttributes hAttributes, NFImpressionType *pValue) N_NOEXCEPT;
N_API NResult NFAttributesGetPosition(HNFAttributes hAttributes, NFPosition *pValue) N_NOEXCEPT;
N_API NResult NFAttributesGetIndex(HNFAttributes hAttributes, NInt32 *pValue) N_NOEXCEPT;
/* -1 or more. */
N_API NResult NFAttributesSetIndex(HNFAttributes hAttributes, NInt32 value) N_NOEXCEPT;
N_API NResult NFAttributesGetBox(HNFAttributes hAttributes, NAttributesBox *pValue) N_NOEXCEPT;
N_API NResult NFAttributesSetBox(HNFAttributes hAttributes, const NAttributesBox *pValue) N_NOEXCEPT;

N_END_C

#endif
