#ifndef LV_MODEL_H_INCLUDED
#define LV_MODEL_H_INCLUDED

/* Models: learned objects, stored as blobs in the caller's model database.
   A model in the recognition set has the engine as its owner and is locked:
   it can be saved, sized and cloned, but every change and every load fails
   with -7 "Model is locked". */

#include <LVTypes.h>

N_BEGIN_C

N_API HNType LVModelTypeOf(void) N_NOEXCEPT;

/* 1 when the model has no nodes. */
N_API NResult LVModelIsEmpty(HLVModel hModel, NBool *pIsEmpty) N_NOEXCEPT;
/* 1 while the model belongs to an engine's recognition set. */
N_API NResult LVModelIsLocked(HLVModel hModel, NBool *pIsLocked) N_NOEXCEPT;
N_API NResult LVModelIsGeneralized(HLVModel hModel, NBool *pIsGeneralized) N_NOEXCEPT;
N_API NResult LVModelClear(HLVModel hModel) N_NOEXCEPT;

/* The stored form.  flags is unused: pass 0.  A negative bufferSize counts
   as an empty buffer. */
N_API NResult LVModelGetSize(HLVModel hModel, NInt32 flags, NInt32 *pSize) N_NOEXCEPT;
/* Replaces the model's content with the blob; *pSize (optional) is 0 until
   the load succeeded, then the number of bytes read.  A failed load leaves
   an unlocked model empty. */
N_API NResult LVModelLoad(HLVModel hModel, const void *pBuffer, NInt32 bufferSize, NInt32 flags,
	NInt32 *pSize) N_NOEXCEPT;
/* bufferSize at least LVModelGetSize's; *pSize: the bytes written. */
N_API NResult LVModelSave(HLVModel hModel, void *pBuffer, NInt32 bufferSize, NInt32 flags, NInt32 *pSize) N_NOEXCEPT;

N_END_C

#endif
