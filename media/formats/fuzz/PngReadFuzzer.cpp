// libFuzzer target: any bytes through the PNG reader, header and pixels.

#include <NCore.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NObject.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t size)
{
	static const NResult started = NCoreInit();
	HNImageFormat hFormat = nullptr;
	if (N_FAILED(started) || N_FAILED(NImageFormatGetPng(&hFormat))) return 0;
	HNImage hImage = nullptr;
	if (N_SUCCEEDED(NImageCreateFromMemory(pData, size, hFormat, 1, nullptr, nullptr, &hImage)))
		NObjectFree(hImage);
	NErrorClear();
	return 0;
}
