#ifndef NF_DETECTOR_H_INCLUDED
#define NF_DETECTOR_H_INCLUDED

/* Watches the frames of a live fingerprint scanner and tells when the
   expected fingers lie on it.  A detection starts for an impression type
   and a position (with positions known to be missing and a time-out in
   milliseconds, negative for none); each frame then gives every expected
   finger an NFAttributes status and the detection an overall status:
   0 in progress, 1 found in three frames in a row, 3 timed out,
   20 fingers lay there before the scanner was seen empty, 22 the single
   finger or 23 some fingers not seen, 24 a finger too many.  Attributes of
   missing fingers have status 21.  One thread at a time. */

#include <NImage.h>
#include <NFAttributes.h>

typedef HNObject HNFDetector;

/* Parameters: the share (0 to 100) of the brightest frame pixels the
   contrast stretch cuts off, and whether the scanner must be seen empty
   before fingers count.  Neither changes while a detection runs. */
#define NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH 1537
#define NFD_PARAMETER_CHECK_OBJECTS_CLEARED 1538

N_BEGIN_C

N_API HNType NFDetectorTypeOf(void) N_NOEXCEPT;
N_API NResult NFDetectorCreate(HNFDetector *phDetector) N_NOEXCEPT;
N_API NResult NFDetectorStart(HNFDetector hDetector, NFImpressionType impressionType, NFPosition position,
	const NFPosition *arMissingPositions, NInt missingPositionCount, NInt timeout) N_NOEXCEPT;
/* hImage may be NULL (only the time-out and finishing rules run).  The
   attributes stay the detector's until the detection ends; the result
   object is always NULL.  Each out pointer may be NULL. */
N_API NResult NFDetectorNext(HNFDetector hDetector, HNImage hImage, HNObject *phResultObject,
	NBiometricStatus *pStatus, HNFAttributes **parhAttributes, NInt *pAttributesCount) N_NOEXCEPT;
/* Hands over the attributes (free each with NObjectFree, the array with
   NFree); what is not taken is freed.  The detector is idle afterwards. */
N_API NResult NFDetectorEnd(HNFDetector hDetector, NBiometricStatus *pStatus, HNFAttributes **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) N_NOEXCEPT;
N_API NResult NFDetectorSetStatus(HNFDetector hDetector, NBiometricStatus status) N_NOEXCEPT;
N_API NResult NFDetectorGetStatus(HNFDetector hDetector, NBiometricStatus *pValue) N_NOEXCEPT;
N_API NResult NFDetectorIsFinished(HNFDetector hDetector, NBool *pValue) N_NOEXCEPT;
N_API NResult NFDetectorGetAttributesCount(HNFDetector hDetector, NInt *pValue) N_NOEXCEPT;
N_API NResult NFDetectorGetAttributes(HNFDetector hDetector, NInt index, HNFAttributes *phValue) N_NOEXCEPT;

N_END_C

#endif
