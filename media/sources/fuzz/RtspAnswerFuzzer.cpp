// RTSP answers as the client reads them: length, then the header values.
#include "rtsp/RtspAnswer.h"

#include <NErrors.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string answer(reinterpret_cast<const char *>(data), size);
	size_t length = 0;
	RtspAnswer::Length(answer, length);
	std::string value;
	RtspAnswer::HeaderValue(answer, "Session:", value);
	RtspAnswer::HeaderValue(answer, "Transport:", value);
	NErrorClear();
	return 0;
}
