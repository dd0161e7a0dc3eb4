#ifndef NE_RECORD_H_INCLUDED
#define NE_RECORD_H_INCLUDED

/* The feature record of one iris: none or two feature blocks (64 x 32 and
   16 x 16 bytes) with the eye position, quality, CBEFF product type and the
   size given at creation.  Stored as "NER" 1.0 with a 16-bit total size.
   In memory it also carries the pupil and iris boundaries and the boundary
   model that extraction found; they are not stored.  NETemplate holds iris
   records. */

#include <NFTemplate.h>

typedef HNObject HNERecord;
typedef HNObject HNETemplate;

/* Creation flags as for NLRecord: 0x04000000 the matching form,
   0x08000000 borrowed storage. */

N_BEGIN_C

N_API HNType NERecordTypeOf(void) N_NOEXCEPT;
N_API NResult NERecordCreate(NUInt16 width, NUInt16 height, NUInt32 flags, HNERecord *phRecord) N_NOEXCEPT;
N_API NResult NERecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNERecord *phRecord) N_NOEXCEPT;
/* Needs a record in matching form; the flags are not used. */
N_API NResult NERecordLoadFromMemory(HNERecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
/* -10 for a record above 65,535 stored bytes.  The flags are not used. */
N_API NResult NERecordSaveToMemory(HNERecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NERecordGetSize(HNERecord hRecord, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;
N_API NResult NERecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) N_NOEXCEPT;
N_API NResult NERecordGetWidthMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordGetHeightMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordGetPositionMem(const void *pBuffer, NSizeType bufferSize, NEPosition *pValue) N_NOEXCEPT;
N_API NResult NERecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) N_NOEXCEPT;
N_API NResult NERecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordValidate(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;
N_API NResult NERecordGetWidth(HNERecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordGetHeight(HNERecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordGetPosition(HNERecord hRecord, NEPosition *pValue) N_NOEXCEPT;
N_API NResult NERecordSetPosition(HNERecord hRecord, NEPosition value) N_NOEXCEPT;
N_API NResult NERecordGetQuality(HNERecord hRecord, NByte *pValue) N_NOEXCEPT;
N_API NResult NERecordSetQuality(HNERecord hRecord, NByte value) N_NOEXCEPT;
N_API NResult NERecordGetCbeffProductType(HNERecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NERecordSetCbeffProductType(HNERecord hRecord, NUInt16 value) N_NOEXCEPT;

N_TEMPLATE_PLAIN_MEMBER_API(NETemplate, HNETemplate, HNERecord)
N_API NResult NETemplateAddNewRecord(HNETemplate hTemplate, NUInt16 width, NUInt16 height, NUInt32 flags,
	HNERecord *phRecord) N_NOEXCEPT;

N_END_C

#endif
