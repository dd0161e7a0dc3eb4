#ifndef NS_RECORD_H_INCLUDED
#define NS_RECORD_H_INCLUDED

/* The feature record of one spoken phrase: a phrase identifier, the CBEFF
   product type and subrecords, each a triangle of real features and rows of
   masked bits, as voice extraction makes them.  Stored as "NSR" 1.0 with
   the rows bit-packed.  Neither the record nor NSTemplate, which holds
   voice records, clones through the core's object clone: each has a clone
   operation of its own. */

#include <NFTemplate.h>

typedef HNObject HNSRecord;
typedef HNObject HNSTemplate;

/* Creation flag 0x04000000: the matching form, which may be read into
   again; entries are reused and never removed. */

N_BEGIN_C

N_API HNType NSRecordTypeOf(void) N_NOEXCEPT;
N_API NResult NSRecordCreate(NUInt32 flags, HNSRecord *phRecord) N_NOEXCEPT;
N_API NResult NSRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNSRecord *phRecord) N_NOEXCEPT;
/* Needs a record in matching form; the flags are not used. */
N_API NResult NSRecordLoadFromMemory(HNSRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
/* The flags are not used. */
N_API NResult NSRecordSaveToMemory(HNSRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NSRecordGetSize(HNSRecord hRecord, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;
N_API NResult NSRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) N_NOEXCEPT;
N_API NResult NSRecordGetPhraseIdMem(const void *pBuffer, NSizeType bufferSize, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NSRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NSRecordValidate(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;
N_API NResult NSRecordGetPhraseId(HNSRecord hRecord, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NSRecordSetPhraseId(HNSRecord hRecord, NInt32 value) N_NOEXCEPT;
N_API NResult NSRecordGetCbeffProductType(HNSRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NSRecordSetCbeffProductType(HNSRecord hRecord, NUInt16 value) N_NOEXCEPT;
/* A copy of the first subrecordCount subrecords. */
N_API NResult NSRecordCloneEx(HNSRecord hRecord, NInt subrecordCount, HNSRecord *phClonedRecord) N_NOEXCEPT;
N_API NResult NSRecordClone(HNSRecord hRecord, HNSRecord *phClonedRecord) N_NOEXCEPT;

N_TEMPLATE_PLAIN_MEMBER_API(NSTemplate, HNSTemplate, HNSRecord)
N_API NResult NSTemplateAddNewRecord(HNSTemplate hTemplate, NUInt32 flags, HNSRecord *phRecord) N_NOEXCEPT;
N_API NResult NSTemplateClone(HNSTemplate hTemplate, HNSTemplate *phClonedTemplate) N_NOEXCEPT;

N_END_C

#endif
