#include "NPlatformMediaFoundation.h"

// Work queues, event queues and asynchronous results: the media session
// is not there yet, so nothing asks for them.
N_WIN_API HRESULT MFAllocateWorkQueue(DWORD *) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFCreateEventQueue(void **) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFCreateAsyncResult(IUnknown *, void *, IUnknown *, void **) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFUnlockWorkQueue(DWORD) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFPutWorkItem(DWORD, void *, IUnknown *) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFInvokeCallback(void *) noexcept { return E_NOTIMPL; }
