/*
 * Argument texts for processor queries, kept in a nested namespace so that they can reuse names
 * such as DstLengthIsInsufficient that KitMessages already holds.
 */
#ifndef KIT_PROCESSOR_MESSAGES_H_INCLUDED
#define KIT_PROCESSOR_MESSAGES_H_INCLUDED

namespace KitMessages::Processor
{

inline constexpr char PValueIsNull[] = "pValue is NULL";
inline constexpr char PFamilyIsNull[] = "pFamily is NULL";
inline constexpr char PModelIsNull[] = "pModel is NULL";
inline constexpr char PSteppingIsNull[] = "pStepping is NULL";
inline constexpr char DstLengthIsLessThanZero[] = "dstLength is less than zero";
inline constexpr char DstLengthIsInsufficient[] = "dstLength is insufficient";

}

#endif
