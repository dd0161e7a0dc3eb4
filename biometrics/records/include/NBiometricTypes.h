#ifndef N_BIOMETRIC_TYPES_H_INCLUDED
#define N_BIOMETRIC_TYPES_H_INCLUDED

/* The small enumerations that describe every biometric sample, and the
   checks over them.  The single-value checks are plain functions without
   errors or side effects; the three "IsSupported" checks take a list and
   report through the thread's error record.  The friction-ridge and eye
   codes are those of ANSI/NIST-ITL; the biometric types are CBEFF flags. */

#include <NTypes.h>

typedef enum NBiometricType_ N_ENUM_INT32
{
	nbtNone = 0,
	nbtFace = 2,
	nbtVoice = 4,
	nbtFinger = 8,
	nbtIris = 16,
	nbtPalm = 0x20000
} NBiometricType;

/* Status of a detection or extraction.  Valid codes: 0, 1, 2, 3, 10, 20 to
   25, 30, 40, 51, 52, 60 to 66, 70 to 72, 80 to 84, 91 and 92; 1, 2, 3 and
   30 are final. */
typedef NInt32 NBiometricStatus;
#define N_BIOMETRIC_STATUS_NONE 0

/* Quality byte: 0 to 100, or 254 and 255. */
#define N_BIOMETRIC_QUALITY_MAX 100
#define N_BIOMETRIC_QUALITY_NEW 254
#define N_BIOMETRIC_QUALITY_UNKNOWN 255

typedef enum NFImpressionType_ N_ENUM_INT32
{
	nfitLiveScanPlain = 0,
	nfitLiveScanRolled = 1,
	nfitNonliveScanPlain = 2,
	nfitNonliveScanRolled = 3,
	nfitLatentImpression = 4,
	nfitLatentTracing = 5,
	nfitLatentPhoto = 6,
	nfitLatentLift = 7,
	nfitLiveScanSwipe = 8,
	nfitLiveScanContactless = 9,
	nfitLiveScanPalm = 10,
	nfitNonliveScanPalm = 11,
	nfitLatentPalmImpression = 12,
	nfitLatentPalmTracing = 13,
	nfitLatentPalmPhoto = 14,
	nfitLatentPalmLift = 15,
	nfitLiveScanOpticalContactPlain = 20,
	nfitLiveScanOpticalContactRolled = 21,
	nfitLiveScanNonOpticalContactPlain = 22,
	nfitLiveScanNonOpticalContactRolled = 23,
	nfitLiveScanOpticalContactlessPlain = 24,
	nfitLiveScanOpticalContactlessRolled = 25,
	nfitLiveScanNonOpticalContactlessPlain = 26,
	nfitLiveScanNonOpticalContactlessRolled = 27,
	nfitOther = 28,
	nfitUnknown = 29
} NFImpressionType;

typedef enum NFPosition_ N_ENUM_INT32
{
	nfpUnknownFourFingers = -4,
	nfpUnknownThreeFingers = -3,
	nfpUnknownTwoFingers = -2,
	nfpUnknown = 0,
	nfpRightThumb = 1,
	nfpRightIndex = 2,
	nfpRightMiddle = 3,
	nfpRightRing = 4,
	nfpRightLittle = 5,
	nfpLeftThumb = 6,
	nfpLeftIndex = 7,
	nfpLeftMiddle = 8,
	nfpLeftRing = 9,
	nfpLeftLittle = 10,
	nfpPlainRightThumb = 11,
	nfpPlainLeftThumb = 12,
	nfpPlainRightFourFingers = 13,
	nfpPlainLeftFourFingers = 14,
	nfpLeftRightThumbs = 15,
	nfpUnknownPalm = 20,
	nfpRightFullPalm = 21,
	nfpRightWritersPalm = 22,
	nfpLeftFullPalm = 23,
	nfpLeftWritersPalm = 24,
	nfpRightLowerPalm = 25,
	nfpRightUpperPalm = 26,
	nfpLeftLowerPalm = 27,
	nfpLeftUpperPalm = 28,
	nfpRightOther = 29,
	nfpLeftOther = 30,
	nfpRightInterdigital = 31,
	nfpRightThenar = 32,
	nfpRightHypothenar = 33,
	nfpLeftInterdigital = 34,
	nfpLeftThenar = 35,
	nfpLeftHypothenar = 36,
	nfpRightIndexMiddle = 40,
	nfpRightMiddleRing = 41,
	nfpRightRingLittle = 42,
	nfpLeftIndexMiddle = 43,
	nfpLeftMiddleRing = 44,
	nfpLeftRingLittle = 45,
	nfpRightIndexLeftIndex = 46,
	nfpRightIndexMiddleRing = 47,
	nfpRightMiddleRingLittle = 48,
	nfpLeftIndexMiddleRing = 49,
	nfpLeftMiddleRingLittle = 50
} NFPosition;

