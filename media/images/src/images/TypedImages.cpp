/*
 * Reads and writes single pixels and range ends of monochrome, grayscale and RGB images, and
 * formats RGB values as text. Each accessor first checks the handle against its own type, and that
 * check is what makes the fixed pixel layout it assumes valid. Pixel accessors then check the
 * point before RowOf finds the row in plane 0, where the column is turned into a byte or bit
 * position. Setters write straight into the plane, so on a wrapper they change the pixels it
 * shares.
 */
#include "images/ImageRecord.h"

#include <NFormat.h>
#include <NTypedImages.h>

#include "MediaCheck.h"

namespace
{

// The checks of every typed accessor: the handle against the accessor's
// type, then the value pointer (when the accessor has one), then the point.
NResult CheckImage(HNImage hImage, HNType hType, const void *pValue) noexcept
{
	N_CHECK(NCheckInstance(hImage, hType, "hImage"));
	N_CHECK_NULL(pValue);
	return N_OK;
}

NResult CheckPoint(HNImage hImage, NInt x, NInt y) noexcept
{
	const NImageInstance &image = ImageOf(hImage);
	// The cast folds both bounds into one test: an x of -1 becomes 4294967295, which is not below
	// any width.
	if (static_cast<NUInt32>(x) >= image.width)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "x is greater than or equal to image width", "x");
	if (static_cast<NUInt32>(y) >= image.height)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "y is greater than or equal to image height", "y");
	return N_OK;
}

NResult CheckPixel(HNImage hImage, HNType hType, NInt x, NInt y, const void *pValue) noexcept
{
	// The order matters, since CheckPoint reads the record and needs a handle already known to be
	// an image.
	N_CHECK(CheckImage(hImage, hType, pValue));
	return CheckPoint(hImage, x, y);
}

// Expects y to have passed CheckPoint. The stride is widened before the multiplication so that the
// offset is worked out in NSizeType.
NByte *RowOf(HNImage hImage, NInt y) noexcept
{
	const NImageInstance &image = ImageOf(hImage);
	return image.planes[0] + static_cast<NSizeType>(image.stride) * static_cast<NUInt32>(y);
}

// Bytes lie in red, green, blue order, both in pixels and in the stored range values.
NRgb RgbOf(const NByte *p) noexcept
{
	return NRgb{p[0], p[1], p[2]};
}

// The leftmost pixel of a byte is its highest bit: x = 0 gives 0x80 and x = 10 gives 0x20.
NByte MonochromeMask(NInt x) noexcept
{
	return static_cast<NByte>(0x80u >> (static_cast<NUInt32>(x) % 8));
}

// One body serves both character widths. The size of TChar picks the formatter at compile time, so
// the branch with the wrong character type is never instantiated.
template <typename TChar>
NResult RgbToString(const NRgb *pValue, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(pValue);
	if constexpr (sizeof(TChar) == 1)
		return NStrFormatDstA(szValue, valueSize, "{{Red={BT}, Green={BT}, Blue={BT}}}", pValue->Red, pValue->Green,
			pValue->Blue);
	else
		return NStrFormatDstW(szValue, valueSize, u"{{Red={BT}, Green={BT}, Blue={BT}}}", pValue->Red,
			pValue->Green, pValue->Blue);
}

} // namespace

NResult NGrayscaleImageGetMinValue(HNImage hImage, NByte *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NGrayscaleImageTypeOf(), pValue));
	*pValue = ImageOf(hImage).minValue[0];
	return N_OK;
}

NResult NGrayscaleImageGetMaxValue(HNImage hImage, NByte *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NGrayscaleImageTypeOf(), pValue));
	*pValue = ImageOf(hImage).maxValue[0];
	return N_OK;
}

NResult NGrayscaleImageGetPixel(HNImage hImage, NInt x, NInt y, NByte *pValue) noexcept
{
	N_CHECK(CheckPixel(hImage, NGrayscaleImageTypeOf(), x, y, pValue));
	*pValue = RowOf(hImage, y)[x];
	return N_OK;
}

