/*
 * Offers six matchers, each for one kind of template or record, as handle functions over an inner
 * multi-modal matcher. A handle function only names its traits struct; the shared templates do the
 * work and call back into that struct to check the buffer, build or refresh the details record and
 * convert the score. An identification is a start, then a next for each candidate, then an end,
 * while a verify runs all three in one call. The state between calls lies in the matcher object:
 * the inner handle and the palm flag given at creation.
 */
#include <NERecord.h>

#include "matching/SimpleMatcherCore.h"

// The six single-modality matchers: what each accepts, how it reports its
// score and details, and where its parameters lie in the inner matcher.

using namespace Biometrics;

namespace
{

// Face scores are similarities on the face matchers' own fixed scale.
NDouble FaceSimilarity(NInt32 raw) noexcept
{
	// Each raw point adds 0.0025 to a base of 0.55, so raw 0 gives 0.55, 180 gives 1.0 and -220
	// gives 0. Nothing is clamped, so larger raw scores go above 1. The divisor must stay a
	// double, or the fraction would be lost. Only scores are converted: the threshold parameter is
	// forwarded as it is and stays in raw units.
	return raw / 400.0 + 0.55;
}

// Lets the shared next step call ScoreOf for every kind, including those whose callers get the
// inner matcher's integer unchanged.
NInt32 RawScore(NInt32 raw) noexcept
{
	return raw;
}

// Lends the handle kept in the record and leaves ownership with the record. The inner matcher
// writes each comparison into this same details object, which was made at the start.
template <typename TRecord>
HNMatchingDetails DetailsOfRecord(const TRecord &record) noexcept
{
	return record.hMatchingDetails;
}

// Traits for whole NL templates. Scores go out as face similarities, and the two public parts map
// to two neighbouring parts of the inner matcher.
struct NlsKind
{
	using Record = NlsMatcherMatchDetails;
	using Score = NDouble;
	static constexpr const NChar *name = u"NlsMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}, {1, u"Nlm"}};
	// Id 100 on this matcher becomes id 101 in part 0 of the inner matcher, whatever part the
	// caller named.
	static constexpr NUInt32 thresholdId = 100, innerThresholdId = 101;
	static constexpr bool palmKind = false;
	static HNType TypeOf() noexcept { return NlsMatcherTypeOf(); }
	// Part 0 becomes 20 and part 1 becomes 21. The part is not range-checked here, so 2 goes on as
	// 22 and the inner matcher has to judge it.
	static NInt InnerPart(NInt part, NInt32) noexcept { return part + 20; }
	static NResult Check(const SimpleMatcherData &, const void *pBuffer, NSizeType size) noexcept
	{
		// Runs at the start and at each next, before the inner matcher is given the buffer, so a
		// bad template leaves a running identification as it was.
		return NLTemplateCheck(pBuffer, size, nullptr);
	}
	// Must leave h alone when it fails, because the shared start then frees h itself and ends the
	// identification. After success the record is the only holder of the handle, and it is
	// released through FreeRecord.
	static NResult MakeRecord(HNMatchingDetails h, const SimpleMatcherData &, Record **pp) noexcept
	{
		return NlsMatcherMatchDetailsCreate(h, NTrue, pp);
	}
	// Called after the inner matcher has filled the details object. Without it the caller's record
	// would still show the previous comparison.
	static NResult RefreshRecord(const SimpleMatcherData &, Record *p) noexcept
	{
		return NlsMatcherMatchDetailsRefresh(p->hMatchingDetails, p);
	}
	static void FreeRecord(Record *p) noexcept { NlsMatcherMatchDetailsFree(p); }
	static constexpr auto DetailsOf = DetailsOfRecord<Record>;
	static constexpr auto ScoreOf = FaceSimilarity;
};

// Traits for single NL records, the one kind without a details record. The record functions below
// exist because the shared templates name them for every kind.
struct NLKind
{
	using Record = NoMatchDetails;
	using Score = NDouble;
	static constexpr const NChar *name = u"NLMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}};
	// With 10000 as the threshold id, an id of 100 is not caught as the threshold here and goes to
	// part 21 unchanged. The target is the same inner id 101 that NlsKind uses.
	static constexpr NUInt32 thresholdId = 10000, innerThresholdId = 101;
	static constexpr bool palmKind = false;
	static HNType TypeOf() noexcept { return NLMatcherTypeOf(); }
	// Every part lands on 21, the same inner part that NlsKind reaches through its part 1.
	static NInt InnerPart(NInt, NInt32) noexcept { return 21; }
	static NResult Check(const SimpleMatcherData &, const void *pBuffer, NSizeType size) noexcept
	{
		return NLRecordCheck(pBuffer, size, nullptr, nullptr);
	}
	// Not reached in practice, since the start and verify of this kind pass no details pointer and
	// the shared start returns before making a record.
	static NResult MakeRecord(HNMatchingDetails, const SimpleMatcherData &, Record **) noexcept { return N_OK; }
	static NResult RefreshRecord(const SimpleMatcherData &, Record *) noexcept { return N_OK; }
	static void FreeRecord(Record *) noexcept {}
	static HNMatchingDetails DetailsOf(const Record &) noexcept { return nullptr; }
	static constexpr auto ScoreOf = FaceSimilarity;
};

// Sets the error with its text and returns the code, so a check can refuse a buffer in one
// expression.
NResult PalmMismatch(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT, message);
}