typedef enum NEPosition_ N_ENUM_INT32
{
	nepUnknown = 0,
	nepRight = 1,
	nepLeft = 2,
	nepBoth = 3
} NEPosition;

N_BEGIN_C

N_API NBool NBiometricTypeIsValid(NBiometricType value) N_NOEXCEPT;
N_API NBool NBiometricTypeIsUpToPalm(NBiometricType value) N_NOEXCEPT;
N_API NBool NBiometricStatusIsValid(NBiometricStatus value) N_NOEXCEPT;
N_API NBool NBiometricStatusIsFinal(NBiometricStatus value) N_NOEXCEPT;
/* Only the low byte of value counts. */
N_API NBool NBiometricQualityIsValid(NInt32 value) N_NOEXCEPT;

N_API NBool NFImpressionTypeIsValidFinger(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsValidPalm(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsValid(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsFinger(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsPalm(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsPlain(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsRolled(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsSwipe(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsContactless(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsContact(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsLiveScan(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsNonLiveScan(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsLatent(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsOptical(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsNonOptical(NFImpressionType value) N_NOEXCEPT;
/* The finger code of a palm code (10 -> 0, 11 -> 2, 12 -> 4, 13 -> 5,
   14 -> 6, 15 -> 7); 28 and 29 stay; anything else gives 0. */
N_API NFImpressionType NFImpressionTypeToFinger(NFImpressionType value) N_NOEXCEPT;
N_API NBool NFImpressionTypeIsOfSameKind(NFImpressionType value, NFImpressionType otherValue) N_NOEXCEPT;

N_API NBool NFPositionIsSingleFinger(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsValidFinger(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsPalm(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsValid(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsNotPalm(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsOneFinger(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsTwoFingers(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsThreeFingers(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsFourFingers(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsKnown(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsRightHand(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsLeftHand(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsBothHands(NFPosition value) N_NOEXCEPT;
N_API NBool NFPositionIsCompatibleWithImpressionType(NFPosition value, NFImpressionType impressionType) N_NOEXCEPT;

N_API NBool NEPositionIsValid(NEPosition value) N_NOEXCEPT;
N_API NBool NEPositionIsValidEx(NEPosition value) N_NOEXCEPT;
N_API NBool NEPositionIsKnown(NEPosition value) N_NOEXCEPT;
N_API NBool NEPositionIsRight(NEPosition value) N_NOEXCEPT;
N_API NBool NEPositionIsLeft(NEPosition value) N_NOEXCEPT;
N_API NBool NEPositionIsBoth(NEPosition value) N_NOEXCEPT;

/* Whether a device's list of supported codes covers value: an entry covers
   its own code and, by the classes above, the codes it stands for (a plain
   live-scan entry covers the other plain live-scan impressions, finger 0
   the single fingers, -2 to -4 the finger groups of that size, palm 20 the
   palm regions, eye 0 either eye).  A NULL array is allowed with count 0;
   a count of 0 or less covers nothing.  On failure *pResult is left. */
N_API NResult NFImpressionTypeIsSupported(NFImpressionType value, const NFImpressionType *arSupportedImpressionTypes,
	NInt count, NBool *pResult) N_NOEXCEPT;
N_API NResult NFPositionIsSupported(NFPosition value, const NFPosition *arSupportedPositions, NInt count,
	NBool *pResult) N_NOEXCEPT;
N_API NResult NEPositionIsSupported(NEPosition value, const NEPosition *arSupportedPositions, NInt count,
	NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
