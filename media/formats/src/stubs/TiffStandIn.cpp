/*
 * Builds the TIFF format record from the shared type helpers: either byte-order signature at
 * offset 0 identifies a file, two callbacks supply the info and reader types, and the null in the
 * writer's place gives the format no writer.
 */
#include <NImageFormats.h>

#include "stubs/StandInFormat.h"

using namespace NStandInFormats;

namespace
{

InfoType infoType;
ReaderType readerType;

HNType InfoTypeOf() noexcept
{
	return infoType.TypeOf(u"TiffInfo", NImageInfoTypeOf);
}

HNType ReaderTypeOf() noexcept
{
	return readerType.TypeOf(u"TiffReader", NImageReaderTypeOf);
}

const NByte littleEndian[] = {0x49, 0x49, 0x2A, 0x00};
const NByte bigEndian[] = {0x4D, 0x4D, 0x00, 0x2A};
const NImageFormatSignature signatures[] = {{0, littleEndian, nullptr, 4}, {0, bigEndian, nullptr, 4}};

} // namespace

NResult NImageFormatCreateTiff(HNImageFormat *phImageFormat) noexcept
{
	return NImageFormatCreateFrom({u"TIFF", u"tif", u"*.tif;*.tiff", signatures, 2, InfoTypeOf, ReaderTypeOf,
		nullptr, NTrue}, phImageFormat);
}
