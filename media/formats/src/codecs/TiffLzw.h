#ifndef TIFF_LZW_H_INCLUDED
#define TIFF_LZW_H_INCLUDED

// The LZW variant of TIFF (compression 5): codes most significant bit first,
// 9 to 12 bits wide, 256 Clear, 257 End of Information, the width growing
// one code early.

#include <NTypes.h>

// Decodes one strip or tile into pDst.  Never fails on content: the end of
// the input, End of Information, an invalid code or a string that would
// overrun pDst ends decoding, leaving the rest of pDst as it was.  Once the
// table holds 4096 strings, further codes are decoded without adding any.
// Only NULL buffers with a non-zero length fail (-11).
NResult TiffDecodeLzw(const NByte *pSrc, NSizeType srcLength, NByte *pDst, NSizeType dstSize) noexcept;

#endif
