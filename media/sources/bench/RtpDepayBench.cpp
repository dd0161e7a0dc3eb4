// 640 x 480 Motion JPEG and H.264 as an RTSP camera sends them: RTP packets
// through the depacketisers, next to libavcodec decoding the same pictures,
// in the same run.  Depacketising should cost a small part of decoding.

#include <NCore.h>
#include <NErrors.h>
#include <NObject.h>
#include <NRtp.h>

#include <benchmark/benchmark.h>

// Each test clip is encoded by ffmpeg, read into memory and cut up twice: into whole pictures for
// the decoder and into RTP packets for the depacketiser. Mjpeg() and H264() do this once, on first
// use, and keep the result in a static that both benchmarks of a codec share. That first call
// comes before the timed loop, so encoding and packetising stay out of the figures. Both loops
// count what comes out and throw when the number differs from what the stream holds, so a fast but
// incomplete run gives no result.
extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <algorithm>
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

using Bytes = std::vector<uint8_t>;

// Limits the coded bytes in a packet; the RTP header and the JPEG or fragment headers come on top
// of it.
constexpr size_t maxPayload = 1400;
constexpr int frames = 25;

// Also starts the core: both streams are built through here, so it is up before Depacketise
// creates its first object. The process id in the path keeps parallel runs apart.
Bytes MakeClip(const std::string &encoder, const std::string &extension)
{
	if (NCoreInit() < 0) throw std::runtime_error("no core");
	const std::string path =
		(std::filesystem::temp_directory_path() / ("depay-bench-" + std::to_string(getpid()) + extension)).string();
	const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
		std::to_string(frames) + " " + encoder + " '" + path + "'";
	if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
	std::ifstream in(path, std::ios::binary);
	Bytes clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	std::filesystem::remove(path);
	return clip;
}

Bytes RtpPacket(uint8_t payloadType, bool marker, uint16_t sequence, const Bytes &payload)
{
	// Version 2 without padding, extension or sources; the marker is the top bit of the second
	// byte. The sequence number is big-endian, and the timestamp stays 0 in every packet.
	const uint8_t header[12] = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType),
		static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence), 0, 0, 0, 0, 1, 2, 3, 4};
	// Made at its full size at once: GCC 12 takes the growth of a
	// 12-byte vector for a copy past its end.
	Bytes packet(sizeof header + payload.size());
	std::copy(std::begin(header), std::end(header), packet.begin());
	std::copy(payload.begin(), payload.end(), packet.begin() + sizeof header);
	return packet;
}

// The length counts its own two bytes but not the two of the marker, so the next segment starts at
// at + 2 + length.
size_t SegmentLength(const Bytes &b, size_t at)
{
	return size_t(b[at + 2]) << 8 | b[at + 3];
}

struct Stream
{
	std::vector<Bytes> pictures; // what the decoder takes, one per frame
	std::vector<Bytes> packets;	 // what the depacketiser takes
	size_t outputs = 0;			 // what it gives: pictures, or NAL units
	std::string parameters;		 // the description's format parameters
};

