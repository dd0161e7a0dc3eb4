// Camera bytes through the image cutter and the decoder, cut into the
// block sizes the first byte picks.

#include <NMxpeg.h>

#include <NMediaBackendMxpeg.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	if (size == 0) return 0;
	static std::unique_ptr<NMediaBackend::MxpegDecoder> decoder;
	std::string error;
	// A fresh decoder per input keeps runs repeatable.
	decoder = NMediaBackend::MxpegDecoder::Create(&error);
	if (!decoder) abort();
	const size_t step = data[0] % 128 + 1;
	Mxm::ImageCutter cutter;
	std::string image;
	NMediaBackend::RgbPicture picture;
	for (size_t at = 1; at < size; at += step)
	{
		cutter.Add(data + at, std::min(step, size - at));
		while (cutter.Next(&image))
		{
			if (image.size() < 4 || image.size() > Mxm::ImageCutter::maxImageSize + 2) abort();
			if (decoder->Decode(reinterpret_cast<const uint8_t *>(image.data()), image.size(), &picture, &error) > 0 &&
				picture.pixels.size() != size_t(picture.width) * 3 * picture.height)
				abort();
		}
	}
	return 0;
}
