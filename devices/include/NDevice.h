#ifndef N_DEVICE_H_INCLUDED
#define N_DEVICE_H_INCLUDED

/* Device objects: what a device manager lists for each reported device.  The
   type follows the reported kind: NCamera, NMicrophone, NCaptureDevice (a
   camera that is also a microphone) or the plain NDevice.  The identifier
   and display name are read once and stay readable after the device is gone;
   every call that reaches the module fails with -7 "Device is not available"
   once its module reported the device lost or removed or was unplugged, and
   NDeviceIsAvailable then says 0.

   A device handle, from a manager's getter, a manager's listener or
   NDeviceGetParent and NDeviceGetChild, may be used on any thread until the
   program frees that manager or refreshes it, or until 64 more devices have
   gone from that manager after this one (NDeviceManager.h): a device that
   leaves the list meanwhile stays in memory, gone, and answers as above.
   Parent and children are read under the library's own lock; a gone device
   has neither. */

/* Text getters: with a NULL buffer they return the length; call again with a
   buffer of length + 1 characters. */

#include <NTypes.h>
#include <NDeviceModule.h>

typedef void (*NCaptureDeviceCapturingChangedCallback)(HNDevice hDevice, void *pParam);

N_BEGIN_C

N_API HNType NDeviceTypeOf(void) N_NOEXCEPT;
N_API HNType NCaptureDeviceTypeOf(void) N_NOEXCEPT;
N_API HNType NCameraTypeOf(void) N_NOEXCEPT;
N_API HNType NMicrophoneTypeOf(void) N_NOEXCEPT;

