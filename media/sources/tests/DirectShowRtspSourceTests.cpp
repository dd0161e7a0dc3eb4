// The RTSP push source on its own: its one media type from the description,
// and the samples its pin delivers into a test renderer, timed from the RTP
// clock, from a scripted server and from GStreamer's server.

#include "DirectShowFramework.h"
#include "DirectShowLiveSource.h"
#include "GstRtspServer.h"
#include "HeapPeak.h"
#include "MediaSourceTestSupport.h"
#include "ScriptedRtspServer.h"
#include "VideoWriterTestSupport.h"
#include "rtsp/NetworkTimeouts.h"

#include <KitScratchFolder.h>
#include <KitTest.h>
#include <NDirectShowBaseClasses.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace DirectShowRtspSourceCases
{

namespace
{

constexpr CLSID CLSID_TestSink = {0x5EB1C0DE, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

struct Sample
{
	std::vector<BYTE> bytes;
	REFERENCE_TIME start = -1, stop = -1;
	bool sync = false;
	std::chrono::steady_clock::time_point arrived;
};

// The test pin: a renderer that keeps every sample as it comes.
class Sink final : public CBaseRenderer
{
public:
	Sink(HRESULT *phr) : CBaseRenderer(CLSID_TestSink, u"Test sink", nullptr, phr) {}

	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		return pmt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL;
	}
	HRESULT ShouldDrawSampleNow(IMediaSample *, REFERENCE_TIME *, REFERENCE_TIME *) override { return S_OK; }
	HRESULT DoRenderSample(IMediaSample *pSample) override
	{
		Sample sample;
		BYTE *data = nullptr;
		pSample->GetPointer(&data);
		sample.bytes.assign(data, data + pSample->GetActualDataLength());
		pSample->GetTime(&sample.start, &sample.stop);
		sample.sync = pSample->IsSyncPoint() == S_OK;
		sample.arrived = std::chrono::steady_clock::now();
		std::lock_guard<std::mutex> lock(mutex_);
		samples_.push_back(std::move(sample));
		arrived_.notify_all();
		return S_OK;
	}
	// The first count samples, fewer when they do not come within 60 s.
	std::vector<Sample> Take(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return samples_.size() >= count; });
		return {samples_.begin(), samples_.begin() + std::min(count, samples_.size())};
	}

private:
	std::mutex mutex_;
	std::condition_variable arrived_;
	std::vector<Sample> samples_;
};

IPin *FirstPin(IBaseFilter *filter)
{
	NComPtr<IEnumPins> pins;
	EXPECT_EQ(filter->EnumPins(pins.Put()), S_OK);
	IPin *pin = nullptr;
	EXPECT_EQ(pins->Next(1, &pin, nullptr), S_OK);
	return pin;
}

// The push source for a URL and what it tells the graph before connecting.
struct LiveSource
{
	NComPtr<IBaseFilter> filter;
	NComPtr<IDirectShowLiveSource> live;
};

LiveSource Open(const std::string &url)
{
	LiveSource source;
	IBaseFilter *filter = nullptr;
	EXPECT_EQ(DirectShowRTSPSourceFilterCreate(std::u16string(url.begin(), url.end()).c_str(), &filter), N_OK)
		<< url << " " << KitTest::ErrorMessage(NErrorGetLast());
	if (!filter) return source;
	source.filter = NComPtr<IBaseFilter>(filter);
	EXPECT_EQ(source.filter.As(source.live), S_OK);
	return source;
}

