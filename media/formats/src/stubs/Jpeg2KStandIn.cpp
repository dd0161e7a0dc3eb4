#include <NImageFormats.h>

#include "stubs/StandInFormat.h"

using namespace NStandInFormats;

namespace
{

// Static storage zeroes each record and its hType before TypeOf first passes them to NTypeDefine.
InfoType infoType;
ReaderType readerType;
WriterType writerType;

HNType InfoTypeOf() noexcept
{
	return infoType.TypeOf(u"Jpeg2KInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"Jpeg2KReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"Jpeg2KWriter", NImageWriterTypeOf);
}

const NByte jp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
// The 12 must equal the length of jp2Signature, which itself starts with zero bytes.
const NImageFormatSignature signatures[] = {{0, jp2Signature, nullptr, 12}};

} // namespace

NResult NImageFormatCreateJpeg2K(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"JPEG 2000", u"jp2", u"*.jp2", signatures, 1, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, phImageFormat);
}
