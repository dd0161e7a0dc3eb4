#ifndef N_FP_SCANNER_OBJECT_H_INCLUDED
#define N_FP_SCANNER_OBJECT_H_INCLUDED

// The legacy FPScanner: one per fingerprint scanner of FPScannerMan's device
// manager.

#include <NFPScannerMan.h>
#include <NDeviceModule.h>
#include <NObject.h>

#include "legacy/LegacyThread.h"

template <typename TCallback>
struct FPScannerCallbackSlot
{
	TCallback pCallback;
	void *pParam;
};

struct FPScannerInstance
{
	NObject header;
	HNDevice hScanner; // borrowed from the device manager
	LegacyThread thread;
	NWChar *szId;
	// Shared with the capture and preview threads: atomic.
	NBool capturing;
	NBool single;
	NBool fingerPresent;
	FPScannerCallbackSlot<FPScannerCallback> capturingChanged;
	FPScannerCallbackSlot<FPScannerCallback> fingerPlaced;
	FPScannerCallbackSlot<FPScannerCallback> fingerRemoved;
	FPScannerCallbackSlot<FPScannerImageScannedCallback> imageScanned;
};

inline FPScannerInstance *FPScannerOf(HFPScanner hScanner) noexcept
{
	return reinterpret_cast<FPScannerInstance *>(hScanner);
}

// A scanner object for a finger or palm scanner (owned by itself: only
// FPScannerMan frees it); NULL with success for another kind of device.
NResult FPScannerCreate(HNDevice hDevice, HFPScanner *phFPScanner) noexcept;
// What a scanner does at its free but the freeing itself, for one whose
// device went: its capture thread is waited for and the scanner stops
// listening to its device.  Its handle stays readable; its device answers
// -7 from then on.
void FPScannerLetGo(HFPScanner hScanner) noexcept;

#endif
