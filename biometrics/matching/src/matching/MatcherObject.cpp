/*
 * Sets up a matcher, tears it down and clears the state of an identification. NMatcherCreate
 * readies the item list of each slot and gives it a callback that frees its items; DisposeMatcher,
 * which SetMatcherSlots hooks into the type, later runs these callbacks. Disposal and parameter
 * reset both pass through MatcherEndIdentification first if the matcher is started.
 */
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "matching/MatcherData.h"
#include "matching/MatcherEngines.h"
#include "matching/MatcherParameters.h"

// The matcher object: creation with its five identification slots, the end
// of a running identification, freeing and the reset of its parameters.

using namespace Biometrics;

namespace
{

NType matcherTypeRecord;

void DisposeMatcher(HNObject hObject) noexcept
{
	NMatcherData &matcher = MatcherOf(hObject);
	if (matcher.started) MatcherEndIdentification(matcher);
	for (MatcherSlot *pSlot : SlotsOf(matcher))
	{
		void **items = static_cast<void **>(pSlot->items.items);
		// A slot without a callback skips the loop, and just its list is disposed.
		for (NInt i = 0; pSlot->freeItem && i < pSlot->items.count; ++i) pSlot->freeItem(items[i]);
		NListDispose(&pSlot->items);
	}
}

void SetMatcherSlots(NType &type) noexcept
{
	type.pDispose = DisposeMatcher;
	type.arParts = matcherParts;
	type.partCount = matcherPartCount;
	type.pParameters = &matcherTypeParameters;
}

} // namespace

void Biometrics::MatcherEndIdentification(NMatcherData &matcher) noexcept
{
	// Just counts and flags are cleared: the items stay in their slot lists, and the details
	// handle is dropped without a release here.
	matcher.started = 0;
	for (MatcherSlot *pSlot : SlotsOf(matcher))
	{
		pSlot->loadedCount = 0;
		pSlot->active = 0;
	}
	matcher.modalityCount = 0;
	matcher.hMatchingDetails = nullptr;
}

HNType NMatcherTypeOf(void) noexcept
{
	return NTypeDefine<NMatcherData>(matcherTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NMatcher", .pSetSlots = SetMatcherSlots});
}

NResult NMatcherCreate(HNMatcher *phMatcher) noexcept
{
	N_CHECK_NULL(phMatcher);
	return NCreateVerified(NMatcherTypeOf(), phMatcher, [](HNObject hObject) noexcept {
		NMatcherData &matcher = MatcherOf(hObject);
		matcher.fingers.palm = 0;
		matcher.palms.palm = 1;
		for (MatcherSlot *pSlot : SlotsOf(matcher)) N_CHECK(NListInit(&pSlot->items, sizeof(void *)));
		matcher.fingerSlot.freeItem = FingerSlotItemFree;
		matcher.faceSlot.freeItem = FaceSlotItemFree;
		matcher.irisSlot.freeItem = IrisSlotItemFree;
		// Palm items are freed by the finger callback.
		matcher.palmSlot.freeItem = FingerSlotItemFree;
		matcher.voiceSlot.freeItem = VoiceSlotItemFree;
		MatcherSetDefaults(matcher);
		return N_OK;
	});
}

NResult NMatcherResetParameters(HNMatcher hMatcher) noexcept
{
	N_CHECK_TYPE(hMatcher, NMatcherTypeOf);
	NMatcherData &matcher = MatcherOf(hMatcher);
	// A reset ends a running identification, whereas setting a single parameter during one is
	// refused.
	if (matcher.started) MatcherEndIdentification(matcher);
	MatcherSetDefaults(matcher);
	return N_OK;
}
