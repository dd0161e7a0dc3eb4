#ifndef SCALE_LEVEL_FILTER_HPP_INCLUDED
#define SCALE_LEVEL_FILTER_HPP_INCLUDED

// A Gaussian blur whose cost per pixel does not depend on sigma: the
// third-order recursive filter of Young, van Vliet and van Ginkel (2002),
// run along the rows and then along the columns, each as a causal and an
// anti-causal pass, with the boundary values of Triggs and Sdika (2006) for
// a line continued by its edge values.  Every value is kept in single
// precision, so the vector routines (four rows or four columns at a time)
// give the plain routines' results to the bit.

#include <FloatImage.hpp>
#include <LVParallel.hpp>
#include <SimdLevel.hpp>

namespace Tessivar::Lumivane::Internal
{

// Floats in a cache line: the column pass cuts its bands and fetches ahead
// by lines.
constexpr NInt32 CacheLineFloats = 16;

// The coefficients in the single precision the passes use.
struct RecursiveGaussCoefficients
{
	float b1, b2, b3;
	float B;       // 1 - b1 - b2 - b3, from its own formula
	float BB;      // B², the gain of the two passes together
	float d;       // 1 - b1 - b2 - b3, computed in float
	float m[3][3]; // the boundary matrix
};

class ScaleLevelFilter
{
public:
	ScaleLevelFilter() noexcept;
	ScaleLevelFilter(const ScaleLevelFilter &) = delete;
	ScaleLevelFilter &operator=(const ScaleLevelFilter &) = delete;
	~ScaleLevelFilter();

	// For images up to a row pitch of pitch floats; width and height are the
	// extent Apply processes, which the owner may change before each Apply.
	void Setup(NInt32 width, NInt32 height, NInt32 pitch, float sigma);
	// Blurs the top-left width × height values of source into destination,
	// in bands on pRunner's workers when given (the same values either way).
	// Below a width of 4 destination gets a copy of source.
	void Apply(const FloatImage *pSource, FloatImage *pDestination, LVParallelRunner *pRunner = nullptr);
	// Apply in its two passes, for owners that run other work in the row
	// pass's bands: CheckImages, then ApplyRows over bands of rows
	// [first, last) that together cover the height, then ApplyColumns.
	void CheckImages(const FloatImage *pSource, const FloatImage *pDestination) const;
	void ApplyRows(const FloatImage *pSource, FloatImage *pDestination, NInt32 first, NInt32 last) const noexcept;
	void ApplyColumns(FloatImage *pDestination, LVParallelRunner *pRunner = nullptr);
	void Release() noexcept;

	NInt32 width = 0;
	NInt32 height = 0;
	float sigma = -1.0f; // -1 when not set up
	// b3, b2, b1, B, b1, b2, b3
	double coefficients[7] = {};
	// The boundary matrix, row by row.
	double boundary[9] = {};
	// Which routines Apply uses (SimdLevel.hpp).
	NInt32 simdLevel;

	void ComputeCoefficients();
	void ComputeBoundaryMatrix();
	RecursiveGaussCoefficients GetPassCoefficients() const noexcept;

private:
	// Per column: the last three results of the running recursion and the
	// boundary value u of the column.
	static constexpr int LineBufferCount = 4;
	float *pLines_[LineBufferCount] = {};
	NInt32 pitch_ = 0;
};

// One line as the row pass filters it (count values from pSource into
// pDestination, which may be the same).
void RecursiveGaussLine(const RecursiveGaussCoefficients &c, const float *pSource, float *pDestination,
	NInt32 count) noexcept;

// The passes, plain and vector.  pLines: the filter's four line buffers.
void RecursiveGaussRowsPlain(const RecursiveGaussCoefficients &c, const FloatImage *pSource,
	FloatImage *pDestination, NInt32 width, NInt32 height) noexcept;
void RecursiveGaussColumnsPlain(const RecursiveGaussCoefficients &c, FloatImage *pImage, NInt32 firstColumn,
	NInt32 width, NInt32 height, float *const *pLines) noexcept;
void RecursiveGaussRowsSse2(const RecursiveGaussCoefficients &c, const FloatImage *pSource,
	FloatImage *pDestination, NInt32 width, NInt32 height) noexcept;
void RecursiveGaussColumnsSse2(const RecursiveGaussCoefficients &c, FloatImage *pImage, NInt32 width,
	NInt32 height, float *const *pLines) noexcept;

}

#endif
