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
	return infoType.TypeOf(u"IHeadInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"IHeadReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"IHeadWriter", NImageWriterTypeOf);
}

const NByte headerSize[] = {0x32, 0x38, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00};
// The 8 is the full length of headerSize, zero bytes included, so it cannot be found by looking
// for a terminator.
const NImageFormatSignature signatures[] = {{0, headerSize, nullptr, 8}};

} // namespace

NResult NImageFormatCreateIHead(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"NIST IHead", u"pct", u"*.pct", signatures, 1, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, phImageFormat);
}
