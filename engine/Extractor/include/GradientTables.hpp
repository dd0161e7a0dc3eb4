#ifndef GRADIENT_TABLES_HPP_INCLUDED
#define GRADIENT_TABLES_HPP_INCLUDED

// Gradient direction and magnitude of every pixel from one table lookup
// instead of an arctangent and a square root.  A packed gradient entry holds
// the direction of (gy, -gx) in units of pi/256 (1 .. 512, 256 for
// direction 0) in bits 0-15 and 128 times the gradient length in bits 16-31,
// where gx and gy are the central differences of the integer image.

#include <FloatImage.hpp>
#include <SimdLevel.hpp>

namespace Tessivar::Lumivane::Internal
{

class GradientTables
{
public:
	static constexpr NInt32 TableSide = 512;
	static constexpr NInt32 TableOffset = 256;

	GradientTables();
	GradientTables(const GradientTables &) = delete;
	GradientTables &operator=(const GradientTables &) = delete;
	~GradientTables();

	// Entry [a + 256][i + 256] = atan2(a, i) in float.
	void FillAngleTable();
	// Entry [a + 256][i + 256] = direction and magnitude of (a, i), packed.
	void FillBinTable();
	// The integer work buffer for images up to width × height; replaces (and
	// frees) an earlier one.
	void AllocateAligned(NInt32 width, NInt32 height);
	void ReleaseWorkBuffer() noexcept;
	// Fills out (image.rows × image.cols entries, pitch cols) from image;
	// the outermost rows and columns get 0.
	void Compute(const FloatImage *pImage, NUInt32 *pOut);
	// Compute in two steps over bands of rows [first, last): every band's
	// integer copy, then every band's entries (which read the rows around).
	void ConvertRows(const FloatImage *pImage, NInt32 first, NInt32 last);
	void ComputeEntryRows(const FloatImage *pImage, NUInt32 *pOut, NInt32 first, NInt32 last) const noexcept;
	// The two steps with the caller's work buffer (image.rows rows of
	// image.paddedCols values) in place of the tables' own.
	void ConvertRows(const FloatImage *pImage, NInt32 *pWork, NInt32 first, NInt32 last) const noexcept;
	void ComputeEntryRows(const FloatImage *pImage, const NInt32 *pWork, NUInt32 *pOut, NInt32 first,
		NInt32 last) const noexcept;

	const float *GetAngleTable() const noexcept { return pAngleTable_; }
	const NUInt32 *GetBinTable() const noexcept { return pBinTable_; }
	NUInt32 BinEntry(NInt32 a, NInt32 i) const noexcept
	{
		return pBinTable_[(a + TableOffset) * TableSide + (i + TableOffset)];
	}

	// Which integer-copy routine Compute uses (SimdLevel.hpp).
	NInt32 simdLevel;

private:
	float *pAngleTable_;
	NUInt32 *pBinTable_;
	NInt32 *pWork_ = nullptr;
	NSizeType workCapacity_ = 0;
};

// One row of the integer copy: the first 16 · ⌊count/16⌋ values rounded to
// nearest (ties to even), the rest truncated toward zero, as the vector
// routine converts whole groups of 16 and leaves the tail to plain code.
void ConvertGradientRowPlain(const float *pSource, NInt32 *pDestination, NInt32 count) noexcept;
void ConvertGradientRowSse2(const float *pSource, NInt32 *pDestination, NInt32 count) noexcept;

}

#endif
