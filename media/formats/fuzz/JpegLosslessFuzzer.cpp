// libFuzzer target: the lossless JPEG decoder on arbitrary bytes.

#include <codecs/JpegLossless.h>

#include <NCore.h>
#include <NErrors.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const NResult started = NCoreInit();
	if (N_FAILED(started)) return 0;
	NUInt8 marker;
	// Runs on the same bytes before the decoder; neither its result nor the marker affects what
	// follows.
	JpegFindFrameMarker(data, size, &marker);
	JpegLosslessImage image;
	if (N_FAILED(JpegLosslessDecode(data, size, false, image)))
	{
		// Rejected input is the usual case here, so its error is cleared before leaving.
		NErrorClear();
		return 0;
	}
	// One byte per sample: a width of 100 with 3 components gives a stride of 300.
	const NSizeType stride = static_cast<NSizeType>(image.width) * static_cast<NSizeType>(image.components);
	std::vector<NByte> rows(stride * image.height);
	JpegLosslessGetRows8(image, JPEG_CS_UNKNOWN, rows.data(), stride);
	if (image.components == 3)
	{
		// Reuses the buffer, since three components already take the three bytes a pixel that RGB
		// needs.
		JpegLosslessGetRows8(image, JPEG_CS_RGB, rows.data(), stride);
	}
	NErrorClear();
	return 0;
}
