#ifndef N_DEVICES_UPDATE_WINDOW_H_INCLUDED
#define N_DEVICES_UPDATE_WINDOW_H_INCLUDED

// The update-window thread: a hidden window "NDeviceManagerUpdateWindow"
// whose procedure sets the device-change event when the system broadcasts
// that device nodes changed.

#include <NMonitor.h>
#include <NThreads.h>

struct NUpdateWindow
{
	HNThread hThread;
	HNSyncEvent hReady;
	HNSyncEvent hDeviceChanged;
	NMonitor windowLock; // guards hWindow between the window's thread and the worker
	void *hWindow;
	NResult result;
	HNError hError; // the thread's failure, for the worker to take over
};

// Starts the thread and waits until its window exists or it failed.
NResult UpdateWindowStart(NUpdateWindow *pWindow, HNSyncEvent hDeviceChanged) noexcept;
// Asks the window to close, waits for the thread and takes over its error.
NResult UpdateWindowStop(NUpdateWindow *pWindow) noexcept;

// How long the update worker sleeps between rounds without notification.
void DevicesSetRefreshPeriod(NInt milliseconds) noexcept;

#endif
