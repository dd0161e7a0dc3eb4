#ifndef FEATURE_BLOCKS_H_INCLUDED
#define FEATURE_BLOCKS_H_INCLUDED

// The feature blocks of face, iris and voice records.  A record owns each
// block's storage (on a 16-byte boundary, which the matchers' vector code
// wants) unless it borrows: a borrowing record points into the buffer it
// was read from and frees nothing.  Storage only grows, so a record that a
// matcher refills for every comparison stops allocating.

#include <NTypes.h>

namespace Biometrics
{

constexpr NUInt32 recordMatchingForm = 0x04000000;
constexpr NUInt32 recordBorrowedStorage = 0x08000000;
constexpr NUInt32 recordKeptFlags = recordMatchingForm | recordBorrowedStorage;

struct FeatureBlock
{
	NByte *pData;
	NSizeType capacity; // 0 when borrowed
};

// Storage of at least size bytes; what was there is not kept.
NResult ReserveBlock(FeatureBlock &block, NSizeType size) noexcept;
// A new owned block holding a copy of size bytes.
NResult CopyBlock(FeatureBlock &block, const NByte *pSource, NSizeType size) noexcept;
// Frees owned storage; a borrowed block is only forgotten.
void ReleaseBlock(FeatureBlock &block) noexcept;
// Puts size bytes from pSource in the block: copied into its storage, or
// borrowed when the record borrows.
NResult FillBlock(FeatureBlock &block, bool borrowed, const NByte *pSource, NSizeType size) noexcept;

}

#endif
