#include <NImageFormats.h>

#include "stubs/StandInFormat.h"

using namespace NStandInFormats;

namespace
{

InfoType infoType;
ReaderType readerType;
WriterType writerType;

HNType InfoTypeOf() noexcept
{
	return infoType.TypeOf(u"BmpInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"BmpReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"BmpWriter", NImageWriterTypeOf);
}

const NByte deviceIndependent[] = {0x00, 0x00};
const NByte fileHeader[] = {0x42, 0x4D};
// Two entries, one per leading byte pattern; the 2 given to NImageFormatCreateFrom must match
// their number.
const NImageFormatSignature signatures[] = {{0, deviceIndependent, nullptr, 2}, {0, fileHeader, nullptr, 2}};

} // namespace

NResult NImageFormatCreateBmp(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"BMP", u"bmp", u"*.bmp;*.dib", signatures, 2, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, phImageFormat);
}
