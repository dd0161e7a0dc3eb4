#ifndef N_MEDIA_PROC_FOURIER_TRANSFORM_H_INCLUDED
#define N_MEDIA_PROC_FOURIER_TRANSFORM_H_INCLUDED

// The two-dimensional discrete Fourier transform in double precision over a
// height x width array of complex values (rows contiguous), both sides
// powers of two:
//   A[p][q] = sum over y, x of a[y][x] exp(sigma 2 pi i (y p / H + x q / W)),
// unscaled.  Iterative radix-2 with bit reversal; every stage reads its
// twiddle factors from one contiguous run of a table computed once per
// transform (each factor by its own cosine and sine, so errors do not
// accumulate along the table).  Rows are transformed in place; columns in
// bands copied out to contiguous memory, where each butterfly runs over the
// band's width at once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MediaProc
{

struct Complex
{
	double re;
	double im;
};

// Both throw std::bad_alloc when their work memory cannot be had.
void FourierTransform2D(Complex *data, uint32_t width, uint32_t height, int sigma);

// The transform of the real array pixels[y * stride + x] / divisor, which is
// conjugate-symmetric (A[p][q] = conj A[-p][-q], indexes modulo the sides):
// only columns 0 .. width / 2 are computed, into half, rows width / 2 + 1
// values apart.  Half the work of the complex transform.
void FourierTransformOfBytes2D(const uint8_t *pixels, size_t stride, double factor, uint32_t width,
	uint32_t height, int sigma, Complex *half);

} // namespace MediaProc

#endif
