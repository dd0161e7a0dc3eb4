/*
 * Blurs a float image with a recursive approximation of a Gaussian, whose cost per pixel does not
 * grow with sigma. Setup turns sigma into recursion coefficients and an end-of-line matrix and
 * allocates the line buffers, so it has to succeed before Apply can filter. Apply runs the rows
 * from source to destination and then the columns in place, so the columns need finished rows.
 * Along a line, a forward pass leaves intermediate values that a backward pass turns into the
 * result.
 */
#include <ScaleLevelFilter.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <algorithm>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Bands narrower than this cost more to hand out than they save.
constexpr NInt32 MinimumBand = 32;

// The image from row first on, as an image of its own.
FloatImage RowsOf(const FloatImage &image, NInt32 first) noexcept
{
	// The view shares the pixels of image. With first = 4 in a 10-row image, its row 0 is row 4
	// and 6 rows remain.
	FloatImage rows = image;
	rows.block = image.Row(first);
	rows.rows = image.rows - first;
	if (image.rowPointers) rows.rowPointers = image.rowPointers + first;
	return rows;
}

}

ScaleLevelFilter::ScaleLevelFilter() noexcept : simdLevel(ProcessorSimdLevel())
{
}

ScaleLevelFilter::~ScaleLevelFilter()
{
	Release();
}

void ScaleLevelFilter::Release() noexcept
{
	for (float *&pLine : pLines_)
	{
		LVFreeAligned(pLine);
		pLine = nullptr;
	}
	pitch_ = 0;
	// A negative sigma marks the filter as not set up, and CheckImages tests for it. Setup relies
	// on this when an allocation fails.
	sigma = -1.0f;
}

void ScaleLevelFilter::Setup(NInt32 newWidth, NInt32 newHeight, NInt32 pitch, float newSigma)
{
	if (newWidth < 0) ThrowArgumentLessThanZeroException(u"width");
	if (newHeight < 0) ThrowArgumentLessThanZeroException(u"height");
	if (pitch < newWidth) ThrowArgumentOutOfRangeException(u"pitch", u"pitch is less than width");
	// Release resets sigma, so the new value is stored after it. ComputeCoefficients reads that
	// member, and ComputeBoundaryMatrix reads the coefficients.
	Release();
	width = newWidth;
	height = newHeight;
	sigma = newSigma;
	ComputeCoefficients();
	ComputeBoundaryMatrix();
	try
	{
		for (float *&pLine : pLines_) pLine = LVAllocateAlignedArray<float>(static_cast<NSizeType>(pitch) + 4, true);
	}
	catch (...)
	{
		Release();
		throw;
	}
	pitch_ = pitch;
}

void ScaleLevelFilter::ComputeCoefficients()
{
	const double s = sigma;
	// The two formulas meet at 3.556, where they give about 2.5094 and 2.5091. For sigma = 1, q is
	// 0.3777 and b1, b2, b3 and B come out near 0.513, -0.100, 0.008 and 0.579. The four add up to
	// 1, which keeps a flat line at its level.
	const double q = sigma < 3.556f ? 0.0561 * s * s + 0.5784 * s - 0.2568 : 0.9804 * (s - 3.556) + 2.5091;
	const double scale = (q * q + 2.21566 * q + 3.2037296485) * (q + 1.1668);
	const double b1 = q * (5.7889617365 + 6.76492 * q + 3 * q * q) / scale;
	const double b2 = -q * q * (3.38246 + 3 * q) / scale;
	const double b3 = q * q * q / scale;
	const double B = 3.7381117538698008 / scale;
	const double values[7] = {b3, b2, b1, B, b1, b2, b3};
	std::memcpy(coefficients, values, sizeof coefficients);
}

// Builds, row by row, the 3 by 3 matrix that takes the last three forward values to the first
// three backward ones, as if the line went on for ever with its last value.
void ScaleLevelFilter::ComputeBoundaryMatrix()
{
	const double a = coefficients[2], b = coefficients[1], c = coefficients[0];
	const double d = 1.0 / ((1 - a - b - c) * (1 + a - b + c) * (1 + b + (a - c) * c));
	const double values[9] = {
		d * (1 - a * c - c * c - b), d * (a + c) * (b + a * c), d * c * (a + b * c),
		d * (a + b * c), -d * (b - 1) * (b + a * c), -d * c * (a * c + c * c + b - 1),
		d * (a * c + b + a * a - b * b), d * (a * b + c * b * b - a * c * c - c * c * c - b * c + c),
		d * c * (a + b * c)};
	std::memcpy(boundary, values, sizeof boundary);
}

