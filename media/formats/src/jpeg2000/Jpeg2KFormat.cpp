/*
 * Registers JPEG 2000 with the framework as one format record: its file signature, plus the type
 * functions for its info, reader and writer.
 */
#include "jpeg2000/Jp2Boxes.h"

#include <NImageFormats.h>
#include <NJpeg2KFormat.h>

#include "formats/ImageFileTypes.h"

namespace
{

const NImageFormatSignature signatures[] = {{0, Jp2::signature, nullptr, sizeof(Jp2::signature)}};

}

NResult NImageFormatCreateJpeg2K(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"JPEG 2000", u"jp2", u"*.jp2", signatures, 1, Jpeg2KInfoTypeOf, Jpeg2KReaderTypeOf,
		Jpeg2KWriterTypeOf, NFalse}, phImageFormat);
}
