#ifndef N_SIMPLE_MATCHERS_H_INCLUDED
#define N_SIMPLE_MATCHERS_H_INCLUDED

/* Single-modality matchers over one kind of stored template or record:
   faces (NlsMatcher: templates, NLMatcher: records), fingers or palms
   (NfsMatcher: templates, NFMatcher: records) and irises (NesMatcher:
   templates, NEMatcher: records).  Each wraps a multi-modal matcher of its
   own, refuses buffers of another kind, reports face scores as similarities
   (raw / 400 + 0.55) and the others as raw scores, and shows a slice of the
   inner matcher's parameters: its matching threshold under its own id (100;
   200 for NFMatcher; 10000 for NLMatcher and NEMatcher) and its modality's
   parameters under its parts 0 and 1.  The details records that a start
   hands out are the caller's, freed with their free functions. */

#include <NMatchDetails.h>
#include <NMatcher.h>

typedef HNObject HNlsMatcher;
typedef HNObject HNLMatcher;
typedef HNObject HNfsMatcher;
typedef HNObject HNFMatcher;
typedef HNObject HNesMatcher;
typedef HNObject HNEMatcher;

N_BEGIN_C

N_API HNType NlsMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NlsMatcherCreate(HNlsMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NlsMatcherIdentifyStart(HNlsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NlsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NlsMatcherIdentifyNext(HNlsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NlsMatcherMatchDetails *pMatchDetails, NDouble *pScore) N_NOEXCEPT;
N_API NResult NlsMatcherIdentifyEnd(HNlsMatcher hMatcher) N_NOEXCEPT;
N_API NResult NlsMatcherVerify(HNlsMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1,
	const void *pTemplate2, NSizeType templateSize2, NlsMatcherMatchDetails **ppMatchDetails,
	NDouble *pScore) N_NOEXCEPT;

N_API HNType NLMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NLMatcherCreate(HNLMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NLMatcherIdentifyStart(HNLMatcher hMatcher, const void *pRecord, NSizeType recordSize) N_NOEXCEPT;
N_API NResult NLMatcherIdentifyNext(HNLMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NDouble *pScore) N_NOEXCEPT;
N_API NResult NLMatcherIdentifyEnd(HNLMatcher hMatcher) N_NOEXCEPT;
N_API NResult NLMatcherVerify(HNLMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NDouble *pScore) N_NOEXCEPT;

N_API HNType NfsMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NfsMatcherCreateEx(NBool isPalm, HNfsMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NfsMatcherCreate(HNfsMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NfsMatcherIsPalm(HNfsMatcher hMatcher, NBool *pValue) N_NOEXCEPT;
N_API NResult NfsMatcherIdentifyStart(HNfsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NfsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NfsMatcherIdentifyNext(HNfsMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NfsMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NfsMatcherIdentifyEnd(HNfsMatcher hMatcher) N_NOEXCEPT;
N_API NResult NfsMatcherVerify(HNfsMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1,
	const void *pTemplate2, NSizeType templateSize2, NfsMatcherMatchDetails **ppMatchDetails,
	NInt32 *pScore) N_NOEXCEPT;

N_API HNType NFMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NFMatcherCreateEx(NBool isPalm, HNFMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NFMatcherCreate(HNFMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NFMatcherIsPalm(HNFMatcher hMatcher, NBool *pValue) N_NOEXCEPT;
N_API NResult NFMatcherIdentifyStart(HNFMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NFMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NFMatcherIdentifyNext(HNFMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NFMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NFMatcherIdentifyEnd(HNFMatcher hMatcher) N_NOEXCEPT;
N_API NResult NFMatcherVerify(HNFMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NFMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) N_NOEXCEPT;

N_API HNType NesMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NesMatcherCreate(HNesMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NesMatcherIdentifyStart(HNesMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NesMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NesMatcherIdentifyNext(HNesMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NesMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NesMatcherIdentifyEnd(HNesMatcher hMatcher) N_NOEXCEPT;
N_API NResult NesMatcherVerify(HNesMatcher hMatcher, const void *pTemplate1, NSizeType templateSize1,
	const void *pTemplate2, NSizeType templateSize2, NesMatcherMatchDetails **ppMatchDetails,
	NInt32 *pScore) N_NOEXCEPT;

N_API HNType NEMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NEMatcherCreate(HNEMatcher *phMatcher) N_NOEXCEPT;
N_API NResult NEMatcherIdentifyStart(HNEMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NEMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NEMatcherIdentifyNext(HNEMatcher hMatcher, const void *pRecord, NSizeType recordSize,
	NEMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NEMatcherIdentifyEnd(HNEMatcher hMatcher) N_NOEXCEPT;
N_API NResult NEMatcherVerify(HNEMatcher hMatcher, const void *pRecord1, NSizeType recordSize1, const void *pRecord2,
	NSizeType recordSize2, NEMatcherMatchDetails **ppMatchDetails, NInt32 *pScore) N_NOEXCEPT;

N_END_C

#endif
