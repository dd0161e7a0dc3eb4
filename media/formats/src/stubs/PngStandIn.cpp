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
	// Registers under the same type name, PngInfo, as the codec's info type.
	return infoType.TypeOf(u"PngInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"PngReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"PngWriter", NImageWriterTypeOf);
}

const NByte pngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const NImageFormatSignature signatures[] = {{0, pngSignature, nullptr, 8}};

} // namespace

NResult NImageFormatCreatePng(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"PNG", u"png", u"*.png", signatures, 1, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, phImageFormat);
}