// Pictures from ffmpeg's default Huffman tables (the ones RTP JPEG implies),
// sent as RFC 2435 type 1 with their quantisation tables in band.
const Stream &Mjpeg()
{
	static const Stream stream = []
	{
		Stream s;
		const Bytes clip = MakeClip("-pix_fmt yuvj420p -q:v 3 -huffman default -f mjpeg", ".mjpeg");
		uint16_t sequence = 0;
		for (size_t at = 0; at + 4 < clip.size();)
		{
			const size_t start = at;
			Bytes tables;
			// Steps over the start-of-image marker, which has no length field.
			at += 2;
			size_t scan = 0;
			while (!scan)
			{
				const uint8_t marker = clip.at(at + 1);
				const size_t length = SegmentLength(clip, at);
				// A table is one byte of precision and number, then 64 values, hence the step of
				// 65. A segment with two tables has length 132, and t takes at + 4 and at + 69.
				if (marker == 0xDB)
					for (size_t t = at + 4; t < at + 2 + length; t += 65) tables.insert(tables.end(), &clip[t + 1], &clip[t + 65]);
				if (marker == 0xDA) scan = at + 2 + length;
				at += 2 + length;
			}
			// Inside the scan a 0xFF data byte is followed by a stuffed 0, so FF D9 can only be
			// the end of the image. The decoder's picture includes that marker, the packets stop
			// before it.
			size_t end = scan;
			while (!(clip.at(end) == 0xFF && clip.at(end + 1) == 0xD9)) ++end;
			at = end + 2;
			s.pictures.emplace_back(clip.begin() + start, clip.begin() + at);
			// ffmpeg writes one table when luminance and chrominance share it.
			if (tables.size() == 64) tables.insert(tables.end(), tables.begin(), tables.end());
			if (tables.size() != 128) throw std::runtime_error("unexpected quantisation tables");
			for (size_t offset = 0; scan + offset < end; offset += maxPayload)
			{
				// The JPEG header: a 24-bit offset into the scan, type 1, Q 255 for tables carried
				// in band, and the size in blocks of 8 pixels (80 x 60).
				Bytes payload = {0, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset), 1, 255, 640 / 8, 480 / 8};
				if (offset == 0)
				{
					// The table header: 8-bit precision and a length of 128 bytes. Only the packet
					// at offset 0 carries the tables.
					payload.insert(payload.end(), {0, 0, 0, 128});
					payload.insert(payload.end(), tables.begin(), tables.end());
				}
				// A scan of 3000 bytes goes out as 1400, 1400 and 200, with the marker on the
				// last.
				const size_t count = std::min(maxPayload, end - scan - offset);
				payload.insert(payload.end(), clip.begin() + scan + offset, clip.begin() + scan + offset + count);
				s.packets.push_back(RtpPacket(26, scan + offset + count == end, sequence++, payload));
			}
		}
		s.outputs = s.pictures.size();
		return s;
	}();
	return stream;
}

std::string Base64(const uint8_t *p, size_t n)
{
	static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	for (size_t i = 0; i < n; i += 3)
	{
		const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? p[i + 1] << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
		// With one byte left, i is n - 1, so k = 0 and 1 give digits and two '=' follow; with two
		// bytes left, three digits and one '='.
		for (size_t k = 0; k < 4; ++k) text += i + k <= n ? digits[v >> (18 - 6 * k) & 63] : '=';
	}
	return text;
}

// One slice a picture: each coded slice ends an access unit.  Units larger
// than a packet go as FU-A fragments, the rest as single units; the
// depacketiser gives each unit as it completes.
const Stream &H264()
{
	static const Stream stream = []
	{
		Stream s;
		const Bytes clip = MakeClip("-c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264", ".h264");
		std::vector<std::pair<size_t, size_t>> units;
		for (size_t at = 0; at + 3 < clip.size(); ++at)
			if (clip[at] == 0 && clip[at + 1] == 0 && clip[at + 2] == 1)
			{
				// A zero just before the start code belongs to its four-byte form, not to the unit
				// before. The last unit keeps the clip's end set below.
				if (!units.empty()) units.back().second = at - (clip[at - 1] == 0 ? 1 : 0);
				units.emplace_back(at + 3, clip.size());
				at += 2;
			}
		std::string sps, pps;
		Bytes picture;
		uint16_t sequence = 0;
		for (auto [begin, end] : units)
		{
			const uint8_t header = clip[begin];
			const int type = header & 0x1F;
			// Only the first parameter sets go into the description, but every one is still sent
			// as a packet and counted as an output.
			if (type == 7 && sps.empty()) sps = Base64(&clip[begin], end - begin);
			if (type == 8 && pps.empty()) pps = Base64(&clip[begin], end - begin);
			picture.insert(picture.end(), {0, 0, 0, 1});
			picture.insert(picture.end(), clip.begin() + begin, clip.begin() + end);
			// Types 1 and 5 are coded slices. Units before a slice, such as parameter sets, join
			// that slice's picture.
			const bool last = type == 1 || type == 5;
			++s.outputs;
			if (end - begin <= maxPayload)
				s.packets.push_back(RtpPacket(96, last, sequence++, Bytes(clip.begin() + begin, clip.begin() + end)));
			else
				for (size_t at = begin + 1; at < end; at += maxPayload)
				{
					const size_t count = std::min(maxPayload, end - at);
					// The unit's own header byte is not sent but split over two: its upper three
					// bits with type 28, then the start and end flags with the real type. For
					// header 0x65 in three fragments these are 7C 85, 7C 05 and 7C 45.
					Bytes payload = {uint8_t((header & 0xE0) | 28),
						uint8_t((at == begin + 1 ? 0x80 : 0) | (at + count == end ? 0x40 : 0) | type)};
					payload.insert(payload.end(), clip.begin() + at, clip.begin() + at + count);
					s.packets.push_back(RtpPacket(96, last && at + count == end, sequence++, payload));
				}
			if (last)
			{
				s.pictures.push_back(std::move(picture));
				// A moved-from vector has no specified content, so it is cleared before the next
				// picture.
				picture.clear();
			}
		}
		s.parameters = "packetization-mode=1;sprop-parameter-sets=" + sps + "," + pps;
		return s;
	}();
	return stream;
}

