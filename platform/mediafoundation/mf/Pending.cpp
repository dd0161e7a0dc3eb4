#include "NPlatformMediaFoundation.h"

// The media session and its topologies are not there yet.
N_WIN_API HRESULT MFCreateMediaSession(IMFAttributes *, void **) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFCreateTopology(void **) noexcept { return E_NOTIMPL; }
N_WIN_API HRESULT MFCreateTopologyNode(DWORD, void **) noexcept { return E_NOTIMPL; }
