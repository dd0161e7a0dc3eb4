// The RTP receiver fed with datagrams sent through the core's own sockets on
// the loopback.

#include "RtpPackets.h"
#include "rtsp/NetworkTimeouts.h"
#include "rtsp/RtpReceiverInternal.h"

#include <KitTest.h>
#include <NCheck.h>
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
	// The receiver on a port it holds from the probe on: another process
	// (a second run of the suite, another program) may hold any given port.
	NResult Create(NInt serverPort)
	{
		for (NInt candidate = firstPort; candidate < firstPort + 2000; candidate += 2)
		{
			HNSocket hSocket = nullptr;
			N_CHECK(NSocketCreate(nafIPv4, nstDatagram, 0, 0, &hSocket));
			if (NSocketBindA(hSocket, nullptr, candidate) >= 0)
			{
				receiverPort = candidate;
				return RtpCreateOn(hSocket, "127.0.0.1", serverPort, 26, &hRtp);
			}
			NObjectFree(hSocket);
		}
		ADD_FAILURE() << "no free port from " << firstPort;
		return N_E_FAILED;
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
	// Where each test begins to look for a free port, so that tests running
	// side by side seldom look at the same ones.
	const NInt firstPort = 20000 + 8 * ::testing::UnitTest::GetInstance()->current_test_info()->line() % 8000;
	NInt receiverPort = 0;
};

TEST_F(RtpReceiver, ShortAndForeignDatagramsAreDropped)
{
	ASSERT_EQ(Create(0), N_OK);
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
	// The server's port is one the sender does not send from.
	ASSERT_EQ(NSocketBindA(hSender, "127.0.0.1", 0), N_OK);
	ASSERT_EQ(Create(1), N_OK);
	RtspTimeouts::SetPeerMillisecondsForTest(300);
	Send(Packet(26, false, {1}));
	Bytes packet;
	EXPECT_EQ(Take(packet), N_E_TIMEOUT);
	EXPECT_TRUE(packet.empty());
}

TEST_F(RtpReceiver, ConsecutiveErrorsEndTheThread)
{
	ASSERT_EQ(Create(0), N_OK);
	const Bytes wrong = Packet(96, false, {1});
	for (int i = 0; i < 2049; ++i) Send(wrong);
	Bytes packet;
	RtspTimeouts::SetPeerMillisecondsForTest(20000);
	EXPECT_EQ(Take(packet), N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Rtp receive error count exceeds maximum allowed errors", nullptr));
}

TEST_F(RtpReceiver, ArgumentChecks)
{
	ASSERT_EQ(Create(0), N_OK);
	NByte *p = nullptr;
	EXPECT_EQ(RtpGetPacket(hRtp, &p, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "pPacketType is NULL", "pPacketType"));
}

} // namespace

} // namespace RtpReceiverCases
