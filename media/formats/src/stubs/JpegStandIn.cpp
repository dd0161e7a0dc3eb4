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
	return infoType.TypeOf(u"JpegInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"JpegReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"JpegWriter", NImageWriterTypeOf);
}

const NByte startOfImage[] = {0xFF, 0xD8};
const NImageFormatSignature signatures[] = {{0, startOfImage, nullptr, 2}};

} // namespace

NResult NImageFormatCreateJpeg(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"JPEG", u"jpg", u"*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl", signatures,
		1, InfoTypeOf, ReaderTypeOf, WriterTypeOf, NFalse}, phImageFormat);
}
