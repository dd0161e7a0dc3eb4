// A 640 x 480 MxPEG stream (key frames each followed by three delta frames)
// to 24-bit RGB frames: through the components as the MOBOTIX module drives
// them (the stream fed in blocks of 10240 bytes, parsed 2048 bytes a pass,
// frames taken from the memory writer), next to libavcodec's MxPEG decoder
// and libswscale called directly on the same images, in the same run.

#include <NMxpeg.h>

#include <benchmark/benchmark.h>

// These are C headers without linkage guards of their own; without this block the linker would
// look for C++ names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int width = 640, height = 480, keyFrames = 10, deltasPerKey = 3;

// Makes the test stream on first use and keeps it in memory for both benchmarks. It needs ffmpeg
// and python3 on the path: ffmpeg writes the key frames as motion JPEG, then the script adds the
// deltas.
const std::string &Stream()
{
	static const std::string stream = []
	{
		// The process id keeps the files of two runs at the same time apart.
		const auto base = std::filesystem::temp_directory_path() / ("mxpeg-bench-" + std::to_string(getpid()));
		const std::string keys = base.string() + ".mjpeg", deltas = base.string() + ".mxg";
		const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=10 -frames:v " +
			std::to_string(keyFrames) + " -pix_fmt yuvj420p -f mjpeg '" + keys + "' && python3 '" MXPEG_DELTAS_SCRIPT "' '" +
			keys + "' '" + deltas + "' " + std::to_string(deltasPerKey);
		// The commands are joined with &&, so a failure of either one ends here.
		if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make the stream: " + command);
		std::ifstream in(deltas, std::ios::binary);
		std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
		std::filesystem::remove(keys);
		std::filesystem::remove(deltas);
		return bytes;
	}();
	return stream;
}

// 10 key frames, each with 3 deltas, make 40 pictures; both benchmarks check their output against
// this.
constexpr int pictures = keyFrames * (1 + deltasPerKey);

template <typename T>
T *As(const std::unique_ptr<Mxm::IComponent> &component)
{
	// The interfaces derive virtually from IComponent, so a static_cast down from it would not
	// compile. An unknown name gives a null component, which the cast passes on, so it throws here
	// too.
	auto *p = dynamic_cast<T *>(component.get());
	if (!p) throw std::runtime_error("missing component");
	return p;
}

void BM_MxpegComponents(benchmark::State &state)
{
	const std::string &stream = Stream();
	auto framework = Mxm::ComponentFramework::Create();
	for (auto _ : state)
	{
		// Making and joining the components is part of the measured time. Locals are destroyed in
		// reverse order, so each component goes before the ones it was pointed at: the parser
		// first, the source last.
		auto source = framework->CreateComponent("IStreamSourceMemory");
		auto writer = framework->CreateComponent("IMemoryWriter");
		auto dumper = framework->CreateComponent("IMxPEGRawFrameDumper");
		auto decoder = framework->CreateComponent("IMxPEGScanDecoder");
		auto parser = framework->CreateComponent("IMxPEGParser");
		As<Mxm::IMxPEGRawFrameDumper>(dumper)->SetReceiver(As<Mxm::IMemoryWriter>(writer));
		As<Mxm::IMxPEGScanDecoder>(decoder)->SetTileReceiver(As<Mxm::IMxPEGRawFrameDumper>(dumper));
		As<Mxm::IMxPEGParser>(parser)->SetStreamSource(As<Mxm::IStreamSourceMemory>(source));
		As<Mxm::IMxPEGParser>(parser)->SetUndecodedFrameReceiver(As<Mxm::IMxPEGScanDecoder>(decoder));
		// The whole stream is fed before any parsing on this same thread, so a source that blocked
		// its feeder would never return.
		As<Mxm::IStreamSourceMemory>(source)->SetOption(1);
		auto *pSource = As<Mxm::IStreamSourceMemory>(source);
		// The last block is shorter: 25000 bytes would go in as 10240, 10240 and 4520.
		for (size_t at = 0; at < stream.size(); at += 10240)
			pSource->ReceiveStreamBytes(reinterpret_cast<const uint8_t *>(stream.data()) + at,
				std::min<size_t>(10240, stream.size() - at));
		// Marks the end of the stream. Without it the loop below would never get the frame without
		// pixels that stops it.
		pSource->ReceiveStreamBytes(nullptr, 0);
		auto *pParser = As<Mxm::IMxPEGParser>(parser);
		auto *pWriter = As<Mxm::IMemoryWriter>(writer);
		int frames = 0;
		for (;;)
		{
			pParser->ProcessStreamSection(2048);
			Mxm::Frame frame;
			// No frame is finished yet, so parse the next section. At most one frame is taken a
			// pass; frames left over come out in later passes.
			if (pWriter->GetFrame(&frame) != 0) continue;
			if (!frame.pPixels) break;
			if (frame.width != width || frame.height != height) throw std::runtime_error("wrong size");
			// The pixels belong to the caller once GetFrame returns them.
			Mxm::MxmFreeFrame(frame.pPixels);
			++frames;
		}
		if (frames != pictures) throw std::runtime_error("pictures lost");
	}
	// Counts pictures as items, so the reported rate is pictures a second in both benchmarks.
	state.SetItemsProcessed(state.iterations() * pictures);
}