RecursiveGaussCoefficients ScaleLevelFilter::GetPassCoefficients() const noexcept
{
	RecursiveGaussCoefficients c;
	c.b1 = static_cast<float>(coefficients[2]);
	c.b2 = static_cast<float>(coefficients[1]);
	c.b3 = static_cast<float>(coefficients[0]);
	c.B = static_cast<float>(coefficients[3]);
	c.BB = c.B * c.B;
	c.d = 1.0f - c.b1 - c.b2 - c.b3;
	for (int r = 0; r < 3; r++)
		for (int k = 0; k < 3; k++) c.m[r][k] = static_cast<float>(boundary[r * 3 + k]);
	return c;
}

void ScaleLevelFilter::Apply(const FloatImage *pSource, FloatImage *pDestination, LVParallelRunner *pRunner)
{
	if (width < 4)
	{
		CopyFloatImage(pSource, pDestination);
		return;
	}
	CheckImages(pSource, pDestination);
	// Rows and columns are independent lines: bands of rows, then bands of
	// columns.
	RunBands(pRunner, height, MinimumBand, 1,
		[&](NInt32, NInt32 first, NInt32 last) { ApplyRows(pSource, pDestination, first, last); });
	ApplyColumns(pDestination, pRunner);
}

void ScaleLevelFilter::CheckImages(const FloatImage *pSource, const FloatImage *pDestination) const
{
	if (!pSource) ThrowArgumentNullException(u"pSource");
	if (!pDestination) ThrowArgumentNullException(u"pDestination");
	if (width < 4)
	{
		// At this width ApplyRows copies whole images, so the sizes must be equal instead of just
		// covering the filter's extent.
		if (pSource->rows != pDestination->rows || pSource->cols != pDestination->cols)
			ThrowArgumentException(u"The images differ in size", u"pDestination");
		return;
	}
	if (sigma < 0.0f) ThrowInvalidOperationException(u"The filter is not set up");
	if (width > pitch_ || width > pSource->cols || width > pDestination->cols || height > pSource->rows ||
		height > pDestination->rows)
		ThrowArgumentException(u"The images are smaller than the filter's extent", u"pDestination");
}

void ScaleLevelFilter::ApplyRows(const FloatImage *pSource, FloatImage *pDestination, NInt32 first,
	NInt32 last) const noexcept
{
	// The band that reaches height also takes the source rows beyond it: with height 10 and 12
	// source rows, the band from 5 to 10 copies rows 5 to 11.
	if (width < 4)
	{
		// A copy of the whole images, however high the filter's extent.
		const NInt32 end = last >= height ? pSource->rows : std::min(last, pSource->rows);
		const NSizeType rowBytes = static_cast<NSizeType>(pSource->cols) * sizeof(float);
		for (NInt32 row = first; row < end; row++) std::memcpy(pDestination->Row(row), pSource->Row(row), rowBytes);
		return;
	}
	const RecursiveGaussCoefficients c = GetPassCoefficients();
	const FloatImage source = RowsOf(*pSource, first);
	FloatImage destination = RowsOf(*pDestination, first);
	if (simdLevel >= SimdLevelSse2)
		RecursiveGaussRowsSse2(c, &source, &destination, width, last - first);
	else
		RecursiveGaussRowsPlain(c, &source, &destination, width, last - first);
}

void ScaleLevelFilter::ApplyColumns(FloatImage *pDestination, LVParallelRunner *pRunner)
{
	if (width < 4) return;
	const RecursiveGaussCoefficients c = GetPassCoefficients();
	const bool vector = simdLevel >= SimdLevelSse2;
	// Bands of whole cache lines of every row (rows of a multiple of 16
	// floats start on a line), each with its slice of the column state:
	// bands that shared a line would pass it to and fro all the way down.
	RunBands(pRunner, width, MinimumBand, CacheLineFloats, [&](NInt32, NInt32 first, NInt32 last) {
		// Image and line buffers move by the same offset, so a band counts its columns from 0 and
		// writes only its own slice of pLines_. The SSE2 routine uses aligned loads, so first has
		// to stay a multiple of 4.
		FloatImage columns = *pDestination;
		columns.block += first;
		float *lines[LineBufferCount];
		for (int i = 0; i < LineBufferCount; i++) lines[i] = pLines_[i] + first;
		if (vector)
			RecursiveGaussColumnsSse2(c, &columns, last - first, height, lines);
		else
			RecursiveGaussColumnsPlain(c, &columns, 0, last - first, height, lines);
	});
}

