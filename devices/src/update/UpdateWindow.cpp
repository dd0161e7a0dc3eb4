// Until the window layer is there the worker runs without a window: device
// changes are then noticed by the periodic round alone.

#include "update/UpdateWindow.h"

NResult UpdateWindowStart(NUpdateWindow *pWindow, HNSyncEvent hDeviceChanged) noexcept
{
	*pWindow = {};
	pWindow->hDeviceChanged = hDeviceChanged;
	return 0;
}

NResult UpdateWindowStop(NUpdateWindow *) noexcept
{
	return 0;
}