NResult NGrayscaleImageSetPixel(HNImage hImage, NInt x, NInt y, NByte value) noexcept
{
	// The value comes by value, so there is no pointer to check and CheckImage, which refuses
	// null, is not used.
	N_CHECK(NCheckInstance(hImage, NGrayscaleImageTypeOf(), "hImage"));
	N_CHECK(CheckPoint(hImage, x, y));
	RowOf(hImage, y)[x] = value;
	return N_OK;
}

NResult NRgbImageGetMinValue(HNImage hImage, NRgb *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NRgbImageTypeOf(), pValue));
	*pValue = RgbOf(ImageOf(hImage).minValue);
	return N_OK;
}

NResult NRgbImageGetMaxValue(HNImage hImage, NRgb *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NRgbImageTypeOf(), pValue));
	*pValue = RgbOf(ImageOf(hImage).maxValue);
	return N_OK;
}

NResult NRgbImageGetPixel(HNImage hImage, NInt x, NInt y, NRgb *pValue) noexcept
{
	N_CHECK(CheckPixel(hImage, NRgbImageTypeOf(), x, y, pValue));
	*pValue = RgbOf(RowOf(hImage, y) + 3 * static_cast<NSizeType>(x));
	return N_OK;
}

NResult NRgbImageSetPixel(HNImage hImage, NInt x, NInt y, const NRgb *pValue) noexcept
{
	N_CHECK(CheckPixel(hImage, NRgbImageTypeOf(), x, y, pValue));
	// Pixels are three bytes apart, so x = 5 starts at byte 15 of the row. NRgbImageGetPixel uses
	// the same offset.
	NByte *p = RowOf(hImage, y) + 3 * static_cast<NSizeType>(x);
	p[0] = pValue->Red;
	p[1] = pValue->Green;
	p[2] = pValue->Blue;
	return N_OK;
}

NResult NMonochromeImageGetMinValue(HNImage hImage, NBool *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NMonochromeImageTypeOf(), pValue));
	*pValue = ImageOf(hImage).minValue[0] != 0 ? NTrue : NFalse;
	return N_OK;
}

NResult NMonochromeImageGetMaxValue(HNImage hImage, NBool *pValue) noexcept
{
	N_CHECK(CheckImage(hImage, NMonochromeImageTypeOf(), pValue));
	*pValue = ImageOf(hImage).maxValue[0] != 0 ? NTrue : NFalse;
	return N_OK;
}

NResult NMonochromeImageGetPixel(HNImage hImage, NInt x, NInt y, NBool *pValue) noexcept
{
	// The pixel is one bit, found by byte x / 8 and the mask for x % 8. For x = 10 that is byte 1
	// with mask 0x20.
	N_CHECK(CheckPixel(hImage, NMonochromeImageTypeOf(), x, y, pValue));
	*pValue = (RowOf(hImage, y)[static_cast<NUInt32>(x) / 8] & MonochromeMask(x)) != 0 ? NTrue : NFalse;
	return N_OK;
}

NResult NMonochromeImageSetPixel(HNImage hImage, NInt x, NInt y, NBool value) noexcept
{
	N_CHECK(NCheckInstance(hImage, NMonochromeImageTypeOf(), "hImage"));
	N_CHECK(CheckPoint(hImage, x, y));
	// Held by reference because eight pixels share the byte and it has to be read, changed and
	// written back.
	NByte &byte = RowOf(hImage, y)[static_cast<NUInt32>(x) / 8];
	// Any nonzero value sets the bit and zero clears it, while the other seven pixels keep theirs.
	// Two threads writing pixels of the same byte could lose a change.
	byte = static_cast<NByte>(value ? byte | MonochromeMask(x) : byte & ~MonochromeMask(x));
	return N_OK;
}

// The unnamed format argument is ignored, here and in the wide form, so the text has one fixed
// shape.
NResult NRgbToStringA(const NRgb *pValue, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return RgbToString(pValue, szValue, valueSize);
}

NResult NRgbToStringW(const NRgb *pValue, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return RgbToString(pValue, szValue, valueSize);
}
