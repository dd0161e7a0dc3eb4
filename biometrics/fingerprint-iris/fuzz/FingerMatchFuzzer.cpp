// libFuzzer entry for finger and palm matching: the input, split by its
// second byte, is a probe record and a gallery record; the first byte picks
// parameter variants.  One finger and one palm identification data serve
// every input, as a matcher reuses them across probes.

#include "FuzzCore.h"

#include <NMatcher.h>
#include <NObject.h>

#include "fingerprint/FingerMatchData.h"
#include "matching/MatcherData.h"

#include <vector>

namespace
{

struct Engines
{
	Biometrics::FingerMatchData *pFinger = nullptr;
	Biometrics::FingerMatchData *pPalm = nullptr;
	Biometrics::FingerGroup fingers{};
	Biometrics::FingerGroup palms{};
};

Engines &Shared()
{
	static Engines engines = [] {
		Engines made;
		HNMatcher hMatcher = nullptr;
		if (NMatcherCreate(&hMatcher) < 0) abort();
		made.fingers = Biometrics::MatcherOf(hMatcher).fingers;
		made.palms = Biometrics::MatcherOf(hMatcher).palms;
		NObjectFree(hMatcher);
		if (Biometrics::FingerMatchDataCreate(NFalse, &made.pFinger) < 0) abort();
		if (Biometrics::FingerMatchDataCreate(NTrue, &made.pPalm) < 0) abort();
		return made;
	}();
	return engines;
}

void Run(Biometrics::FingerMatchData *pData, Biometrics::FingerGroup group, NBool palm, NByte variant,
	const std::vector<NByte> &probe, const std::vector<NByte> &gallery)
{
	Biometrics::FingerMatchParams &params = group.Params;
	if (variant & 1) params.UseOld = NTrue;
	if (variant & 2) params.UseFourNeighbors = NTrue;
	if (variant & 4) params.UseMinutiaeParts = params.UseMinutiaeParts ? NFalse : NTrue;
	if (variant & 8) params.UsedSubRecords = 0;
	if (variant & 16) params.NormalizeScore = NFalse;
	if (variant & 32) params.UseQuality = NTrue;
	if (variant & 64) group.MaximalRotation = 20;
	HNFMatchingDetails hDetails = nullptr;
	if (Biometrics::FingerMatchDataLoadProbe(pData, palm, probe.data(), probe.size(), params,
			(variant & 128) ? &hDetails : nullptr) >= 0)
	{
		Biometrics::FingerMatchRecords(pData, palm, gallery.data(), gallery.size(), params, group.MaximalRotation,
			NTrue);
		// The probe against itself, through the gallery path.
		Biometrics::FingerMatchRecords(pData, palm, probe.data(), probe.size(), params, group.MaximalRotation, NFalse);
	}
	NObjectFree(hDetails);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	const size_t split = 2 + (size - 2) * data[1] / 255;
	const std::vector<NByte> probe(data + 2, data + split), gallery(data + split, data + size);
	Engines &engines = Shared();
	Run(engines.pFinger, engines.fingers, NFalse, data[0], probe, gallery);
	Run(engines.pPalm, engines.palms, NTrue, data[0], probe, gallery);
	return 0;
}
