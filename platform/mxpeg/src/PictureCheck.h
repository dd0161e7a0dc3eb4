#ifndef MXPEG_PICTURE_CHECK_H_INCLUDED
#define MXPEG_PICTURE_CHECK_H_INCLUDED

// What a picture's headers declare, weighed before it is decoded.  A
// decoder fills what a short or broken scan leaves out, so a few hundred
// bytes whose frame header claims 8192 x 8192 would cost 200 MB of pixels
// each.  Baseline Huffman coding spends at least one bit on each 8x8 block
// of a coded component, so no whole picture codes more than 512 pixels a
// byte; a delta frame codes only the 16x16 blocks its "MXM" comment marks.
// MxPEG cameras send at most a few megapixels; 2^24 leaves room above that.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Mxm
{

class PictureCheck
{
public:
	static constexpr uint64_t maxPixels = uint64_t(1) << 24;
	static constexpr uint64_t maxPixelsPerByte = 512;

	// Whether the image (SOI to EOI) may be decoded; if not, *pReason says
	// why.  Delta frames without a frame header take the size of the last
	// picture allowed.
	bool Allows(const uint8_t *pImage, size_t size, std::string *pReason);

private:
	uint32_t width_ = 0, height_ = 0;
};

}

#endif
