#ifndef NE_DETECTOR_H_INCLUDED
#define NE_DETECTOR_H_INCLUDED

/* The iris counterpart of NFDetector: keeps the expected and missing eyes
   of a capture (position 0, 1 or 2, or 3 for both), its status and its
   time-out.  Frames with an image are refused: irises are not detected in
   images.  One thread at a time. */

#include <NImage.h>
#include <NEAttributes.h>

typedef HNObject HNEDetector;

N_BEGIN_C

N_API HNType NEDetectorTypeOf(void) N_NOEXCEPT;
N_API NResult NEDetectorCreate(HNEDetector *phDetector) N_NOEXCEPT;
N_API NResult NEDetectorStart(HNEDetector hDetector, NEPosition position, const NEPosition *arMissingPositions,
	NInt missingPositionCount, NInt timeout) N_NOEXCEPT;
N_API NResult NEDetectorNext(HNEDetector hDetector, HNImage hImage, HNObject *phResultObject,
	NBiometricStatus *pStatus, HNEAttributes **parhAttributes, NInt *pAttributesCount) N_NOEXCEPT;
N_API NResult NEDetectorEnd(HNEDetector hDetector, NBiometricStatus *pStatus, HNEAttributes **parhAttributes,
	NInt *pAttributesCount, HNObject *phResultObject) N_NOEXCEPT;
N_API NResult NEDetectorSetStatus(HNEDetector hDetector, NBiometricStatus status) N_NOEXCEPT;
N_API NResult NEDetectorGetStatus(HNEDetector hDetector, NBiometricStatus *pValue) N_NOEXCEPT;
N_API NResult NEDetectorIsFinished(HNEDetector hDetector, NBool *pValue) N_NOEXCEPT;
N_API NResult NEDetectorGetAttributesCount(HNEDetector hDetector, NInt *pValue) N_NOEXCEPT;
N_API NResult NEDetectorGetAttributes(HNEDetector hDetector, NInt index, HNEAttributes *phValue) N_NOEXCEPT;

N_END_C

#endif
