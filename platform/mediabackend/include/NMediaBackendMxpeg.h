#ifndef N_MEDIA_BACKEND_MXPEG_H_INCLUDED
#define N_MEDIA_BACKEND_MXPEG_H_INCLUDED

/* MxPEG pictures through libavcodec's decoder.  One decoder per stream:
   a delta picture updates the blocks it carries in the last picture. */

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define N_MEDIA_BACKEND_MXPEG_API __attribute__((visibility("default")))

namespace NMediaBackend
{

struct RgbPicture
{
	uint32_t width = 0;
	uint32_t height = 0;
	// Packed 24-bit RGB rows of width * 3 bytes.
	std::vector<uint8_t> pixels;
};

class N_MEDIA_BACKEND_MXPEG_API MxpegDecoder
{
public:
	// Null with *pError set when libavcodec has no MxPEG decoder.
	static std::unique_ptr<MxpegDecoder> Create(std::string *pError);
	virtual ~MxpegDecoder() = default;
	// Decodes one whole image (SOI to EOI).  1: *pPicture holds the picture;
	// 0: no picture yet (a delta before any key picture); -1: the bytes are
	// not a picture, *pError says why.
	virtual int Decode(const uint8_t *pData, size_t size, RgbPicture *pPicture, std::string *pError) = 0;
};

}

#endif
