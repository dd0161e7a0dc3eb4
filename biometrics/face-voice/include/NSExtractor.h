#ifndef NS_EXTRACTOR_H_INCLUDED
#define NS_EXTRACTOR_H_INCLUDED

/* The voice feature extractor: one NSRecord per spoken phrase, made from
   sound in one call or as a stream (start with a phrase id, feed sound
   buffers until the status says enough was collected, end and take the
   record).  The sound is collected as 16-bit signed mono, brought to the
   working sample rate and analysed.  Statuses: 0 more sound wanted (or no
   record), 1 enough sound or a record made, 90 too little usable sound.
   Parameters ("Extract", "Generalization", "Stream" groups) are read and
   written through the core's object parameter functions; while a phrase is
   being collected every write fails with -7. */

#include <NBiometrics.h>
#include <NSRecord.h>
#include <NSoundBuffer.h>

typedef HNObject HNSExtractor;

#define NSE_STATUS_MORE_SOUND 0
#define NSE_STATUS_RECORD 1
#define NSE_STATUS_TOO_SHORT 90

N_BEGIN_C

N_API HNType NSExtractorTypeOf(void) N_NOEXCEPT;
N_API NResult NSExtractorCreate(HNSExtractor *phExtractor) N_NOEXCEPT;
/* Frees the collected sound and every work buffer and sets the defaults,
   which ends a running collection. */
N_API NResult NSExtractorResetParameters(HNSExtractor hExtractor) N_NOEXCEPT;
/* phraseId 0 is a phrase not known in advance.  Extraction (here and in
   NSExtractorExtract) takes it like any other id, but the matcher refuses
   a gallery template that holds such a record: comparing with it fails
   with "Cannot match with template containing record with unknown phrase
   id".  Records meant for a gallery need their own non-zero phrase id. */
N_API NResult NSExtractorExtractStart(HNSExtractor hExtractor, NInt32 phraseId) N_NOEXCEPT;
N_API NResult NSExtractorExtractNext(HNSExtractor hExtractor, HNSoundBuffer hSoundBuffer, NInt32 *pStatus) N_NOEXCEPT;
N_API NResult NSExtractorExtractEnd(HNSExtractor hExtractor, NInt32 *pStatus, HNSRecord *phRecord) N_NOEXCEPT;
N_API NResult NSExtractorExtract(HNSExtractor hExtractor, NInt32 phraseId, HNSoundBuffer hSoundBuffer,
	NInt32 *pStatus, HNSRecord *phRecord) N_NOEXCEPT;

N_END_C

#endif
