#ifndef N_MEDIA_FOUNDATION_DEVICE_MONITOR_H_INCLUDED
#define N_MEDIA_FOUNDATION_DEVICE_MONITOR_H_INCLUDED

#include <NTypes.h>

// The process's one device-notification thread: a hidden window
// "WmfDeviceMonitorWindow" that hears of removed capture devices and calls
// the registered callbacks.  Start fails with the error the thread met.
NResult MediaFoundationStartDeviceNotification();
void MediaFoundationStopDeviceNotification();

#endif
