// Creating an object of a format's own type, and the format's infos.

#include <NImage.h>
#include <NImageIO.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

// Makes objects whose type a format names, and proves that they derive from the expected base
// before anything casts them to that base's record. NObjectCreateOfBase does this for the infos
// here and for the image readers. NImageFormatCreateInfo ties a new info to its format, and
// NImageFormatCreateWriteInfo then has the info's own type fill it for an image.
NResult NObjectCreateOfBase(HNType hType, HNType hBaseType, HNObject *phObject) noexcept
{
	*phObject = nullptr;
	HNObject hObject = nullptr;
	N_CHECK(NObjectCreate(hType, &hObject));
	if (!hObject) return NSetError(N_E_NULL_REFERENCE);
	NBool isInstance = NFalse;
	NResult result = NTypeIsInstance(hBaseType, hObject, &isInstance);
	if (N_SUCCEEDED(result) && !isInstance) result = NSetError(N_E_INVALID_CAST);
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		return result;
	}
	*phObject = hObject;
	return N_OK;
}

NResult NImageFormatCreateInfo(HNImageFormat hFormat, HNImageInfo *phInfo) noexcept
{
	N_CHECK_TYPE(hFormat, NImageFormatTypeOf);
	N_CHECK_NULL(phInfo);
	*phInfo = nullptr;
	HNImageInfo hInfo = nullptr;
	N_CHECK(NObjectCreateOfBase(FormatRecordOf(hFormat).hInfoType, NImageInfoTypeOf(), &hInfo));
	// This is the handle that NImageInfoGetFormat returns and that saving falls back on when no
	// format is given.
	reinterpret_cast<NImageInfoInstance *>(hInfo)->hFormat = hFormat;
	*phInfo = hInfo;
	return N_OK;
}

NResult NImageFormatCreateWriteInfo(HNImageFormat hImageFormat, HNImage hImage, NUInt32 flags,
	HNImageInfo *phInfo) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFormat, NImageFormatTypeOf);
	N_CHECK_NULL(hImage);
	if (!FormatRecordOf(hImageFormat).hWriterType)
		return NSetError(N_E_NOT_SUPPORTED, "The image format does not support writing");
	N_CHECK_NULL(phInfo);
	*phInfo = nullptr;
	// If pFillForWriting fails, the guard frees the info, so the caller never receives a
	// half-filled one.
	NHalfMadeObject info;
	N_CHECK(NImageFormatCreateInfo(hImageFormat, info.Out()));
	HNImageInfo hInfo = info.Get();
	N_CHECK(TypeRecordOf<NImageInfoType>(hInfo).pFillForWriting(hInfo, hImage, nullptr, flags));
	*phInfo = info.Release();
	return N_OK;
}

NResult NImageInfoGetFormat(HNImageInfo hInfo, HNImageFormat *pHValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hInfo, NImageInfoTypeOf);
	N_CHECK_NULL(pHValue);
	*pHValue = reinterpret_cast<NImageInfoInstance *>(hInfo)->hFormat;
	return N_OK;
}
