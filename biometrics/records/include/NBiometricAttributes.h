#ifndef N_BIOMETRIC_ATTRIBUTES_H_INCLUDED
#define N_BIOMETRIC_ATTRIBUTES_H_INCLUDED

/* Attributes of one biometric sample: its modality, the status of its
   detection or extraction and a quality byte.  NBiometricAttributes is
   abstract; NSAttributes (voice) adds a phrase id, NLAttributes (face)
   nothing.  A new object has status 0 and quality 254. */

#include <NObject.h>
#include <NBiometricTypes.h>

typedef HNObject HNBiometricAttributes;
typedef HNObject HNSAttributes;
typedef HNObject HNLAttributes;

N_BEGIN_C

N_API HNType NBiometricAttributesTypeOf(void) N_NOEXCEPT;
N_API HNType NSAttributesTypeOf(void) N_NOEXCEPT;
N_API HNType NLAttributesTypeOf(void) N_NOEXCEPT;

/* For the subtypes' creating functions: stores the type (refusing one that
   NBiometricTypeIsValid refuses) and sets the quality to 254. */
N_API NResult NBiometricAttributesInit(HNBiometricAttributes hAttributes, NBiometricType biometricType) N_NOEXCEPT;
N_API NResult NBiometricAttributesGetBiometricType(HNBiometricAttributes hAttributes, NBiometricType *pValue) N_NOEXCEPT;
N_API NResult NBiometricAttributesGetStatus(HNBiometricAttributes hAttributes, NBiometricStatus *pValue) N_NOEXCEPT;
N_API NResult NBiometricAttributesSetStatus(HNBiometricAttributes hAttributes, NBiometricStatus value) N_NOEXCEPT;
N_API NResult NBiometricAttributesGetQuality(HNBiometricAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NBiometricAttributesSetQuality(HNBiometricAttributes hAttributes, NByte value) N_NOEXCEPT;

/* phraseId must not be negative; the caller owns the new object. */
N_API NResult NSAttributesCreate(NInt32 phraseId, HNSAttributes *phAttributes) N_NOEXCEPT;
N_API NResult NSAttributesGetPhraseId(HNSAttributes hAttributes, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NLAttributesCreate(HNLAttributes *phAttributes) N_NOEXCEPT;

N_END_C

#endif
