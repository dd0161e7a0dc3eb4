// The RTP receiver fed with datagrams sent through the core's own sockets on
// the loopback.

#include "RtpPackets.h"
#include "rtsp/NetworkTimeouts.h"
#include "rtsp/RtpReceiverInternal.h"

#include <KitTest.h>
#include <NMemory.h>
#include <NObject.h>
#include <NSockets.h>
#include <cstring>
#include <gtest/gtest.h>

namespace RtpReceiverCases
{

using namespace RtpTest;

namespace
{


class RtpReceiver : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RtspTimeouts::SetPeerMillisecondsForTest(2000);
		ASSERT_EQ(NSocketCreate(nafIPv4, nstDatagram, 0, 0, &hSender), N_OK);
	}
	void TearDown() override
	{
		NObjectFree(hSender);
		if (hRtp) NObjectFree(hRtp);
		RtspTimeouts::SetPeerMillisecondsForTest(10000);
	}
	void Send(const Bytes &datagram)
	{
		NInt sent = 0;
		ASSERT_EQ(NSocketSendToA(hSender, datagram.data(), static_cast<NInt>(datagram.size()), 0, "127.0.0.1",
					  receiverPort, &sent),
			N_OK);
	}
	NResult Take(Bytes &packet)
	{
		NByte *p = nullptr;
		NInt size = 0;
		const NResult result = RtpGetPacket(hRtp, &p, &size);
		packet.assign(p, p + size);
		NFree(p);
		return result;
	}
	HNSocket hSender = nullptr;
	HRtp hRtp = nullptr;
	// Each test has its own ports, so that tests running side by side in
	// other processes never share one.
	NInt receiverPort = 6552 + 8 * ::testing::UnitTest::GetInstance()->current_test_info()->line() % 800;
};

TEST_F(RtpReceiver, ShortAndForeignDatagramsAreDropped)
{
	ASSERT_EQ(RtpCreate("127.0.0.1", receiverPort, 26, &hRtp), N_OK);
	const Bytes twelve = Packet(26, false, {});
	Send(twelve);                                  // header only
	Send(Packet(96, false, {1}));                  // other payload type
	Send(Bytes{0x40, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}); // version 1
	Send(Bytes{0x8F, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}); // 15 CSRC announced
	Send(Packet(26, true, {9}, 0x0102, 0x01020304));
	Bytes packet;
	ASSERT_EQ(Take(packet), N_OK);
	ASSERT_EQ(packet.size(), 13u);
	// Sequence number and time stamp in host order, the first two bytes as sent.
	EXPECT_EQ(packet[0], 0x80);
	EXPECT_EQ(packet[1], 0x80 | 26);
	uint16_t sequence = 0;
	uint32_t timestamp = 0;
	memcpy(&sequence, &packet[2], 2);
	memcpy(&timestamp, &packet[4], 4);
	EXPECT_EQ(sequence, 0x0102);
	EXPECT_EQ(timestamp, 0x01020304u);
	EXPECT_EQ(packet[12], 9);
}

TEST_F(RtpReceiver, ConnectedSocketTakesOnlyTheServer)
{
	ASSERT_EQ(NSocketBindA(hSender, "127.0.0.1", receiverPort + 2), N_OK);
	ASSERT_EQ(RtpCreateFrom("127.0.0.1", receiverPort, receiverPort + 4, 26, &hRtp), N_OK);
	RtspTimeouts::SetPeerMillisecondsForTest(300);
	Send(Packet(26, false, {1}));
	Bytes packet;
	EXPECT_EQ(Take(packet), N_E_TIMEOUT);
	EXPECT_TRUE(packet.empty());
}

TEST_F(RtpReceiver, ConsecutiveErrorsEndTheThread)
{
	ASSERT_EQ(RtpCreate("127.0.0.1", receiverPort, 26, &hRtp), N_OK);
	const Bytes wrong = Packet(96, false, {1});
	for (int i = 0; i < 2049; ++i) Send(wrong);
	Bytes packet;
	RtspTimeouts::SetPeerMillisecondsForTest(20000);
	EXPECT_EQ(Take(packet), N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Rtp receive error count exceeds maximum allowed errors", nullptr));
}

TEST_F(RtpReceiver, ArgumentChecks)
{
	ASSERT_EQ(RtpCreate("127.0.0.1", receiverPort, 26, &hRtp), N_OK);
	NByte *p = nullptr;
	EXPECT_EQ(RtpGetPacket(hRtp, &p, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "pPacketType is NULL", "pPacketType"));
}

} // namespace

} // namespace RtpReceiverCases
