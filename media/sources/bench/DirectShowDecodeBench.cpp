// 1280 x 720 H.264 decoded into 24-bit RGB pictures: the filter-graph
// reader (file source, splitter, decoder and RGB converter filters, the
// sequence renderer and its sampler, the manager thread) next to libavcodec
// and libswscale called directly, in the same run, from the same clip.

#include "DirectShowFramework.h"

#include <NCore.h>
#include <NImage.h>
#include <NObject.h>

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
#include <vector>

namespace
{

// The frame count goes into the ffmpeg command and is checked after each pass; the picture size is
// written out again in that command, so change both together.
constexpr int width = 1280, height = 720, frames = 50;

// Makes the clip on first use and returns the same path afterwards. The process id in the name
// keeps runs side by side from overwriting each other's file.
const std::string &Clip()
{
	static std::string clip = []
	{
		if (NCoreInit() < 0) throw std::runtime_error("no core");
		std::string path = (std::filesystem::temp_directory_path() / ("ds-bench-" + std::to_string(getpid()) + ".mp4")).string();
		// The pixel format matters beyond the encoder: BM_LibavDirect sets its scaler up for
		// yuv420p without asking the decoder.
		std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v " +
			std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p -g 25 '" + path + "'";
		if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
		std::atexit([] { std::filesystem::remove(Clip()); });
		return path;
	}();
	return clip;
}

// Framework, source and reader are made once, outside the timing. Each pass starts the same reader
// again and pulls pictures until none is left, so the full count also shows that Start begins at
// the first frame again.
void BM_DirectShowReader(benchmark::State &state)
{
	const std::string &clip = Clip();
	IMediaFramework *framework = nullptr;
	if (DirectShowFrameworkCreate(&framework) < 0) throw std::runtime_error("no framework");
	// The owners are declared in the order of dependence and destroyed in reverse: the reader
	// first, then the source, the framework last.
	std::unique_ptr<IMediaFramework> ownedFramework(framework);
	IMediaSource *source = nullptr;
	framework->CreateSourceFromFileA(clip.c_str(), 0, &source);
	std::unique_ptr<IMediaSource> ownedSource(source);
	IMediaReader *reader = nullptr;
	if (framework->CreateReader(source, 2, 0, &reader) < 0) throw std::runtime_error("no reader");
	std::unique_ptr<IMediaReader> ownedReader(reader);
	for (auto _ : state)
	{
		reader->Start();
		int count = 0;
		for (;;)
		{
			HNImage hImage = nullptr;
			reader->ReadImage(&hImage, nullptr, nullptr);
			// No picture means the end of the pass, whatever the reason; the count below tells a
			// complete pass from one cut short.
			if (!hImage) break;
			NObjectFree(hImage);
			++count;
		}
		if (count != frames) state.SkipWithError("frames missing");
	}
	state.SetItemsProcessed(state.iterations() * frames);
}

// The same work by hand: demux, decode, convert to bottom-up BGR rows and
// copy them into a kit image.
void BM_LibavDirect(benchmark::State &state)
{
	const std::string &clip = Clip();
	for (auto _ : state)
	{
		AVFormatContext *format = nullptr;
		if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("open");
		avformat_find_stream_info(format, nullptr);
		int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
		const AVCodec *codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
		AVCodecContext *context = avcodec_alloc_context3(codec);
		avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
		avcodec_open2(context, codec, nullptr);
		SwsContext *scaler = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR24,
			SWS_BILINEAR, nullptr, nullptr, nullptr);
		std::vector<uint8_t> bgr(size_t(width) * height * 3);
		AVPacket *packet = av_packet_alloc();
		AVFrame *frame = av_frame_alloc();
		int count = 0;
		// Takes every picture the decoder has ready. It runs after each packet read and once more
		// after the flush, since packets and pictures do not pair up one to one.
		auto drain = [&]
		{
			while (avcodec_receive_frame(context, frame) == 0)
			{
				// Starts at the last row, byte 3840 * 719 = 2,760,960, and steps back 3840 bytes a
				// row, so the top line of the picture ends up last in memory.
				uint8_t *rows[4] = {bgr.data() + size_t(width) * 3 * (height - 1)};
				int strides[4] = {-width * 3};
				sws_scale(scaler, frame->data, frame->linesize, 0, height, rows, strides);
				HNImage hImage = nullptr;
				// The flags describe the source bytes just written: blue first and the bottom row
				// first.
				NImageCreateFromDataEx(npfRgb, width, height, 0, size_t(width) * 3, bgr.data(), bgr.size(),
					nifSrcReverseChannels | nifSrcBottomToTop, &hImage);
				NObjectFree(hImage);
				++count;
			}
		};
		while (av_read_frame(format, packet) == 0)
		{
			if (packet->stream_index == stream) avcodec_send_packet(context, packet);
			// The packet is reused, so its data must be released before the next read.
			av_packet_unref(packet);
			drain();
		}
		// A null packet marks the end of the stream and makes the decoder give up the pictures it
		// held back for reordering; without it the count could fall short of 50.
		avcodec_send_packet(context, nullptr);
		drain();
		av_frame_free(&frame);
		av_packet_free(&packet);
		sws_freeContext(scaler);
		avcodec_free_context(&context);
		avformat_close_input(&format);
		if (count != frames) state.SkipWithError("frames missing");
	}
	// Counting frames as items makes the reported rate frames per second.
	state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_DirectShowReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibavDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