size_t Size(const std::vector<Bytes> &pieces)
{
	size_t size = 0;
	for (const Bytes &piece : pieces) size += piece.size();
	return size;
}

// One depacketiser serves all iterations, so the sequence numbers jump back to 0 whenever the
// packets are replayed, and the output count must still match.
void Depacketise(benchmark::State &state, const char *codec, const Stream &stream)
{
	HRtpDepay hDepay = nullptr;
	if (RtpDepayCreate(codec, stream.parameters.c_str(), &hDepay) < 0) throw std::runtime_error("no depacketiser");
	Bytes frame(4 << 20);
	for (auto _ : state)
	{
		int complete = 0;
		for (const Bytes &packet : stream.packets)
		{
			NInt used = 0;
			if (RtpDepayProcessPacket(hDepay, packet.data(), NInt(packet.size()), frame.data(), NInt(frame.size()), &used) < 0)
				throw std::runtime_error("depacketising failed");
			// A packet that completes nothing leaves used at 0, as the first fragments of a unit
			// do.
			complete += used > 0;
		}
		if (complete != int(stream.outputs)) throw std::runtime_error("frames lost");
		benchmark::DoNotOptimize(frame.data());
	}
	NObjectFree(hDepay);
	// Counts pictures even for H.264, where outputs are units, so the rate compares directly with
	// Decode's.
	state.SetItemsProcessed(state.iterations() * stream.pictures.size());
	state.counters["pictureBytes"] = double(Size(stream.pictures)) / double(stream.pictures.size());
}

void Decode(benchmark::State &state, AVCodecID codecId, const Stream &stream)
{
	const AVCodec *codec = avcodec_find_decoder(codecId);
	AVCodecContext *context = avcodec_alloc_context3(codec);
	// One thread keeps the decoding time comparable with the single-threaded depacketising.
	context->thread_count = 1;
	if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("no decoder");
	AVPacket *packet = av_packet_alloc();
	AVFrame *frame = av_frame_alloc();
	for (auto _ : state)
	{
		size_t decoded = 0;
		auto drain = [&]
		{
			while (avcodec_receive_frame(context, frame) == 0)
			{
				++decoded;
				av_frame_unref(frame);
			}
		};
		for (const Bytes &picture : stream.pictures)
		{
			// The packet only borrows the stream's bytes: it has no buffer reference, so freeing
			// it leaves them alone.
			packet->data = const_cast<uint8_t *>(picture.data());
			packet->size = int(picture.size());
			if (avcodec_send_packet(context, packet) < 0) throw std::runtime_error("decoding failed");
			// Taking the frames after every packet keeps the decoder from refusing the next one
			// because its output is full.
			drain();
		}
		// The null packet brings out frames the decoder still holds. It then accepts no more input
		// until the flush, which the next iteration depends on.
		avcodec_send_packet(context, nullptr);
		drain();
		avcodec_flush_buffers(context);
		if (decoded != stream.pictures.size()) throw std::runtime_error("pictures lost");
	}
	av_frame_free(&frame);
	av_packet_free(&packet);
	avcodec_free_context(&context);
	state.SetItemsProcessed(state.iterations() * stream.pictures.size());
}

void BM_DepacketiseMjpeg(benchmark::State &state)
{
	Depacketise(state, "JPEG", Mjpeg());
}
void BM_DecodeMjpeg(benchmark::State &state)
{
	Decode(state, AV_CODEC_ID_MJPEG, Mjpeg());
}
void BM_DepacketiseH264(benchmark::State &state)
{
	Depacketise(state, "H264", H264());
}
void BM_DecodeH264(benchmark::State &state)
{
	Decode(state, AV_CODEC_ID_H264, H264());
}

}

BENCHMARK(BM_DepacketiseMjpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeMjpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepacketiseH264)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeH264)->Unit(benchmark::kMicrosecond);
