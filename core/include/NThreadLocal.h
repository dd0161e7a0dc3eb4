#ifndef N_THREAD_LOCAL_H_INCLUDED
#define N_THREAD_LOCAL_H_INCLUDED

#include <NTypes.h>

/* Process-wide thread-local slots.  Slots are created and freed only by core
   start-up and clean-up; each thread has its own value in every slot. */
typedef struct NThreadLocalSlot_ *HNThreadLocal;

/* Called with a thread's nonzero value when that thread leaves the core
   (NThreadLocalRunDestructors) or ends without leaving it. */
typedef void (*NThreadLocalDestructor)(void *pValue);

N_BEGIN_C

/* False (nothing created) when phSlot is NULL or no slot can be had. */
N_API NBool NThreadLocalCreate(NThreadLocalDestructor pDestructor, HNThreadLocal *phSlot) N_NOEXCEPT;
N_API void NThreadLocalFree(HNThreadLocal hSlot) N_NOEXCEPT;
/* A NULL slot reads NULL. */
N_API void *NThreadLocalGetValue(HNThreadLocal hSlot) N_NOEXCEPT;
/* True when stored; a NULL slot stores nothing and gives false. */
N_API NBool NThreadLocalSetValue(HNThreadLocal hSlot, void *pValue) N_NOEXCEPT;
/* Runs the destructors of the calling thread's nonzero values, newest slot
   first, and clears those values. */
N_API void NThreadLocalRunDestructors(void) N_NOEXCEPT;

N_END_C

#endif
