// 640 x 480 RGB frames recorded as MJPEG AVI: the kit's video writer (DIB,
// the kit's JPEG writer through the "MJPG" compressor, our AVI writer) next
// to libavcodec's MJPEG encoder and libavformat's AVI muxer in the same run,
// from the same pictures, at a comparable size per frame (see the
// bytes_per_frame counters).

#include <NCore.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NPixelFormat.h>
#include <NPlatformVfw.h>
#include <NVideoWriter.h>

#include <benchmark/benchmark.h>

// The libav headers declare plain C functions and carry no C++ linkage guards of their own.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Both writers are set up for this one size, and the sample pictures are copied out at it.
constexpr int width = 640, height = 480;
// libavcodec's quantiser scale that gives about the kit's default JPEG
// quality (75) in bytes per frame.
constexpr int libavQuantiser = 3;

// The two lists run in parallel: images[i] feeds the kit and rgb[i] holds the same pixels for
// libav.
struct Frames
{
	std::vector<HNImage> images;
	std::vector<std::vector<uint8_t>> rgb; // the same pictures, tightly packed
};

const Frames &SampleFrames()
{
	// Built on the first call and kept for the whole process, so reading the files stays out of
	// the timed loops. The image handles are shared by every run, and the benchmarks must not free
	// them.
	static Frames frames = []
	{
		if (NCoreInit() < 0) throw std::runtime_error("no core");
		Frames made;
		for (const char *name : {"aero1.jpg", "aero3.jpg", "Blender_Suzanne1.jpg", "Blender_Suzanne2.jpg"})
		{
			const std::string path = std::string("/usr/share/doc/opencv-doc/examples/data/") + name;
			HNImage hImage = nullptr;
			if (NImageCreateFromFileA(path.c_str(), nullptr, 0, nullptr, &hImage) < 0)
				throw std::runtime_error("cannot read " + path);
			std::vector<uint8_t> rgb(size_t(width) * height * 3);
			if (NImageCopyToData(hImage, npfRgb, width, height, size_t(width) * 3, rgb.data(), rgb.size(), 0, 0, 0) < 0)
				throw std::runtime_error("not a 640 x 480 picture: " + path);
			HNImage hRgb = nullptr;
			// The image is rebuilt from the packed bytes rather than kept as loaded, so both
			// encoders start from identical 24-bit pixels.
			if (NImageCreateFromDataEx(npfRgb, width, height, 0, size_t(width) * 3, rgb.data(), rgb.size(), 0, &hRgb) < 0)
				throw std::runtime_error("cannot copy " + path);
			NObjectFree(hImage);
			made.images.push_back(hRgb);
			made.rgb.push_back(std::move(rgb));
		}
		return made;
	}();
	return frames;
}

std::string OutputPath(const char *name)
{
	return (std::filesystem::temp_directory_path() / name).string();
}

// Call this only after the writer is closed: it takes the size of the finished file and then
// deletes it. The average includes headers and index, so a file of 3,000,000 bytes over 100 frames
// counts as 30,000 per frame.
void ReportSize(benchmark::State &state, const std::string &path)
{
	const double frames = static_cast<double>(state.iterations());
	state.counters["bytes_per_frame"] = frames > 0 ? static_cast<double>(std::filesystem::file_size(path)) / frames : 0;
	std::filesystem::remove(path);
}

// Stands in for the compressor dialog: it fills in the handler code and returns TRUE, as if a user
// had picked MJPEG.
BOOL ChooseMjpeg(void *, HWND, UINT, PCOMPVARS pc, const char *)
{
	pc->fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
	return TRUE;
}

void KitVideoWriter(benchmark::State &state)
{
	const Frames &frames = SampleFrames();
	// The chooser is needed only while the options are created, and is taken out again right after
	// so that it does not stay set for later code.
	NICSetCompressorChooser(ChooseMjpeg, nullptr);
	HNVideoWriterOptions hOptions = nullptr;
	if (NVideoWriterOptionsCreate(nullptr, &hOptions) < 0) throw std::runtime_error("no options");
	NICSetCompressorChooser(nullptr, nullptr);
	const std::string path = OutputPath("kit-bench-writer.avi");
	HNVideoWriter hWriter = nullptr;
	if (NVideoWriterCreateA(path.c_str(), width, height, 25.0, hOptions, &hWriter) < 0)
		throw std::runtime_error("no writer");
	size_t next = 0;
	// The pictures are used in turn: 0, 1, 2, 3, then 0 again.
	for (auto _ : state)
		if (NVideoWriterAddFrame(hWriter, frames.images[next++ % frames.images.size()]) < 0)
			state.SkipWithError("frame refused");
	// The writer goes before ReportSize, which needs the file complete and no longer in use.
	NObjectFree(hWriter);
	NObjectFree(hOptions);
	ReportSize(state, path);
}

// Encodes and muxes through libav. The constructor opens everything and writes the header, Write
// adds one picture, and the destructor flushes the encoder and writes the trailer, so the file is
// complete only once the object is gone.
struct LibavWriter
{
	AVFormatContext *pFormat = nullptr;
	AVCodecContext *pCodec = nullptr;
	SwsContext *pScale = nullptr;
	AVFrame *pFrame = nullptr;
	AVPacket *pPacket = nullptr;

