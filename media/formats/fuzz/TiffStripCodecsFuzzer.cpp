// libFuzzer target: the LZW and CCITT strip decoders on arbitrary bytes.
// The first four bytes choose the codec, its options and the row geometry.

#include <codecs/Ccitt.h>
#include <codecs/TiffLzw.h>

#include <NCore.h>
#include <NErrors.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const NResult started = NCoreInit();
	if (N_FAILED(started)) return 0;
	if (size < 4) return 0;
	const NUInt codec = data[0] % 3;
	const NUInt options = data[1] & 0x7;
	const NUInt width = 1 + (static_cast<NUInt>(data[2]) << 2 | (data[1] >> 6));
	const NSizeType rows = 1 + data[3] % 64;
	data += 4;
	size -= 4;
	const NSizeType rowBytes = (width + 7) / 8 + (options >> 2);
	std::vector<NByte> out(rowBytes * rows);
	switch (codec)
	{
	case 0: TiffDecodeLzw(data, size, out.data(), out.size()); break;
	case 1: CcittG3Decode(data, size, width, rowBytes, options & 0x5, out.data(), out.size()); break;
	default: CcittG4Decode(data, size, width, rowBytes, 0, out.data(), out.size()); break;
	}
	NErrorClear();
	return 0;
}
