#ifndef MATCH_DETAILS_RECORDS_H_INCLUDED
#define MATCH_DETAILS_RECORDS_H_INCLUDED

// What the matchers call to build plain records over the details they fill
// and to bring them up to date after each comparison.  A record made with
// ownsMatchingDetails frees the object with itself; on a failing create the
// object stays the caller's.  An entry index must be below its part's
// count.

#include <NMatchDetails.h>

N_BEGIN_C

NResult NMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
NResult NlsMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails,
	NlsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NlsMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NlsMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
NResult NfsMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NBool isPalm,
	NfsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NfsMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NBool isPalm,
	NfsMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
NResult NFMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NBool isPalm,
	NInt index, NFMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NFMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NBool isPalm, NInt index,
	NFMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
NResult NesMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails,
	NesMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NesMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NesMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
NResult NEMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NInt index,
	NEMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
NResult NEMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NInt index,
	NEMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;

N_END_C

#endif
