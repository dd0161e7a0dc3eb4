#ifndef N_DEVICE_MODULE_H_INCLUDED
#define N_DEVICE_MODULE_H_INCLUDED

/* The contract between the device library and a device module: everything a
   separately built module sees.  A module is a plug-in module of interface
   type "NDeviceManager"; it publishes an NDeviceModuleOperations table as its
   interface and receives the library's NDeviceManagerCallbacks table as the
   host interface of its Plug procedure.  Both tables are plain C structs of C
   function pointers, in this order and with no gaps; an entry a module does
   not provide is NULL.

   Interface versions 1.0 to 1.2: with minor 0 the library uses entries up to
   CaptureIrisScanner, with minor 1 also the capture-device and microphone
   entries, with minor 2 also the biometric sequences.

   A program may end (return from main, exit, or from a callback) while its
   threads are inside any entry of a module, its plug or unplug, or a callback
   it raises: a module keeps its process-wide state in objects that are never
   destroyed at the process's end, and a plug-in library's unload code does
   nothing then (nothing needs freeing; threads inside it end with the
   process). */

#include <NTypes.h>
#include <NMediaHandles.h>
#include <NMediaFormat.h>
#include <NSoundBuffer.h>

/* A set of device kinds.  Groups (capture device, biometric device, finger or
   palm scanner) are completed by the library from their members. */
typedef NUInt32 NDeviceType;
#define ndtNone 0x00u
#define ndtCamera 0x01u
#define ndtBiometricDevice 0x02u
#define ndtFScanner 0x04u
#define ndtFingerScanner 0x08u
#define ndtPalmScanner 0x10u
#define ndtIrisScanner 0x20u
#define ndtCaptureDevice 0x40u
#define ndtMicrophone 0x80u
/* Every kind; valid only in a device manager's mask. */
#define ndtAll 0x80000000u

#define N_DEVICE_INTERFACE_TYPE u"NDeviceManager"
#define N_DEVICE_INTERFACE_VERSION_1_0 0x0100
#define N_DEVICE_INTERFACE_VERSION_1_1 0x0101
#define N_DEVICE_INTERFACE_VERSION_1_2 0x0102

/* A module's own name for one of its devices: any pointer-sized value the
   module chooses.  With the module's plug-in handle it names the device. */
typedef void *NModuleDeviceHandle;
/* The library's objects, opaque to a module. */
typedef HNObject HNDevice;
typedef HNObject HNDeviceManager;

/* Called by a module whenever a device's capturing state changed, with the
   parameter StartCameraCapturing was given. */
typedef NResult (*NDeviceCapturingChangedProc)(NModuleDeviceHandle hDevice, void *pParam);
/* Called by a scanner module during a capture with values of its own and the
   device object it was given. */
typedef NResult (*NDevicePreviewProc)(NIntPtr value1, NIntPtr value2, NIntPtr value3, NIntPtr value4,
	NIntPtr value5, HNDevice hObject);

/* Text entries: with a NULL buffer and size 0 they return the length without
   the terminator; with a buffer they copy the text, terminated, and return
   the length.  Every entry that returns a result code records its failures in
   the calling thread's error record. */
