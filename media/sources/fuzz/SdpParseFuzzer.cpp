// Session descriptions as a DESCRIBE answer carries them.
#include "rtsp/Sdp.h"

#include <NErrors.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	RtspSdp::Store store;
	RtspSdp::Parse(std::string(reinterpret_cast<const char *>(data), size), store);
	NErrorClear();
	return 0;
}
