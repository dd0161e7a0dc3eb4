/*
 * Turns rows of float pixels into packed gradient entries, with the magnitude in the high 16 bits
 * and the direction in the low ones, by converting pixels to integers and looking up their
 * differences in a table. FillBinTable must run before entries are computed, and AllocateAligned
 * before the calls that use the object's own work buffer. A row and both its neighbours have to be
 * converted before that row's entries are made. The overloads that take a work buffer only read
 * the object, so bands of rows can share it.
 */
#include <GradientTables.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NSizeType TableEntries = static_cast<NSizeType>(GradientTables::TableSide) * GradientTables::TableSide;

bool FitsInt32(float value) noexcept
{
	// The upper bound is exclusive because 2147483648.0f is one past INT32_MAX, which a float
	// cannot hold. A NaN fails both comparisons.
	return value >= -2147483648.0f && value < 2147483648.0f;
}

// Out of range values become INT32_MIN, as the processor's conversion gives
// them.
NInt32 RoundToNearest(float value) noexcept
{
	return FitsInt32(value) ? static_cast<NInt32>(std::nearbyint(value)) : INT32_MIN;
}

NInt32 Truncate(float value) noexcept
{
	return FitsInt32(value) ? static_cast<NInt32>(value) : INT32_MIN;
}

// Differences beyond the tables (only values outside 0 .. 255 give them)
// read the nearest table edge.
NInt32 TableIndex(NInt32 minuend, NInt32 subtrahend) noexcept
{
	// Taken in 64 bits: an INT32_MIN from the conversion minus a positive pixel would overflow 32.
	const NInt64 difference = static_cast<NInt64>(minuend) - subtrahend;
	return static_cast<NInt32>(std::clamp<NInt64>(difference, -GradientTables::TableOffset,
								   GradientTables::TableOffset - 1) +
		GradientTables::TableOffset);
}

}

void ConvertGradientRowPlain(const float *pSource, NInt32 *pDestination, NInt32 count) noexcept
{
	// Rounds whole groups of 16 and truncates the rest, to match the SSE2 routine: with 100
	// columns, 7.6 becomes 8 in the first 96 and 7 in the last 4.
	const NInt32 rounded = count & ~15;
	NInt32 x = 0;
	for (; x < rounded; x++) pDestination[x] = RoundToNearest(pSource[x]);
	for (; x < count; x++) pDestination[x] = Truncate(pSource[x]);
}

GradientTables::GradientTables()
	: simdLevel(ProcessorSimdLevel()), pAngleTable_(LVAllocateArray<float>(TableEntries)), pBinTable_(nullptr)
{
	try
	{
		pBinTable_ = LVAllocateArray<NUInt32>(TableEntries);
	}
	catch (...)
	{
		LVFree(pAngleTable_);
		throw;
	}
}

GradientTables::~GradientTables()
{
	ReleaseWorkBuffer();
	LVFree(pBinTable_);
	LVFree(pAngleTable_);
}

void GradientTables::FillAngleTable()
{
	float *p = pAngleTable_;
	for (NInt32 a = -TableOffset; a < TableOffset; a++)
		for (NInt32 i = -TableOffset; i < TableOffset; i++) *p++ = static_cast<float>(std::atan2(a, i));
}

void GradientTables::FillBinTable()
{
	NUInt32 *p = pBinTable_;
	for (NInt32 a = -TableOffset; a < TableOffset; a++)
		for (NInt32 i = -TableOffset; i < TableOffset; i++)
		{
			const float theta = static_cast<float>(std::atan2(a, i));
			// Half a turn is 256 units, on a bias of 256: angle 0 gives 256, a quarter turn 384
			// and pi 512.
			const NInt32 units = 256 - static_cast<NInt32>(static_cast<double>(theta * 256.0f) / -3.14159265);
			const double length2 = static_cast<double>(i) * i + static_cast<double>(a) * a;
			// The magnitude is 128 times the length: a = 3, i = 4 gives the root of 409600, which
			// is 640. It fits its 16 bits while the length stays below 512.
			const float squared = static_cast<float>(16384.0 * length2);
			const NUInt32 magnitude = static_cast<NUInt32>(std::sqrt(squared));
			*p++ = magnitude << 16 | static_cast<NUInt32>(units);
		}
}

