#ifndef NL_RECORD_H_INCLUDED
#define NL_RECORD_H_INCLUDED

/* The feature record of one face: equally sized opaque feature blocks
   (subrecords) that face extraction fills and face matching compares, with
   a quality, the CBEFF product type and two values the stored form
   carries.  Stored as "NLR" 3.3 (3.0 to 3.15 read).  NLTemplate holds face
   records. */

#include <NFTemplate.h>

typedef HNObject HNLRecord;
typedef HNObject HNLTemplate;

/* Creation flags: 0x04000000 the matching form (subrecord storage on
   16-byte boundaries, refilling with NLRecordLoadFromMemory), 0x08000000
   borrowed storage (subrecords read in place in the buffer, which must
   outlive the record).  Saving with 0x00010000 writes the first subrecord
   only. */

N_BEGIN_C

N_API HNType NLRecordTypeOf(void) N_NOEXCEPT;
N_API NResult NLRecordCreate(NUInt32 flags, HNLRecord *phRecord) N_NOEXCEPT;
N_API NResult NLRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNLRecord *phRecord) N_NOEXCEPT;
/* Needs a record in matching form; the flags are not used. */
N_API NResult NLRecordLoadFromMemory(HNLRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NLRecordSaveToMemory(HNLRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NLRecordGetSize(HNLRecord hRecord, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;
N_API NResult NLRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) N_NOEXCEPT;
N_API NResult NLRecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) N_NOEXCEPT;
N_API NResult NLRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NLRecordValidate(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;
N_API NResult NLRecordGetQuality(HNLRecord hRecord, NByte *pValue) N_NOEXCEPT;
N_API NResult NLRecordSetQuality(HNLRecord hRecord, NByte value) N_NOEXCEPT;
N_API NResult NLRecordGetCbeffProductType(HNLRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NLRecordSetCbeffProductType(HNLRecord hRecord, NUInt16 value) N_NOEXCEPT;
/* A copy of the first subrecordCount subrecords, each cut to the smaller
   of the two subrecord sizes; the copy owns its storage. */
N_API NResult NLRecordCloneEx(HNLRecord hRecord, NInt subrecordCount, NUInt32 subrecordSize,
	HNLRecord *phClonedRecord) N_NOEXCEPT;

N_TEMPLATE_PLAIN_MEMBER_API(NLTemplate, HNLTemplate, HNLRecord)
N_API NResult NLTemplateAddNewRecord(HNLTemplate hTemplate, NUInt32 flags, HNLRecord *phRecord) N_NOEXCEPT;

N_END_C

#endif