void BM_LibavcodecAlone(benchmark::State &state)
{
	const std::string &stream = Stream();
	// The images the stream holds, cut once: SOI to the EOI after the scan.
	std::vector<std::string> images;
	// Cutting happens before the timed loop here, while the components' time includes it.
	Mxm::ImageCutter cutter;
	cutter.Add(reinterpret_cast<const uint8_t *>(stream.data()), stream.size());
	for (std::string image; cutter.Next(&image);) images.push_back(image);
	if (images.size() != size_t(pictures)) throw std::runtime_error("wrong image count");
	const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MXPEG);
	AVPacket *packet = av_packet_alloc();
	AVFrame *frame = av_frame_alloc();
	SwsContext *scale = nullptr;
	std::vector<uint8_t> rgb(size_t(width) * 3 * height);
	for (auto _ : state)
	{
		// A new decoder per stream, as the components make one.
		AVCodecContext *context = avcodec_alloc_context3(codec);
		// A null codec, when libavcodec was built without MxPEG, fails here as well.
		if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("no decoder");
		int frames = 0;
		// The images must go through one context in stream order, since a delta updates the
		// picture before it.
		for (const std::string &image : images)
		{
			// Allocates the padding libavcodec wants behind the data, which the string does not
			// promise.
			av_new_packet(packet, int(image.size()));
			std::copy(image.begin(), image.end(), packet->data);
			if (avcodec_send_packet(context, packet) < 0) throw std::runtime_error("decoding failed");
			av_packet_unref(packet);
			while (avcodec_receive_frame(context, frame) == 0)
			{
				// Returns the same context while sizes and formats stay the same, so it is set up
				// once and kept across iterations.
				scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), width,
					height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
					nullptr);
				// Packed RGB uses one plane; the other entries are null. A row is 640 * 3 = 1920
				// bytes without padding, matching the size of rgb.
				uint8_t *planes[4] = {rgb.data()};
				int strides[4] = {width * 3};
				sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
				av_frame_unref(frame);
				++frames;
			}
		}
		avcodec_free_context(&context);
		if (frames != pictures) throw std::runtime_error("pictures lost");
		// Keeps the compiler from treating the converted pixels as unused.
		benchmark::DoNotOptimize(rgb.data());
	}
	sws_freeContext(scale);
	av_frame_free(&frame);
	av_packet_free(&packet);
	state.SetItemsProcessed(state.iterations() * pictures);
}

}

BENCHMARK(BM_MxpegComponents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavcodecAlone)->Unit(benchmark::kMillisecond);
