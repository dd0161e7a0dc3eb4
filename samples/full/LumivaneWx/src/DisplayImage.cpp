#include <wxNDisplayImage.h>

namespace Tessivar::Gui
{

wxImage ToDisplayImage(Images::wxNImage &image)
{
	const NUInt32 width = image.GetWidth();
	const NUInt32 height = image.GetHeight();
	wxImage result(static_cast<int>(width), static_cast<int>(height), false);
	const NSizeType stride = static_cast<NSizeType>(width) * 3;
	CheckResult(NImageCopyToData(image.GetHandle(), npfRgb, width, height, stride, result.GetData(),
		stride * height, 0, 0, 0));
	return result;
}

}
