// A stream of RTP packets for both depacketisers: each input is split into
// packets by a leading length byte.
#include <NErrors.h>
#include <NObject.h>
#include <NRtp.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	HRtpDepay depays[2] = {};
	RtpJpegDepayCreate(&depays[0]);
	RtpH264DepayCreate("sprop-parameter-sets=Z0IAKOkBQHsg,aM48gA==", &depays[1]);
	std::vector<NByte> frame(1 << 16);
	size_t at = 0;
	while (at < size)
	{
		const size_t wanted = data[at++] * 4u;
		const size_t length = std::min(wanted, size - at);
		for (HRtpDepay hDepay : depays)
		{
			NInt used = 0;
			RtpDepayProcessPacket(hDepay, data + at, static_cast<NInt>(length), frame.data(),
				static_cast<NInt>(frame.size()), &used);
		}
		at += length;
	}
	for (HRtpDepay hDepay : depays) NObjectFree(hDepay);
	NErrorClear();
	return 0;
}
