#ifndef N_FP_SCANNER_MAN_H_INCLUDED
#define N_FP_SCANNER_MAN_H_INCLUDED

/* The simple fingerprint-scanner interface: a process-wide, counted list of
   fingerprint scanners that follows scanners coming and going, from the
   scanner modules the caller chooses.  Each scanner captures images on a
   thread of its own and tells when a finger is placed or removed.
   Initialisation and uninitialisation must not race with other calls of
   the program.  The scanner modules' reports may come on any thread at any
   time, during either too.

   The getters (count, scanner at an index, scanner by identifier) read the
   list under its lock on any thread while reports change it: each sees the
   list whole, with every scanner once.  A scanner handle (a getter, the
   scanner-added and scanner-removed callbacks) stays valid until the last
   FPScannerManUninitialize, or until 64 more scanners have gone after this
   one: a scanner whose device goes leaves the list but stays in memory, its
   capture stopped, its identifier readable, and its captures failing with
   -7.  FPScannerMan keeps the 64 scanners that went last, each with its
   device: when one more goes, the oldest gone one is freed (before the
   scanner-removed callback of the new one runs).  While a scanner-added or
   scanner-removed callback runs, none is freed that way (the callback may
   hold any of them); the next scanner that goes after it returns frees
   those past the 64 newest.  The last uninitialisation frees them all. */

#include <NTypes.h>
#include <NMediaHandles.h>

typedef HNObject HFPScanner;

/* What every callback of this header may do, as the device library's rule
   says for all its callbacks: a call from any callback either works or
   fails at once with a message that says why; it never hangs and never
   reads freed memory.  No thread of the library waits for another while it
   holds a lock of the library, but for the one wait said below.

   Scanner added or removed: they run on the thread that reports the device,
   under the device library's plug-in lock, one report after another.  They
   may call any function of the library, FPScannerManUninitialize included
   (the program drops its list when a scanner goes): the last one frees
   every scanner, gone ones and the one handed to the callback too, so the
   callback must not use it afterwards, and the identifier callbacks it clears are not
   called for that report any more.  The identifier handed to an identifier
   callback is valid until it returns.  The one wait: freeing a capturing
   scanner (at its removal, or at the last uninitialisation) waits for its
   capture thread with the plug-in lock held, since that thread works on the
   scanner's device, which the removal frees right after.  Meanwhile that
   thread's callbacks do not wait for the lock: making or refreshing a
   device manager and the last FPScannerManUninitialize fail at once with
   -7 "The device library cannot be called from a capture thread that a
   thread holding its plug-in lock waits for: its scanner is being stopped
   or freed", and a device manager freed there is freed once the thread has
   ended.  The plug-in manager's own calls (plugging and unplugging modules)
   still wait for that lock: they must not be made from a scanner's capture
   callbacks. */
typedef void (*FPScannerManScannerCallback)(HFPScanner hScanner, void *pParam);
typedef void (*FPScannerManScannerIdCallbackA)(const NAChar *szId, void *pParam);
typedef void (*FPScannerManScannerIdCallbackW)(const NWChar *szId, void *pParam);
/* Capturing changed, finger placed, finger removed: on the scanner's capture
   thread or the scanner module's preview thread, with no lock of the library
   held.  A thread cannot wait for itself to end: there,
   FPScannerStopCapturing of the same scanner and the last
   FPScannerManUninitialize fail at once with -7 and their reason, and change
   nothing; stop the capture from another thread. */
typedef void (*FPScannerCallback)(HFPScanner hScanner, void *pParam);
/* On the capture thread; the grayscale image is freed when it returns. */
typedef void (*FPScannerImageScannedCallback)(HFPScanner hScanner, HNImage hImage, void *pParam);

N_BEGIN_C

/* Every finger-scanner module, or those named in szModules (";" between
   plug-in names; case counts; empty names are passed over).  A name that no
   finger-scanner module has fails with -10 "No finger-scanner module is
   named "<name>"" (parameter szModules), and FPScannerMan stays
   uninitialised. */
