/*
 * Copies an image's pixels as RGB into a toolkit image or bitmap. The bitmap is written in place
 * where its memory layout allows, and is otherwise made from a wxImage.
 */
#include <wxNDisplayImage.h>

#include <wx/rawbmp.h>

namespace Tessivar::Gui
{

void ToDisplayImage(Images::wxNImage &image, wxImage &display)
{
	const NUInt32 width = image.GetWidth();
	const NUInt32 height = image.GetHeight();
	// The buffer is kept when the size matches and there is no alpha or mask, so a run of frames
	// of one size reuses it.
	if (!display.IsOk() || display.GetWidth() != static_cast<int>(width) ||
		display.GetHeight() != static_cast<int>(height) || display.HasAlpha() || display.HasMask())
		display.Create(static_cast<int>(width), static_cast<int>(height), false);
	// Rows of a wxImage have no padding: 640 by 480 gives a stride of 1920 and 921600 bytes in
	// all.
	const NSizeType stride = static_cast<NSizeType>(width) * 3;
	CheckResult(NImageCopyToData(image.GetHandle(), npfRgb, width, height, stride, display.GetData(),
		stride * height, 0, 0, 0));
}

wxImage ToDisplayImage(Images::wxNImage &image)
{
	wxImage result;
	ToDisplayImage(image, result);
	return result;
}

wxBitmap ToDisplayBitmap(Images::wxNImage &image)
{
	const NUInt32 width = image.GetWidth();
	const NUInt32 height = image.GetHeight();
	wxBitmap bitmap(static_cast<int>(width), static_cast<int>(height), 24);
	wxNativePixelData pixels(bitmap);
	// A toolkit whose rows are not top-down RGB gets them through its image.
	if (!pixels || pixels.GetRowStride() <= 0 || wxNativePixelFormat::SizePixel != 3 || wxNativePixelFormat::RED != 0 ||
		wxNativePixelFormat::BLUE != 2)
		return wxBitmap(ToDisplayImage(image));
	// The bitmap's rows may be padded beyond width times 3, so its own stride is used.
	const auto stride = static_cast<NSizeType>(pixels.GetRowStride());
	wxNativePixelData::Iterator first(pixels);
	CheckResult(
		NImageCopyToData(image.GetHandle(), npfRgb, width, height, stride, &first.Data(), stride * height, 0, 0, 0));
	return bitmap;
}

}