void RecursiveGaussLine(const RecursiveGaussCoefficients &c, const float *pSource, float *pDestination,
	NInt32 count) noexcept
{
	if (count <= 0) return;
	// Read before the forward pass, which overwrites it when source and destination are the same
	// line.
	const float last = pSource[count - 1];
	// Starts as if the first value had gone on for ever before the line: a constant x settles at x
	// / B.
	float w1 = pSource[0] / c.B, w2 = w1, w3 = w1;
	for (NInt32 k = 0; k < count; k++)
	{
		const float w = pSource[k] + c.b1 * w1 + c.b2 * w2 + c.b3 * w3;
		pDestination[k] = w;
		w3 = w2;
		w2 = w1;
		w1 = w;
	}
	// u is the level the forward pass would settle at if the last value went on. For a flat line
	// of 5 the distances from it are 0, and y1 is BB * 5 / (d * d), which is 5 again as d equals B
	// but for rounding.
	const float u = last / c.d, v = u / c.d;
	const float d0 = w1 - u, d1 = w2 - u, d2 = w3 - u;
	float y1 = c.BB * (c.m[0][0] * d0 + c.m[0][1] * d1 + c.m[0][2] * d2 + v);
	float y2 = c.BB * (c.m[1][0] * d0 + c.m[1][1] * d1 + c.m[1][2] * d2 + v);
	float y3 = c.BB * (c.m[2][0] * d0 + c.m[2][1] * d1 + c.m[2][2] * d2 + v);
	pDestination[count - 1] = y1;
	for (NInt32 k = count - 2; k >= 0; k--)
	{
		const float y = c.BB * pDestination[k] + c.b1 * y1 + c.b2 * y2 + c.b3 * y3;
		pDestination[k] = y;
		y3 = y2;
		y2 = y1;
		y1 = y;
	}
}

void RecursiveGaussRowsPlain(const RecursiveGaussCoefficients &c, const FloatImage *pSource,
	FloatImage *pDestination, NInt32 width, NInt32 height) noexcept
{
	for (NInt32 y = 0; y < height; y++) RecursiveGaussLine(c, pSource->Row(y), pDestination->Row(y), width);
}

// Here width is the end of the column range, not a count. The SSE2 routine passes its leftovers
// on: of 18 columns, 16 and 17 are done here. Going row by row needs the state of each column in
// pLines.
void RecursiveGaussColumnsPlain(const RecursiveGaussCoefficients &c, FloatImage *pImage, NInt32 firstColumn,
	NInt32 width, NInt32 height, float *const *pLines) noexcept
{
	if (height <= 0) return;
	float *w1 = pLines[0], *w2 = pLines[1], *w3 = pLines[2], *u = pLines[3];
	const float *pFirst = pImage->Row(0);
	for (NInt32 x = firstColumn; x < width; x++) w1[x] = w2[x] = w3[x] = pFirst[x] / c.B;
	for (NInt32 y = 0; y < height; y++)
	{
		float *pRow = pImage->Row(y);
		if (y == height - 1)
			for (NInt32 x = firstColumn; x < width; x++) u[x] = pRow[x] / c.d;
		for (NInt32 x = firstColumn; x < width; x++)
		{
			const float w = pRow[x] + c.b1 * w1[x] + c.b2 * w2[x] + c.b3 * w3[x];
			pRow[x] = w;
			w3[x] = w2[x];
			w2[x] = w1[x];
			w1[x] = w;
		}
	}
	float *pLast = pImage->Row(height - 1);
	for (NInt32 x = firstColumn; x < width; x++)
	{
		const float v = u[x] / c.d;
		const float d0 = w1[x] - u[x], d1 = w2[x] - u[x], d2 = w3[x] - u[x];
		const float y1 = c.BB * (c.m[0][0] * d0 + c.m[0][1] * d1 + c.m[0][2] * d2 + v);
		const float y2 = c.BB * (c.m[1][0] * d0 + c.m[1][1] * d1 + c.m[1][2] * d2 + v);
		const float y3 = c.BB * (c.m[2][0] * d0 + c.m[2][1] * d1 + c.m[2][2] * d2 + v);
		pLast[x] = y1;
		// The buffers now carry the backward state; y2 and y3 stand for rows below the image.
		w1[x] = y1;
		w2[x] = y2;
		w3[x] = y3;
	}
	for (NInt32 y = height - 2; y >= 0; y--)
	{
		float *pRow = pImage->Row(y);
		for (NInt32 x = firstColumn; x < width; x++)
		{
			const float value = c.BB * pRow[x] + c.b1 * w1[x] + c.b2 * w2[x] + c.b3 * w3[x];
			pRow[x] = value;
			w3[x] = w2[x];
			w2[x] = w1[x];
			w1[x] = value;
		}
	}
}

}
