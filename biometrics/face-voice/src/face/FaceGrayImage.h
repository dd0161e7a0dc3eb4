#ifndef FACE_GRAY_IMAGE_H_INCLUDED
#define FACE_GRAY_IMAGE_H_INCLUDED

// The pixels of an 8-bit grayscale image as the face steps read them.

#include <NImage.h>

namespace Biometrics
{

struct FaceGray
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	NByte *pPixels = nullptr;

	NByte *Row(NSizeType y) const noexcept { return pPixels + y * stride; }
};

// Passes the image getters' failures up.
NResult FaceGrayRead(HNImage hImage, FaceGray *pGray) noexcept;

}

#endif
