// Frames from GStreamer's RTSP server, received through the client and the
// depacketisers; libjpeg decodes the JPEG ones.

#include "GstRtspServer.h"
#include "MediaSourceTestSupport.h"
#include "rtsp/NetworkTimeouts.h"

#include <NErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NRtsp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace RtspStreamCases
{

namespace
{

struct Stream
{
	HRtsp hRtsp = nullptr;
	HRtpDepay hDepay = nullptr;
	NInt width = 0, height = 0;
	~Stream()
	{
		NObjectFree(hDepay);
		NObjectFree(hRtsp);
	}
	// The first `count` frames; every packet of the stream goes through the
	// depacketiser.
	std::vector<std::vector<NByte>> Frames(const char *url, int count)
	{
		std::vector<std::vector<NByte>> frames;
		EXPECT_EQ(RtspCreate(url, &hRtsp), N_OK);
		MediaSession *pSession = nullptr;
		EXPECT_EQ(RtspGetMediaSession(hRtsp, &pSession), N_OK);
		if (!pSession || pSession->mediaCount < 1) return frames;
		const RtpPayloadFormat &format = *pSession->arMedia[0];
		EXPECT_EQ(RtpDepayCreate(format.szCodecName, format.szFormatParameters, &hDepay), N_OK);
		EXPECT_EQ(RtspSetup(hRtsp, nullptr), N_OK);
		EXPECT_EQ(RtspPlay(hRtsp, nullptr), N_OK);
		std::vector<NByte> frame(1 << 20);
		for (int packets = 0; packets < 5000 && static_cast<int>(frames.size()) < count; ++packets)
		{
			NByte *packet = nullptr;
			NInt size = 0, used = 0;
			if (RtspGetPacket(hRtsp, &packet, &size) != N_OK) break;
			const NResult result = RtpDepayProcessPacket(hDepay, packet, size, frame.data(), (NInt)frame.size(), &used);
			NFree(packet);
			if (result == N_OK && used > 0) frames.emplace_back(frame.begin(), frame.begin() + used);
		}
		RtpDepayGetSize(hDepay, &width, &height);
		return frames;
	}
};

TEST(RtspStream, JpegFramesDecodeAt320x240)
{
	GstServer server("jpeg");
	ASSERT_NE(server.port_, 0);
	Stream stream;
	const auto frames = stream.Frames(server.Url().c_str(), 3);
	ASSERT_EQ(frames.size(), 3u);
	for (const auto &frame : frames) MediaSourceTest::ExpectJpegPicture(frame, 320, 240);
	EXPECT_EQ(stream.width, 320);
	EXPECT_EQ(stream.height, 240);
}

TEST(RtspStream, H264UnitsCarryTheParameterSets)
{
	GstServer server("h264");
	ASSERT_NE(server.port_, 0);
	Stream stream;
	const auto units = stream.Frames(server.Url().c_str(), 5);
	ASSERT_EQ(units.size(), 5u);
	// The SPS of the description gives the size; the first output starts
	// with it.
	EXPECT_EQ(stream.width, 320);
	EXPECT_EQ(stream.height, 240);
	ASSERT_GT(units[0].size(), 5u);
	EXPECT_EQ(memcmp(units[0].data(), "\0\0\0\1", 4), 0);
	EXPECT_EQ(units[0][4] & 0x1F, 7);
}

} // namespace

} // namespace RtspStreamCases