N_API NResult FPScannerManInitialize(void) N_NOEXCEPT;
N_API NResult FPScannerManInitializeWithModulesW(const NWChar *szModules) N_NOEXCEPT;
N_API NResult FPScannerManInitializeWithModulesA(const NAChar *szModules) N_NOEXCEPT;
N_API NResult FPScannerManUninitialize(void) N_NOEXCEPT;
N_API NResult FPScannerManGetScannerCount(NInt *pValue) N_NOEXCEPT;
/* Still FPScannerMan's: valid until the last uninitialisation, or until 64
   more scanners have gone after this one. */
N_API NResult FPScannerManGetScanner(NInt index, HFPScanner *pValue) N_NOEXCEPT;
/* The first scanner whose identifier equals szId (case counts), or NULL. */
N_API NResult FPScannerManGetScannerByIdW(const NWChar *szId, HFPScanner *pValue) N_NOEXCEPT;
N_API NResult FPScannerManGetScannerByIdA(const NAChar *szId, HFPScanner *pValue) N_NOEXCEPT;
/* The plug-in names of the finger-scanner modules, ";" between them; a new
   text for the caller to free with NFree. */
N_API NResult FPScannerManGetAvailableScannerModulesW(NWChar **pszValue) N_NOEXCEPT;
N_API NResult FPScannerManGetAvailableScannerModulesA(NAChar **pszValue) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerAddedCallback(FPScannerManScannerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerAddedCallbackA(FPScannerManScannerIdCallbackA pCallback, void *pParam) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerAddedCallbackW(FPScannerManScannerIdCallbackW pCallback, void *pParam) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerRemovedCallback(FPScannerManScannerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerRemovedCallbackA(FPScannerManScannerIdCallbackA pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult FPScannerManSetScannerRemovedCallbackW(FPScannerManScannerIdCallbackW pCallback,
	void *pParam) N_NOEXCEPT;

N_API HNType FPScannerTypeOf(void) N_NOEXCEPT;
/* No size argument: ask with NULL for the length, then pass a buffer of at
   least length + 1 characters. */
N_API NInt FPScannerGetIdW(HFPScanner hScanner, NWChar *szValue) N_NOEXCEPT;
N_API NInt FPScannerGetIdA(HFPScanner hScanner, NAChar *szValue) N_NOEXCEPT;
/* 1 from a start until the stop. */
N_API NResult FPScannerIsCapturing(HFPScanner hScanner, NBool *pValue) N_NOEXCEPT;
N_API NResult FPScannerSetIsCapturingChangedCallback(HFPScanner hScanner, FPScannerCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult FPScannerSetFingerPlacedCallback(HFPScanner hScanner, FPScannerCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult FPScannerSetFingerRemovedCallback(HFPScanner hScanner, FPScannerCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult FPScannerSetImageScannedCallback(HFPScanner hScanner, FPScannerImageScannedCallback pCallback,
	void *pParam) N_NOEXCEPT;
/* Images one after another in a biometric sequence until the stop. */
N_API NResult FPScannerStartCapturing(HFPScanner hScanner) N_NOEXCEPT;
/* One image, on the capture thread. */
N_API NResult FPScannerCapture(HFPScanner hScanner) N_NOEXCEPT;
/* Ends the capture and waits for the thread; returns the thread's failure.
   A capture thread is collected (joined and freed) once, by whoever comes
   first: this stop, a stop on another thread, or the scanner's going (its
   removal collects the thread before the scanner-removed callback runs and
   hands the thread's failure to the error-report callbacks).  So a program
   may stop a scanner on any thread while its device goes: a stop that meets
   another collection waits until that one has ended and returns success; a
   stop after the device went returns success at once, nothing capturing;
   a stop whose end of sequence can no longer reach a device that went
   returns -7 "Device is not available" at once while the thread still runs
   (its removal collects it), and collects a thread that has ended.  Once a
   stop returned success, or the scanner-removed callback runs, no callback
   of that capture runs any more.  Of two starts at once, one starts and the
   other fails with -7 "Device is already capturing". */
N_API NResult FPScannerStopCapturing(HFPScanner hScanner) N_NOEXCEPT;

N_END_C

#endif
