#ifndef N_BIOMETRIC_DEVICES_H_INCLUDED
#define N_BIOMETRIC_DEVICES_H_INCLUDED

/* Biometric devices: fingerprint, palm and iris scanners as a device manager
   lists them.  Arguments are checked against what the scanner says it
   supports before its module is asked.  Impression types, positions and eye
   positions are the biometrics library's values (NBiometricTypes.h). */

#include <NDevice.h>

/* A preview listener gets the second to fifth values the module reported,
   on the thread the module reports from during a capture, without any lock
   of the device library held; it may call any function of the library but
   free the scanner's manager: the capture in progress still uses the
   scanner.  A listener that removes itself lets the others still hear. */
typedef void (*NBiometricDevicePreviewCallback)(HNDevice hDevice, NIntPtr value2, NIntPtr value3, NIntPtr value4,
	NIntPtr value5, void *pParam);

N_BEGIN_C

N_API HNType NBiometricDeviceTypeOf(void) N_NOEXCEPT;
N_API HNType NFScannerTypeOf(void) N_NOEXCEPT;
N_API HNType NFingerScannerTypeOf(void) N_NOEXCEPT;
N_API HNType NPalmScannerTypeOf(void) N_NOEXCEPT;
N_API HNType NIrisScannerTypeOf(void) N_NOEXCEPT;

N_API NResult NBiometricDeviceCancel(HNDevice hDevice) N_NOEXCEPT;
N_API NResult NBiometricDeviceStartSequence(HNDevice hDevice) N_NOEXCEPT;
N_API NResult NBiometricDeviceEndSequence(HNDevice hDevice) N_NOEXCEPT;
N_API NResult NBiometricDeviceGetBiometricType(HNDevice hDevice, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NBiometricDeviceGetVendorId(HNDevice hDevice, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NBiometricDeviceGetProductId(HNDevice hDevice, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NBiometricDeviceIsSpoofDetectionSupported(HNDevice hDevice, NBool *pValue) N_NOEXCEPT;
N_API NResult NBiometricDeviceGetSpoofDetection(HNDevice hDevice, NBool *pValue) N_NOEXCEPT;
N_API NResult NBiometricDeviceSetSpoofDetection(HNDevice hDevice, NBool value) N_NOEXCEPT;

/* The count of supported values; with arValues they are copied too (more
   than valueCount: -10). */
N_API NInt NFScannerGetSupportedImpressionTypes(HNDevice hDevice, NInt32 *arValues, NInt valueCount) N_NOEXCEPT;
N_API NInt NFScannerGetSupportedPositions(HNDevice hDevice, NInt32 *arValues, NInt valueCount) N_NOEXCEPT;
/* Status, objects (a new array of new objects) and image are the caller's;
   timeoutMilliseconds -1 waits without limit. */
N_API NResult NFScannerCapture(HNDevice hDevice, NInt32 impressionType, NInt32 position, NInt32 value1,
	NInt32 value2, NInt32 value3, NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects,
	NInt *pObjectCount, HNImage *phImage) N_NOEXCEPT;
N_API NResult NFScannerCaptureImage(HNDevice hDevice, NInt timeoutMilliseconds, HNImage *phImage) N_NOEXCEPT;
N_API NResult NFScannerAddPreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult NFScannerRemovePreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) N_NOEXCEPT;

N_API NInt NIrisScannerGetSupportedPositions(HNDevice hDevice, NInt32 *arValues, NInt valueCount) N_NOEXCEPT;
N_API NResult NIrisScannerCapture(HNDevice hDevice, NInt32 position, NInt32 value1, NInt32 value2, NInt32 value3,
	NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NIrisScannerCaptureImage(HNDevice hDevice, NInt32 position, NInt timeoutMilliseconds,
	HNImage *phImage) N_NOEXCEPT;
N_API NResult NIrisScannerAddPreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult NIrisScannerRemovePreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) N_NOEXCEPT;

N_END_C

#endif
