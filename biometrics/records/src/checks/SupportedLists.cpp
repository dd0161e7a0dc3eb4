/*
 * Decides whether a list of supported codes covers a requested impression type, finger position or
 * eye position. The three public functions hand one shared template the validity of the value, the
 * list and a coverage rule. Coverage has a direction: a general entry can cover a more specific
 * value without the reverse holding, so the rules take the entry first and the value second.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>

// The "is supported" checks: whether a device's list of codes covers a
// requested one.  Each validates value, array and result pointer in that
// order, then walks the list to the first entry that covers the value.

namespace
{

bool SameClass(NBool (*isClass)(NFImpressionType), NFImpressionType entry, NFImpressionType value) noexcept
{
	// Both answers are reduced to bool first, so two different nonzero results still agree.
	return (isClass(entry) != NFalse) == (isClass(value) != NFalse);
}

// Neither of the two codes is of the first class while the other is of the
// second.
bool NotOpposed(NBool (*isFirst)(NFImpressionType), NBool (*isSecond)(NFImpressionType), NFImpressionType entry,
	NFImpressionType value) noexcept
{
	return !(isFirst(entry) && isSecond(value)) && !(isSecond(entry) && isFirst(value));
}

bool ImpressionCovers(NFImpressionType entry, NFImpressionType value) noexcept
{
	if (entry == value) return true;
	// The class predicates also accept codes outside the valid range, so without this test an
	// entry of 30 would cover 28.
	if (!NFImpressionTypeIsValid(entry)) return false;
	if (!SameClass(NFImpressionTypeIsPalm, entry, value) || !SameClass(NFImpressionTypeIsFinger, entry, value))
		return false;
	if (!SameClass(NFImpressionTypeIsLatent, entry, value)) return false;
	// Plain, rolled and swipe never cover one another.
	const auto method = [](NFImpressionType code) noexcept {
		// 0 means that the code names no method.
		return NFImpressionTypeIsPlain(code) ? 1 : NFImpressionTypeIsRolled(code) ? 2 : NFImpressionTypeIsSwipe(code) ? 3 : 0;
	};
	// A code without a method is compatible with any; 0 against 1 is plain against rolled and
	// fails.
	if (method(entry) != 0 && method(value) != 0 && method(entry) != method(value)) return false;
	// Unlike the classes above, these pairs may be left open by one side. Entry 0 covers 20, since
	// 0 is neither optical nor non-optical, but entry 20 does not cover 22.
	return NotOpposed(NFImpressionTypeIsContactless, NFImpressionTypeIsContact, entry, value)
		&& NotOpposed(NFImpressionTypeIsLiveScan, NFImpressionTypeIsNonLiveScan, entry, value)
		&& NotOpposed(NFImpressionTypeIsOptical, NFImpressionTypeIsNonOptical, entry, value);
}

bool PositionCovers(NFPosition entry, NFPosition value) noexcept
{
	if (entry == value) return true;
	if (!NFPositionIsValid(entry)) return false;
	// Settles palm against palm completely: the unknown palm covers the partial areas, while full
	// and upper palms need an entry of their own.
	if (NFPositionIsPalm(entry) && NFPositionIsPalm(value))
		return entry == nfpUnknownPalm && value != nfpRightFullPalm && value != nfpLeftFullPalm
			&& value != nfpRightUpperPalm && value != nfpLeftUpperPalm;
	const auto inPalmRange = [](NFPosition code) noexcept { return code >= 16 && code <= 39; };
	// With palm pairs settled above, a palm code left on either side faces a code that is not a
	// palm.
	if (inPalmRange(entry) || inPalmRange(value)) return false;
	switch (entry)
	{
	// Reaches the codes up to 12; several fingers at once, such as 13 or 40, need one of the
	// entries below.
	case nfpUnknown: return value >= 0 && value <= 12;
	case nfpUnknownTwoFingers: return NFPositionIsTwoFingers(value);
	case nfpUnknownThreeFingers: return NFPositionIsThreeFingers(value);
	case nfpUnknownFourFingers: return NFPositionIsFourFingers(value);
	default: return false;
	}
}

bool EyeCovers(NEPosition entry, NEPosition value) noexcept
{
	// The unknown eye covers a single eye but not nepBoth.
	return entry == value || (entry == nepUnknown && (value == nepRight || value == nepLeft));
}

template <typename TCode, typename TCovers>
NResult IsSupported(bool valueIsValid, TCode value, const TCode *arSupported, const char *arrayName, NInt count,
	NBool *pResult, TCovers covers) noexcept
{
	if (!valueIsValid) return NSetError(N_E_ARGUMENT, "value is invalid", "value");
	// A null list is accepted with a count of 0, and the answer is then NFalse; with any other
	// count it is an error.
	if (!arSupported && count != 0) return NSetErrorArgNull(arrayName);
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	// A negative count with a list present skips the loop and also answers NFalse.
	for (NInt i = 0; i < count; ++i)
	{
		if (covers(arSupported[i], value))
		{
			*pResult = NTrue;
			break;
		}
	}
	return N_OK;
}

} // namespace

NResult NFImpressionTypeIsSupported(NFImpressionType value, const NFImpressionType *arSupportedImpressionTypes,
	NInt count, NBool *pResult) noexcept
{
	return IsSupported(NFImpressionTypeIsValid(value) != NFalse, value, arSupportedImpressionTypes,
		"arSupportedImpressionTypes", count, pResult, ImpressionCovers);
}

NResult NFPositionIsSupported(NFPosition value, const NFPosition *arSupportedPositions, NInt count,
	NBool *pResult) noexcept
{
	return IsSupported(NFPositionIsValid(value) != NFalse, value, arSupportedPositions, "arSupportedPositions", count,
		pResult, PositionCovers);
}

NResult NEPositionIsSupported(NEPosition value, const NEPosition *arSupportedPositions, NInt count,
	NBool *pResult) noexcept
{
	// Uses the wider validity check, so code 3 may be requested.
	return IsSupported(NEPositionIsValidEx(value) != NFalse, value, arSupportedPositions, "arSupportedPositions", count,
		pResult, EyeCovers);
}
