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

typedef HNObject HNMatcher;

N_BEGIN_C

N_API HNType NMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NMatcherCreate(HNMatcher *phMatcher) N_NOEXCEPT;
/* Ends a running identification first. */
N_API NResult NMatcherResetParameters(HNMatcher hMatcher) N_NOEXCEPT;

N_END_C

#endif
