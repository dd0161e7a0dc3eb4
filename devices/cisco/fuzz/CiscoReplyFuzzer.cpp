// The camera's HTTP reply as it may come: cut into receives of the sizes
// the first byte picks, read up to its length, then parsed as a login.

#include "CiscoHttp.h"

#include <NCore.h>
#include <NErrors.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (NCoreInit() < 0) abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	if (size == 0) return 0;
	const size_t step = data[0] % 64 + 1;
	CiscoReply reply;
	bool complete = false;
	NResult result = N_OK;
	for (size_t at = 1; at < size && !complete && result >= 0; at += step)
	{
		const size_t count = std::min(step, size - at);
		result = reply.Add(reinterpret_cast<const char *>(data + at), count, &complete);
		if (result >= 0 && !complete && reply.Wanted() == 0) abort();
	}
	if (reply.Text().size() > CiscoReply::maxLength) abort();
	std::string session;
	if (CiscoParseLoginReply(reply.Text(), &session) >= 0 && session.empty()) abort();
	NErrorClear();
	return 0;
}
