/*
 * Registers the image type and three typed images derived from it, all laid out as the same
 * NImageInstance record. Each type function hands its static record and global handle to
 * NTypeDefine. Disposal and cloning are set on the base type alone.
 */
#include "images/ImageRecord.h"

#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

namespace
{

NType imageTypeRecord;
NType monochromeImageTypeRecord;
NType grayscaleImageTypeRecord;
NType rgbImageTypeRecord;
HNType hNImageType;
HNType hNMonochromeImageType;
HNType hNGrayscaleImageType;
HNType hNRgbImageType;

void ImageDispose(HNObject hObject) noexcept
{
	NImageInstance &image = ImageOf(hObject);
	NFree(image.minValue);
	NFree(image.maxValue);
	NFree(image.palette);
	image.minValue = image.maxValue = image.palette = nullptr;
	// A wrapper has this flag clear: its planes belong to someone else and are merely forgotten
	// below.
	if (image.ownsPixels)
		for (NInt32 p = 0; p < image.planeCount; p++) NFree(image.planes[p]);
	for (NByte *&plane : image.planes) plane = nullptr;
	image.planeCount = 0;
}

void SetImageSlots(NType &type) noexcept
{
	type.pDispose = ImageDispose;
	type.isCloneable = NTrue;
	type.pClone = NImageClone;
}

// The instance type is given twice because a typed image adds no fields to its base. ImageOf
// therefore works on any of them.
HNType DefineTypedImage(NType &record, const NChar *szName, HNType *phGlobal) noexcept
{
	return NTypeDefine<NImageInstance, NImageInstance>(record, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NImageTypeOf, .szName = szName, .phGlobal = phGlobal});
}

} // namespace

HNType NImageTypeOf(void) noexcept
{
	return NTypeDefine<NImageInstance>(imageTypeRecord, {.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NImage", .pSetSlots = SetImageSlots, .phGlobal = &hNImageType});
}

HNType NMonochromeImageTypeOf(void) noexcept
{
	return DefineTypedImage(monochromeImageTypeRecord, u"NMonochromeImage", &hNMonochromeImageType);
}

HNType NGrayscaleImageTypeOf(void) noexcept
{
	return DefineTypedImage(grayscaleImageTypeRecord, u"NGrayscaleImage", &hNGrayscaleImageType);
}

HNType NRgbImageTypeOf(void) noexcept
{
	return DefineTypedImage(rgbImageTypeRecord, u"NRgbImage", &hNRgbImageType);
}
