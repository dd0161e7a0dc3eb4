#ifndef SIMPLE_MATCHER_CORE_H_INCLUDED
#define SIMPLE_MATCHER_CORE_H_INCLUDED

// What the six single-modality matchers share: an object around an inner
// multi-modal matcher, the check of the caller's buffer, the details record
// of the kind, and the forwarding of parameters to the inner matcher.  Each
// kind is one traits struct; the handle functions are thin calls into the
// templates here.

#include <NCheck.h>
#include <NCreateVerified.h>
#include <NErrors.h>
#include <NSimpleMatchers.h>
#include <NTypeDefinition.h>

#include "matching/MatchDetailsRecords.h"
#include "matching/MatcherData.h"

#include <iterator>

namespace Biometrics
{

struct SimpleMatcherData
{
	NObject header;
	NInt32 isPalm; // finger and palm kinds only; any nonzero value means palm
	HNMatcher hInner;
};

inline SimpleMatcherData &SimpleMatcherOf(HNObject hMatcher) noexcept
{
	return *reinterpret_cast<SimpleMatcherData *>(hMatcher);
}

// The kinds without a details record use this one, never made.
struct NoMatchDetails
{
};

// A kind's traits give: Record (its details record), Score (int32 or
// double), name, parts, thresholdId, innerThresholdId, palmKind,
// InnerPart(part, isPalm), Check(matcher, buffer, size), MakeRecord,
// RefreshRecord, FreeRecord, and the type record.

template <typename TKind>
void DisposeSimpleMatcher(HNObject hObject) noexcept
{
	NObjectFree(SimpleMatcherOf(hObject).hInner);
}

// Parameter forwarding: the threshold id goes to the inner matcher's
// threshold in its part 0; any other id to the kind's part of the inner
// matcher.
template <typename TKind, bool narrow>
NInt SimpleGetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, void *pValue,
	NInt valueSize) noexcept
{
	const NInt32 isPalm = hObject ? SimpleMatcherOf(hObject).isPalm : 0;
	HNObject hInner = hObject ? SimpleMatcherOf(hObject).hInner : nullptr;
	NInt innerPart = TKind::InnerPart(part, isPalm);
	NUInt32 innerId = parameterId;
	if ((parameterId & 0xFFFF) == TKind::thresholdId)
	{
		innerPart = 0;
		innerId = (parameterId & 0xFFFF0000) | TKind::innerThresholdId;
	}
	const NInt result = narrow
		? NTypeGetParameterWithPartA(NMatcherTypeOf(), hInner, innerPart, innerId, typeId, pValue, valueSize)
		: NTypeGetParameterWithPartW(NMatcherTypeOf(), hInner, innerPart, innerId, typeId, pValue, valueSize);
	return N_FAILED(result) ? NPassError(result) : result;
}

template <typename TKind, bool narrow>
NResult SimpleSetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, const void *pValue,
	NInt valueSize) noexcept
{
	const NInt32 isPalm = hObject ? SimpleMatcherOf(hObject).isPalm : 0;
	HNObject hInner = hObject ? SimpleMatcherOf(hObject).hInner : nullptr;
	NInt innerPart = TKind::InnerPart(part, isPalm);
	NUInt32 innerId = parameterId;
	if (parameterId == TKind::thresholdId)
	{
		innerPart = 0;
		innerId = TKind::innerThresholdId;
	}
	N_CHECK(narrow ? NTypeSetParameterWithPartA(NMatcherTypeOf(), hInner, innerPart, innerId, typeId, pValue, valueSize)
				   : NTypeSetParameterWithPartW(NMatcherTypeOf(), hInner, innerPart, innerId, typeId, pValue, valueSize));
	return N_OK;
}

template <typename TKind>
void SimpleReset(HNObject hObject) noexcept
{
	if (hObject && SimpleMatcherOf(hObject).hInner) NObjectResetParameters(SimpleMatcherOf(hObject).hInner);
}

template <typename TKind>
NResult SimpleCopy(HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK(NCheckInstance(hDstObject, TKind::TypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, TKind::TypeOf(), "hSrcObject"));
	const SimpleMatcherData &destination = SimpleMatcherOf(hDstObject), &source = SimpleMatcherOf(hSrcObject);
	if (TKind::palmKind && (destination.isPalm != 0) != (source.isPalm != 0)) return NSetError(N_E_ARGUMENT);
	N_CHECK(NObjectCopyParameters(destination.hInner, source.hInner));
	return N_OK;
}

template <typename TKind>
inline const NTypeParameters simpleMatcherParameters = {nullptr, SimpleReset<TKind>, nullptr,
	SimpleGetWithPart<TKind, true>, SimpleGetWithPart<TKind, false>, SimpleSetWithPart<TKind, true>,
	SimpleSetWithPart<TKind, false>, SimpleCopy<TKind>};

template <typename TKind>
void SetSimpleMatcherSlots(NType &type) noexcept
{
	type.pDispose = DisposeSimpleMatcher<TKind>;
	type.arParts = TKind::parts;
	type.partCount = static_cast<NInt32>(std::size(TKind::parts));
	type.pParameters = &simpleMatcherParameters<TKind>;
}

template <typename TKind>
HNType SimpleMatcherTypeOf() noexcept
{
	static NType typeRecord;
	return NTypeDefine<SimpleMatcherData>(typeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = TKind::name, .pSetSlots = SetSimpleMatcherSlots<TKind>});
}

