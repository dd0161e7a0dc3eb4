/*
 * Finds the payload bytes inside one RTP packet without copying; a packet whose lengths do not add
 * up leaves ok unset.
 */
#include "Depayers.h"

namespace RtpDepayers
{

// RFC 3550 5.1 and 5.3.1: extension words and padding are not payload.
Payload PayloadOf(const NByte *packet, size_t size) noexcept
{
	Payload payload;
	if (!packet || size < 12) return payload;
	size_t offset = 12 + 4 * static_cast<size_t>(packet[0] & 0x0F);
	if (offset > size) return payload;
	if (packet[0] & 0x10)
	{
		if (size - offset < 4) return payload;
		// The extension length counts 32-bit words after its own 4-byte header: first byte 0x92
		// and length 1 give 12 + 8, then 28.
		offset += 4 + 4 * ((static_cast<size_t>(packet[offset + 2]) << 8) | packet[offset + 3]);
		if (offset > size) return payload;
	}
	size_t end = size;
	if (packet[0] & 0x20)
	{
		size_t padding = packet[size - 1];
		if (padding == 0 || padding > end - offset) return payload;
		end -= padding;
	}
	payload.data = packet + offset;
	payload.size = end - offset;
	payload.marker = (packet[1] & 0x80) != 0;
	payload.ok = true;
	return payload;
}

}
