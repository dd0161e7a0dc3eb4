#ifndef N_TEMPLATE_H_INCLUDED
#define N_TEMPLATE_H_INCLUDED

/* The multi-modal template: at most one finger, face, iris, palm and voice
   template, as an object owning them and as a stored buffer ("NT\0" 1.0,
   u32 total size, header size, block count, then the stored templates in
   any order; unknown blocks are skipped).  Every reader also takes a bare
   stored template or record of any kind in its place. */

#include <NERecord.h>
#include <NFTemplate.h>
#include <NLRecord.h>
#include <NSRecord.h>

typedef HNObject HNTemplate;

#define N_TEMPLATE_KIND_API(Kind, HKind) \
	N_API NResult NTemplateGet##Kind(HNTemplate hTemplate, HKind *phValue) N_NOEXCEPT; \
	N_API NResult NTemplateAdd##Kind##Ex(HNTemplate hTemplate, NUInt32 flags, HKind *ph##Kind) N_NOEXCEPT; \
	N_API NResult NTemplateAdd##Kind##FromMemory(HNTemplate hTemplate, const void *pBuffer, NSizeType bufferSize, \
		NUInt32 flags, NSizeType *pSize, HKind *ph##Kind) N_NOEXCEPT; \
	N_API NResult NTemplateAdd##Kind##Copy(HNTemplate hTemplate, HKind hSrc##Kind, HKind *ph##Kind) N_NOEXCEPT; \
	N_API NResult NTemplateRemove##Kind(HNTemplate hTemplate) N_NOEXCEPT;

N_BEGIN_C

N_API HNType NTemplateTypeOf(void) N_NOEXCEPT;
N_API NResult NTemplateCreate(HNTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NTemplateCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NTemplateClear(HNTemplate hTemplate) N_NOEXCEPT;
/* The flags reach every sub-template's saving. */
N_API NResult NTemplateSaveToMemory(HNTemplate hTemplate, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NTemplateGetSize(HNTemplate hTemplate, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;

N_TEMPLATE_KIND_API(Fingers, HNFTemplate)
N_TEMPLATE_KIND_API(Faces, HNLTemplate)
N_TEMPLATE_KIND_API(Irises, HNETemplate)
N_TEMPLATE_KIND_API(Palms, HNFTemplate)
N_TEMPLATE_KIND_API(Voices, HNSTemplate)
N_API NResult NTemplateAddFingers(HNTemplate hTemplate, HNFTemplate *phFingers) N_NOEXCEPT;
N_API NResult NTemplateAddFaces(HNTemplate hTemplate, HNLTemplate *phFaces) N_NOEXCEPT;
N_API NResult NTemplateAddIrises(HNTemplate hTemplate, HNETemplate *phIrises) N_NOEXCEPT;
N_API NResult NTemplateAddPalms(HNTemplate hTemplate, HNFTemplate *phPalms) N_NOEXCEPT;

/* Each size 0 (absent) or at least 10. */
N_API NResult NTemplateCalculateSize(NSizeType fingersTemplateSize, NSizeType facesTemplateSize,
	NSizeType irisesTemplateSize, NSizeType palmsTemplateSize, NSizeType voicesTemplateSize, NSizeType *pSize) N_NOEXCEPT;
/* The stored sub-templates may already lie in the buffer, each at its
   place or after it. */
N_API NResult NTemplateSaveFromTemplates(const void *pFingersTemplate, NSizeType fingersTemplateSize,
	const void *pFacesTemplate, NSizeType facesTemplateSize, const void *pIrisesTemplate, NSizeType irisesTemplateSize,
	const void *pPalmsTemplate, NSizeType palmsTemplateSize, const void *pVoicesTemplate, NSizeType voicesTemplateSize,
	void *pBuffer, NSizeType bufferSize, NSizeType *pSize) N_NOEXCEPT;
/* Every out-pointer may be NULL; an absent kind gives NULL and 0.  A bare
   template or record gives version, size and header size 0. */
N_API NResult NTemplateReadMemory(const void *pBuffer, NSizeType bufferSize, NUInt16 *pVersion, NUInt32 *pSize,
	NByte *pHeaderSize, const void **ppFingers, NSizeType *pFingersSize, const void **ppFaces, NSizeType *pFacesSize,
	const void **ppIrises, NSizeType *pIrisesSize, const void **ppPalms, NSizeType *pPalmsSize, const void **ppVoices,
	NSizeType *pVoicesSize) N_NOEXCEPT;
N_API NResult NTemplateValidate(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;

N_END_C

#endif
