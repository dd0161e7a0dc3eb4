// libFuzzer entry for iris matching: the first byte sets the rotation range
// and the switches, the second splits the rest into a probe and a gallery
// record; the gallery is compared with the probe twice, so that the data's
// reused buffers and borrowed gallery blocks are exercised.

#include "FuzzCore.h"

#include "iris/IrisMatching.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	Biometrics::IrisMatchParams params = {};
	params.MaximalRotation = static_cast<NByte>(data[0] & 0x7F);
	params.UseVShifts = (data[0] & 0x80) ? NTrue : NFalse;
	params.MatchWithGlastor20Records = (data[1] & 1) ? NTrue : NFalse;
	params.ThresholdAfterSmall = (data[1] & 2) ? -1 : 0;
	params.ThresholdAfterHShifts = (data[1] & 4) ? 0 : 65536;
	params.NormalizeScore = NTrue;
	const size_t split = 2 + (size - 2) * (data[1] >> 3) / 31;
	const std::vector<NByte> probe(data + 2, data + split), gallery(data + split, data + size);
	Biometrics::IrisMatchData *pData = nullptr;
	if (Biometrics::IrisMatchDataCreate(&pData) < 0) return 0;
	if (Biometrics::IrisMatchDataLoadProbe(pData, probe.data(), probe.size(), &params, nullptr) >= 0)
		for (int round = 0; round < 2; ++round) Biometrics::IrisMatchRecords(pData, gallery.data(), gallery.size(), &params);
	Biometrics::IrisMatchDataFree(pData);
	return 0;
}
