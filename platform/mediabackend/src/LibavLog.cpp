#include "Formats.h"

extern "C"
{
#include <libavutil/log.h>
}

namespace NMediaBackend
{

void QuietLibav()
{
	// Once for the process, before the first file, decoder or scaler:
	// libav's lines would reach every program's standard error stream,
	// while each failure they tell of reaches the caller as its result.
	static const bool quiet = []
	{
		av_log_set_level(AV_LOG_QUIET);
		return true;
	}();
	static_cast<void>(quiet);
}

}
