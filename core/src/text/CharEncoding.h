#ifndef N_TEXT_CHAR_ENCODING_H_INCLUDED
#define N_TEXT_CHAR_ENCODING_H_INCLUDED

#include <NEncodings.h>

namespace NText
{

// The encoding of the kit's narrow (code page, UTF-8) and wide (UTF-16 LE) characters.
template <typename TChar>
inline constexpr NEncoding EncodingOf = sizeof(TChar) == 1 ? neSystemCodePage : neUtf16LE;

}

#endif
