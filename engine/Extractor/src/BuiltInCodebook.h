#ifndef BUILT_IN_CODEBOOK_H_INCLUDED
#define BUILT_IN_CODEBOOK_H_INCLUDED

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

// The "SQU" 1.0 blob of the engine's codebook: 110 codewords of 128 values.
constexpr NSizeType LVBuiltInCodebookSize = 18 + 4 * 128 * 110;
extern const NByte LVBuiltInCodebookBlob[LVBuiltInCodebookSize];

}

#endif
