#ifndef N_MATCHER_H_INCLUDED
#define N_MATCHER_H_INCLUDED

/* The multi-modal matcher: compares a probe template with gallery templates
   finger by finger, face by face, iris by iris, palm by palm and voice by
   voice and fuses the scores.  Its settings are typed parameters read and
   written through the core's object parameter functions, directly by id or
   through the parts "Fingers", "Fingers+Nfm", "Faces", "Faces+Nlm",
   "Irises", "Irises+Nem", "Palms" and "Palms+Nfm" (ids 10, 11, 20, 21, 30,
   31, 40, 41), which serve the single-modality matchers' own numbering.
   Parameters cannot change while an identification runs. */

#include <NBiometrics.h>
#include <NMatchDetails.h>
#include <NMatchingDetails.h>
#include <NTemplate.h>

typedef HNObject HNMatcher;

N_BEGIN_C

N_API HNType NMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NMatcherCreate(HNMatcher *phMatcher) N_NOEXCEPT;
/* Ends a running identification first. */
N_API NResult NMatcherResetParameters(HNMatcher hMatcher) N_NOEXCEPT;

/* Identification: a start with the probe (a stored NTemplate, or a bare
   template or record of one modality), one next per gallery item, an end.
   The details object that a start hands out is the caller's, to be passed
   to every next of that identification and freed after it.  A failing
   start leaves the matcher idle; a start while one runs ends that one. */
N_API NResult NMIdentifyStartEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails *phMatchingDetails) N_NOEXCEPT;
N_API NResult NMIdentifyNextEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails hMatchingDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NMIdentifyEnd(HNMatcher hMatcher) N_NOEXCEPT;
/* Start, next and end for one pair; the matcher is idle afterwards. */
N_API NResult NMVerifyEx(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, HNMatchingDetails *phMatchingDetails,
	NInt32 *pScore) N_NOEXCEPT;
/* The same with the details as a plain record that owns its object. */
N_API NResult NMIdentifyStart(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NMIdentifyNext(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NMVerify(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, NMatcherMatchDetails **ppMatchDetails,
	NInt32 *pScore) N_NOEXCEPT;

/* Sets the ridge-count kind of the template's finger and palm records to
   the one the matcher's finger (palm) parameters compare with. */
N_API NResult NMPrepareTemplate(HNMatcher hMatcher, HNTemplate hTemplate) N_NOEXCEPT;

N_END_C

#endif