template <typename TKind>
NResult SimpleMatcherCreate(NBool isPalm, HNObject *phMatcher) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phMatcher);
	*phMatcher = nullptr;
	N_CHECK(NCreateVerified(TKind::TypeOf(), phMatcher, [isPalm](HNObject hObject) noexcept {
		SimpleMatcherData &matcher = SimpleMatcherOf(hObject);
		matcher.isPalm = isPalm;
		return NMatcherCreate(&matcher.hInner);
	}));
	return N_OK;
}

template <typename TKind>
NResult SimpleMatcherIsPalm(HNObject hMatcher, NBool *pValue) noexcept
{
	NErrorClear();
	N_CHECK(NCheckInstance(hMatcher, TKind::TypeOf(), "hMatcher"));
	N_CHECK_NULL(pValue);
	*pValue = SimpleMatcherOf(hMatcher).isPalm;
	return N_OK;
}

template <typename TKind>
NResult CheckSimpleBuffer(HNObject hMatcher, const void *pBuffer, NSizeType bufferSize) noexcept
{
	N_CHECK(TKind::Check(SimpleMatcherOf(hMatcher), pBuffer, bufferSize));
	return N_OK;
}

template <typename TKind>
NResult SimpleMatcherStart(HNObject hMatcher, const void *pBuffer, NSizeType bufferSize,
	typename TKind::Record **ppMatchDetails) noexcept
{
	NErrorClear();
	if (ppMatchDetails) *ppMatchDetails = nullptr;
	N_CHECK(NCheckInstance(hMatcher, TKind::TypeOf(), "hMatcher"));
	N_CHECK(CheckSimpleBuffer<TKind>(hMatcher, pBuffer, bufferSize));
	SimpleMatcherData &matcher = SimpleMatcherOf(hMatcher);
	HNMatchingDetails hDetails = nullptr;
	N_CHECK(NMIdentifyStartEx(matcher.hInner, pBuffer, bufferSize, ppMatchDetails ? &hDetails : nullptr));
	if (!ppMatchDetails) return N_OK;
	const NResult result = TKind::MakeRecord(hDetails, matcher, ppMatchDetails);
	if (N_SUCCEEDED(result)) return N_OK;
	// The identification ends with its details, so that no freed details
	// object stays remembered.
	NObjectFree(hDetails);
	*ppMatchDetails = nullptr;
	MatcherEndIdentification(MatcherOf(matcher.hInner));
	return NPassError(result);
}

template <typename TKind>
NResult SimpleMatcherNext(HNObject hMatcher, const void *pBuffer, NSizeType bufferSize,
	typename TKind::Record *pMatchDetails, typename TKind::Score *pScore) noexcept
{
	N_CHECK(NCheckInstance(hMatcher, TKind::TypeOf(), "hMatcher"));
	N_CHECK_NULL(pScore);
	N_CHECK(CheckSimpleBuffer<TKind>(hMatcher, pBuffer, bufferSize));
	SimpleMatcherData &matcher = SimpleMatcherOf(hMatcher);
	NInt32 raw = 0;
	N_CHECK(NMIdentifyNextEx(matcher.hInner, pBuffer, bufferSize,
		pMatchDetails ? TKind::DetailsOf(*pMatchDetails) : nullptr, &raw));
	if (pMatchDetails) N_CHECK(TKind::RefreshRecord(matcher, pMatchDetails));
	*pScore = TKind::ScoreOf(raw);
	return N_OK;
}

template <typename TKind>
NResult SimpleMatcherEnd(HNObject hMatcher, bool clearError = true) noexcept
{
	if (clearError) NErrorClear();
	N_CHECK(NCheckInstance(hMatcher, TKind::TypeOf(), "hMatcher"));
	N_CHECK(NMIdentifyEnd(SimpleMatcherOf(hMatcher).hInner));
	return N_OK;
}

template <typename TKind>
NResult SimpleMatcherVerify(HNObject hMatcher, const void *pBuffer1, NSizeType bufferSize1, const void *pBuffer2,
	NSizeType bufferSize2, typename TKind::Record **ppMatchDetails, typename TKind::Score *pScore) noexcept
{
	typename TKind::Record *pRecord = nullptr;
	NResult result = SimpleMatcherStart<TKind>(hMatcher, pBuffer1, bufferSize1, ppMatchDetails ? &pRecord : nullptr);
	if (N_SUCCEEDED(result)) result = SimpleMatcherNext<TKind>(hMatcher, pBuffer2, bufferSize2, pRecord, pScore);
	// The matcher is left idle whatever happened; ending it is no failure of
	// the verification.
	NBool isKind = NFalse;
	if (hMatcher && N_SUCCEEDED(NTypeIsInstance(TKind::TypeOf(), hMatcher, &isKind)) && isKind)
	{
		NMatcherData &inner = MatcherOf(SimpleMatcherOf(hMatcher).hInner);
		if (inner.started) MatcherEndIdentification(inner);
	}
	if (N_FAILED(result))
	{
		if (pRecord) TKind::FreeRecord(pRecord);
		if (ppMatchDetails) *ppMatchDetails = nullptr;
		return NPassError(result);
	}
	if (ppMatchDetails) *ppMatchDetails = pRecord;
	return N_OK;
}

}

#endif
