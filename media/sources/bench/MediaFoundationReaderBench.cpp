// 1280 x 720 H.264 read as RGB pictures: the Media Foundation reader (media
// session thread, sink queue, NImage per frame) next to libavcodec and
// libswscale called directly in the same run, on the same clip.  The reader
// should stay within about 1.2 times the direct decode.

#include "MediaFoundationFramework.h"

#include <NCore.h>
#include <NImage.h>

#include <benchmark/benchmark.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{

// Used both to make the clip and to check every pass, so a lost frame fails the run instead of
// making it look faster.
constexpr int frameCount = 100;

// The clip is made by the first caller and shared by both benchmarks. Building it takes an ffmpeg
// with libx264 on the path.
const std::string &Clip()
{
	static const std::string clip = [] {
		std::string file = (std::filesystem::temp_directory_path() / ("reader-bench-" + std::to_string(getpid()) + ".mp4")).string();
		std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v " +
			std::to_string(frameCount) + " -pix_fmt yuv420p -c:v libx264 -preset veryfast '" + file + "'";
		if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the clip");
		std::atexit([] { std::filesystem::remove(Clip()); });
		return file;
	}();
	return clip;
}

// Framework and source are created once, but every pass makes, starts and destroys its own reader,
// so that set-up is part of the measured time.
void ThroughTheReader(benchmark::State &state)
{
	// The core is started once per process and the outcome remembered, since the library may call
	// this function several times.
	static const bool ready = NCoreInit() >= 0;
	if (!ready) return state.SkipWithError("no core");
	IMediaFramework *framework = nullptr;
	if (MediaFoundationFramework::Create(nullptr, &framework) < 0 || !framework)
		return state.SkipWithError("no framework");
	// Declared before the source's owner and so destroyed after it; the reader's owner lives
	// inside the loop and is gone before either.
	std::unique_ptr<IMediaFramework> owned(framework);
	IMediaSource *source = nullptr;
	framework->CreateSourceFromFileA(Clip().c_str(), 0, &source);
	std::unique_ptr<IMediaSource> ownedSource(source);
	for (auto _ : state)
	{
		IMediaReader *reader = nullptr;
		if (framework->CreateReader(source, nmtVideo, 0, &reader) < 0) return state.SkipWithError("no reader");
		std::unique_ptr<IMediaReader> ownedReader(reader);
		reader->Start();
		int frames = 0;
		for (;;)
		{
			HNImage image = nullptr;
			reader->ReadImage(&image, nullptr, nullptr);
			// An empty handle ends the pass, and the frame count then decides whether the pass was
			// complete.
			if (!image) break;
			NObjectFree(image);
			++frames;
		}
		if (frames != frameCount) return state.SkipWithError("frames lost");
	}
	state.SetItemsProcessed(state.iterations() * frameCount);
}

// Each pass opens the clip, decodes it to the end and closes it again, so nothing is carried over
// between passes.
void Directly(benchmark::State &state)
{
	for (auto _ : state)
	{
		AVFormatContext *format = nullptr;
		if (avformat_open_input(&format, Clip().c_str(), nullptr, nullptr) < 0) return state.SkipWithError("open");
		avformat_find_stream_info(format, nullptr);
		int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
		AVStream *stream = format->streams[index];
		const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
		AVCodecContext *context = avcodec_alloc_context3(codec);
		avcodec_parameters_to_context(context, stream->codecpar);
		avcodec_open2(context, codec, nullptr);
		// Left empty until the first decoded frame tells its real size and pixel format.
		SwsContext *scaler = nullptr;
		AVPacket *packet = av_packet_alloc();
		AVFrame *frame = av_frame_alloc();
		// 1280 * 3 * 720 = 2,764,800 bytes, fixed for the clip's size; a clip with larger pictures
		// would need a larger buffer here.
		std::vector<uint8_t> rgb(static_cast<size_t>(1280 * 3) * 720);
		int frames = 0;
		auto drain = [&] {
			while (avcodec_receive_frame(context, frame) == 0)
			{
				// Returns the same context as long as size and format stay the same, so only the
				// first frame pays for the set-up.
				scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
					frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
				uint8_t *planes[4] = {rgb.data()};
				int strides[4] = {frame->width * 3};
				sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
				// The reader hands out a copy of every picture too.
				std::vector<uint8_t> copy(rgb);
				// Keeps the compiler from dropping the copy, which nothing else reads.
				benchmark::DoNotOptimize(copy.data());
				++frames;
			}
		};
		while (av_read_frame(format, packet) >= 0)
		{
			if (packet->stream_index == index) avcodec_send_packet(context, packet);
			av_packet_unref(packet);
			drain();
		}
		// Ends the input, so that the drain after it receives the frames the decoder was still
		// holding.
		avcodec_send_packet(context, nullptr);
		drain();
		av_frame_free(&frame);
		av_packet_free(&packet);
		sws_freeContext(scaler);
		avcodec_free_context(&context);
		avformat_close_input(&format);
		// Checked after everything has been released, so the early return leaves nothing open.
		if (frames != frameCount) return state.SkipWithError("frames lost");
	}
	state.SetItemsProcessed(state.iterations() * frameCount);
}

// Wall time is the fair measure here, because the reader does part of its work on a session thread
// of its own.
BENCHMARK(ThroughTheReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Directly)->Unit(benchmark::kMillisecond)->UseRealTime();

}
