/*
 * Allocates OpenCV images, reporting bad sizes and exhausted memory as the kit's own exceptions,
 * and rejects images whose size or type is not the one expected.
 */
#include "ColorImages.h"
#include <NExceptions.hpp>
#include <string>

namespace Tessivar::Lumivane::Internal
{

void CreateImage(cv::Mat &image, NInt32 width, NInt32 height, int type)
{
	if (width <= 0 || height <= 0) ThrowArgumentException(u"Image size must be positive");
	try
	{
		// OpenCV takes rows before columns, hence height first.
		image.create(height, width, type);
	}
	catch (const cv::Exception &e)
	{
		if (e.code == cv::Error::StsNoMem) throw new NOutOfMemoryException();
		throw;
	}
}

void RequireImage(const cv::Mat &image, cv::Size size, int type, const char *szName)
{
	if (image.empty() || image.size() != size || image.type() != type || image.dims != 2)
		throw cv::Exception(cv::Error::StsUnmatchedSizes, std::string(szName) + " does not have the expected size or type",
			"RequireImage", __FILE__, __LINE__);
}

}
