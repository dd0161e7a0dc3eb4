#ifndef NE_ATTRIBUTES_H_INCLUDED
#define NE_ATTRIBUTES_H_INCLUDED

/* What a capture found or expects of one eye: its position (0 unknown,
   1 right, 2 left), index in a sequence and box (the rectangle device code
   cuts out of the captured image), over the common attributes (biometric
   type 16). */

#include <NFAttributes.h>

typedef HNObject HNEAttributes;

N_BEGIN_C

N_API HNType NEAttributesTypeOf(void) N_NOEXCEPT;
/* position 0, 1 or 2; the index starts at -1 and the box at zero. */
N_API NResult NEAttributesCreate(NEPosition position, HNEAttributes *phAttributes) N_NOEXCEPT;
N_API NResult NEAttributesGetPosition(HNEAttributes hAttributes, NEPosition *pValue) N_NOEXCEPT;
N_API NResult NEAttributesGetIndex(HNEAttributes hAttributes, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NEAttributesSetIndex(HNEAttributes hAttributes, NInt32 value) N_NOEXCEPT;
N_API NResult NEAttributesGetBox(HNEAttributes hAttributes, NAttributesBox *pValue) N_NOEXCEPT;
N_API NResult NEAttributesSetBox(HNEAttributes hAttributes, const NAttributesBox *pValue) N_NOEXCEPT;

N_END_C

#endif
