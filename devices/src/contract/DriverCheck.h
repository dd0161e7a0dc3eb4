#ifndef N_DEVICES_DRIVER_CHECK_H_INCLUDED
#define N_DEVICES_DRIVER_CHECK_H_INCLUDED

// Whether a kernel driver of that base name (case ignored) is loaded: the
// first callback of the table modules are given.

#include <NTypes.h>

NResult IsDeviceDriverLoaded(const NWChar *szName, NBool *pValue) noexcept;

#endif
