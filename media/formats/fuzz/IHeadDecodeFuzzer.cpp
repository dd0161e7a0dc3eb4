// libFuzzer target: any bytes as an IHead header and its compression 6 data.

#include "nist/IHeadHeader.h"
#include "nist/IHeadLossless.h"

#include <NCore.h>
#include <NErrors.h>
#include <NMemory.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t size)
{
	static const NResult started = NCoreInit();
	// The length test must precede ParseHeader, which is given no size, and it keeps size -
	// headerBytes below from wrapping.
	if (N_FAILED(started) || size < IHead::headerBytes) return 0;
	IHead::Header header;
	NUInt64 rowSize = 0;
	if (N_SUCCEEDED(IHead::ParseHeader(pData, header)) && N_SUCCEEDED(IHead::CheckForReading(header, NUInt64{1} << 20, &rowSize))
		&& header.compression == IHead::compressionLossless)
	{
		void *pPixels = nullptr;
		// One byte per pixel, with the width widened before multiplying; the 1 << 20 limit passed
		// to CheckForReading comes first.
		if (N_SUCCEEDED(NAlloc(static_cast<NSizeType>(header.width) * header.height, &pPixels)))
			(void)IHead::DecodeLossless(pData + IHead::headerBytes, size - IHead::headerBytes, header.width, header.height,
				static_cast<NByte *>(pPixels));
		NFree(pPixels);
	}
	// Drops any error the rejected input recorded, so the next run starts without it.
	NErrorClear();
	return 0;
}
