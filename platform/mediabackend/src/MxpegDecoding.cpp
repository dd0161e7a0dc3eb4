/*
 * Turns MxPEG data into packed RGB pictures, one packet per call, through libavcodec and
 * PictureConverter. Create hands out a decoder only once its context is open; each Decode then
 * sends a packet, asks for at most one frame and converts it. The codec context lives across
 * calls, so packets go in stream order.
 */
#include <NMediaBackendMxpeg.h>

#include "Formats.h"
#include "PictureConversion.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace NMediaBackend
{

namespace
{

std::string AvError(int code)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(code, text, sizeof text);
	return text;
}

// Pictures larger than this are refused before they are converted.
constexpr int64_t maxPixels = int64_t(1) << 26;

class AvMxpegDecoder final : public MxpegDecoder
{
public:
	~AvMxpegDecoder() override
	{
		// Each of these frees accepts null, so a decoder whose Open stopped halfway is destroyed
		// the same way.
		av_frame_free(&frame_);
		av_packet_free(&packet_);
		avcodec_free_context(&context_);
	}

	bool Open(std::string *pError)
	{
		QuietLibav();
		const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MXPEG);
		if (!codec)
		{
			*pError = "libavcodec has no MxPEG decoder";
			return false;
		}
		context_ = avcodec_alloc_context3(codec);
		packet_ = av_packet_alloc();
		frame_ = av_frame_alloc();
		if (!context_ || !packet_ || !frame_)
		{
			*pError = "Out of memory";
			return false;
		}
		context_->thread_count = 1;
		const int result = avcodec_open2(context_, codec, nullptr);
		if (result < 0)
		{
			*pError = AvError(result);
			return false;
		}
		return true;
	}

	// Returns 1 with a picture, 0 when the decoder has none to give yet, -1 with pError set. A
	// failed conversion leaves pPicture already resized.
	int Decode(const uint8_t *pData, size_t size, RgbPicture *pPicture, std::string *pError) override
	{
		// av_new_packet takes an int and adds the padding to it, so the sum must fit.
		if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
		{
			*pError = "The picture is too large";
			return -1;
		}
		av_packet_unref(packet_);
		int result = av_new_packet(packet_, static_cast<int>(size));
		if (result < 0)
		{
			*pError = AvError(result);
			return -1;
		}
		std::copy(pData, pData + size, packet_->data);
		result = avcodec_send_packet(context_, packet_);
		if (result < 0 && result != AVERROR(EAGAIN))
		{
			*pError = AvError(result);
			return -1;
		}
		result = avcodec_receive_frame(context_, frame_);
		if (result == AVERROR(EAGAIN)) return 0;
		if (result < 0)
		{
			*pError = AvError(result);
			return -1;
		}
		const int width = frame_->width, height = frame_->height;
		// Widened before multiplying so the product cannot overflow: 8192 x 8192 is exactly the
		// limit and passes, needing 201,326,592 bytes of RGB.
		if (width <= 0 || height <= 0 || int64_t(width) * height > maxPixels)
		{
			av_frame_unref(frame_);
			*pError = "The picture size is not supported";
			return -1;
		}
		pPicture->width = static_cast<uint32_t>(width);
		pPicture->height = static_cast<uint32_t>(height);
		pPicture->pixels.resize(size_t(width) * 3 * size_t(height));
		// Rows are packed without padding: a 640-pixel row takes 1920 bytes.
		const int converted = pictures_.Convert(*frame_, pPicture->pixels.data(), ptrdiff_t(width) * 3);
		if (converted != 0)
		{
			av_frame_unref(frame_);
			*pError = converted == ENOMEM ? "Out of memory" : "The picture cannot be converted to RGB";
			return -1;
		}
		av_frame_unref(frame_);
		return 1;
	}

private:
	AVCodecContext *context_ = nullptr;
	AVPacket *packet_ = nullptr;
	AVFrame *frame_ = nullptr;
	PictureConverter pictures_{AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT};
};

}

std::unique_ptr<MxpegDecoder> MxpegDecoder::Create(std::string *pError)
{
	// On failure the partly opened decoder is destroyed here; pError is written unchecked, so it
	// must not be null.
	auto decoder = std::make_unique<AvMxpegDecoder>();
	if (!decoder->Open(pError)) return nullptr;
	return decoder;
}

}
