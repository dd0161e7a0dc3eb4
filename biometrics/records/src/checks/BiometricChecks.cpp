/*
 * Answers yes-or-no questions about the integer codes of biometric types, statuses, quality,
 * impressions, finger and palm positions and eyes, and maps palm impressions to finger ones. The
 * functions keep no state and report no errors, so they can be called in any order. A class test
 * is not a validity test: some accept codes that the matching validity function refuses, so a
 * caller holding an unchecked code has to ask for validity as well. The list checks for supported
 * codes build their coverage rules from these predicates.
 */
#include <NBiometricTypes.h>

// The code tables of the enumerations, as ranges.  Where a rule compares
// unsigned, a negative code counts as very large.

namespace
{

constexpr NBool In(NInt32 value, NInt32 low, NInt32 high) noexcept
{
	return value >= low && value <= high ? NTrue : NFalse;
}

// The conversion is modulo 2^32, so -1 becomes 0xFFFFFFFF and a single upper bound refuses
// negative and too large codes alike.
constexpr NUInt32 Unsigned(NInt32 value) noexcept
{
	return static_cast<NUInt32>(value);
}

constexpr NBool IsRolledCode(NInt32 value) noexcept
{
	return value == 1 || value == 3 || value == 21 || value == 23 || value == 25 || value == 27;
}

constexpr NBool IsPlainCode(NInt32 value) noexcept
{
	return value == 0 || value == 2 || value == 20 || value == 22 || value == 24 || value == 26;
}

// Finger codes and finger groups without -1: -4 to 15 except -1, 40 to 50.
constexpr NBool IsFingerPosition(NInt32 value) noexcept
{
	return (In(value, -4, 15) && value != -1) || In(value, 40, 50);
}

} // namespace

// Passes any combination of the low 21 bits, zero included: 0x1FFFFF is the largest value
// accepted.
NBool NBiometricTypeIsValid(NBiometricType value) noexcept
{
	return Unsigned(value) < 0x200000u;
}

// Stops at 18 bits: 0x3FFFF passes and 0x40000 does not.
NBool NBiometricTypeIsUpToPalm(NBiometricType value) noexcept
{
	return Unsigned(value) < 0x40000u;
}

NBool NBiometricStatusIsValid(NBiometricStatus value) noexcept
{
	// The codes have gaps, such as 4 to 9, so they are listed singly; a new status is refused
	// until it gets a case here.
	switch (value)
	{
	case 0: case 1: case 2: case 3: case 10:
	case 20: case 21: case 22: case 23: case 24: case 25:
	case 30: case 40: case 51: case 52:
	case 60: case 61: case 62: case 63: case 64: case 65: case 66:
	case 70: case 71: case 72:
	case 80: case 81: case 82: case 83: case 84:
	case 91: case 92:
		return NTrue;
	default:
		return NFalse;
	}
}

NBool NBiometricStatusIsFinal(NBiometricStatus value) noexcept
{
	return value == 1 || value == 2 || value == 3 || value == 30;
}

NBool NBiometricQualityIsValid(NInt32 value) noexcept
{
	// Just the low byte is judged, so 0x105 counts as 5 and -1 as 0xFF.
	const NUInt32 quality = Unsigned(value) & 0xFFu;
	return quality <= N_BIOMETRIC_QUALITY_MAX || quality >= N_BIOMETRIC_QUALITY_NEW;
}

NBool NFImpressionTypeIsValidFinger(NFImpressionType value) noexcept
{
	// 28 and 29 pass both here and in the palm check; 16 to 19 pass in neither.
	return In(value, 0, 9) || In(value, 20, 29);
}

NBool NFImpressionTypeIsValidPalm(NFImpressionType value) noexcept
{
	return In(value, 10, 15) || value == 28 || value == 29;
}

NBool NFImpressionTypeIsValid(NFImpressionType value) noexcept
{
	// One unbroken range, so 16 to 19 pass here although the finger and palm checks both refuse
	// them.
	return Unsigned(value) < 30u;
}

NBool NFImpressionTypeIsFinger(NFImpressionType value) noexcept
{
	// Wider than the valid codes: 30 and above pass, and so do negative codes.
	return Unsigned(value) < 10u || Unsigned(value) >= 20u;
}

NBool NFImpressionTypeIsPalm(NFImpressionType value) noexcept
{
	// The upper test is signed, so negative codes fail here, while codes from 28 up count as palm
	// and as finger.
	return In(value, 10, 15) || value > 27;
}

NBool NFImpressionTypeIsPlain(NFImpressionType value) noexcept
{
	return IsPlainCode(value);
}

NBool NFImpressionTypeIsRolled(NFImpressionType value) noexcept
{
	return IsRolledCode(value);
}

NBool NFImpressionTypeIsSwipe(NFImpressionType value) noexcept
{
	return value == nfitLiveScanSwipe;
}

NBool NFImpressionTypeIsContactless(NFImpressionType value) noexcept
{
	return value == 9 || In(value, 24, 27);
}

NBool NFImpressionTypeIsContact(NFImpressionType value) noexcept
{
	// Not the complement of contactless: code 0, for one, is in neither class.
	return In(value, 20, 23);
}

NBool NFImpressionTypeIsLiveScan(NFImpressionType value) noexcept
{
	return value == 0 || value == 1 || value == 8 || value == 9 || value == 10 || In(value, 20, 27);
}

NBool NFImpressionTypeIsNonLiveScan(NFImpressionType value) noexcept
{
	return value == 2 || value == 3 || value == 11;
}