// The push source for a URL connected to a test sink and running: the
// samples it delivers.
std::vector<Sample> Play(const std::string &url, size_t count, AM_MEDIA_TYPE *pType = nullptr)
{
	IBaseFilter *filter = nullptr;
	EXPECT_EQ(DirectShowRTSPSourceFilterCreate(std::u16string(url.begin(), url.end()).c_str(), &filter), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast());
	if (!filter) return {};
	NComPtr<IBaseFilter> source(filter);
	HRESULT hr = S_OK;
	NComPtr<Sink> sink(new Sink(&hr));
	NComPtr<IPin> output(FirstPin(source.Get())), input(FirstPin(sink.Get()));
	EXPECT_EQ(output->Connect(input.Get(), nullptr), S_OK);
	if (pType)
	{
		EXPECT_EQ(output->ConnectionMediaType(pType), S_OK);
	}
	EXPECT_EQ(sink->Run(0), S_OK);
	EXPECT_EQ(source->Run(0), S_OK);
	std::vector<Sample> samples = sink->Take(count);
	EXPECT_EQ(source->Stop(), S_OK);
	EXPECT_EQ(sink->Stop(), S_OK);
	output->Disconnect();
	input->Disconnect();
	return samples;
}

} // namespace

// The push source's one type, from the description alone: the first video
// entry a depacketiser takes, past an audio entry; its size from the
// description, else the parameter sets, else 320 x 240.
TEST(DirectShowRtspSource, FirstVideoStreamWithItsSizeAndRate)
{
	struct Case
	{
		const char *mode;
		LONG width, height;
		REFERENCE_TIME duration;
		BOOL known;
		const char *subtype, *compression;
	} cases[] = {{"audiofirst", 320, 240, 333667, FALSE, "MJPG", "MJPG"},
		{"sized", 640, 480, 400000, TRUE, "MJPG", "MJPG"}, {"h264second", 320, 240, 400000, TRUE, "AVC1", "H264"},
		// 16000 x 12000 is more than RTP/JPEG can carry: not believed.
		{"huge", 320, 240, 400000, FALSE, "MJPG", "MJPG"}};
	for (const Case &c : cases)
	{
		ScriptedRtspServer server(c.mode);
		const LiveSource source = Open(server.Url());
		ASSERT_TRUE(source.live);
		EXPECT_EQ(source.live->IsFormatKnown(), c.known) << c.mode;
		NComPtr<IPin> pin(FirstPin(source.filter.Get()));
		PIN_INFO info{};
		ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
		info.pFilter->Release();
		EXPECT_EQ(std::u16string(info.achName), u"DShow RTSP Source Pin");
		NComPtr<IEnumMediaTypes> types;
		ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
		AM_MEDIA_TYPE *type = nullptr;
		ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
		const auto fourCC = [](const char *s) { return MakeFourCC(s[0], s[1], s[2], s[3]); };
		EXPECT_EQ(type->subtype, FourCCGuid(fourCC(c.subtype))) << c.mode;
		EXPECT_EQ(type->formattype, FORMAT_VideoInfo2);
		ASSERT_EQ(type->cbFormat, sizeof(VIDEOINFOHEADER2));
		auto *header = reinterpret_cast<const VIDEOINFOHEADER2 *>(type->pbFormat);
		EXPECT_EQ(header->AvgTimePerFrame, c.duration) << c.mode;
		EXPECT_EQ(header->bmiHeader.biWidth, c.width) << c.mode;
		EXPECT_EQ(header->bmiHeader.biHeight, c.height) << c.mode;
		EXPECT_EQ(header->bmiHeader.biCompression, fourCC(c.compression)) << c.mode;
		EXPECT_EQ(header->dwPictAspectRatioX, 4u);
		EXPECT_EQ(header->dwBitRate, 304018u);
		DeleteMediaType(type);
	}
}

// Durations follow the RTP clock across its wrap; a step back or a jump of
// more than ten seconds gets the description's frame duration (50 a second
// here) and leaves the previous time stamp in place; each sample starts one
// unit after the previous one ends.
TEST(DirectShowRtspSource, SamplesAreTimedFromTheRtpClock)
{
	ScriptedRtspServer server("timed");
	// The server sends seven frames and then nothing: the stop does not
	// wait for an eighth.
	const std::vector<Sample> samples = Play(server.Url(), 7);
	const REFERENCE_TIME expected[][2] = {{0, 200000}, {200001, 600001}, {600002, 1000002}, {1000003, 1200003},
		{1200004, 1400004}, {1400005, 2400005}, {2400006, 102400006}};
	ASSERT_EQ(samples.size(), std::size(expected));
	for (size_t i = 0; i < samples.size(); ++i)
	{
		EXPECT_EQ(samples[i].start, expected[i][0]) << "sample " << i;
		EXPECT_EQ(samples[i].stop, expected[i][1]) << "sample " << i;
		EXPECT_TRUE(samples[i].sync);
	}
}

