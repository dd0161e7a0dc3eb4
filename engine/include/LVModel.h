#ifndef LV_MODEL_H_INCLUDED
#define LV_MODEL_H_INCLUDED

/* Models: learned objects, stored as blobs in the caller's model database.
   A model in the recognition set has the engine as its owner and is locked:
   it can be saved, sized and cloned, but every change and every load fails
   with -7 "Model is locked". */

#include <LVTypes.h>

N_BEGIN_C

N_API HNType LVModelTypeOf(void) N_NOEXCEPT;

N_END_C

#endif
