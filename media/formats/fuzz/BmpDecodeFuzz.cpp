// libFuzzer entry for the BMP decoder: the bytes as a file and as a packed
// DIB, header and pixels.

#include "bmp/BmpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	for (bool withFileHeader : {true, false})
	{
		NBmp::Picture picture;
		std::string error;
		NBmp::Decode(data, size, withFileHeader, picture, error);
	}
	return 0;
}