// Traits for whole NF templates, for a matcher made either for fingers or for palms. The flag
// chooses the inner part, the accepted templates and the form of the details record.
struct NfsKind
{
	using Record = NfsMatcherMatchDetails;
	using Score = NInt32;
	static constexpr const NChar *name = u"NfsMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}, {1, u"Nfm"}};
	static constexpr NUInt32 thresholdId = 100, innerThresholdId = 100;
	// Makes parameter copying compare the two matchers' flags and refuse a copy between a finger
	// and a palm matcher, whose parameters lie in different inner parts.
	static constexpr bool palmKind = true;
	static HNType TypeOf() noexcept { return NfsMatcherTypeOf(); }
	// A finger matcher maps parts 0 and 1 to 10 and 11, a palm matcher maps them to 40 and 41.
	static NInt InnerPart(NInt part, NInt32 isPalm) noexcept { return part + (isPalm ? 40 : 10); }
	static NResult Check(const SimpleMatcherData &matcher, const void *pBuffer, NSizeType size) noexcept
	{
		NBool isPalm = NFalse;
		// The template check also reports which kind it found, so isPalm may be used only after
		// this succeeds.
		N_CHECK(NFTemplateCheck(pBuffer, size, &isPalm, nullptr));
		// Both flags are reduced to zero or nonzero first. A matcher made with the value 2 is a
		// palm matcher too, and comparing the raw values would refuse its own templates.
		if ((isPalm != 0) != (matcher.isPalm != 0))
			return PalmMismatch("Passed finger NFTemplate to palm NfsMatcher or vice versa");
		return N_OK;
	}
	static NResult MakeRecord(HNMatchingDetails h, const SimpleMatcherData &matcher, Record **pp) noexcept
	{
		// The flag given here and at each refresh comes from the matcher, so a record keeps the
		// same finger or palm form through a whole identification.
		return NfsMatcherMatchDetailsCreate(h, NTrue, matcher.isPalm != 0, pp);
	}
	static NResult RefreshRecord(const SimpleMatcherData &matcher, Record *p) noexcept
	{
		return NfsMatcherMatchDetailsRefresh(p->hMatchingDetails, matcher.isPalm != 0, p);
	}
	static void FreeRecord(Record *p) noexcept { NfsMatcherMatchDetailsFree(p); }
	static constexpr auto DetailsOf = DetailsOfRecord<Record>;
	static constexpr auto ScoreOf = RawScore;
};

// Traits for single NF records, again for fingers or palms. It differs from NfsKind in having one
// public part and in judging the buffer by its impression type.
struct NFKind
{
	using Record = NFMatcherMatchDetails;
	using Score = NInt32;
	static constexpr const NChar *name = u"NFMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}};
	// Here 200 is the threshold, and it ends up at inner id 100 in part 0. An id of 100 given to
	// this matcher is an ordinary parameter and goes to part 11 or 41.
	static constexpr NUInt32 thresholdId = 200, innerThresholdId = 100;
	static constexpr bool palmKind = true;
	static HNType TypeOf() noexcept { return NFMatcherTypeOf(); }
	// The requested part is ignored. Parts 11 and 41 are the ones NfsKind reaches through its part
	// 1, so both kinds tune the same inner settings.
	static NInt InnerPart(NInt, NInt32 isPalm) noexcept { return isPalm ? 41 : 11; }
	static NResult Check(const SimpleMatcherData &matcher, const void *pBuffer, NSizeType size) noexcept
	{
		// The whole record is validated before the impression type is read straight from the
		// buffer, so the second call can rely on the layout.
		N_CHECK(NFRecordCheck(pBuffer, size, nullptr, nullptr));
		NFImpressionType impression{};
		N_CHECK(NFRecordGetImpressionTypeMem(pBuffer, size, &impression));
		// Each matcher asks its own question instead of negating the other's, so an impression
		// type that is neither finger nor palm is refused by both.
		const NBool fits = matcher.isPalm ? NFImpressionTypeIsPalm(impression) : NFImpressionTypeIsFinger(impression);
		return fits ? N_OK : PalmMismatch("Passed finger NFRecord to palm NFMatcher or vice versa");
	}
	static NResult MakeRecord(HNMatchingDetails h, const SimpleMatcherData &matcher, Record **pp) noexcept
	{
		// The 0 before the output pointer has to agree with the one passed in RefreshRecord, so
		// that making and refreshing treat the record alike.
		return NFMatcherMatchDetailsCreate(h, NTrue, matcher.isPalm != 0, 0, pp);
	}
	static NResult RefreshRecord(const SimpleMatcherData &matcher, Record *p) noexcept
	{
		return NFMatcherMatchDetailsRefresh(p->hMatchingDetails, matcher.isPalm != 0, 0, p);
	}
	static void FreeRecord(Record *p) noexcept { NFMatcherMatchDetailsFree(p); }
	static constexpr auto DetailsOf = DetailsOfRecord<Record>;
	static constexpr auto ScoreOf = RawScore;
};

