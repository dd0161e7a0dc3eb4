#ifndef RTP_PACKETS_H_INCLUDED
#define RTP_PACKETS_H_INCLUDED

// Builds RTP packets byte by byte for the depacketiser and receiver tests.

#include <NTypes.h>

#include <cstdint>
#include <vector>

namespace RtpTest
{

using Bytes = std::vector<NByte>;

inline Bytes Packet(NByte payloadType, bool marker, const Bytes &payload, uint16_t sequence = 1, uint32_t timestamp = 0)
{
	Bytes packet = {0x80, static_cast<NByte>((marker ? 0x80 : 0) | payloadType), static_cast<NByte>(sequence >> 8),
		static_cast<NByte>(sequence), static_cast<NByte>(timestamp >> 24), static_cast<NByte>(timestamp >> 16),
		static_cast<NByte>(timestamp >> 8), static_cast<NByte>(timestamp), 0x12, 0x34, 0x56, 0x78};
	packet.insert(packet.end(), payload.begin(), payload.end());
	return packet;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

}

#endif
