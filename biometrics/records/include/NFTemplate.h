#ifndef NF_TEMPLATE_H_INCLUDED
#define NF_TEMPLATE_H_INCLUDED

/* Templates: containers of up to 255 records of one modality, as objects
   and as stored buffers ("NFT" or "NPT", "NLT", "NET", "NST", version 1.0,
   u32 total size, header size, record count, then the stored records back
   to back).  Every reader of a stored template also takes a bare stored
   record as a template holding it alone.  Bit 0x100 of the reading and
   saving flags keeps only the first record; the whole flag word goes on to
   the record operations.  A finger template holds finger records only, a
   palm template palm records only. */

#include <NFRecord.h>

typedef HNObject HNFTemplate;

#define NFT_MAX_RECORD_COUNT 255
#define NLT_MAX_RECORD_COUNT 255
#define NET_MAX_RECORD_COUNT 255
#define NST_MAX_RECORD_COUNT 255

/* The operations every member has under its own prefix. */
#define N_TEMPLATE_MEMBER_API(Prefix, HTemplate, HRecord) \
	N_API HNType Prefix##TypeOf(void) N_NOEXCEPT; \
	N_API NResult Prefix##CreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize, \
		HTemplate *phTemplate) N_NOEXCEPT; \
	N_API NResult Prefix##GetRecordCount(HTemplate hTemplate, NInt *pValue) N_NOEXCEPT; \
	N_API NResult Prefix##GetRecord(HTemplate hTemplate, NInt index, HRecord *phValue) N_NOEXCEPT; \
	N_API NResult Prefix##GetRecordCapacity(HTemplate hTemplate, NInt *pValue) N_NOEXCEPT; \
	N_API NResult Prefix##SetRecordCapacity(HTemplate hTemplate, NInt value) N_NOEXCEPT; \
	N_API NResult Prefix##AddRecordFromMemory(HTemplate hTemplate, const void *pBuffer, NSizeType bufferSize, \
		NUInt32 flags, NSizeType *pSize, HRecord *phRecord) N_NOEXCEPT; \
	N_API NResult Prefix##AddRecordCopy(HTemplate hTemplate, HRecord hSrcRecord, HRecord *phRecord) N_NOEXCEPT; \
	N_API NResult Prefix##RemoveRecord(HTemplate hTemplate, NInt index) N_NOEXCEPT; \
	N_API NResult Prefix##Clear(HTemplate hTemplate) N_NOEXCEPT; \
	N_API NResult Prefix##SaveToMemory(HTemplate hTemplate, void *pBuffer, NSizeType bufferSize, NUInt32 flags, \
		NSizeType *pSize) N_NOEXCEPT; \
	N_API NResult Prefix##GetSize(HTemplate hTemplate, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT; \
	N_API NResult Prefix##GetRecordCountMem(const void *pBuffer, NSizeType bufferSize, NInt *pValue) N_NOEXCEPT; \
	N_API NResult Prefix##Validate(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;

/* The operations of the members without a finger or palm kind. */
#define N_TEMPLATE_PLAIN_MEMBER_API(Prefix, HTemplate, HRecord) \
	N_TEMPLATE_MEMBER_API(Prefix, HTemplate, HRecord) \
	N_API NResult Prefix##CreateEx(NUInt32 flags, HTemplate *phTemplate) N_NOEXCEPT; \
	N_API NResult Prefix##Create(HTemplate *phTemplate) N_NOEXCEPT; \
	N_API NResult Prefix##CalculateSize(NInt recordCount, const NSizeType *arRecordSizes, NSizeType *pSize) N_NOEXCEPT; \
	N_API NResult Prefix##SaveFromRecords(NInt recordCount, const void *const *arpRecords, \
		const NSizeType *arRecordSizes, void *pBuffer, NSizeType bufferSize, NSizeType *pSize) N_NOEXCEPT; \
	N_API NResult Prefix##ReadMemory(const void *pBuffer, NSizeType bufferSize, NUInt16 *pVersion, NUInt32 *pSize, \
		NByte *pHeaderSize, NInt *pRecordCount, const void **arpRecords, NSizeType *arRecordSizes) N_NOEXCEPT; \
	N_API NResult Prefix##Check(const void *pBuffer, NSizeType bufferSize, NBool *pIsRecord) N_NOEXCEPT;

N_BEGIN_C

N_TEMPLATE_MEMBER_API(NFTemplate, HNFTemplate, HNFRecord)

N_API NResult NFTemplateCreateEx(NBool isPalm, NUInt32 flags, HNFTemplate *phTemplate) N_NOEXCEPT;
/* A finger template. */
N_API NResult NFTemplateCreate(HNFTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NFTemplateIsPalm(HNFTemplate hTemplate, NBool *pValue) N_NOEXCEPT;
N_API NResult NFTemplateAddNewRecord(HNFTemplate hTemplate, NUInt16 width, NUInt16 height, NUInt16 horzResolution,
	NUInt16 vertResolution, NUInt32 flags, HNFRecord *phRecord) N_NOEXCEPT;

/* isPalm is not used. */
N_API NResult NFTemplateCalculateSize(NBool isPalm, NInt recordCount, const NSizeType *arRecordSizes,
	NSizeType *pSize) N_NOEXCEPT;
/* Writes a template from stored records; they may already lie in the
   buffer, each at its place or after it. */
N_API NResult NFTemplateSaveFromRecords(NBool isPalm, NInt recordCount, const void *const *arpRecords,
	const NSizeType *arRecordSizes, void *pBuffer, NSizeType bufferSize, NSizeType *pSize) N_NOEXCEPT;
/* Every out-pointer may be NULL; the arrays hold the record count.  The
   version is major * 256 + minor; a bare record gives version, size and
   header size 0. */
N_API NResult NFTemplateReadMemory(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm, NUInt16 *pVersion,
	NUInt32 *pSize, NByte *pHeaderSize, NInt *pRecordCount, const void **arpRecords,
	NSizeType *arRecordSizes) N_NOEXCEPT;
N_API NResult NFTemplateCheck(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm, NBool *pIsRecord) N_NOEXCEPT;
N_API NResult NFTemplateIsPalmMem(const void *pBuffer, NSizeType bufferSize, NBool *pValue) N_NOEXCEPT;

N_END_C

#endif
