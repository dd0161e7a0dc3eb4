// libFuzzer entry for the face, iris and voice record readers: a record that reads
// saves, and what it saves reads back and saves to the same bytes.

#include "FuzzCore.h"

#include <NERecord.h>
#include <NLRecord.h>
#include <NSRecord.h>

#include <cstdlib>
#include <vector>

namespace
{

template <typename TCreate, typename TSave>
void RoundTrip(const std::vector<NByte> &bytes, TCreate create, TSave save)
{
	HNObject hRecord = nullptr;
	if (create(bytes.data(), bytes.size(), &hRecord) < 0) return;
	NSizeType size = 0;
	std::vector<NByte> first;
	if (save(hRecord, nullptr, 0, &size) >= 0)
	{
		first.resize(size);
		if (save(hRecord, first.data(), first.size(), &size) < 0) abort();
		HNObject hBack = nullptr;
		if (create(first.data(), first.size(), &hBack) < 0) abort();
		std::vector<NByte> second(size);
		if (save(hBack, second.data(), second.size(), &size) < 0 || second != first) abort();
		NObjectFree(hBack);
	}
	NObjectFree(hRecord);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The stored bytes in a block of their own, so any read past them is seen.
	std::vector<NByte> bytes(data, data + size);
	RoundTrip(bytes,
		[](const void *p, NSizeType n, HNObject *ph) { return NLRecordCreateFromMemory(p, n, 0, nullptr, ph); },
		[](HNObject h, void *p, NSizeType n, NSizeType *pSize) { return NLRecordSaveToMemory(h, p, n, 0, pSize); });
	RoundTrip(bytes,
		[](const void *p, NSizeType n, HNObject *ph) { return NERecordCreateFromMemory(p, n, 0, nullptr, ph); },
		[](HNObject h, void *p, NSizeType n, NSizeType *pSize) { return NERecordSaveToMemory(h, p, n, 0, pSize); });
	RoundTrip(bytes,
		[](const void *p, NSizeType n, HNObject *ph) { return NSRecordCreateFromMemory(p, n, 0, nullptr, ph); },
		[](HNObject h, void *p, NSizeType n, NSizeType *pSize) { return NSRecordSaveToMemory(h, p, n, 0, pSize); });
	return 0;
}
