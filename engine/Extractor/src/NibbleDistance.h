#ifndef NIBBLE_DISTANCE_H_INCLUDED
#define NIBBLE_DISTANCE_H_INCLUDED

// Distances between 4-bit keypoint descriptors: the sum over all components
// of the squared difference, times 256 (the squared difference of the
// bytes the nibbles stand for).  "Packed" descriptors hold two components
// per byte; "expanded" ones one per byte, the low nibbles of each group of
// 16 packed bytes first (FtrTemplateNMSF::CopyExpanded).  The vector
// routines give the plain ones' sums.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

NInt32 PackedDistancePlain(const NByte *pA, const NByte *pB, NInt32 packedLength) noexcept;
NInt32 ExpandedDistancePlain(const NByte *pExpanded, const NByte *pPacked, NInt32 packedLength) noexcept;
// packedLength a multiple of 16.
NInt32 PackedDistanceSse2(const NByte *pA, const NByte *pB, NInt32 packedLength) noexcept;
NInt32 ExpandedDistanceSsse3(const NByte *pExpanded, const NByte *pPacked, NInt32 packedLength) noexcept;

}

#endif