typedef struct NDeviceModuleOperations_
{
	NDeviceType (*GetSupportedDeviceTypes)(void);
	void (*RefreshDevices)(void);
	NBool (*IsPluginUsed)(HNPlugin hPlugin);
	void (*DeviceAdded)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
	void (*DeviceLost)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
	void (*DeviceRemoved)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
	NResult (*GetDeviceType)(NModuleDeviceHandle hDevice, NDeviceType *pValue);
	NResult (*GetDeviceParent)(NModuleDeviceHandle hDevice, HNPlugin *phParentPlugin,
		NModuleDeviceHandle *phParentDevice);
	NInt (*GetDeviceIdA)(NModuleDeviceHandle hDevice, NAChar *szValue, NInt valueSize);
	NInt (*GetDeviceIdW)(NModuleDeviceHandle hDevice, NWChar *szValue, NInt valueSize);
	NInt (*GetDeviceDisplayNameA)(NModuleDeviceHandle hDevice, NAChar *szValue, NInt valueSize);
	NInt (*GetDeviceDisplayNameW)(NModuleDeviceHandle hDevice, NWChar *szValue, NInt valueSize);
	NInt (*GetDeviceMakeA)(NModuleDeviceHandle hDevice, NAChar *szValue, NInt valueSize);
	NInt (*GetDeviceMakeW)(NModuleDeviceHandle hDevice, NWChar *szValue, NInt valueSize);
	NInt (*GetDeviceModelA)(NModuleDeviceHandle hDevice, NAChar *szValue, NInt valueSize);
	NInt (*GetDeviceModelW)(NModuleDeviceHandle hDevice, NWChar *szValue, NInt valueSize);
	NInt (*GetDeviceSerialNumberA)(NModuleDeviceHandle hDevice, NAChar *szValue, NInt valueSize);
	NInt (*GetDeviceSerialNumberW)(NModuleDeviceHandle hDevice, NWChar *szValue, NInt valueSize);
	NResult (*StartCameraCapturing)(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
		void *pParam);
	NResult (*GetCameraFrame)(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject);
	NResult (*StopCameraCapturing)(NModuleDeviceHandle hDevice, HNDevice hObject);
	NResult (*IsCameraCapturing)(NModuleDeviceHandle hDevice, NBool *pValue, HNDevice hObject);
	NResult (*GetBiometricDeviceBiometricType)(NModuleDeviceHandle hDevice, NUInt32 *pValue);
	NResult (*GetBiometricDeviceVendorId)(NModuleDeviceHandle hDevice, NUInt16 *pValue);
	NResult (*GetBiometricDeviceProductId)(NModuleDeviceHandle hDevice, NUInt16 *pValue);
	NResult (*IsBiometricDeviceSpoofDetectionSupported)(NModuleDeviceHandle hDevice, NBool *pValue);
	NResult (*GetBiometricDeviceSpoofDetection)(NModuleDeviceHandle hDevice, NBool *pValue);
	NResult (*SetBiometricDeviceSpoofDetection)(NModuleDeviceHandle hDevice, NBool value);
	NResult (*CancelBiometricDevice)(NModuleDeviceHandle hDevice, HNDevice hObject);
	NInt (*GetFScannerSupportedImpressionTypes)(NModuleDeviceHandle hDevice, NInt32 *arValues, NInt valueCount);
	NInt (*GetFScannerSupportedPositions)(NModuleDeviceHandle hDevice, NInt32 *arValues, NInt valueCount);
	NResult (*CaptureFScanner)(NModuleDeviceHandle hDevice, NInt32 impressionType, NInt32 position, NInt32 value1,
		NInt32 value2, NInt32 value3, NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects,
		NInt *pObjectCount, HNImage *phImage, NDevicePreviewProc pPreviewCallback, HNDevice hObject);
	NInt (*GetIrisScannerSupportedPositions)(NModuleDeviceHandle hDevice, NInt32 *arValues, NInt valueCount);
	NResult (*CaptureIrisScanner)(NModuleDeviceHandle hDevice, NInt32 position, NInt32 value1, NInt32 value2,
		NInt32 value3, NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount,
		HNImage *phImage, NDevicePreviewProc pPreviewCallback, HNDevice hObject);
	NResult (*GetCaptureDeviceMediaType)(NModuleDeviceHandle hDevice, NMediaType *pValue);
	NResult (*GetCaptureDeviceFormats)(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount);
	NResult (*GetCaptureDeviceCurrentFormat)(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat);
	NResult (*SetCaptureDeviceCurrentFormat)(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject);
	NResult (*GetMicrophoneSoundSample)(NModuleDeviceHandle hDevice, HNSoundBuffer *phSoundBuffer, HNDevice hObject);
	NResult (*StartBiometricDeviceSequence)(NModuleDeviceHandle hDevice, HNDevice hObject);
	NResult (*EndBiometricDeviceSequence)(NModuleDeviceHandle hDevice, HNDevice hObject);
} NDeviceModuleOperations;

/* The library's table, constant and shared by every module.  Reports may
   come from any thread, also from inside RefreshDevices and the Plug
   procedure; hDeviceManager NULL offers the device to every device manager.
   A report returns nothing a module can use: its failures go to the
   error-report callbacks and the caller's error record is left as it was.
   A report runs the device managers' listeners on the reporting thread
   (NDeviceManager.h), which may unplug the reporting module; a report of a
   module being unplugged returns at once instead of waiting for the
   library.  So a module calls the library (reports, the capturing-changed
   callback, whose listeners may call anything) with no lock of its own held
   that its Unplug takes, and its Unplug, which runs with the library's
   plug-in lock held, never waits for a thread of its own that may be in
   such a call: it lets go of that thread's work later instead. */
typedef struct NDeviceManagerCallbacks_
{
	NResult (*IsDeviceDriverLoaded)(const NWChar *szName, NBool *pValue);
	void (*ReportDeviceAdded)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
	void (*ReportDeviceLost)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
	void (*ReportDeviceRemoved)(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager);
} NDeviceManagerCallbacks;

#endif
