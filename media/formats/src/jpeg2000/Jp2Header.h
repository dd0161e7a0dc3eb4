#ifndef JP2_HEADER_H_INCLUDED
#define JP2_HEADER_H_INCLUDED

// The JP2 file around the code stream: signature, file type, the header
// box with its sub-boxes, and the contiguous code stream box.  Reading
// checks every header box strictly and fills the info as it goes (a
// failure leaves it partly filled); writing writes the info's header.

#include "jpeg2000/Jp2Boxes.h"
#include "jpeg2000/Jpeg2KInfo.h"

#include <vector>

namespace Jp2
{

// The signature box and the "ftyp" box.
NResult ReadFileType(BoxReader &boxes, Jpeg2KInfoInstance &info) noexcept;
// Skips top-level boxes up to "jp2h" and reads it whole.
NResult ReadHeader(BoxReader &boxes, Jpeg2KInfoInstance &info) noexcept;
// Skips top-level boxes up to "jp2c" and reads its content, as far as the
// stream holds it.
NResult ReadCodeStream(BoxReader &boxes, std::vector<NByte> &codeStream) noexcept;

// Signature, "ftyp", "jp2h" from the info and "jp2c" around the code stream.
NResult WriteFile(BoxWriter &boxes, const Jpeg2KInfoInstance &info, const NByte *pCodeStream,
	NSizeType codeStreamSize) noexcept;

// Dots per inch to a resolution box's numerator, denominator and exponent
// of grid points per metre, and back.
struct Resolution
{
	NUInt16 numerator, denominator;
	NSByte exponent;
};
Resolution EncodeResolution(NFloat dotsPerInch) noexcept;
NFloat DecodeResolution(const Resolution &resolution) noexcept;

}

#endif
