#ifndef N_IRIS_CAMERA_MAN_H_INCLUDED
#define N_IRIS_CAMERA_MAN_H_INCLUDED

/* The simple iris-camera interface: a process-wide, counted list of the
   iris scanners present at the first initialisation, each of which captures
   both irises in one call or on a thread of its own.  Initialisation and
   uninitialisation must not race with other calls; the getters read the
   list under its lock on any thread.  The list does not change until the
   last uninitialisation, which frees every camera: a camera handle stays
   valid until then.  A camera whose scanner goes stays listed; its
   captures fail with -7 "Device is not available". */

#include <NTypes.h>
#include <NMediaHandles.h>

typedef HNObject HIrisCamera;

/* Runs on the camera's capture thread, with no lock of the library held;
   both images are freed when it returns, and either may be NULL.  As for
   every callback of the device library, a call from it either works or
   fails at once with a message that says why; it never hangs and never
   reads freed memory.  A thread cannot wait for itself to end: there,
   IrisCameraStopCapturing of the same camera and the last
   IrisCameraManUninitialize fail at once with -7 and their reason, and
   change nothing; stop the capture from another thread.  While a thread
   that holds the device library's plug-in lock (a device manager's
   listener) stops the camera, the calls that would wait for that lock fail
   at once with -7, as NFPScannerMan.h says for its scanners. */
typedef void (*IrisesAcquiredCallback)(HIrisCamera hIrisCamera, HNImage hLeftIris, HNImage hRightIris, void *pParam);

/* The one parameter, a static read-only String "Dummy". */
#define IRIS_CAMERA_PARAMETER_DUMMY 1

N_BEGIN_C

N_API NResult IrisCameraManInitialize(void) N_NOEXCEPT;
N_API NResult IrisCameraManUninitialize(void) N_NOEXCEPT;
N_API NResult IrisCameraManGetIrisCameraCount(NInt *pValue) N_NOEXCEPT;
/* Still IrisCameraMan's: valid until the last uninitialisation. */
N_API NResult IrisCameraManGetIrisCamera(NInt index, HIrisCamera *pHIrisCamera) N_NOEXCEPT;
/* The first camera whose identifier equals szId (case counts), or NULL. */
N_API NResult IrisCameraManGetIrisCameraByIdW(const NWChar *szId, HIrisCamera *pValue) N_NOEXCEPT;
N_API NResult IrisCameraManGetIrisCameraByIdA(const NAChar *szId, HIrisCamera *pValue) N_NOEXCEPT;

N_API HNType IrisCameraTypeOf(void) N_NOEXCEPT;
/* No size argument: ask with NULL for the length, then pass a buffer of at
   least length + 1 characters. */
N_API NInt IrisCameraGetIdW(HIrisCamera hIrisCamera, NWChar *szValue) N_NOEXCEPT;
N_API NInt IrisCameraGetIdA(HIrisCamera hIrisCamera, NAChar *szValue) N_NOEXCEPT;
N_API NResult IrisCameraIsCapturing(HIrisCamera hIrisCamera, NBool *pValue) N_NOEXCEPT;
N_API NResult IrisCameraSetIrisesAcquiredCallback(HIrisCamera hIrisCamera, IrisesAcquiredCallback pCallback,
	void *pParam) N_NOEXCEPT;
/* Captures both irises once on a thread of the camera's and hands them to
   the IrisesAcquiredCallback; the camera counts as capturing until
   IrisCameraStopCapturing, which returns the thread's failure. */
N_API NResult IrisCameraStartCapturing(HIrisCamera hIrisCamera) N_NOEXCEPT;
/* Cancels the capture, waits for the thread and returns its failure.  The
   thread is collected (joined and freed) once, by whoever comes first (a
   stop on any thread, the camera's free): a stop that meets another's
   collection waits until it has ended and returns success.  While the
   camera's scanner goes the cancel cannot reach it: a stop made while the
   thread still runs returns -7 "Device is not available" at once, the
   scanner's module ends the capture, and a stop after that collects the
   thread and returns its failure (-7 "Device is not available" when its
   capture met the scanner gone). */
N_API NResult IrisCameraStopCapturing(HIrisCamera hIrisCamera) N_NOEXCEPT;
/* Both irises, grayscale, the caller's; an eye the scanner did not give is
   NULL. */
N_API NResult IrisCameraCapture(HIrisCamera hIrisCamera, HNImage *pHLeftIris, HNImage *pHRightIris) N_NOEXCEPT;

N_END_C

#endif
