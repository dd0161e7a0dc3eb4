/*
 * Gathers an image's size, stride and pixel pointer into one struct, stopping at the first getter
 * that fails; no pixels are copied here.
 */
#include <NCheck.h>

#include "face/FaceGrayImage.h"

using namespace Biometrics;

NResult Biometrics::FaceGrayRead(HNImage hImage, FaceGray *pGray) noexcept
{
	void *pPixels = nullptr;
	N_CHECK(NImageGetWidth(hImage, &pGray->width));
	N_CHECK(NImageGetHeight(hImage, &pGray->height));
	N_CHECK(NImageGetStride(hImage, &pGray->stride));
	N_CHECK(NImageGetPixels(hImage, &pPixels));
	pGray->pPixels = static_cast<NByte *>(pPixels);
	return N_OK;
}
