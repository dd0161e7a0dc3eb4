/*
 * Implements attribute objects holding a biometric type, a status and a quality, plus a voice
 * subtype with a phrase identifier and a face subtype without fields set at creation. The creating
 * functions go through CreateAttributes, which has NBiometricAttributesInit fill the common fields
 * before the subtype's own are stored. Accessors check the handle's type before casting it to its
 * data struct, and errors return as NResult codes.
 */
#include <NBiometricAttributes.h>
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "attributes/BiometricAttributesData.h"

namespace
{

// Every call of a TypeOf function hands the same record and global handle to NTypeDefine, so each
// type needs its own pair at file scope.
NType attributesTypeRecord;
NType voiceAttributesTypeRecord;
NType faceAttributesTypeRecord;
HNType hNBiometricAttributesType;
HNType hNSAttributesType;
HNType hNLAttributesType;

// The cast tests nothing, so N_CHECK_TYPE must have accepted the handle first.
NBiometricAttributesData &AttributesOf(HNBiometricAttributes hAttributes) noexcept
{
	return *reinterpret_cast<NBiometricAttributesData *>(hAttributes);
}

// Checks the handle against the attributes type and the out-pointer, then
// copies one field.
template <typename TValue, typename TField>
NResult GetField(HNBiometricAttributes hAttributes, TValue *pValue, TField field) noexcept
{
	N_CHECK_TYPE(hAttributes, NBiometricAttributesTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = static_cast<TValue>(field(AttributesOf(hAttributes)));
	return N_OK;
}

// Creates an attributes object of hType for biometricType; setUp stores
// the subtype's own fields.
template <typename TSetUp>
NResult CreateAttributes(HNType hType, NBiometricType biometricType, HNObject *phAttributes, TSetUp setUp) noexcept
{
	return NCreateVerified(hType, phAttributes, [&](HNObject hAttributes) noexcept {
		// A refused biometric type ends creation here, before setUp runs. The result of setUp is
		// ignored, so it must not be able to fail.
		N_CHECK(NBiometricAttributesInit(hAttributes, biometricType));
		setUp(hAttributes);
		return N_OK;
	});
}

} // namespace

// Both subtypes name this type as their base, which lets their handles pass the type checks of the
// common accessors.
HNType NBiometricAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NBiometricAttributesData>(attributesTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NBiometricAttributes", .isAbstract = NTrue,
		.phGlobal = &hNBiometricAttributesType});
}

HNType NSAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NSAttributesData, NBiometricAttributesData>(voiceAttributesTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NBiometricAttributesTypeOf, .szName = u"NSAttributes",
			.phGlobal = &hNSAttributesType});
}

HNType NLAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NLAttributesData, NBiometricAttributesData>(faceAttributesTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NBiometricAttributesTypeOf, .szName = u"NLAttributes",
			.phGlobal = &hNLAttributesType});
}

NResult NBiometricAttributesInit(HNBiometricAttributes hAttributes, NBiometricType biometricType) noexcept
{
	N_CHECK_TYPE(hAttributes, NBiometricAttributesTypeOf);
	// Checked before any write, so a refused type leaves the object unchanged.
	if (!NBiometricTypeIsValid(biometricType))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "biometricType is an invalid enum value", "biometricType");
	NBiometricAttributesData &attributes = AttributesOf(hAttributes);
	// Status is not touched here. A second call on a live object would replace its type and reset
	// its quality.
	attributes.biometricType = biometricType;
	attributes.quality = N_BIOMETRIC_QUALITY_NEW;
	return N_OK;
}

NResult NBiometricAttributesGetBiometricType(HNBiometricAttributes hAttributes, NBiometricType *pValue) noexcept
{
	return GetField(hAttributes, pValue, [](const NBiometricAttributesData &a) noexcept { return a.biometricType; });
}

NResult NBiometricAttributesGetStatus(HNBiometricAttributes hAttributes, NBiometricStatus *pValue) noexcept
{
	return GetField(hAttributes, pValue, [](const NBiometricAttributesData &a) noexcept { return a.status; });
}

NResult NBiometricAttributesGetQuality(HNBiometricAttributes hAttributes, NByte *pValue) noexcept
{
	return GetField(hAttributes, pValue, [](const NBiometricAttributesData &a) noexcept { return a.quality; });
}

NResult NBiometricAttributesSetStatus(HNBiometricAttributes hAttributes, NBiometricStatus value) noexcept
{
	N_CHECK_TYPE(hAttributes, NBiometricAttributesTypeOf);
	if (!NBiometricStatusIsValid(value))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	AttributesOf(hAttributes).status = value;
	return N_OK;
}

NResult NBiometricAttributesSetQuality(HNBiometricAttributes hAttributes, NByte value) noexcept
{
	N_CHECK_TYPE(hAttributes, NBiometricAttributesTypeOf);
	if (!NBiometricQualityIsValid(value)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	AttributesOf(hAttributes).quality = value;
	return N_OK;
}

NResult NSAttributesCreate(NInt32 phraseId, HNSAttributes *phAttributes) noexcept
{
	// Cleared before the range check, so a negative phraseId leaves the caller a null handle
	// instead of a stale one. With phraseId -1 and a null phAttributes, the range error is the one
	// reported.
	if (phAttributes) *phAttributes = nullptr;
	if (phraseId < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "phraseId is less than zero", "phraseId");
	N_CHECK_NULL(phAttributes);
	return CreateAttributes(NSAttributesTypeOf(), nbtVoice, phAttributes, [phraseId](HNObject hAttributes) noexcept {
		reinterpret_cast<NSAttributesData *>(hAttributes)->phraseId = phraseId;
	});
}

NResult NSAttributesGetPhraseId(HNSAttributes hAttributes, NInt32 *pValue) noexcept
{
	// Checks for the voice type, not the base as GetField does, because phraseId exists only in
	// NSAttributesData; a face handle is refused.
	N_CHECK_TYPE(hAttributes, NSAttributesTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = reinterpret_cast<NSAttributesData *>(hAttributes)->phraseId;
	return N_OK;
}

NResult NLAttributesCreate(HNLAttributes *phAttributes) noexcept
{
	N_CHECK_NULL(phAttributes);
	// The face subtype has nothing of its own to store, so its set-up step is empty.
	return CreateAttributes(NLAttributesTypeOf(), nbtFace, phAttributes, [](HNObject) noexcept {});
}