// Samples hold a picture's worth of bytes (w x h x 3 / 2): a 1920x1080 key
// frame larger than the 262,140 bytes of a small picture's sample does not
// end the stream.
TEST(DirectShowRtspSource, HdKeyFramesFitTheirSamples)
{
	ScriptedRtspServer server("hd");
	AM_MEDIA_TYPE type{};
	const std::vector<Sample> samples = Play(server.Url(), 2, &type);
	EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader.biWidth, 1920);
	FreeMediaType(&type);
	ASSERT_EQ(samples.size(), 2u);
	for (const Sample &sample : samples)
	{
		ASSERT_GT(sample.bytes.size(), 600000u);
		EXPECT_EQ(sample.bytes[sample.bytes.size() - 2], 0xFF);
		EXPECT_EQ(sample.bytes.back(), 0xD9);
	}
}

// Parameter sets of H.264's largest picture (8192x4352) set aside no
// picture's worth for each of the 20 samples: they hold what the packets
// carry, the first unit with the parameter sets before it.
TEST(DirectShowRtspSource, SamplesHoldWhatThePacketsCarry)
{
	ScriptedRtspServer server("h264limit");
	MediaSourceTest::HeapPeak peak;
	AM_MEDIA_TYPE type{};
	const std::vector<Sample> samples = Play(server.Url(), 3, &type);
	EXPECT_LT(peak.Bytes(), size_t(100) << 20);
	EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader.biWidth, 8192);
	EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader.biHeight, 4352);
	FreeMediaType(&type);
	ASSERT_EQ(samples.size(), 3u);
	for (size_t i = 0; i < samples.size(); ++i)
	{
		ASSERT_GE(samples[i].bytes.size(), 1004u);
		const std::vector<BYTE> unit(samples[i].bytes.end() - 1004, samples[i].bytes.end());
		EXPECT_EQ(std::vector<BYTE>(unit.begin(), unit.begin() + 5), (std::vector<BYTE>{0, 0, 0, 1, 0x65}));
		EXPECT_EQ(unit.back(), static_cast<BYTE>(i));
	}
	EXPECT_GT(samples[0].bytes.size(), 1004u);
	EXPECT_EQ(samples[1].bytes.size(), 1004u);
}

// The units of one H.264 picture (one RTP time stamp, the last with the
// marker bit) make one sample, each after its start code; a picture whose
// marker packet was lost ends where the next picture's first unit comes,
// and that unit starts the next sample.  The pictures are 50 ms apart, so a
// sample given the pin's 40 ms default duration shows.
TEST(DirectShowRtspSource, SamplesHoldWholePicturesOfUnits)
{
	ScriptedRtspServer server("h264units");
	const std::vector<Sample> samples = Play(server.Url(), 4);
	ASSERT_EQ(samples.size(), 4u);
	const auto units = [](std::initializer_list<std::pair<BYTE, std::pair<char, size_t>>> list) {
		std::vector<BYTE> bytes;
		for (const auto &[header, body] : list)
		{
			bytes.insert(bytes.end(), {0, 0, 0, 1, header});
			bytes.insert(bytes.end(), body.second, static_cast<BYTE>(body.first));
		}
		return bytes;
	};
	const std::vector<BYTE> first = units({{0x65, {'a', 10}}, {0x65, {'b', 20}}});
	ASSERT_GT(samples[0].bytes.size(), first.size());
	// The parameter sets of the description come before the first picture.
	EXPECT_EQ(std::vector<BYTE>(samples[0].bytes.end() - static_cast<std::ptrdiff_t>(first.size()),
				  samples[0].bytes.end()),
		first);
	EXPECT_EQ(samples[1].bytes, units({{0x41, {'c', 30}}, {0x41, {'d', 40}}}));
	EXPECT_EQ(samples[2].bytes, units({{0x41, {'e', 50}}}));
	EXPECT_EQ(samples[3].bytes, units({{0x41, {'f', 60}}, {0x41, {'g', 70}}}));
	for (size_t i = 1; i < samples.size(); ++i)
		EXPECT_EQ(samples[i].stop - samples[i].start, 500000) << "sample " << i;
}