// Traits for whole NE templates, built like NlsKind but with raw integer scores and no conversion.
struct NesKind
{
	using Record = NesMatcherMatchDetails;
	using Score = NInt32;
	static constexpr const NChar *name = u"NesMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}, {1, u"Nem"}};
	static constexpr NUInt32 thresholdId = 100, innerThresholdId = 100;
	static constexpr bool palmKind = false;
	static HNType TypeOf() noexcept { return NesMatcherTypeOf(); }
	// Part 0 becomes 30 and part 1 becomes 31, again without a range check.
	static NInt InnerPart(NInt part, NInt32) noexcept { return part + 30; }
	static NResult Check(const SimpleMatcherData &, const void *pBuffer, NSizeType size) noexcept
	{
		return NETemplateCheck(pBuffer, size, nullptr);
	}
	static NResult MakeRecord(HNMatchingDetails h, const SimpleMatcherData &, Record **pp) noexcept
	{
		return NesMatcherMatchDetailsCreate(h, NTrue, pp);
	}
	static NResult RefreshRecord(const SimpleMatcherData &, Record *p) noexcept
	{
		return NesMatcherMatchDetailsRefresh(p->hMatchingDetails, p);
	}
	static void FreeRecord(Record *p) noexcept { NesMatcherMatchDetailsFree(p); }
	static constexpr auto DetailsOf = DetailsOfRecord<Record>;
	static constexpr auto ScoreOf = RawScore;
};

// Traits for single NE records. It has a details record, unlike NLKind, and shares inner part 31
// with part 1 of NesKind.
struct NEKind
{
	using Record = NEMatcherMatchDetails;
	using Score = NInt32;
	static constexpr const NChar *name = u"NEMatcher";
	static constexpr NTypePart parts[] = {{0, u"None"}};
	// As in NLKind, only 10000 is taken as the threshold, here sent to inner id 100. An id of 100
	// from the caller goes to part 31.
	static constexpr NUInt32 thresholdId = 10000, innerThresholdId = 100;
	static constexpr bool palmKind = false;
	static HNType TypeOf() noexcept { return NEMatcherTypeOf(); }
	static NInt InnerPart(NInt, NInt32) noexcept { return 31; }
	static NResult Check(const SimpleMatcherData &, const void *pBuffer, NSizeType size) noexcept
	{
		return NERecordCheck(pBuffer, size, nullptr, nullptr);
	}
	static NResult MakeRecord(HNMatchingDetails h, const SimpleMatcherData &, Record **pp) noexcept
	{
		return NEMatcherMatchDetailsCreate(h, NTrue, 0, pp);
	}
	static NResult RefreshRecord(const SimpleMatcherData &, Record *p) noexcept
	{
		return NEMatcherMatchDetailsRefresh(p->hMatchingDetails, 0, p);
	}
	static void FreeRecord(Record *p) noexcept { NEMatcherMatchDetailsFree(p); }
	static constexpr auto DetailsOf = DetailsOfRecord<Record>;
	static constexpr auto ScoreOf = RawScore;
};

} // namespace

// ---- NlsMatcher

HNType NlsMatcherTypeOf(void) noexcept
{
	// The template keeps one static type record for each kind, and the kind's TypeOf comes back
	// through this function, so instance checks and creation use the same type.
	return SimpleMatcherTypeOf<NlsKind>();
}

