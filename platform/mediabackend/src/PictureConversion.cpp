#include "PictureConversion.h"

#include "Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <immintrin.h>

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace NMediaBackend
{

namespace
{

// Room past a row's last pixel for the scaler's widest block writes.
constexpr int spareColumns = 64;

// Rows converted at a time: they are copied out while the processor's cache
// still holds them, where a whole picture's rows would have gone to memory
// and come back.
constexpr int bandRows = 256;

// The full-range (J) formats are their plain twins with the range set, as
// ffmpeg's own conversion takes them.
AVPixelFormat PlainTwin(AVPixelFormat format, bool &fullRange)
{
	switch (format)
	{
	case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
	case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
	case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
	case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
	case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
	default: return format;
	}
}

// The YCbCr matrix a picture names, as ffmpeg's own conversion reads it:
// the 601 one for pictures that name none or one libswscale lacks.
const int *Coefficients(AVColorSpace space)
{
	if (space < 1 || space > 10 || space == 8) space = AVCOL_SPC_BT470BG;
	return sws_getCoefficients(space);
}

// A frame's planes allocated for the size, aligned and with spare room,
// kept while the size and format stay.
int Allocate(AVFrame *&frame, AVPixelFormat format, int width, int height)
{
	if (frame && frame->format == format && frame->width == width + spareColumns && frame->height == height + 2)
		return 0;
	av_frame_free(&frame);
	frame = av_frame_alloc();
	if (!frame) return ENOMEM;
	frame->format = format;
	frame->width = width + spareColumns;
	frame->height = height + 2;
	if (av_frame_get_buffer(frame, 0) == 0) return 0;
	// Not kept: a frame of this size without planes would pass for made.
	av_frame_free(&frame);
	return ENOMEM;
}

// Whether a picture's conversion is spread over the processor's cores, as
// ffmpeg's own is: on one thread libswscale's general code converts a 4:4:4
// or 4:2:2 picture more slowly than it is decoded.  8-bit 4:2:0 has vector
// code of its own that converts a 1080p picture in about a millisecond;
// there waking a thread per core for each picture costs more than it saves,
// above all on a busy machine.  Each part is converted as the whole picture
// would be.
bool Threaded(AVPixelFormat format)
{
	return format != AV_PIX_FMT_YUV420P;
}

SwsContext *MakeScaler(AVPixelFormat format, int width, int height, int flags)
{
	// A threaded scaler whose set-up fails part way keeps one of its slice
	// scalers for ever: a format it cannot take is refused before.
	if (!sws_isSupportedInput(format)) return nullptr;
	SwsContext *scaler = sws_alloc_context();
	if (!scaler) return nullptr;
	if (av_opt_set_int(scaler, "srcw", width, 0) < 0 || av_opt_set_int(scaler, "srch", height, 0) < 0 ||
		av_opt_set_int(scaler, "src_format", format, 0) < 0 || av_opt_set_int(scaler, "dstw", width, 0) < 0 ||
		av_opt_set_int(scaler, "dsth", height, 0) < 0 || av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_RGB24, 0) < 0 ||
		av_opt_set_int(scaler, "sws_flags", flags, 0) < 0 || av_opt_set_int(scaler, "threads", Threaded(format) ? 0 : 1, 0) < 0 ||
		sws_init_context(scaler, nullptr, nullptr) < 0)
	{
		sws_freeContext(scaler);
		return nullptr;
	}
	return scaler;
}

// A picture of the given size over padded planes: their frame's own
// references, which the scaler takes while it converts.
AVFrame View(const AVFrame &planes, int width, int height)
{
	AVFrame view = planes;
	view.extended_data = view.data;
	view.width = width;
	view.height = height;
	return view;
}

void CopyRows(const uint8_t *source, ptrdiff_t sourcePitch, int width, int height, uint8_t *firstRow, ptrdiff_t pitch)
{
	const size_t rowSize = static_cast<size_t>(width) * 3;
	for (int y = 0; y < height; ++y) std::memcpy(firstRow + y * pitch, source + y * sourcePitch, rowSize);
}

bool HasSsse3()
{
	static const bool has = __builtin_cpu_supports("ssse3");
	return has;
}

void SwapRedAndBlue(const uint8_t *from, uint8_t *to, int first, int width)
{
	from += first * 3;
	to += first * 3;
	for (int x = first; x < width; ++x, from += 3, to += 3)
	{
		to[0] = from[2];
		to[1] = from[1];
		to[2] = from[0];
	}
}

// Five pixels a step, 16 bytes read and written: the 16th, the first byte
// of the sixth pixel, is copied as it stands and then made right by the
// next step, so a row is stepped through while six pixels remain.
__attribute__((target("ssse3"))) int SwapRedAndBlueSsse3(const uint8_t *from, uint8_t *to, int width)
{
	const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
	int x = 0;
	for (; x + 6 <= width; x += 5, from += 15, to += 15)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(to),
			_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), order));
	return x;
}

