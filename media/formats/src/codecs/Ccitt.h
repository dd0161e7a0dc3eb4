#ifndef CCITT_H_INCLUDED
#define CCITT_H_INCLUDED

// Bilevel rows in the fax codings: Group 3 one- and two-dimensional (T.4)
// and Group 4 (T.6).  Rows are bit-packed, most significant bit first, 0
// white and 1 black, rowBytes apart; bits beyond the width are untouched.

#include <NStreams.h>
#include <NTypes.h>

// TIFF T4Options / T6Options bits.
#define CCITT_OPTION_2D 0x1
#define CCITT_OPTION_UNCOMPRESSED 0x2
#define CCITT_OPTION_FILL_BITS 0x4

// Decode dstSize / rowBytes rows.  Group 3 takes options 2D and fill bits
// (fill bits need no handling); Group 4 takes none; any other bit is -10
// "Unsupported options".  Bad codes are -29, input that ends inside a code
// -15, input that ends while looking for an end-of-line code -29 (that row
// is written white).
NResult CcittG3Decode(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes, NUInt options,
	NByte *pDstBuffer, NSizeType dstSize) noexcept;
NResult CcittG4Decode(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes, NUInt options,
	NByte *pDstBuffer, NSizeType dstSize) noexcept;

// Encode srcSize / rowBytes rows to the stream; options as for decoding.
NResult CcittG3Encode(const NByte *pSrcBuffer, NSizeType srcSize, NUInt width, NSizeType rowBytes, NUInt options,
	HNStream hOutputStream) noexcept;
NResult CcittG4Encode(const NByte *pSrcBuffer, NSizeType srcSize, NUInt width, NSizeType rowBytes, NUInt options,
	HNStream hOutputStream) noexcept;

#endif
