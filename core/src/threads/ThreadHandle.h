#ifndef N_THREAD_HANDLE_H_INCLUDED
#define N_THREAD_HANDLE_H_INCLUDED

// A started thread that can be joined any number of times, by any number of
// threads, and whose handle may be closed before or after it ends.  The
// thread runs detached; the handle and the thread share one record that the
// later of the two frees.  Functions return 0 or an errno value.

struct ThreadHandle;

typedef void (*ThreadRoutine)(void *pArg);

int ThreadHandleStart(ThreadRoutine pRoutine, void *pArg, ThreadHandle **ppHandle) noexcept;
// Waits until the routine has returned.
int ThreadHandleJoin(ThreadHandle *pHandle) noexcept;
void ThreadHandleClose(ThreadHandle *pHandle) noexcept;

#endif