NBool NFImpressionTypeIsLatent(NFImpressionType value) noexcept
{
	return In(value, 4, 7) || In(value, 12, 15);
}

NBool NFImpressionTypeIsOptical(NFImpressionType value) noexcept
{
	return value == 20 || value == 21 || value == 24 || value == 25;
}

NBool NFImpressionTypeIsNonOptical(NFImpressionType value) noexcept
{
	return value == 22 || value == 23 || value == 26 || value == 27;
}

// Each palm code with a case becomes its finger counterpart. The two unspecific codes come back
// unchanged, and whatever has no case ends as nfitLiveScanPlain.
NFImpressionType NFImpressionTypeToFinger(NFImpressionType value) noexcept
{
	switch (value)
	{
	case nfitLiveScanPalm: return nfitLiveScanPlain;
	case nfitNonliveScanPalm: return nfitNonliveScanPlain;
	case nfitLatentPalmImpression: return nfitLatentImpression;
	case nfitLatentPalmTracing: return nfitLatentTracing;
	case nfitLatentPalmPhoto: return nfitLatentPhoto;
	case nfitLatentPalmLift: return nfitLatentLift;
	case nfitOther:
	case nfitUnknown:
		return value;
	default:
		return nfitLiveScanPlain;
	}
}

// The order of the arguments matters for 28 and 29. As the second argument they go with finger and
// palm alike, but as the first they count as palm: (0, 28) gives true and (28, 0) gives false.
NBool NFImpressionTypeIsOfSameKind(NFImpressionType value, NFImpressionType otherValue) noexcept
{
	const bool valueIsFinger = value < 10 || In(value, 16, 27);
	if (valueIsFinger) return otherValue < 10 || otherValue >= 20;
	return In(otherValue, 10, 15) || otherValue > 27;
}

NBool NFPositionIsSingleFinger(NFPosition value) noexcept
{
	return Unsigned(value) <= 10u;
}

NBool NFPositionIsValidFinger(NFPosition value) noexcept
{
	return IsFingerPosition(value);
}

NBool NFPositionIsPalm(NFPosition value) noexcept
{
	// The subtraction wraps below 20, so one comparison tests both ends: 36 gives 16 and passes,
	// 19 gives 0xFFFFFFFF and fails.
	return Unsigned(value) - 20u <= 16u;
}

NBool NFPositionIsValid(NFPosition value) noexcept
{
	return IsFingerPosition(value) || In(value, 20, 36);
}

NBool NFPositionIsNotPalm(NFPosition value) noexcept
{
	// Excludes 16 to 39, which is wider than the palm codes 20 to 36; negative codes pass.
	return Unsigned(value) < 16u || Unsigned(value) >= 40u;
}

NBool NFPositionIsOneFinger(NFPosition value) noexcept
{
	// Takes 11 and 12 in addition to the 0 to 10 of NFPositionIsSingleFinger.
	return Unsigned(value) < 13u;
}

NBool NFPositionIsTwoFingers(NFPosition value) noexcept
{
	return value == 15 || In(value, 40, 46) || value == -2;
}

NBool NFPositionIsThreeFingers(NFPosition value) noexcept
{
	return In(value, 47, 50) || value == -3;
}

NBool NFPositionIsFourFingers(NFPosition value) noexcept
{
	return value == 13 || value == 14 || value == -4;
}

NBool NFPositionIsKnown(NFPosition value) noexcept
{
	return value > 0 && value != nfpUnknownPalm;
}

NBool NFPositionIsRightHand(NFPosition value) noexcept
{
	// Shares no code with the left-hand list. 15 and 46 belong to both hands and 20 to neither
	// list, so a false result does not mean the left hand.
	return In(value, 1, 5) || value == 11 || value == 13 || value == 21 || value == 22 || value == 25 || value == 26
		|| value == 29 || In(value, 31, 33) || In(value, 40, 42) || value == 47 || value == 48;
}

NBool NFPositionIsLeftHand(NFPosition value) noexcept
{
	return In(value, 6, 10) || value == 12 || value == 14 || value == 23 || value == 24 || value == 27 || value == 28
		|| value == 30 || In(value, 34, 36) || In(value, 43, 45) || value == 49 || value == 50;
}

NBool NFPositionIsBothHands(NFPosition value) noexcept
{
	return value == 15 || value == 46;
}

NBool NFPositionIsCompatibleWithImpressionType(NFPosition value, NFImpressionType impressionType) noexcept
{
	// The unspecific impressions go with any position, so they must leave before the class tests
	// below.
	if (impressionType == nfitOther || impressionType == nfitUnknown) return NTrue;
	if (In(impressionType, 10, 15) || impressionType >= 30) return In(value, 20, 36);
	// A rolled impression takes one finger at most: with impression 1, position 13 fails, while
	// with the plain impression 0 it passes the last test.
	if (IsRolledCode(impressionType)) return In(value, 0, 10);
	return !In(value, 16, 39);
}

NBool NEPositionIsValid(NEPosition value) noexcept
{
	return Unsigned(value) < 3u;
}

NBool NEPositionIsValidEx(NEPosition value) noexcept
{
	// Admits code 3, which NEPositionIsValid refuses.
	return Unsigned(value) < 4u;
}

NBool NEPositionIsKnown(NEPosition value) noexcept
{
	return value > 0;
}

NBool NEPositionIsRight(NEPosition value) noexcept
{
	return value == nepRight;
}

NBool NEPositionIsLeft(NEPosition value) noexcept
{
	return value == nepLeft;
}

NBool NEPositionIsBoth(NEPosition value) noexcept
{
	return value == nepBoth;
}