N_API NInt NDeviceGetIdA(HNDevice hDevice, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetIdW(HNDevice hDevice, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetDisplayNameA(HNDevice hDevice, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetDisplayNameW(HNDevice hDevice, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetMakeA(HNDevice hDevice, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetMakeW(HNDevice hDevice, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetModelA(HNDevice hDevice, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetModelW(HNDevice hDevice, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetSerialNumberA(HNDevice hDevice, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NDeviceGetSerialNumberW(HNDevice hDevice, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NDeviceGetDeviceType(HNDevice hDevice, NDeviceType *pValue) N_NOEXCEPT;
N_API NResult NDeviceIsAvailable(HNDevice hDevice, NBool *pValue) N_NOEXCEPT;
N_API NResult NDeviceIsPrivate(HNDevice hDevice, NBool *pValue) N_NOEXCEPT;
N_API NResult NDeviceGetParent(HNDevice hDevice, HNDevice *phValue) N_NOEXCEPT;
N_API NResult NDeviceGetChildCount(HNDevice hDevice, NInt *pValue) N_NOEXCEPT;
N_API NResult NDeviceGetChild(HNDevice hDevice, NInt index, HNDevice *phValue) N_NOEXCEPT;
N_API NResult NDeviceGetPlugin(HNDevice hDevice, HNPlugin *phValue) N_NOEXCEPT;

/* Capturing.  A start may wait for its camera (an IP camera's login and its
   stream's set-up, a MOBOTIX camera's first frame, a media camera's stream
   over a URL), each wait bounded by its module (10 s, then -30).  While it
   waits the device's other calls answer at once: IsCapturing says 0 (a
   camera captures once its start has returned success), GetFrame gives
   NULL with success, the format calls answer as before any start (no
   formats, no current format, a set that changes nothing), and a second
   start fails with -7 "Capture device is already starting".  A stop by the
   device object that started ends the waiting start at once and succeeds:
   the start returns -7 "The device was stopped while it waited for its
   camera", nothing was captured and no capturing-changed listener hears of
   it.  The device's going (a refresh that no longer finds it, an unplug,
   its manager's freeing) ends the start the same way.  A media camera over
   a URL makes its reader over the network on the first call that needs one
   (the formats before any start; a frame take of a camera that does not
   capture needs none and gives NULL at once): that call waits as long as a
   start would, holds no other call meanwhile, and a stop (by any object)
   or the device's going ends it with the same -7.  A reader that could not
   be made is not tried again by those calls: they fail at once with the
   same code and message until a start, which reaches the stream again.  A
   start or call that a stop or the device's going ended leaves no thread
   waiting for its camera's answer (the connect of each, the Cisco login
   and logout, the MOBOTIX stream, an RTSP stream's OPTIONS, DESCRIBE, SETUP
   and PLAY: a media camera's over a URL, a Cisco camera's), and reports
   nothing more: it gives up within 0.2 s (a MOBOTIX stop, which waits for
   its stream's threads, ends the stream's wait for the camera at once by
   shutting its socket, and its connect within 0.1 s).  An ordinary stop of
   a capturing RTSP camera (a media camera over a URL, a Cisco camera)
   reports nothing to the error-report callbacks either: the wait for a
   picture that it ends did not fail.  A stop waits for no camera: the Cisco
   logout is sent on a thread of its own, whose wait for the answer ends at
   once when the library is uninitialised.  A frame taken while the
   camera captures may wait for the next one as long as its module waits
   for frames (MOBOTIX and Prosillica 5 s, then -30), and the device's other
   calls wait for that take. */
N_API NResult NCaptureDeviceStartCapturing(HNDevice hDevice) N_NOEXCEPT;
N_API NResult NCaptureDeviceStopCapturing(HNDevice hDevice) N_NOEXCEPT;
N_API NResult NCaptureDeviceIsCapturing(HNDevice hDevice, NBool *pValue) N_NOEXCEPT;
/* A new array of new formats, both the caller's (NObjectFreeArray). */
N_API NResult NCaptureDeviceGetFormats(HNDevice hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) N_NOEXCEPT;
/* A new format or NULL, the caller's. */
N_API NResult NCaptureDeviceGetCurrentFormat(HNDevice hDevice, HNMediaFormat *phFormat) N_NOEXCEPT;
N_API NResult NCaptureDeviceSetCurrentFormat(HNDevice hDevice, HNMediaFormat hFormat) N_NOEXCEPT;
N_API NResult NCaptureDeviceGetMediaType(HNDevice hDevice, NMediaType *pValue) N_NOEXCEPT;
/* Capturing-changed listeners are called as pCallback(hDevice, pParam), in
   the order they were added, on the thread that starts or stops the capture
   or on a thread of the device's module when the capture ends by itself (a
   camera that goes).  They run without any lock of the device library held
   (but when an unplug made on their thread ends the capture: then the
   plug-in lock is held, as for a manager's listeners) and may call any
   function of it: refresh, create
   or free device managers (the device's own manager included, after which
   the listener must not touch hDevice again), plug or unplug modules, add or
   remove listeners (itself included: the others still hear the change).
   A thread holding a lock of the library waits for another only where that
   one never waits for the library: an unplug holds the plug-in lock while
   the module ends its own threads, whose reports give way to it; a plug of
   a module that still lets go of its vendor library after an earlier unplug
   (VgxProsillica) holds it while that ends, which waits only for vendor
   callbacks that find the module unplugged and return without calling the
   library; and FPScannerMan.h names the one wait of its scanners.  Before
   it takes the library's locks, a thread that holds no lock of the kit lets
   the reports then waiting for the plug-in lock take it first, waiting at
   most 1 s.  So the call works or fails at once and says why (a module
   cannot be plugged again from its own vendor thread while it lets go of
   its vendor library: the plug-in's state and error say so, and a later
   plug works).
   Freeing a manager does not wait for its devices' listeners running on
   other threads: hDevice stays valid until the listener returns, and
   whatever pParam points to must outlive the listener's last call. */
N_API NResult NCaptureDeviceAddCapturingChangedCallback(HNDevice hDevice,
	NCaptureDeviceCapturingChangedCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NCaptureDeviceRemoveCapturingChangedCallback(HNDevice hDevice,
	NCaptureDeviceCapturingChangedCallback pCallback, void *pParam) N_NOEXCEPT;

/* The latest frame, the caller's; NULL when the module has none yet. */
N_API NResult NCameraGetFrame(HNDevice hDevice, HNImage *phImage) N_NOEXCEPT;
N_API NResult NMicrophoneGetSoundSample(HNDevice hDevice, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;

N_END_C

#endif