void CopyRowsSwappingRedAndBlue(const uint8_t *source, ptrdiff_t sourcePitch, int width, int height,
	uint8_t *firstRow, ptrdiff_t pitch)
{
	const bool ssse3 = HasSsse3();
	for (int y = 0; y < height; ++y)
	{
		const uint8_t *from = source + y * sourcePitch;
		uint8_t *to = firstRow + y * pitch;
		SwapRedAndBlue(from, to, ssse3 ? SwapRedAndBlueSsse3(from, to, width) : 0, width);
	}
}

}

PictureConverter::PictureConverter(AVPixelFormat output, int flags) : output_(output), flags_(flags) {}

PictureConverter::~PictureConverter()
{
	sws_freeContext(scaler_);
	av_frame_free(&converted_);
	av_frame_free(&raw_);
}

int PictureConverter::Prepare(AVPixelFormat format, bool fullRange, AVColorSpace space, int width, int height)
{
	format = PlainTwin(format, fullRange);
	// One context per format, size, range and matrix, its colour details set
	// as it is made.  libswscale's cached contexts cannot serve: for some
	// inputs (4:4:4, odd widths) it adds options of its own to the context,
	// so every lookup with the caller's options makes a new context with the
	// colour details reset, often at the freed one's address.
	if (!scaler_ || format != format_ || fullRange != fullRange_ || space != space_ || width != width_ ||
		height != height_)
	{
		QuietLibav();
		sws_freeContext(scaler_);
		scaler_ = MakeScaler(format, width, height, flags_);
		if (!scaler_) return EINVAL;
		const int *coefficients = Coefficients(space);
		if (sws_setColorspaceDetails(scaler_, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16) <
			0)
		{
			sws_freeContext(scaler_);
			scaler_ = nullptr;
			return EINVAL;
		}
		format_ = format;
		fullRange_ = fullRange;
		space_ = space;
		width_ = width;
		height_ = height;
	}
	// Bands of whole slices the scaler can give; a threaded scaler's threads
	// meet once for the whole picture.
	const int alignment = std::max(1, static_cast<int>(sws_receive_slice_alignment(scaler_)));
	bandRows_ = Threaded(format) ? height : std::min(height, (bandRows + alignment - 1) / alignment * alignment);
	return Allocate(converted_, AV_PIX_FMT_RGB24, width, bandRows_);
}

int PictureConverter::Convert(const AVFrame &picture, uint8_t *firstRow, ptrdiff_t pitch)
{
	const int width = picture.width, height = picture.height;
	if (width <= 0 || height <= 0) return EINVAL;
	const auto format = static_cast<AVPixelFormat>(picture.format);
	if (format == output_)
	{
		CopyRows(picture.data[0], picture.linesize[0], width, height, firstRow, pitch);
		return 0;
	}
	int error = Prepare(format, picture.color_range == AVCOL_RANGE_JPEG, picture.colorspace, width, height);
	if (error) return error;
	const uint8_t *band = converted_->data[0];
	const ptrdiff_t bandPitch = converted_->linesize[0];
	for (int top = 0; top < height; top += bandRows_)
	{
		const int rows = std::min(bandRows_, height - top);
		// The scaler writes each row where it lies in the picture: a view
		// whose row top is the band's first.
		AVFrame converted = View(*converted_, width, height);
		converted.data[0] = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(band) - top * bandPitch);
		int result = sws_frame_start(scaler_, &converted, &picture);
		if (result >= 0) result = sws_send_slice(scaler_, 0, static_cast<unsigned>(height));
		if (result >= 0) result = sws_receive_slice(scaler_, static_cast<unsigned>(top), static_cast<unsigned>(rows));
		sws_frame_end(scaler_);
		if (result < 0) return EINVAL;
		uint8_t *to = firstRow + top * pitch;
		if (output_ == AV_PIX_FMT_RGB24) CopyRows(band, bandPitch, width, rows, to, pitch);
		else CopyRowsSwappingRedAndBlue(band, bandPitch, width, rows, to, pitch);
	}
	return 0;
}

int PictureConverter::ConvertRaw(AVPixelFormat format, AVColorRange range, AVColorSpace space, int width, int height,
	const uint8_t *data, size_t size, uint8_t *firstRow, ptrdiff_t pitch)
{
	const int needed = av_image_get_buffer_size(format, width, height, 1);
	if (needed < 0 || size < static_cast<size_t>(needed)) return EINVAL;
	uint8_t *planes[4];
	int strides[4];
	if (av_image_fill_arrays(planes, strides, data, format, width, height, 1) < 0) return EINVAL;
	if (format == output_)
	{
		CopyRows(planes[0], strides[0], width, height, firstRow, pitch);
		return 0;
	}
	int error = Allocate(raw_, format, width, height);
	if (error) return error;
	av_image_copy(raw_->data, raw_->linesize, const_cast<const uint8_t **>(planes), strides, format, width, height);
	AVFrame picture = View(*raw_, width, height);
	picture.color_range = range;
	picture.colorspace = space;
	return Convert(picture, firstRow, pitch);
}

}
