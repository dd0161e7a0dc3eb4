#include <wxNDisplayImage.h>

namespace Tessivar::Gui
{

void ToDisplayImage(Images::wxNImage &image, wxImage &display)
{
	const NUInt32 width = image.GetWidth();
	const NUInt32 height = image.GetHeight();
	if (!display.IsOk() || display.GetWidth() != static_cast<int>(width) ||
		display.GetHeight() != static_cast<int>(height) || display.HasAlpha() || display.HasMask())
		display.Create(static_cast<int>(width), static_cast<int>(height), false);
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

}
