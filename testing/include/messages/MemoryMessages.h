/*
 * Texts for NULL blocks and rows, bad lengths, alignment and offsets in memory functions.
 */
#ifndef KIT_MEMORY_MESSAGES_H_INCLUDED
#define KIT_MEMORY_MESSAGES_H_INCLUDED

namespace KitMessages
{

inline constexpr char PpBlockIsNull[] = "ppBlock is NULL";
inline constexpr char PBlockIsNull[] = "pBlock is NULL";
inline constexpr char PDstBlockIsNull[] = "pDstBlock is NULL";
inline constexpr char PSrcBlockIsNull[] = "pSrcBlock is NULL";
inline constexpr char PBlock1IsNull[] = "pBlock1 is NULL";
inline constexpr char PBlock2IsNull[] = "pBlock2 is NULL";
inline constexpr char PResultIsNull[] = "pResult is NULL";
inline constexpr char PRowIsNull[] = "pRow is NULL";
inline constexpr char PSrcRowIsNull[] = "pSrcRow is NULL";
inline constexpr char PpDstRowIsNull[] = "ppDstRow is NULL";
inline constexpr char SrcLengthIsLessThanZero[] = "srcLength is less than zero";
inline constexpr char DstLengthIsLessThanZero[] = "dstLength is less than zero";
/* Applies to a length that may be valid in itself but is too short, such as 3 where 4 are needed;
   -1 fits the text above. */
inline constexpr char DstLengthIsInsufficient[] = "dstLength is insufficient";
/* States the rule rather than the failure: 8 meets it, 12 does not. */
inline constexpr char AlignmentMustBePowerOf2[] = "alignment must be power of 2";
inline constexpr char OffsetIsInvalid[] = "offset is invalid";

}

#endif
