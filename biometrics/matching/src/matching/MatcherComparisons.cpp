/*
 * Keeps one process-wide table of the comparison functions and reads stored templates for the
 * engines. An engine takes the table from CurrentMatcherComparisons, and a replacement affects the
 * calls that read it afterwards. The modality readers fill a StoredRecords in one common form, so
 * the engines can treat records of different modalities alike.
 */
#include <NCheck.h>
#include <NERecord.h>

#include "matching/MatcherEngines.h"

// What the engines share: the comparisons they call, the reading of a
// modality's stored template and the check of the details object.

using namespace Biometrics;

namespace
{

MatcherComparisons BuiltInComparisons() noexcept
{
	return {FingerMatchRecords, FaceMatchNext, VoiceCorrelSim, VoiceBinSim, BuiltInIrisMatchServices()};
}

MatcherComparisons currentComparisons = BuiltInComparisons();

} // namespace

const MatcherComparisons &Biometrics::CurrentMatcherComparisons() noexcept
{
	return currentComparisons;
}

void Biometrics::SetMatcherComparisons(const MatcherComparisons *pComparisons) noexcept
{
	// The table is copied, so the caller's own may go away after the call; pIris is copied only as
	// a pointer, so the services it points to must outlive their use.
	currentComparisons = pComparisons ? *pComparisons : BuiltInComparisons();
}

NResult Biometrics::ReadFingerRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept
{
	return NFTemplateReadMemory(pTemplate, templateSize, &stored.isPalm, nullptr, nullptr, nullptr, &stored.count,
		stored.records, stored.sizes);
}

namespace
{

// Face, iris and voice templates have one reader each of the same form.
template <auto readMemory>
NResult ReadPlainRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept
{
	// These readers have no palm output, so the flag is set here; otherwise it would keep whatever
	// the caller's structure held.
	stored.isPalm = NFalse;
	return readMemory(pTemplate, templateSize, nullptr, nullptr, nullptr, &stored.count, stored.records,
		stored.sizes);
}

} // namespace

NResult Biometrics::ReadFaceRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept
{
	return ReadPlainRecords<NLTemplateReadMemory>(pTemplate, templateSize, stored);
}

NResult Biometrics::ReadIrisRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept
{
	return ReadPlainRecords<NETemplateReadMemory>(pTemplate, templateSize, stored);
}

NResult Biometrics::ReadVoiceRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept
{
	return ReadPlainRecords<NSTemplateReadMemory>(pTemplate, templateSize, stored);
}

NResult Biometrics::CheckDetailsContainer(HNMatchingDetails hMatchingDetails) noexcept
{
	// No details object is a valid request for scores alone, so it passes before the type test.
	if (!hMatchingDetails) return N_OK;
	NBool isContainer = NFalse;
	N_CHECK(NTypeIsInstance(NMatchingDetailsTypeOf(), hMatchingDetails, &isContainer));
	return isContainer ? N_OK : NSetError(N_E_INVALID_CAST);
}