// Without "a=x-dimensions:" the size comes from the packet headers a
// preroll reads; it succeeds at the second whole frame and fails when 1024
// packets complete none.
TEST(DirectShowRtspSource, PrerollLearnsTheSizeFromThePackets)
{
	struct Case
	{
		const char *mode;
		NResult result;
		BOOL known;
		LONG width;
	} cases[] = {{"timed", N_OK, TRUE, 160}, {"nomarker", N_E_FAILED, TRUE, 160}};
	for (const Case &c : cases)
	{
		ScriptedRtspServer server(c.mode);
		const LiveSource source = Open(server.Url());
		ASSERT_TRUE(source.live);
		EXPECT_FALSE(source.live->IsFormatKnown());
		EXPECT_EQ(source.live->Preroll(), c.result) << c.mode;
		if (c.result < 0)
		{
			EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Failed to preroll data");
		}
		EXPECT_EQ(source.live->IsFormatKnown(), c.known) << c.mode;
		NComPtr<IPin> pin(FirstPin(source.filter.Get()));
		NComPtr<IEnumMediaTypes> types;
		ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
		AM_MEDIA_TYPE *type = nullptr;
		ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
		EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2 *>(type->pbFormat)->bmiHeader.biWidth, c.width) << c.mode;
		DeleteMediaType(type);
	}
}

// A packet with a 4-byte payload and a first packet asking for tables it
// does not carry each cost their own frame (the rest of that frame is
// passed over); the frames around them play.  The durations show which
// frames came: 0, 2, 4 and 5 of six, 0.1 s apart.
TEST(DirectShowRtspSource, ABrokenPacketCostsItsFrameOnly)
{
	ScriptedRtspServer server("broken");
	const std::vector<Sample> samples = Play(server.Url(), 4);
	const REFERENCE_TIME durations[] = {400000, 2000000, 2000000, 1000000};
	ASSERT_EQ(samples.size(), std::size(durations));
	for (size_t i = 0; i < samples.size(); ++i)
	{
		EXPECT_EQ(samples[i].stop - samples[i].start, durations[i]) << "sample " << i;
		ASSERT_GE(samples[i].bytes.size(), 2u);
		EXPECT_EQ(samples[i].bytes[0], 0xFF);
		EXPECT_EQ(samples[i].bytes[1], 0xD8);
	}
}

// A server that never answers keep-alives (sent every 0.3 s here) while it
// streams ten pictures a second: no sample waits for an answer (a waiting
// keep-alive would hold one for the whole 6 s peer wait).
TEST(DirectShowRtspSource, UnansweredKeepAlivesDoNotHoldTheFrames)
{
	ScriptedRtspServer server("slowkeepalive");
	RtspTimeouts::SetPeerMillisecondsForTest(6000);
	RtspTimeouts::SetKeepAliveMillisecondsForTest(300);
	const std::vector<Sample> samples = Play(server.Url(), 30);
	RtspTimeouts::SetKeepAliveMillisecondsForTest(5000);
	RtspTimeouts::SetPeerMillisecondsForTest(10000);
	ASSERT_EQ(samples.size(), 30u);
	std::chrono::steady_clock::duration longest{};
	for (size_t i = 1; i < samples.size(); ++i) longest = std::max(longest, samples[i].arrived - samples[i - 1].arrived);
	EXPECT_LT(longest, std::chrono::seconds(3));
	size_t keepAlives = 0;
	for (const std::string &request : server.Requests())
		keepAlives += request.rfind("OPTIONS ", 0) == 0 && request.find("Session: abc123") != std::string::npos;
	EXPECT_GE(keepAlives, 3u);
}

