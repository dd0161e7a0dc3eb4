// libFuzzer entry for the stored record readers: the first four bytes are the
// read flags, the rest the stored record.  A deferred read is then brought up
// to date, which parses the pending sub-records; a record that reads is saved
// again in both versions.

#include "FuzzCore.h"

#include <NFRecord.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4) return 0;
	NUInt32 flags = 0;
	memcpy(&flags, data, 4);
	// The stored bytes in a block of their own, so any read past them is seen.
	std::vector<NByte> bytes(data + 4, data + size);
	HNFRecord hRecord = nullptr;
	if (NFRecordCreateFromMemory(bytes.data(), bytes.size(), flags, nullptr, &hRecord) >= 0)
	{
		if (NFRecordUpdate(hRecord) >= 0)
		{
			NSizeType saved = 0;
			for (NUInt32 version : {0u, 0x30000000u})
				if (NFRecordGetSize(hRecord, version, &saved) >= 0)
				{
					std::vector<NByte> out(saved);
					NFRecordSaveToMemory(hRecord, out.data(), out.size(), version, &saved);
				}
		}
		NObjectFree(hRecord);
	}
	return 0;
}
