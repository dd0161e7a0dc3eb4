/*
 * Converts a resolution to a 16-bit fraction with a power of ten and back, with a zero fraction
 * for input that is not a positive finite number.
 */
#include "jpeg2000/Jp2Header.h"

#include <cmath>

namespace Jp2
{

Resolution EncodeResolution(NFloat dotsPerInch) noexcept
{
	// (N / D) x 10^E points per metre, with N / D in [0.1, 1] taken from
	// the continued-fraction convergents that fit in 16 bits.
	if (!std::isfinite(dotsPerInch) || dotsPerInch <= 0) return {0, 1, 0};
	// Dividing by 2.54 gives dots per centimetre, so the exponent starts at 2. 300 becomes 118.11,
	// then 0.11811 with exponent 5.
	double v = dotsPerInch / 2.54;
	int exponent = 2;
	while (v > 1)
	{
		v /= 10;
		exponent++;
	}
	while (v < 0.1)
	{
		v *= 10;
		exponent--;
	}
	NUInt64 previousN = 1, previousD = 0, n = 0, d = 1;
	double remainder = v;
	while (std::fabs(static_cast<double>(n) / static_cast<double>(d) - v) > 1e-7 && remainder > 0)
	{
		const double reciprocal = 1 / remainder;
		const double a = std::floor(reciprocal);
		remainder = reciprocal - a;
		if (a >= 65535) break;
		const NUInt64 nextN = static_cast<NUInt64>(a) * n + previousN, nextD = static_cast<NUInt64>(a) * d + previousD;
		// Stops before a term outgrows 16 bits, keeping the last fraction that fits.
		if (nextN >= 65535 || nextD >= 65535) break;
		previousN = n;
		previousD = d;
		n = nextN;
		d = nextD;
	}
	return {static_cast<NUInt16>(n), static_cast<NUInt16>(d), static_cast<NSByte>(exponent)};
}

NFloat DecodeResolution(const Resolution &resolution) noexcept
{
	// A zero denominator yields 0 instead of a division by zero.
	if (resolution.denominator == 0) return 0;
	return static_cast<NFloat>(std::pow(10.0, resolution.exponent) * resolution.numerator * 0.0254 /
		resolution.denominator);
}

}
