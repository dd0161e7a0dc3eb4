#include "FourierTransform.h"

#include <cmath>
#include <utility>

namespace MediaProc
{

namespace
{

// Columns transformed together: 8 complex values are two cache lines of a
// row, and a band of a 1024-row image (128 KB) stays in the second-level
// cache through all its stages.
constexpr uint32_t bandWidth = 8;

// twiddles[h - 1 + k] = exp(sigma pi i k / h) for h = 1, 2, 4, ... and
// k < h: the factors of the stage that joins transforms of length h.
std::vector<Complex> Twiddles(uint32_t longest, int sigma)
{
	std::vector<Complex> twiddles(longest > 1 ? longest - 1 : 1);
	for (uint32_t h = 1; h < longest; h <<= 1)
		for (uint32_t k = 0; k < h; ++k)
		{
			const double angle = sigma * M_PI * k / h;
			twiddles[h - 1 + k] = {std::cos(angle), std::sin(angle)};
		}
	return twiddles;
}

// The pairs (i, j), i < j, that the bit-reversal permutation of n swaps.
std::vector<std::pair<uint32_t, uint32_t>> ReversalSwaps(uint32_t n)
{
	std::vector<std::pair<uint32_t, uint32_t>> swaps;
	for (uint32_t i = 1, j = 0; i < n; ++i)
	{
		uint32_t bit = n >> 1;
		for (; j & bit; bit >>= 1) j ^= bit;
		j |= bit;
		if (i < j) swaps.emplace_back(i, j);
	}
	return swaps;
}

inline void Butterfly(Complex &top, Complex &bottom, Complex w) noexcept
{
	const double re = w.re * bottom.re - w.im * bottom.im;
	const double im = w.re * bottom.im + w.im * bottom.re;
	bottom.re = top.re - re;
	bottom.im = top.im - im;
	top.re += re;
	top.im += im;
}

// One contiguous line of n values.
void TransformLine(Complex *a, uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>> &swaps,
	const Complex *twiddles) noexcept
{
	for (const auto &[i, j] : swaps) std::swap(a[i], a[j]);
	for (uint32_t h = 1; h < n; h <<= 1)
	{
		const Complex *w = twiddles + h - 1;
		for (uint32_t start = 0; start < n; start += 2 * h)
		{
			Complex *top = a + start, *bottom = top + h;
			for (uint32_t k = 0; k < h; ++k) Butterfly(top[k], bottom[k], w[k]);
		}
	}
}

// The columns of a band of n rows of `width` values each (row r at
// band + r * width): every butterfly of a column runs over the whole row.
void TransformBand(Complex *band, uint32_t width, uint32_t n,
	const std::vector<std::pair<uint32_t, uint32_t>> &swaps, const Complex *twiddles) noexcept
{
	for (const auto &[i, j] : swaps)
	{
		Complex *rowI = band + static_cast<size_t>(i) * width, *rowJ = band + static_cast<size_t>(j) * width;
		for (uint32_t c = 0; c < width; ++c) std::swap(rowI[c], rowJ[c]);
	}
	for (uint32_t h = 1; h < n; h <<= 1)
		for (uint32_t start = 0; start < n; start += 2 * h)
			for (uint32_t k = 0; k < h; ++k)
			{
				const Complex w = twiddles[h - 1 + k];
				Complex *top = band + static_cast<size_t>(start + k) * width;
				Complex *bottom = top + static_cast<size_t>(h) * width;
				for (uint32_t c = 0; c < width; ++c) Butterfly(top[c], bottom[c], w);
			}
}

struct Plan
{
	std::vector<Complex> twiddles;
	std::vector<std::pair<uint32_t, uint32_t>> rowSwaps;
	std::vector<std::pair<uint32_t, uint32_t>> columnSwaps;

	Plan(uint32_t width, uint32_t height, int sigma)
		: twiddles(Twiddles(width > height ? width : height, sigma)), rowSwaps(ReversalSwaps(width)),
		  columnSwaps(ReversalSwaps(height))
	{
	}
};

// The first `columns` columns of a height-row array whose rows are rowLength
// values apart.
void TransformColumns(Complex *data, size_t rowLength, uint32_t columns, uint32_t height, const Plan &plan)
{
	std::vector<Complex> band(static_cast<size_t>(height) * bandWidth);
	for (uint32_t x0 = 0; x0 < columns; x0 += bandWidth)
	{
		const uint32_t count = columns - x0 < bandWidth ? columns - x0 : bandWidth;
		for (uint32_t y = 0; y < height; ++y)
		{
			const Complex *row = data + y * rowLength + x0;
			for (uint32_t c = 0; c < count; ++c) band[static_cast<size_t>(y) * count + c] = row[c];
		}
		TransformBand(band.data(), count, height, plan.columnSwaps, plan.twiddles.data());
		for (uint32_t y = 0; y < height; ++y)
		{
			Complex *row = data + y * rowLength + x0;
			for (uint32_t c = 0; c < count; ++c) row[c] = band[static_cast<size_t>(y) * count + c];
		}
	}
}

} // namespace

void FourierTransform2D(Complex *data, uint32_t width, uint32_t height, int sigma)
{
	const Plan plan(width, height, sigma);
	for (uint32_t y = 0; y < height; ++y)
		TransformLine(data + static_cast<size_t>(y) * width, width, plan.rowSwaps, plan.twiddles.data());
	TransformColumns(data, width, width, height, plan);
}

void FourierTransformOfBytes2D(const uint8_t *pixels, size_t stride, double divisor, uint32_t width, uint32_t height,
	int sigma, Complex *half)
{
	const Plan plan(width, height, sigma);
	const size_t halfWidth = width / 2 + 1;
	std::vector<Complex> line(width);
	// Two real rows go through one complex transform, the first as the real
	// part and the second as the imaginary part; the transform of a real row
	// is conjugate-symmetric, which separates the two again:
	//   R0[q] = (Z[q] + conj Z[W - q]) / 2,  R1[q] = (Z[q] - conj Z[W - q]) / 2i.
	for (uint32_t y = 0; y < height; y += 2)
	{
		const uint8_t *first = pixels + y * stride;
		const uint8_t *second = y + 1 < height ? first + stride : nullptr;
		for (uint32_t x = 0; x < width; ++x) line[x] = {first[x] / divisor, second ? second[x] / divisor : 0.0};
		TransformLine(line.data(), width, plan.rowSwaps, plan.twiddles.data());
		Complex *out0 = half + y * halfWidth;
		Complex *out1 = out0 + halfWidth;
		for (size_t q = 0; q < halfWidth; ++q)
		{
			const Complex z = line[q], c = line[(width - q) & (width - 1)];
			out0[q] = {(z.re + c.re) * 0.5, (z.im - c.im) * 0.5};
			if (second) out1[q] = {(z.im + c.im) * 0.5, (c.re - z.re) * 0.5};
		}
	}
	TransformColumns(half, halfWidth, static_cast<uint32_t>(halfWidth), height, plan);
}

} // namespace MediaProc