NResult NlsMatcherCreate(HNlsMatcher *phMatcher) noexcept
{
	// The output is set to null before the object is made. NFalse only fills the shared flag,
	// which this kind's traits ignore.
	return SimpleMatcherCreate<NlsKind>(NFalse, phMatcher);
}

NResult NlsMatcherIdentifyStart(HNlsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NlsMatcherMatchDetails **ppMatchDetails) noexcept
{
	// A null ppMatchDetails means no details are collected. Otherwise the pointer is null after a
	// failure.
	return SimpleMatcherStart<NlsKind>(hMatcher, pTemplate, templateSize, ppMatchDetails);
}

NResult NlsMatcherIdentifyNext(HNlsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NlsMatcherMatchDetails *pMatchDetails, NDouble *pScore) noexcept
{
	// Pass the record from the start, or null to get only the score. The thread's error record is
	// not cleared first here, unlike in the start and the end.
	return SimpleMatcherNext<NlsKind>(hMatcher, pTemplate, templateSize, pMatchDetails, pScore);
}

NResult NlsMatcherIdentifyEnd(HNlsMatcher hMatcher) noexcept
{
	return SimpleMatcherEnd<NlsKind>(hMatcher);
}

NResult NlsMatcherVerify(HNlsMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1, const void *pTemplate2,
	NSizeType templateSize2, NlsMatcherMatchDetails **ppMatchDetails, NDouble *pScore) noexcept
{
	// The matcher is left idle even if an identification was already running on it. On failure no
	// details record is handed out.
	return SimpleMatcherVerify<NlsKind>(hMatcher, pTemplate1, templateSize1, pTemplate2, templateSize2, ppMatchDetails,
		pScore);
}

// ---- NLMatcher

HNType NLMatcherTypeOf(void) noexcept
{
	return SimpleMatcherTypeOf<NLKind>();
}

NResult NLMatcherCreate(HNLMatcher *phMatcher) noexcept
{
	return SimpleMatcherCreate<NLKind>(NFalse, phMatcher);
}

NResult NLMatcherIdentifyStart(HNLMatcher hMatcher, const void *pRecord, NSizeType recordSize) noexcept
{
	// The null keeps the inner matcher from being asked for details and the shared code from
	// making a record.
	return SimpleMatcherStart<NLKind>(hMatcher, pRecord, recordSize, nullptr);
}

NResult NLMatcherIdentifyNext(HNLMatcher hMatcher, const void *pRecord, NSizeType recordSize, NDouble *pScore) noexcept
{
	return SimpleMatcherNext<NLKind>(hMatcher, pRecord, recordSize, nullptr, pScore);
}

NResult NLMatcherIdentifyEnd(HNLMatcher hMatcher) noexcept
{
	return SimpleMatcherEnd<NLKind>(hMatcher);
}

NResult NLMatcherVerify(HNLMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NDouble *pScore) noexcept
{
	return SimpleMatcherVerify<NLKind>(hMatcher, pRecord1, recordSize1, pRecord2, recordSize2, nullptr, pScore);
}

// ---- NfsMatcher

HNType NfsMatcherTypeOf(void) noexcept
{
	return SimpleMatcherTypeOf<NfsKind>();
}

NResult NfsMatcherCreateEx(NBool isPalm, HNfsMatcher *phMatcher) noexcept
{
	// The flag cannot be changed through these functions later, so it decides for the matcher's
	// whole life which templates it takes.
	return SimpleMatcherCreate<NfsKind>(isPalm, phMatcher);
}

NResult NfsMatcherCreate(HNfsMatcher *phMatcher) noexcept
{
	// Without the flag the result is a finger matcher, which then refuses palm templates.
	return SimpleMatcherCreate<NfsKind>(NFalse, phMatcher);
}

NResult NfsMatcherIsPalm(HNfsMatcher hMatcher, NBool *pValue) noexcept
{
	return SimpleMatcherIsPalm<NfsKind>(hMatcher, pValue);
}

NResult NfsMatcherIdentifyStart(HNfsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NfsMatcherMatchDetails **ppMatchDetails) noexcept
{
	// A template of the wrong kind is refused here before the inner identification begins.
	return SimpleMatcherStart<NfsKind>(hMatcher, pTemplate, templateSize, ppMatchDetails);
}

NResult NfsMatcherIdentifyNext(HNfsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NfsMatcherMatchDetails *pMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherNext<NfsKind>(hMatcher, pTemplate, templateSize, pMatchDetails, pScore);
}

NResult NfsMatcherIdentifyEnd(HNfsMatcher hMatcher) noexcept
{
	return SimpleMatcherEnd<NfsKind>(hMatcher);
}

