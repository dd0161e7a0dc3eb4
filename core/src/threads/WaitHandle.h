#ifndef N_WAIT_HANDLE_H_INCLUDED
#define N_WAIT_HANDLE_H_INCLUDED

// The kernel objects behind the wait objects: events, counting semaphores and
// mutexes that can be waited on with a time-out, over POSIX threads.  Every
// function returns 0 or an errno value; the handle API turns those into
// result codes.

#include "NTypes.h"

struct WaitHandle;

enum class WaitOutcome
{
	Signalled,
	TimedOut,
	// The mutex's owner ended without releasing it; the waiter now owns it.
	Abandoned,
};

int WaitHandleCreateEvent(bool manualReset, bool initialState, WaitHandle **ppHandle) noexcept;
int WaitHandleCreateSemaphore(NInt32 initialCount, WaitHandle **ppHandle) noexcept;
int WaitHandleCreateMutex(bool initialOwner, WaitHandle **ppHandle) noexcept;
void WaitHandleClose(WaitHandle *pHandle) noexcept;

// timeOutMilliseconds -1 waits without limit, 0 only tests the state.
int WaitHandleWait(WaitHandle *pHandle, NInt32 timeOutMilliseconds, WaitOutcome *pOutcome) noexcept;

int WaitHandleSetEvent(WaitHandle *pHandle) noexcept;
int WaitHandleResetEvent(WaitHandle *pHandle) noexcept;
int WaitHandleReleaseSemaphore(WaitHandle *pHandle) noexcept;
int WaitHandleReleaseMutex(WaitHandle *pHandle) noexcept;

#endif