void GradientTables::AllocateAligned(NInt32 width, NInt32 height)
{
	if (width < 0) ThrowArgumentLessThanZeroException(u"width");
	if (height < 0) ThrowArgumentLessThanZeroException(u"height");
	// Whole groups of 16 per row and always one more: widths 96 and 100 both take 112.
	const NSizeType capacity = static_cast<NSizeType>(height) * 16 * (static_cast<NSizeType>(width / 16) + 1);
	NInt32 *pWork = LVAllocateAlignedArray<NInt32>(capacity + 4);
	std::memset(pWork, 0, static_cast<NSizeType>(width) * static_cast<NSizeType>(height) * sizeof(NInt32));
	// The old buffer goes only after the new one exists, so a failed allocation leaves the object
	// as it was.
	ReleaseWorkBuffer();
	pWork_ = pWork;
	workCapacity_ = capacity;
}

void GradientTables::ReleaseWorkBuffer() noexcept
{
	LVFreeAligned(pWork_);
	pWork_ = nullptr;
	workCapacity_ = 0;
}

void GradientTables::Compute(const FloatImage *pImage, NUInt32 *pOut)
{
	if (!pOut) ThrowArgumentNullException(u"pOut");
	ConvertRows(pImage, 0, pImage->rows);
	ComputeEntryRows(pImage, pOut, 0, pImage->rows);
}

void GradientTables::ConvertRows(const FloatImage *pImage, NInt32 first, NInt32 last)
{
	if (!pImage) ThrowArgumentNullException(u"pImage");
	const NSizeType pitch = static_cast<NSizeType>(pImage->paddedCols);
	if (static_cast<NSizeType>(pImage->rows) * pitch > workCapacity_)
		ThrowInvalidOperationException(u"The work buffer is not allocated for the image size");
	ConvertRows(pImage, pWork_, first, last);
}

void GradientTables::ComputeEntryRows(const FloatImage *pImage, NUInt32 *pOut, NInt32 first, NInt32 last) const noexcept
{
	ComputeEntryRows(pImage, pWork_, pOut, first, last);
}

void GradientTables::ConvertRows(const FloatImage *pImage, NInt32 *pWork, NInt32 first, NInt32 last) const noexcept
{
	const NSizeType pitch = static_cast<NSizeType>(pImage->paddedCols);
	const auto convert = simdLevel >= SimdLevelSse2 ? ConvertGradientRowSse2 : ConvertGradientRowPlain;
	for (NInt32 y = first; y < last; y++) convert(pImage->Row(y), pWork + y * pitch, pImage->cols);
}

void GradientTables::ComputeEntryRows(const FloatImage *pImage, const NInt32 *pWork, NUInt32 *pOut, NInt32 first,
	NInt32 last) const noexcept
{
	const NInt32 rows = pImage->rows, cols = pImage->cols;
	const NSizeType pitch = static_cast<NSizeType>(pImage->paddedCols);
	for (NInt32 y = first; y < last; y++)
	{
		// Entries are packed at cols per row, whereas the work buffer steps by paddedCols.
		NUInt32 *pEntry = pOut + static_cast<NSizeType>(y) * cols;
		if (y == 0 || y == rows - 1)
		{
			std::memset(pEntry, 0, static_cast<NSizeType>(cols) * sizeof(NUInt32));
			continue;
		}
		pEntry[0] = 0;
		if (cols > 1) pEntry[cols - 1] = 0;
		const NInt32 *pAbove = pWork + (y - 1) * pitch, *pRow = pWork + y * pitch, *pBelow = pWork + (y + 1) * pitch;
		for (NInt32 x = 1; x < cols - 1; x++)
		{
			const NInt32 a = TableIndex(pBelow[x], pAbove[x]);
			// Left minus right, while the line before takes below minus above; swapping either
			// would mirror the stored directions.
			const NInt32 i = TableIndex(pRow[x - 1], pRow[x + 1]);
			pEntry[x] = pBinTable_[a * TableSide + i];
		}
	}
}

}
