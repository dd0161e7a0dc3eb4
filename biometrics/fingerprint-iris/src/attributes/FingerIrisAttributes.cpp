/*
 * Builds and serves the attribute objects of fingers, palms and eyes, two object types that extend
 * the common biometric attributes. The exported functions are thin: they pick a data struct and a
 * field and leave the work to the templates GetField, SetIndex, SetBox and Create, which check the
 * handle before touching it. A create function validates its arguments first, since the set-up
 * step that fills the new object cannot report an error. The position and, for fingers, the
 * impression type are fixed at creation; only the index and the box have setters here.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NEAttributes.h>
#include <NFAttributes.h>
#include <NTypeDefinition.h>

#include <type_traits>

#include "attributes/BiometricAttributesData.h"
#include "attributes/FingerPositionCheck.h"

namespace
{

struct NFAttributesData
{
	// Stays the first member: the same handle is passed to the common attribute functions and cast
	// to this struct.
	NBiometricAttributesData base;
	NInt32 impressionType;
	NInt32 position;
	NInt32 index;
	NAttributesBox box;
};

struct NEAttributesData
{
	NBiometricAttributesData base;
	NInt32 position;
	NInt32 index;
	NAttributesBox box;
};

NType fingerAttributesTypeRecord;
NType eyeAttributesTypeRecord;
HNType hNFAttributesType;
HNType hNEAttributesType;

// Maps a data struct to its type function, so that one template can check handles of either kind.
// The else branch takes every other struct for the eye type, so a third kind needs a branch of its
// own.
template <typename TData>
HNType TypeOf() noexcept
{
	if constexpr (std::is_same_v<TData, NFAttributesData>)
		return NFAttributesTypeOf();
	else
		return NEAttributesTypeOf();
}

// The accessors of both kinds: the handle is checked against the kind's
// type, then the value pointer.
template <typename TData, typename TValue, typename TField>
NResult GetField(HNObject hAttributes, TValue *pValue, TField TData::*field) noexcept
{
	N_CHECK_TYPE(hAttributes, TypeOf<TData>);
	N_CHECK_NULL(pValue);
	*pValue = static_cast<TValue>(reinterpret_cast<TData *>(hAttributes)->*field);
	return N_OK;
}

template <typename TData>
NResult SetIndex(HNObject hAttributes, NInt32 value) noexcept
{
	N_CHECK_TYPE(hAttributes, TypeOf<TData>);
	// -1 is the "none" value and passes; -2 is refused and the stored index stays as it was.
	if (value < -1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than minus one", "value");
	reinterpret_cast<TData *>(hAttributes)->index = value;
	return N_OK;
}

template <typename TData>
NResult SetBox(HNObject hAttributes, const NAttributesBox *pValue) noexcept
{
	N_CHECK_TYPE(hAttributes, TypeOf<TData>);
	N_CHECK_NULL(pValue);
	// The box is copied whole without a range check, so negative or zero sizes are stored as
	// given.
	reinterpret_cast<TData *>(hAttributes)->box = *pValue;
	return N_OK;
}

// The order inside matters: the common part is initialised first, then the index gets its "none"
// value, and setUp runs last so that it can override the defaults. The box is not written here.
template <typename TData, typename TSetUp>
NResult Create(NBiometricType biometricType, HNObject *phAttributes, TSetUp setUp) noexcept
{
	return NCreateVerified(TypeOf<TData>(), phAttributes, [&](HNObject hAttributes) noexcept {
		// A failure here returns from the lambda, and NCreateVerified receives it as the result of
		// the set-up.
		N_CHECK(NBiometricAttributesInit(hAttributes, biometricType));
		TData &attributes = *reinterpret_cast<TData *>(hAttributes);
		attributes.index = -1;
		setUp(attributes);
		return N_OK;
	});
}

} // namespace

// Each value is checked alone before the pair, so the compatibility test only sees valid enum
// values. A mismatch gives the general argument error and names no parameter, since either one may
// be at fault.
NResult Biometrics::FingerCheckImpressionAndPosition(NFImpressionType impressionType, NFPosition position) noexcept
{
	if (!NFImpressionTypeIsValid(impressionType))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "impressionType is an invalid enum value", "impressionType");
	if (!NFPositionIsValid(position))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position");
	if (!NFPositionIsCompatibleWithImpressionType(position, impressionType))
		return NSetError(N_E_ARGUMENT, "The specified position is not compatible with the specified impressionType");
	return N_OK;
}

HNType NFAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NFAttributesData, NBiometricAttributesData>(fingerAttributesTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NBiometricAttributesTypeOf, .szName = u"NFAttributes",
			.phGlobal = &hNFAttributesType});
}

HNType NEAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NEAttributesData, NBiometricAttributesData>(eyeAttributesTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NBiometricAttributesTypeOf, .szName = u"NEAttributes",
			.phGlobal = &hNEAttributesType});
}

NResult NFAttributesCreate(NFImpressionType impressionType, NFPosition position, HNFAttributes *phAttributes) noexcept
{
	// Cleared before any check, so a caller sees null after a refused argument. A null
	// phAttributes is reported only after the type and position have passed.
	if (phAttributes) *phAttributes = nullptr;
	N_CHECK(Biometrics::FingerCheckImpressionAndPosition(impressionType, position));
	N_CHECK_NULL(phAttributes);
	// The biometric type follows from the position alone: any valid position that is not a palm
	// counts as a finger.
	return Create<NFAttributesData>(NFPositionIsPalm(position) ? nbtPalm : nbtFinger, phAttributes,
		[&](NFAttributesData &attributes) noexcept {
			attributes.impressionType = impressionType;
			attributes.position = position;
		});
}

NResult NFAttributesGetImpressionType(HNFAttributes hAttributes, NFImpressionType *pValue) noexcept
{
	// The field is a plain NInt32; GetField casts it back to the enum type that pValue points to.
	return GetField(hAttributes, pValue, &NFAttributesData::impressionType);
}

NResult NFAttributesGetPosition(HNFAttributes hAttributes, NFPosition *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NFAttributesData::position);
}

NResult NFAttributesGetIndex(HNFAttributes hAttributes, NInt32 *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NFAttributesData::index);
}

NResult NFAttributesSetIndex(HNFAttributes hAttributes, NInt32 value) noexcept
{
	// The struct must be named here, because no argument mentions it; GetField deduces it from the
	// member pointer.
	return SetIndex<NFAttributesData>(hAttributes, value);
}

NResult NFAttributesGetBox(HNFAttributes hAttributes, NAttributesBox *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NFAttributesData::box);
}

NResult NFAttributesSetBox(HNFAttributes hAttributes, const NAttributesBox *pValue) noexcept
{
	return SetBox<NFAttributesData>(hAttributes, pValue);
}

NResult NEAttributesCreate(NEPosition position, HNEAttributes *phAttributes) noexcept
{
	if (phAttributes) *phAttributes = nullptr;
	// Eye records take 0 to 2, and the iris detection sequence passes no other.
	if (!NEPositionIsValid(position))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position");
	N_CHECK_NULL(phAttributes);
	// An eye has no impression type, so the position is all that is left to set.
	return Create<NEAttributesData>(nbtIris, phAttributes,
		[&](NEAttributesData &attributes) noexcept { attributes.position = position; });
}

NResult NEAttributesGetPosition(HNEAttributes hAttributes, NEPosition *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NEAttributesData::position);
}

NResult NEAttributesGetIndex(HNEAttributes hAttributes, NInt32 *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NEAttributesData::index);
}

NResult NEAttributesSetIndex(HNEAttributes hAttributes, NInt32 value) noexcept
{
	return SetIndex<NEAttributesData>(hAttributes, value);
}

NResult NEAttributesGetBox(HNEAttributes hAttributes, NAttributesBox *pValue) noexcept
{
	return GetField(hAttributes, pValue, &NEAttributesData::box);
}

NResult NEAttributesSetBox(HNEAttributes hAttributes, const NAttributesBox *pValue) noexcept
{
	return SetBox<NEAttributesData>(hAttributes, pValue);
}
