/*
 * Allocates, frees, copies, inverts and fills images addressed through row pointers. The pointer
 * table sits at the front of the block and the pixel rows follow without padding. Sizes are
 * checked at allocation alone, so the other functions rely on the caller's width and height.
 */
#include "fingerprint/RowImage.h"

#include <NCheck.h>
#include <NMemory.h>

#include <string.h>

namespace Biometrics
{

NResult FingerAllocImage(NInt32 width, NInt32 height, FingerImage *pImage) noexcept
{
	N_CHECK_NULL(pImage);
	*pImage = nullptr;
	if (width < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, nullptr, "width");
	if (height < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, nullptr, "height");
	const NSizeType pointers = static_cast<NSizeType>(height) * sizeof(NByte *);
	const NSizeType pixels = static_cast<NSizeType>(height) * static_cast<NSizeType>(width);
	void *block = nullptr;
	// The extra byte keeps the request above zero for an empty image.
	N_CHECK(NAlloc(pointers + pixels + 1, &block));
	FingerImage rows = static_cast<FingerImage>(block);
	NByte *row = static_cast<NByte *>(block) + pointers;
	for (NInt32 y = 0; y < height; ++y, row += width) rows[y] = row;
	*pImage = rows;
	return N_OK;
}

void FingerFreeImage(FingerImage image) noexcept
{
	NFree(image);
}

NResult FingerCopyImage(NInt32 width, NInt32 height, FingerImage destination, const FingerImage source) noexcept
{
	N_CHECK_NULL(destination);
	N_CHECK_NULL(source);
	// Copying a row onto itself with memcpy would be undefined.
	if (destination == source) return N_OK;
	for (NInt32 y = 0; y < height; ++y) memcpy(destination[y], source[y], static_cast<size_t>(width));
	return N_OK;
}

NResult FingerInvertImage(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept
{
	N_CHECK_NULL(source);
	N_CHECK_NULL(destination);
	for (NInt32 y = 0; y < height; ++y)
	{
		// The complement maps 0 to 255 and 200 to 55; source and destination may be the same
		// image.
		for (NInt32 x = 0; x < width; ++x) destination[y][x] = static_cast<NByte>(~source[y][x]);
	}
	return N_OK;
}

NResult FingerFillImage(NInt32 width, NInt32 height, FingerImage image, NByte value) noexcept
{
	N_CHECK_NULL(image);
	for (NInt32 y = 0; y < height; ++y) memset(image[y], value, static_cast<size_t>(width));
	return N_OK;
}

}
