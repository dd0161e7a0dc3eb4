/*
 * Creates, frees, copies and halves float images whose sides are padded up to multiples of four.
 * An image owns one aligned block of samples and a table of row pointers, and ReleaseFloatImage
 * gives up both together with the struct. Copying and decimation work on the logical size and
 * leave the padding alone.
 */
#include <FloatImage.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Adds 3 and clears the two low bits, so 5 becomes 8 and 8 stays 8; the sum is made in 64 bits so
// that it cannot overflow.
NInt32 RoundUpTo4(NInt32 value)
{
	return static_cast<NInt32>((static_cast<NInt64>(value) + 3) & ~static_cast<NInt64>(3));
}

}

FloatImage *CreateFloatImage(NInt32 rows, NInt32 cols)
{
	if (rows < 0) ThrowArgumentLessThanZeroException(u"rows");
	if (cols < 0) ThrowArgumentLessThanZeroException(u"cols");
	// 0x7FFFFFFC is the largest multiple of four in an NInt32, so the padded sizes still fit.
	if (rows > 0x7FFFFFFC) ThrowArgumentOutOfRangeException(u"rows", u"rows is too large");
	if (cols > 0x7FFFFFFC) ThrowArgumentOutOfRangeException(u"cols", u"cols is too large");

	FloatImage *pImage = LVNew<FloatImage>();
	pImage->rows = rows;
	pImage->cols = cols;
	pImage->paddedRows = RoundUpTo4(rows);
	pImage->paddedCols = RoundUpTo4(cols);
	// Cleared before the allocations, so that the handler finds null for whatever was not yet
	// made.
	pImage->rowPointers = nullptr;
	pImage->block = nullptr;
	try
	{
		const NSizeType padded =
			static_cast<NSizeType>(pImage->paddedRows) * static_cast<NSizeType>(pImage->paddedCols);
		pImage->block = LVAllocateAlignedArray<float>(padded + 4, true);
		pImage->rowPointers = LVAllocateArray<float *>(static_cast<NSizeType>(pImage->paddedRows));
		for (NInt32 row = 0; row < pImage->paddedRows; row++) pImage->rowPointers[row] = pImage->Row(row);
	}
	catch (...)
	{
		ReleaseFloatImage(pImage);
		throw;
	}
	return pImage;
}

void ReleaseFloatImage(FloatImage *pImage) noexcept
{
	if (!pImage) return;
	LVFree(pImage->rowPointers);
	LVFreeAligned(pImage->block);
	LVDelete(pImage);
}

void CopyFloatImage(const FloatImage *pSource, FloatImage *pDestination)
{
	if (!pSource) ThrowArgumentNullException(u"pSource");
	if (!pDestination) ThrowArgumentNullException(u"pDestination");
	if (pSource->rows != pDestination->rows || pSource->cols != pDestination->cols)
		ThrowArgumentException(u"The images differ in size", u"pDestination");
	const NSizeType rowBytes = static_cast<NSizeType>(pSource->cols) * sizeof(float);
	for (NInt32 row = 0; row < pSource->rows; row++) std::memcpy(pDestination->Row(row), pSource->Row(row), rowBytes);
}

void DecimateFloatImage(const FloatImage *pSource, FloatImage *pDestination)
{
	if (!pSource) ThrowArgumentNullException(u"pSource");
	if (!pDestination) ThrowArgumentNullException(u"pDestination");
	// An odd size loses its last line: 5 x 7 gives 2 x 3, from source rows 0 and 2 and columns 0,
	// 2 and 4.
	const NInt32 rows = pSource->rows / 2, cols = pSource->cols / 2;
	if (pDestination->rows < rows || pDestination->cols < cols)
		ThrowArgumentException(u"The destination is too small", u"pDestination");
	for (NInt32 j = 0; j < rows; j++)
	{
		const float *pSrc = pSource->Row(2 * j);
		float *pDst = pDestination->Row(j);
		for (NInt32 k = 0; k < cols; k++) pDst[k] = pSrc[2 * k];
	}
}

}