// One packet of a picture that never ends, every 0.3 s, each within the
// packet wait: the preroll gives up at its bound (here 2 s; 1024 packets
// would take five minutes).
TEST(DirectShowRtspSource, PrerollGivesUpAtItsBound)
{
	ScriptedRtspServer server("unfinished");
	const LiveSource source = Open(server.Url());
	ASSERT_TRUE(source.live);
	RtspTimeouts::SetCallMillisecondsForTest(2000);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(source.live->Preroll(), N_E_TIMEOUT);
	const auto took = std::chrono::steady_clock::now() - start;
	RtspTimeouts::SetCallMillisecondsForTest(10000);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "No picture came from the RTSP stream in time");
	EXPECT_LT(took, std::chrono::seconds(15));
}

// GStreamer's server at 25 frames a second: JPEG pictures libjpeg decodes,
// timed 0-400,000, 400,001-800,001, ...; H.264 units that libavcodec
// decodes.
TEST(DirectShowRtspSource, GStreamerFramesDecodeAt320x240)
{
	const auto play = [](const char *codec, size_t count, DWORD subtype)
	{
		GstServer server(codec);
		EXPECT_NE(server.port_, 0);
		AM_MEDIA_TYPE type{};
		std::vector<Sample> samples = Play(server.Url(), count, &type);
		EXPECT_EQ(type.subtype, FourCCGuid(subtype)) << codec;
		FreeMediaType(&type);
		EXPECT_EQ(samples.size(), count) << codec;
		return samples;
	};
	const std::vector<Sample> pictures = play("jpeg", 5, MakeFourCC('M', 'J', 'P', 'G'));
	for (size_t i = 0; i < pictures.size(); ++i)
	{
		SCOPED_TRACE("JPEG sample " + std::to_string(i));
		EXPECT_EQ(pictures[i].start, REFERENCE_TIME(i) * 400001);
		EXPECT_EQ(pictures[i].stop, REFERENCE_TIME(i) * 400001 + 400000);
		MediaSourceTest::ExpectJpegPicture(pictures[i].bytes, 320, 240);
	}
	const std::vector<Sample> samples = play("h264", 40, MakeFourCC('A', 'V', 'C', '1'));
	ASSERT_EQ(samples.size(), 40u);
	// Each sample holds the NAL units of one picture in Annex B form, the
	// first with the parameter sets: one first slice (first macroblock 0: a
	// leading 1 bit) a sample, however many slices the encoder cut it into;
	// libavcodec decodes every picture from the first IDR slice on.
	KitTest::ScratchFolder scratch;
	const std::string path = scratch.Path("stream.h264");
	std::ofstream out(path, std::ios::binary);
	bool key = false;
	size_t decodable = 0;
	for (size_t i = 0; i < samples.size(); ++i)
	{
		const std::vector<BYTE> &unit = samples[i].bytes;
		ASSERT_GE(unit.size(), 5u);
		EXPECT_EQ(std::string(unit.begin(), unit.begin() + 4), std::string("\0\0\0\1", 4)) << "sample " << i;
		size_t firstSlices = 0, slices = 0;
		for (size_t at = 0; at + 4 < unit.size(); ++at)
		{
			if (unit[at] != 0 || unit[at + 1] != 0 || unit[at + 2] != 1) continue;
			const int nalType = unit[at + 3] & 0x1F;
			key = key || nalType == 5;
			slices += nalType == 1 || nalType == 5;
			firstSlices += (nalType == 1 || nalType == 5) && (unit[at + 4] & 0x80);
		}
		EXPECT_EQ(firstSlices, 1u) << "sample " << i << " of " << slices << " slices";
		if (key) decodable += firstSlices;
		out.write(reinterpret_cast<const char *>(unit.data()), std::streamsize(unit.size()));
	}
	out.close();
	ASSERT_GT(decodable, 1u);
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v error -count_frames -select_streams v:0 "
		"-show_entries stream=width,height,nb_read_frames -of default=noprint_wrappers=1 -f h264 '" + path + "'");
	EXPECT_EQ(probe.status, 0);
	EXPECT_EQ(probe.Text(), "width=320\nheight=240\nnb_read_frames=" + std::to_string(decodable) + "\n");
}

} // namespace DirectShowRtspSourceCases
