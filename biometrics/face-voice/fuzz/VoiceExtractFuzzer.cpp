// libFuzzer entry for voice extraction of arbitrary sound: the first byte
// picks a setting to stretch (frame step, frame length, warping, smoothing,
// slot size, working rate), the next eight bytes its value as a double, the
// rest is 16-bit sound at 11025 Hz.  Whatever comes in, the extraction ends
// with a record, status 90 or a refusal, and a record stores and reads back.

#include "FuzzCore.h"

#include <NMemory.h>
#include <NSExtractor.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 9) return 0;
	static constexpr NUInt32 ids[] = {34044, 34043, 34039, 34040, 34041, 34042, 34038, 34046};
	const NUInt32 id = ids[data[0] % 8];
	double value = 0;
	std::memcpy(&value, data + 1, sizeof value);
	HNSExtractor hExtractor = nullptr;
	if (NSExtractorCreate(&hExtractor) < 0) abort();
	if (data[0] & 0x80)
	{
		if (id == 34038)
		{
			const NInt32 words = static_cast<NInt32>(static_cast<NUInt32>(data[1] | data[2] << 8) % 4096);
			NObjectSetParameterA(hExtractor, id, 6, &words, sizeof words);
		}
		else
			NObjectSetParameterA(hExtractor, id, 31, &value, sizeof value);
	}
	NSoundFormat format = 0;
	NSoundFormatMake(nstMono, 1, ncfSigned, 16, &format);
	const NInt count = static_cast<NInt>((size - 9) / 2);
	HNSoundBuffer hBuffer = nullptr;
	if (NSoundBufferCreateFromData(format, 11025, count, data + 9, static_cast<NSizeType>(count) * 2, 0, &hBuffer) < 0)
		abort();
	NInt32 status = -1;
	HNSRecord hRecord = nullptr;
	const NResult result = NSExtractorExtract(hExtractor, 1, hBuffer, &status, &hRecord);
	if (result >= 0 && (status == 1) != (hRecord != nullptr)) abort();
	if (result < 0 && (status != 0 || hRecord)) abort();
	if (hRecord)
	{
		NSizeType stored = 0;
		if (NSRecordGetSize(hRecord, 0, &stored) < 0) abort();
		std::vector<NByte> bytes(stored);
		if (NSRecordSaveToMemory(hRecord, bytes.data(), stored, 0, &stored) < 0) abort();
		if (NSRecordValidate(bytes.data(), stored) < 0) abort();
	}
	NObjectFree(hRecord);
	NObjectFree(hBuffer);
	NObjectFree(hExtractor);
	return 0;
}