NResult NfsMatcherVerify(HNfsMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1, const void *pTemplate2,
	NSizeType templateSize2, NfsMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherVerify<NfsKind>(hMatcher, pTemplate1, templateSize1, pTemplate2, templateSize2, ppMatchDetails,
		pScore);
}

// ---- NFMatcher

HNType NFMatcherTypeOf(void) noexcept
{
	return SimpleMatcherTypeOf<NFKind>();
}

NResult NFMatcherCreateEx(NBool isPalm, HNFMatcher *phMatcher) noexcept
{
	return SimpleMatcherCreate<NFKind>(isPalm, phMatcher);
}

NResult NFMatcherCreate(HNFMatcher *phMatcher) noexcept
{
	return SimpleMatcherCreate<NFKind>(NFalse, phMatcher);
}

NResult NFMatcherIsPalm(HNFMatcher hMatcher, NBool *pValue) noexcept
{
	return SimpleMatcherIsPalm<NFKind>(hMatcher, pValue);
}

NResult NFMatcherIdentifyStart(HNFMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NFMatcherMatchDetails **ppMatchDetails) noexcept
{
	return SimpleMatcherStart<NFKind>(hMatcher, pRecord, recordSize, ppMatchDetails);
}

NResult NFMatcherIdentifyNext(HNFMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NFMatcherMatchDetails *pMatchDetails, NInt32 *pScore) noexcept
{
	// The candidate gets the same finger or palm check as the probe, and a refused candidate
	// leaves the identification open for the next one.
	return SimpleMatcherNext<NFKind>(hMatcher, pRecord, recordSize, pMatchDetails, pScore);
}

NResult NFMatcherIdentifyEnd(HNFMatcher hMatcher) noexcept
{
	return SimpleMatcherEnd<NFKind>(hMatcher);
}

NResult NFMatcherVerify(HNFMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NFMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) noexcept
{
	// The score is written only after both records passed their checks and the comparison
	// succeeded.
	return SimpleMatcherVerify<NFKind>(hMatcher, pRecord1, recordSize1, pRecord2, recordSize2, ppMatchDetails, pScore);
}

// ---- NesMatcher

HNType NesMatcherTypeOf(void) noexcept
{
	return SimpleMatcherTypeOf<NesKind>();
}

NResult NesMatcherCreate(HNesMatcher *phMatcher) noexcept
{
	return SimpleMatcherCreate<NesKind>(NFalse, phMatcher);
}

NResult NesMatcherIdentifyStart(HNesMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NesMatcherMatchDetails **ppMatchDetails) noexcept
{
	return SimpleMatcherStart<NesKind>(hMatcher, pTemplate, templateSize, ppMatchDetails);
}

NResult NesMatcherIdentifyNext(HNesMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NesMatcherMatchDetails *pMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherNext<NesKind>(hMatcher, pTemplate, templateSize, pMatchDetails, pScore);
}

NResult NesMatcherIdentifyEnd(HNesMatcher hMatcher) noexcept
{
	return SimpleMatcherEnd<NesKind>(hMatcher);
}

NResult NesMatcherVerify(HNesMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1, const void *pTemplate2,
	NSizeType templateSize2, NesMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherVerify<NesKind>(hMatcher, pTemplate1, templateSize1, pTemplate2, templateSize2, ppMatchDetails,
		pScore);
}

// ---- NEMatcher

HNType NEMatcherTypeOf(void) noexcept
{
	return SimpleMatcherTypeOf<NEKind>();
}

NResult NEMatcherCreate(HNEMatcher *phMatcher) noexcept
{
	return SimpleMatcherCreate<NEKind>(NFalse, phMatcher);
}

NResult NEMatcherIdentifyStart(HNEMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NEMatcherMatchDetails **ppMatchDetails) noexcept
{
	return SimpleMatcherStart<NEKind>(hMatcher, pRecord, recordSize, ppMatchDetails);
}

NResult NEMatcherIdentifyNext(HNEMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NEMatcherMatchDetails *pMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherNext<NEKind>(hMatcher, pRecord, recordSize, pMatchDetails, pScore);
}

// The one end that keeps the thread's error record as it finds it.
NResult NEMatcherIdentifyEnd(HNEMatcher hMatcher) noexcept
{
	// The false skips only the clearing in the shared end. The handle is still checked, and a
	// failure is still returned.
	return SimpleMatcherEnd<NEKind>(hMatcher, false);
}

NResult NEMatcherVerify(HNEMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NEMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) noexcept
{
	return SimpleMatcherVerify<NEKind>(hMatcher, pRecord1, recordSize1, pRecord2, recordSize2, ppMatchDetails, pScore);
}
