#ifndef N_MEDIA_BACKEND_PICTURE_CONVERSION_H_INCLUDED
#define N_MEDIA_BACKEND_PICTURE_CONVERSION_H_INCLUDED

#include <cstddef>
#include <cstdint>

extern "C"
{
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace NMediaBackend
{

// Decoded or raw pictures into packed 24-bit rows of exactly width x 3
// bytes, at any pitch (negative for bottom-up rows).
//
// libswscale's vector code writes whole blocks of pixels past the last one
// of a row, past the last row too, and leaves the last pixels of a row
// unwritten when the pitch leaves it no room for those blocks.  So it never
// writes into the caller's rows: it converts into rows of its own, padded
// and aligned as libavutil allocates them, which are then copied out.
// Pictures in the output format are copied as they are.
//
// Pictures are converted into RGB as ffmpeg converts them, and BGR rows are
// made of those: libswscale's own BGR output rounds some formats (4:2:2,
// 10-bit) differently from its RGB output.
class PictureConverter
{
public:
	// output: AV_PIX_FMT_BGR24 or AV_PIX_FMT_RGB24; flags: the libswscale
	// algorithm and options.
	PictureConverter(AVPixelFormat output, int flags);
	~PictureConverter();
	PictureConverter(const PictureConverter &) = delete;
	PictureConverter &operator=(const PictureConverter &) = delete;

	// Converts the whole picture, in its own size, format, colour range and
	// matrix (read as ffmpeg reads them), into rows at firstRow, pitch bytes
	// apart.  EINVAL for a format that libswscale cannot convert or a
	// conversion it fails, ENOMEM.
	int Convert(const AVFrame &picture, uint8_t *firstRow, ptrdiff_t pitch);

	// The same for raw pictures of a libavutil format in one buffer (planes
	// one after the other, rows not padded), which is read only within size,
	// in the range and matrix given (unspecified ones read as ffmpeg reads
	// them).
	int ConvertRaw(AVPixelFormat format, AVColorRange range, AVColorSpace space, int width, int height,
		const uint8_t *data, size_t size, uint8_t *firstRow, ptrdiff_t pitch);

private:
	int Prepare(AVPixelFormat format, bool fullRange, AVColorSpace space, int width, int height);

	const AVPixelFormat output_;
	const int flags_;
	SwsContext *scaler_ = nullptr;
	AVPixelFormat format_ = AV_PIX_FMT_NONE;
	bool fullRange_ = false;
	AVColorSpace space_ = AVCOL_SPC_UNSPECIFIED;
	int width_ = 0;
	int height_ = 0;
	// The rows of one band of the picture at a time.
	AVFrame *converted_ = nullptr;
	int bandRows_ = 0;
	// Raw pictures are copied into padded planes first, since the scaler
	// reads past the end of rows as it writes past them.
	AVFrame *raw_ = nullptr;
};

}

#endif
