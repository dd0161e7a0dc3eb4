// libFuzzer entry for voice matching of stored records: the first two
// bytes give the length of the probe record, the rest after it is the
// gallery record.  Records that load and prepare are compared by both
// similarities; one phrase set serves every input, so phrases and records
// are reused as in a long identification.

#include "FuzzCore.h"

#include "voice/VoicePhrases.h"

#include <algorithm>
#include <cstdlib>

using namespace Biometrics;

namespace
{

VoicePhraseSet *TheSet()
{
	static VoicePhraseSet *pSet = [] {
		VoicePhraseSet *p = nullptr;
		if (VoicePhraseSetCreate(&p) < 0) abort();
		return p;
	}();
	return pSet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	const size_t probeSize = std::min<size_t>(size - 2, data[0] | data[1] << 8);
	const void *pProbe = data + 2;
	const NSizeType sizes[] = {probeSize};
	VoicePhraseSet *pSet = TheSet();
	if (VoicePhraseSetLoadProbe(pSet, &pProbe, sizes, 1) < 0) return 0;
	pSet->galleryUseCount = 0;
	if (VoicePhraseSetAddRecord(pSet, data + 2 + probeSize, size - 2 - probeSize, 0, NFalse) < 0) return 0;
	VoicePhrase *pGallery = PhraseAt(pSet->gallery, 0);
	if (VoicePhrasePrepare(pGallery, &pSet->pWrk, &pSet->pWrk1, &pSet->wrkLengthAllocated) < 0) return 0;
	const VoicePhrase *pProbePhrase = PhraseAt(pSet->probe, 0);
	double sim = 0;
	VoiceCorrelSim(pProbePhrase, pGallery, &sim);
	for (NInt step = 1; step <= 3; ++step)
		VoiceBinSim(PhraseRecord(*pGallery, 0), PhraseRecord(*pProbePhrase, 0), step, &pSet->pBinSimWrk,
			&pSet->binSimWrkLengthAllocated, &sim);
	return 0;
}
