/*
 * Builds the WSQ format record from a single two-byte signature, FF A0 at offset 0, and three
 * callbacks that supply the info, reader and writer types through static helper objects; the
 * signature count passed must match the array.
 */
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
	return infoType.TypeOf(u"WsqInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"WsqReader", NImageReaderTypeOf);
}

HNType WriterTypeOf() noexcept
{
	return writerType.TypeOf(u"WsqWriter", NImageWriterTypeOf);
}

const NByte startOfImage[] = {0xFF, 0xA0};
const NImageFormatSignature signatures[] = {{0, startOfImage, nullptr, 2}};

} // namespace

NResult NImageFormatCreateWsq(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"WSQ", u"wsq", u"*.wsq", signatures, 1, InfoTypeOf, ReaderTypeOf,
		WriterTypeOf, NFalse}, phImageFormat);
}
