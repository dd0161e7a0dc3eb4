/*
 * Implements what the concrete media formats share: media type and subtype, equality, hash code,
 * compatibility and the common creation step. Equality and compatibility both go through
 * CompareWithOther, which settles the simple cases and then calls the pCompare in the object's
 * type record, strict for equality and lenient for compatibility. The type registered here is
 * abstract; a concrete kind names it as its base type and puts its own compare into its record.
 */
#include "media_formats/MediaFormatRecords.h"

#include <NMedia.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"

namespace
{

NMediaFormatType mediaFormatTypeRecord;
HNType hNMediaFormatType;

NMediaFormatInstance &FormatOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NMediaFormatInstance *>(hObject);
}

NResult BaseCompare(HNMediaFormat, HNMediaFormat, NBool, NBool *pResult) noexcept
{
	if (pResult) *pResult = NFalse;
	return NSetError(N_E_NOT_IMPLEMENTED);
}

const NMediaFormatType &RecordOf(HNObject hObject) noexcept
{
	// The object's hType points at its type's record, and type is the first member of
	// NMediaFormatType, so this cast reaches pCompare. It holds only for types registered with
	// such a record, so check the object's type before calling.
	return *reinterpret_cast<const NMediaFormatType *>(hObject->hType);
}

// The steps that equality and compatibility share after their own first
// checks: an absent other gives 0, the same object 1, another kind or media
// type 0, else the kind's compare.
NResult CompareWithOther(HNObject hObject, HNObject hOther, const char *otherName, NBool strict, NBool *pResult) noexcept
{
	*pResult = NFalse;
	if (!hOther) return N_OK;
	if (hOther == hObject)
	{
		*pResult = NTrue;
		return N_OK;
	}
	NBool isFormat = NFalse;
	N_CHECK(NTypeIsInstance(NMediaFormatTypeOf(), hOther, &isFormat));
	// An object that is no media format at all is an argument error, not a plain 0. The check must
	// also precede the read of hOther's mediaType below.
	if (!isFormat) return NSetErrorArgType(otherName);
	// Past this line both objects have the same type, so the kind's compare gets two instances of
	// its own layout.
	if (hObject->hType != hOther->hType || FormatOf(hObject).mediaType != FormatOf(hOther).mediaType) return N_OK;
	N_CHECK(RecordOf(hObject).pCompare(hObject, hOther, strict, pResult));
	return N_OK;
}

NResult MediaFormatEquals(HNObject hObject, HNObject hOtherObject, NBool *pResult) noexcept
{
	N_CHECK_TYPE(hObject, NMediaFormatTypeOf);
	N_CHECK_NULL(pResult);
	return CompareWithOther(hObject, hOtherObject, "hOtherObject", NTrue, pResult);
}

NResult MediaFormatGetHashCode(HNObject hObject, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hObject, NMediaFormatTypeOf);
	N_CHECK_NULL(pValue);
	// Only media type and subtype enter the hash, so video formats that differ only in width share
	// one. A media type of value 2 with subtype 0x14 would give 0x00020014.
	const NMediaFormatInstance &format = FormatOf(hObject);
	*pValue = static_cast<NInt>((static_cast<NUInt32>(format.mediaType) << 16) ^ format.mediaSubtype);
	return N_OK;
}

} // namespace

void NMediaFormats::SetMediaFormatSlots(NMediaFormatType &record) noexcept
{
	record.type.isCloneable = NTrue;
	record.type.pEquals = MediaFormatEquals;
	record.type.pGetHashCode = MediaFormatGetHashCode;
	record.pCompare = BaseCompare;
}

NResult NMediaFormats::CreateMediaFormat(HNType hType, NMediaType mediaType, const char *outName,
	HNMediaFormat *phFormat) noexcept
{
	if (!phFormat) return NSetErrorArgNull(outName);
	*phFormat = nullptr;
	HNObject hFormat = nullptr;
	N_CHECK(NObjectCreate(hType, &hFormat));
	const NResult result = NMediaFormatSetMediaType(hFormat, mediaType);
	if (N_FAILED(result))
	{
		// The caller has not received the object yet, so it is freed here and *phFormat stays
		// null.
		NObjectFree(hFormat);
		return NPassError(result);
	}
	*phFormat = hFormat;
	return N_OK;
}

HNType NMediaFormatTypeOf(void) noexcept
{
	return NTypeDefine<NMediaFormatInstance>(mediaFormatTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NMediaFormat", .isAbstract = NTrue,
		.pSetSlots = NMediaFormats::SetMediaFormatSlots, .phGlobal = &hNMediaFormatType});
}

NBool NMediaTypeIsValid(NMediaType value) noexcept
{
	return value == nmtAudio || value == nmtVideo ? NTrue : NFalse;
}

NResult NMediaFormatGetMediaType(HNMediaFormat hFormat, NMediaType *pValue) noexcept
{
	N_CHECK_TYPE(hFormat, NMediaFormatTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = static_cast<NMediaType>(FormatOf(hFormat).mediaType);
	return N_OK;
}

NResult NMediaFormatSetMediaType(HNMediaFormat hFormat, NMediaType value) noexcept
{
	N_CHECK_TYPE(hFormat, NMediaFormatTypeOf);
	if (!NMediaTypeIsValid(value))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	FormatOf(hFormat).mediaType = value;
	return N_OK;
}

NResult NMediaFormatGetMediaSubtype(HNMediaFormat hFormat, NUInt32 *pValue) noexcept
{
	N_CHECK_TYPE(hFormat, NMediaFormatTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = FormatOf(hFormat).mediaSubtype;
	return N_OK;
}

NResult NMediaFormatSetMediaSubtype(HNMediaFormat hFormat, NUInt32 value) noexcept
{
	N_CHECK_TYPE(hFormat, NMediaFormatTypeOf);
	FormatOf(hFormat).mediaSubtype = value;
	return N_OK;
}

// Unlike equality, this lets a 0 field match anything: video widths 640 and 0 are compatible but
// not equal. A null hOtherFormat succeeds with NFalse.
NResult NMediaFormatIsCompatibleWith(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool *pResult) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hFormat, NMediaFormatTypeOf);
	N_CHECK_NULL(pResult);
	return CompareWithOther(hFormat, hOtherFormat, "hOtherFormat", NFalse, pResult);
}
