/*
 * Defines the types shared by the matching details and the operations that clear, copy, read and
 * write them. A public call checks the handle against the needed type, then goes through the
 * function pointers in the object's own type record, so the kind decides what happens. An
 * overriding operation runs its base's operation as well and then handles its own fields. Creation
 * sets the biometric type first and clears afterwards, which brings the fields to their resting
 * values.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "details/MatchingDetailsData.h"

// The root of the matching-details family and its abstract per-modality
// child, with the face and voice kinds, which add nothing, and the iris kind,
// whose extra byte takes part in clear and copy but is never stored.

using namespace Biometrics;

namespace
{

constexpr const char *detailsName = "hMatchingDetails";

// The root fills all four operations, so a derived kind has to set just the ones it changes.
void SetBaseSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.pClear = ClearBaseDetails;
	record.pCopy = CopyBaseDetails;
	record.pRead = ReadBaseDetails;
	record.pWrite = WriteBaseDetails;
}

// Read and write are left to the root, so matchedIndex is not part of what is stored.
void SetXSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.pClear = ClearXDetails;
	record.pCopy = CopyXDetails;
}

// DetailsTypeOf casts an object's type to NMatchingDetailsBaseType, so every kind of this family
// must be defined with a record of that type, as these are.
NMatchingDetailsBaseType baseTypeRecord, xTypeRecord, faceTypeRecord, voiceTypeRecord, irisTypeRecord;
HNType hNMatchingDetailsBaseType, hNXMatchingDetailsType, hNLMatchingDetailsType, hNSMatchingDetailsType,
	hNEMatchingDetailsType;

// A per-modality kind that adds nothing to its base.
HNType DefineXKind(NMatchingDetailsBaseType &record, const NChar *szName, HNType &hGlobal) noexcept
{
	// Data and base data are the same struct because nothing is added, and no slots are set, so
	// the clear and copy of NXMatchingDetails apply.
	return NTypeDefine<NXMatchingDetailsData, NXMatchingDetailsData, NMatchingDetailsBaseType>(record,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NXMatchingDetailsTypeOf, .szName = szName,
			.phGlobal = &hGlobal});
}

NResult ClearIris(HNObject hMatchingDetails) noexcept
{
	// The check is for the iris type itself, because the byte written below exists in no other
	// layout.
	N_CHECK(NCheckInstance(hMatchingDetails, NEMatchingDetailsTypeOf(), detailsName));
	N_CHECK(ClearXDetails(hMatchingDetails));
	DetailsOf<NEMatchingDetailsData>(hMatchingDetails).extraValue = 0;
	return N_OK;
}

NResult CopyIris(HNObject hMatchingDetails, HNObject hSrcMatchingDetails) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NEMatchingDetailsTypeOf(), detailsName));
	// Checked here first, so a source of another kind changes nothing.
	N_CHECK(CheckSourceDetails(hSrcMatchingDetails, NEMatchingDetailsTypeOf()));
	// Copies the inherited fields; the extra byte follows only once that has succeeded.
	N_CHECK(CopyXDetails(hMatchingDetails, hSrcMatchingDetails));
	DetailsOf<NEMatchingDetailsData>(hMatchingDetails).extraValue =
		DetailsOf<NEMatchingDetailsData>(hSrcMatchingDetails).extraValue;
	return N_OK;
}

void SetIrisSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.pClear = ClearIris;
	record.pCopy = CopyIris;
}

// Runs the work only after the handle has passed the type check. DetailsOf is an unchecked cast,
// so the accessors depend on this order.
template <typename TWork>
NResult WithDetails(HNObject hMatchingDetails, HNType hType, TWork work) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, hType, detailsName));
	return work();
}

} // namespace

// Leaves biometricType alone: it describes what the object is for and must survive a clear. The
// handle is not checked here; the public entry points do that before they dispatch.
NResult Biometrics::ClearBaseDetails(HNObject hMatchingDetails) noexcept
{
	auto &details = DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails);
	details.rawScore = 0;
	details.score = 0;
	return N_OK;
}

NResult Biometrics::CopyBaseDetails(HNObject hMatchingDetails, HNObject hSrcMatchingDetails) noexcept
{
	// Any kind of the family will do as a source, since only fields of the root are read.
	N_CHECK(CheckSourceDetails(hSrcMatchingDetails, NMatchingDetailsBaseTypeOf()));
	auto &target = DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails);
	const auto &source = DetailsOf<NMatchingDetailsBaseData>(hSrcMatchingDetails);
	// biometricType is not copied, so the target keeps its own.
	target.rawScore = source.rawScore;
	target.score = source.score;
	return N_OK;
}

// The unnamed flags and version have no effect on this block. rawScore is not stored and keeps its
// former value.
NResult Biometrics::ReadBaseDetails(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32, NInt32) noexcept
{
	NInt32 score = 0;
	N_CHECK(NBinaryReaderReadInt32(hReader, &score));
	// Tested before the assignment, so a malformed block leaves the old score in place.
	if (score < 0) return NSetError(N_E_FILE_FORMAT);
	DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).score = score;
	return N_OK;
}

NResult Biometrics::WriteBaseDetails(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32, NInt32) noexcept
{
	const NInt32 score = DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).score;
	// A negative score would be refused by ReadBaseDetails, so it is not written in the first
	// place.
	if (score < 0) return NSetError(N_E_ARGUMENT, "hMatchingDetails is invalid", detailsName);
	return NBinaryWriterWriteInt32(hWriter, score);
}

NResult Biometrics::ClearXDetails(HNObject hMatchingDetails) noexcept
{
	N_CHECK(ClearBaseDetails(hMatchingDetails));
	// The resting value is -1, because 0 could be taken for a real index.
	DetailsOf<NXMatchingDetailsData>(hMatchingDetails).matchedIndex = -1;
	return N_OK;
}

NResult Biometrics::CopyXDetails(HNObject hMatchingDetails, HNObject hSrcMatchingDetails) noexcept
{
	// This check is stricter than the one in CopyBaseDetails and has to come first: a source
	// derived straight from the root has no matchedIndex to read.
	N_CHECK(CheckSourceDetails(hSrcMatchingDetails, NXMatchingDetailsTypeOf()));
	N_CHECK(CopyBaseDetails(hMatchingDetails, hSrcMatchingDetails));
	DetailsOf<NXMatchingDetailsData>(hMatchingDetails).matchedIndex =
		DetailsOf<NXMatchingDetailsData>(hSrcMatchingDetails).matchedIndex;
	return N_OK;
}

NResult Biometrics::CheckSourceDetails(HNObject hSrcMatchingDetails, HNType hType) noexcept
{
	// Passes the source's own parameter name, so a failure is reported against the source and not
	// the target.
	return NCheckInstance(hSrcMatchingDetails, hType, "hSrcMatchingDetails");
}

NResult Biometrics::CreateXDetails(HNType hType, NBiometricType biometricType, HNObject *phMatchingDetails) noexcept
{
	if (!phMatchingDetails) return NSetErrorArgNull("phMatchingDetails");
	// The clear dispatches on the new object's type, so an iris object also gets its extra byte
	// zeroed. It keeps the biometric type set just before it.
	return NCreateVerified(hType, phMatchingDetails, [&](HNObject hDetails) noexcept {
		N_CHECK(NXMatchingDetailsSetBiometricType(hDetails, biometricType));
		return NMatchingDetailsBaseClear(hDetails);
	});
}

HNType NMatchingDetailsBaseTypeOf(void) noexcept
{
	// NType is the parent's record type because NObject lacks the four extra operations; the kinds
	// below name NMatchingDetailsBaseType there.
	return NTypeDefine<NMatchingDetailsBaseData, NObject, NType>(baseTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NMatchingDetailsBase", .isAbstract = NTrue,
		.pSetSlots = SetBaseSlots, .phGlobal = &hNMatchingDetailsBaseType});
}

HNType NXMatchingDetailsTypeOf(void) noexcept
{
	return NTypeDefine<NXMatchingDetailsData, NMatchingDetailsBaseData, NMatchingDetailsBaseType>(xTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NMatchingDetailsBaseTypeOf, .szName = u"NXMatchingDetails",
			.isAbstract = NTrue, .pSetSlots = SetXSlots, .phGlobal = &hNXMatchingDetailsType});
}

HNType NLMatchingDetailsTypeOf(void) noexcept
{
	return DefineXKind(faceTypeRecord, u"NLMatchingDetails", hNLMatchingDetailsType);
}

HNType NSMatchingDetailsTypeOf(void) noexcept
{
	return DefineXKind(voiceTypeRecord, u"NSMatchingDetails", hNSMatchingDetailsType);
}

HNType NEMatchingDetailsTypeOf(void) noexcept
{
	// Needs a data struct and slots of its own for the extra byte, which is why DefineXKind is not
	// used.
	return NTypeDefine<NEMatchingDetailsData, NXMatchingDetailsData, NMatchingDetailsBaseType>(irisTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NXMatchingDetailsTypeOf, .szName = u"NEMatchingDetails",
			.pSetSlots = SetIrisSlots, .phGlobal = &hNEMatchingDetailsType});
}

// The handle is checked against the root, so any kind is accepted here and its own clear then
// runs.
NResult NMatchingDetailsBaseClear(HNMatchingDetailsBase hMatchingDetails) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(),
		[&]() noexcept { return DetailsTypeOf(hMatchingDetails).pClear(hMatchingDetails); });
}

NResult NMatchingDetailsBaseCopyFrom(HNMatchingDetailsBase hMatchingDetails,
	HNMatchingDetailsBase hSrcMatchingDetails) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(), [&]() noexcept {
		// The source is checked inside the copy operation, since each kind demands a different
		// source type.
		return DetailsTypeOf(hMatchingDetails).pCopy(hMatchingDetails, hSrcMatchingDetails);
	});
}

NResult NMatchingDetailsBaseRead(HNMatchingDetailsBase hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 version) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(), [&]() noexcept {
		// The reader is tested once here, so the read operations can use it without testing it
		// again.
		N_CHECK_NULL(hReader);
		// flags and version are passed on untouched; a kind may ignore them, as the root does, or
		// choose its layout by them.
		return DetailsTypeOf(hMatchingDetails).pRead(hMatchingDetails, hReader, flags, version);
	});
}

NResult NMatchingDetailsBaseWrite(HNMatchingDetailsBase hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(), [&]() noexcept {
		N_CHECK_NULL(hWriter);
		return DetailsTypeOf(hMatchingDetails).pWrite(hMatchingDetails, hWriter, flags, version);
	});
}

NResult NMatchingDetailsBaseGetBiometricType(HNMatchingDetailsBase hMatchingDetails, NBiometricType *pValue) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(), [&]() noexcept {
		// The handle is judged before the result pointer, so with both wrong the handle's error is
		// the one returned.
		N_CHECK_NULL(pValue);
		*pValue = static_cast<NBiometricType>(DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).biometricType);
		return N_OK;
	});
}

NResult NMatchingDetailsBaseGetScore(HNMatchingDetailsBase hMatchingDetails, NInt32 *pValue) noexcept
{
	return WithDetails(hMatchingDetails, NMatchingDetailsBaseTypeOf(), [&]() noexcept {
		N_CHECK_NULL(pValue);
		*pValue = DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).score;
		return N_OK;
	});
}

NResult NXMatchingDetailsGetMatchedIndex(HNXMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	// Requires NXMatchingDetails and not just the root, as finger sub-details derive from the root
	// directly and have no matched index.
	return WithDetails(hMatchingDetails, NXMatchingDetailsTypeOf(), [&]() noexcept {
		N_CHECK_NULL(pValue);
		*pValue = DetailsOf<NXMatchingDetailsData>(hMatchingDetails).matchedIndex;
		return N_OK;
	});
}

NResult NXMatchingDetailsSetBiometricType(HNXMatchingDetails hMatchingDetails, NBiometricType biometricType) noexcept
{
	return WithDetails(hMatchingDetails, NXMatchingDetailsTypeOf(), [&]() noexcept {
		// Accepts whatever NBiometricTypeIsValid does, combinations of bits and zero included.
		if (!NBiometricTypeIsValid(biometricType))
			return NSetError(N_E_ARGUMENT, "biometricType is invalid", "biometricType");
		// Finger sub-details take over this value when they are initialised, so it must be set
		// before them; a later change here does not reach them.
		DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).biometricType = biometricType;
		return N_OK;
	});
}

NResult NLMatchingDetailsCreate(HNLMatchingDetails *phMatchingDetails) noexcept
{
	return CreateXDetails(NLMatchingDetailsTypeOf(), nbtFace, phMatchingDetails);
}

NResult NSMatchingDetailsCreate(HNSMatchingDetails *phMatchingDetails) noexcept
{
	return CreateXDetails(NSMatchingDetailsTypeOf(), nbtVoice, phMatchingDetails);
}

NResult NEMatchingDetailsCreate(HNEMatchingDetails *phMatchingDetails) noexcept
{
	return CreateXDetails(NEMatchingDetailsTypeOf(), nbtIris, phMatchingDetails);
}

// Zero after creation or a clear; otherwise the byte changes here only through a copy from other
// iris details.
NResult NEMatchingDetailsGetExtraValue(HNEMatchingDetails hMatchingDetails, NByte *pValue) noexcept
{
	return WithDetails(hMatchingDetails, NEMatchingDetailsTypeOf(), [&]() noexcept {
		N_CHECK_NULL(pValue);
		*pValue = DetailsOf<NEMatchingDetailsData>(hMatchingDetails).extraValue;
		return N_OK;
	});
}
