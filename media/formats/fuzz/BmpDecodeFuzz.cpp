// libFuzzer entry for the BMP decoder: the bytes as a file, as a packed DIB
// and as a GDI bitmap record, header and pixels.

#include "bmp/BmpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	for (NBmp::Layout layout : {NBmp::Layout::File, NBmp::Layout::Dib, NBmp::Layout::GdiBitmap})
	{
		NBmp::Picture picture;
		std::string error;
		NBmp::Decode(data, size, layout, picture, error);
	}
	return 0;
}
