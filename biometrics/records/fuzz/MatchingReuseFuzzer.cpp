// libFuzzer entry for the matchers' reuse of gallery records: two stored
// records, split by the first byte, are read in turn into one face, one
// iris and one voice record in matching form (the face and iris records
// borrowing their storage).  The first buffer is
// gone before the record is saved, so a record still pointing into it is
// seen.

#include "FuzzCore.h"

#include <NERecord.h>
#include <NLRecord.h>
#include <NSRecord.h>

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	const size_t split = 1 + (size - 1) * data[0] / 255;
	auto first = std::make_unique<std::vector<NByte>>(data + 1, data + split);
	std::vector<NByte> second(data + split, data + size);
	constexpr NUInt32 reuse = 0x04000000 | 0x08000000;
	HNLRecord hFace = nullptr;
	HNERecord hIris = nullptr;
	NLRecordCreate(reuse, &hFace);
	NERecordCreate(1, 1, reuse, &hIris);
	HNSRecord hVoice = nullptr;
	NSRecordCreate(0x04000000, &hVoice);
	NSRecordLoadFromMemory(hVoice, first->data(), first->size(), 0, nullptr);
	NLRecordLoadFromMemory(hFace, first->data(), first->size(), 0, nullptr);
	NERecordLoadFromMemory(hIris, first->data(), first->size(), 0, nullptr);
	const bool faceRead = NLRecordLoadFromMemory(hFace, second.data(), second.size(), 0, nullptr) >= 0;
	const bool irisRead = NERecordLoadFromMemory(hIris, second.data(), second.size(), 0, nullptr) >= 0;
	const bool voiceRead = NSRecordLoadFromMemory(hVoice, second.data(), second.size(), 0, nullptr) >= 0;
	first.reset();
	NSizeType saved = 0;
	std::vector<NByte> out(second.size() + 64);
	if (faceRead) NLRecordSaveToMemory(hFace, out.data(), out.size(), 0, &saved);
	if (irisRead) NERecordSaveToMemory(hIris, out.data(), out.size(), 0, &saved);
	if (voiceRead && NSRecordGetSize(hVoice, 0, &saved) >= 0)
	{
		std::vector<NByte> voice(saved);
		NSRecordSaveToMemory(hVoice, voice.data(), voice.size(), 0, &saved);
	}
	NObjectFree(hVoice);
	NObjectFree(hFace);
	NObjectFree(hIris);
	return 0;
}