	explicit LibavWriter(const std::string &path)
	{
		const AVCodec *pEncoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
		if (!pEncoder || avformat_alloc_output_context2(&pFormat, nullptr, "avi", path.c_str()) < 0)
			throw std::runtime_error("no MJPEG encoder or AVI muxer");
		AVStream *pStream = avformat_new_stream(pFormat, nullptr);
		pCodec = avcodec_alloc_context3(pEncoder);
		pCodec->width = width;
		pCodec->height = height;
		pCodec->pix_fmt = AV_PIX_FMT_YUVJ420P;
		// 2621 / 65535 is about 0.03999 s a frame, close to the 25 frames a second given to the
		// kit's writer.
		pCodec->time_base = AVRational{2621, 65535};
		// Selects a constant quantiser instead of a target bit rate; the scale has to be given in
		// lambda units, hence the factor.
		pCodec->flags |= AV_CODEC_FLAG_QSCALE;
		pCodec->global_quality = FF_QP2LAMBDA * libavQuantiser;
		if (!pStream || avcodec_open2(pCodec, pEncoder, nullptr) < 0 ||
			avcodec_parameters_from_context(pStream->codecpar, pCodec) < 0)
			throw std::runtime_error("cannot open the encoder");
		// Only a wish: avformat_write_header may choose another time base, which is why Write
		// rescales each packet.
		pStream->time_base = pCodec->time_base;
		if (avio_open(&pFormat->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(pFormat, nullptr) < 0)
			throw std::runtime_error("cannot start " + path);
		pScale = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR,
			nullptr, nullptr, nullptr);
		pFrame = av_frame_alloc();
		pPacket = av_packet_alloc();
		pFrame->format = AV_PIX_FMT_YUVJ420P;
		pFrame->width = width;
		pFrame->height = height;
		// av_frame_get_buffer works out the plane sizes from the format, width and height set just
		// above.
		if (!pScale || !pFrame || !pPacket || av_frame_get_buffer(pFrame, 0) < 0)
			throw std::runtime_error("cannot make frames");
	}

	bool Write(const std::vector<uint8_t> &rgb, int64_t index)
	{
		const uint8_t *planes[1] = {rgb.data()};
		const int strides[1] = {width * 3};
		// The encoder may still hold a reference to the last picture's buffer; this gives the
		// frame a buffer of its own before it is overwritten.
		if (av_frame_make_writable(pFrame) < 0) return false;
		sws_scale(pScale, planes, strides, 0, height, pFrame->data, pFrame->linesize);
		// Counted in codec time base units, so the index must rise by one per picture to keep the
		// frame rate.
		pFrame->pts = index;
		pFrame->quality = pCodec->global_quality;
		if (avcodec_send_frame(pCodec, pFrame) < 0) return false;
		// One frame may yield no packet or several. The muxer takes over the packet's contents,
		// which leaves pPacket free for the next round.
		while (avcodec_receive_packet(pCodec, pPacket) == 0)
		{
			av_packet_rescale_ts(pPacket, pCodec->time_base, pFormat->streams[0]->time_base);
			if (av_interleaved_write_frame(pFormat, pPacket) < 0) return false;
		}
		return true;
	}

	~LibavWriter()
	{
		// A null frame tells the encoder that the input has ended, and the packets it still holds
		// must be written before the trailer.
		if (pCodec && avcodec_send_frame(pCodec, nullptr) == 0)
			while (avcodec_receive_packet(pCodec, pPacket) == 0) av_interleaved_write_frame(pFormat, pPacket);
		if (pFormat && pFormat->pb) av_write_trailer(pFormat);
		av_packet_free(&pPacket);
		av_frame_free(&pFrame);
		sws_freeContext(pScale);
		avcodec_free_context(&pCodec);
		// The file is closed after the trailer and before the context that holds its handle is
		// freed.
		if (pFormat) avio_closep(&pFormat->pb);
		avformat_free_context(pFormat);
	}
};

void LibavMjpegAviMuxer(benchmark::State &state)
{
	const Frames &frames = SampleFrames();
	// swscale warns that the full-range YUV format is deprecated, once a run.
	av_log_set_level(AV_LOG_ERROR);
	const std::string path = OutputPath("kit-bench-libav.avi");
	{
		// The inner block destroys the writer before ReportSize looks at the file. Flushing and
		// the trailer thus fall outside the timed loop, as releasing the kit's writer does.
		LibavWriter writer(path);
		int64_t next = 0;
		for (auto _ : state)
		{
			if (!writer.Write(frames.rgb[size_t(next) % frames.rgb.size()], next)) state.SkipWithError("frame refused");
			next++;
		}
	}
	ReportSize(state, path);
}

} // namespace

// Judged by wall time, so work done on other threads counts as well.
BENCHMARK(KitVideoWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavMjpegAviMuxer)->Unit(benchmark::kMillisecond)->UseRealTime();
