/*
 * Converts between pixels, wavelet coefficients and the 16-bit integers that get coded. For
 * encoding, Normalize centres and scales the pixels; once the image is decomposed,
 * SubbandVariances measures each coded band, ChooseBinWidths turns variances and bit rate into a
 * table, and Quantize applies it. Dequantize reverses the last step from a table and coefficient
 * list. Both directions walk the subbands in index order and skip those with a zero bin width, so
 * the table also fixes the coefficient layout.
 */
#include "wsq/WsqQuantizer.h"

#include "MediaCheck.h"

#include <math.h>

namespace Wsq
{

namespace {

// The spacing of doubles at 1.0, used as slack in comparisons against computed limits.
constexpr NDouble epsilon = 2.220446049250313e-16;

// Perceptual weight of each subband's bin width.
NDouble Weight(int k) noexcept
{
	static const NDouble high[8] = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
	return k >= 52 && k < 60 ? high[k - 52] : 1.0;
}

// Share of the image area of each subband.
NDouble SizeRatio(int k) noexcept
{
	if (k < 4) return 1.0 / 1024;
	if (k < 51) return 1.0 / 256;
	return 1.0 / 16;
}

// Sample variance with divisor n - 1. Values 1 and 3 give (10 - 16 / 2) / 1 = 2. Fewer than two
// samples return 0, which avoids a division by zero.
NDouble Variance(const NDouble *pImage, NInt32 width, NInt32 x, NInt32 y, NInt32 w, NInt32 h) noexcept
{
	const NDouble n = static_cast<NDouble>(w) * h;
	if (n < 2) return 0;
	NDouble sum = 0, squares = 0;
	for (NInt32 row = 0; row < h; row++)
	{
		const NDouble *p = pImage + static_cast<NSizeType>(y + row) * static_cast<NSizeType>(width) + x;
		for (NInt32 col = 0; col < w; col++)
		{
			sum += p[col];
			squares += p[col] * p[col];
		}
	}
	return (squares - sum * sum / n) / (n - 1);
}

// Measures a window inside the band. For a 64 x 64 band it starts 8 across and 18 down and covers
// 48 x 28.
NDouble CentralVariance(const NDouble *pImage, NInt32 width, const Rect &r) noexcept
{
	return Variance(pImage, width, r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16);
}

NDouble WholeVariance(const NDouble *pImage, NInt32 width, const Rect &r) noexcept
{
	return Variance(pImage, width, r.x, r.y, r.width, r.height);
}

}

void Normalize(const NByte *pPixels, NInt32 width, NInt32 height, NSizeType stride, NDouble *pImage,
	NDouble *pMeanShift, NDouble *pRescale) noexcept
{
	// 64 bits are needed, as a large image's pixel sum can exceed 32 bits.
	NUInt64 sum = 0;
	NInt32 smallest = 255, largest = 0;
	for (NInt32 y = 0; y < height; y++)
	{
		const NByte *row = pPixels + static_cast<NSizeType>(y) * stride;
		for (NInt32 x = 0; x < width; x++)
		{
			sum += row[x];
			if (row[x] < smallest) smallest = row[x];
			if (row[x] > largest) largest = row[x];
		}
	}
	const NDouble mean = static_cast<NDouble>(sum) / (static_cast<NDouble>(width) * height);
	const NDouble below = mean - smallest, above = largest - mean;
	// The larger distance from the mean maps to 128. With a mean of 100 and pixels from 36 to 228,
	// rescale is 1 and the results run from -64 to 128.
	NDouble rescale = (below > above ? below : above) / 128.0;
	// A flat image has no spread, so this avoids dividing by zero.
	if (!(rescale > 0)) rescale = 1;
	for (NInt32 y = 0; y < height; y++)
	{
		const NByte *row = pPixels + static_cast<NSizeType>(y) * stride;
		NDouble *target = pImage + static_cast<NSizeType>(y) * static_cast<NSizeType>(width);
		for (NInt32 x = 0; x < width; x++) target[x] = (row[x] - mean) / rescale;
	}
	*pMeanShift = mean;
	*pRescale = rescale;
}

void SubbandVariances(const NDouble *pImage, NInt32 width, const Tree &tree, NDouble variances[codedSubbandCount]) noexcept
{
	NDouble lowSum = 0;
	for (int k = 0; k < 4; k++) lowSum += CentralVariance(pImage, width, tree.subbands[k]);
	// Busy low bands mean a fingerprint with a border: measure every band
	// away from its edges.
	const bool central = lowSum > 20000;
	for (int k = 0; k < codedSubbandCount; k++)
		variances[k] = central ? CentralVariance(pImage, width, tree.subbands[k]) : WholeVariance(pImage, width, tree.subbands[k]);
}

// Finds one divisor q that brings the bands to the wanted bit rate. Each band's final bin width is
// its relative width divided by q.
void ChooseBinWidths(const NDouble variances[codedSubbandCount], NDouble bitRate, QuantizationTable &table) noexcept
{
	NDouble relative[codedSubbandCount];
	NDouble sigma[codedSubbandCount];
	bool active[codedSubbandCount];
	for (int k = 0; k < codedSubbandCount; k++)
	{
		// The four lowest bands are always coded. Others need a variance of at least 1.01, which
		// also keeps the logarithm above zero; below that, the width is 0 and the band is left
		// out.
		if (k < 4) relative[k] = 1;
		else relative[k] = variances[k] >= 1.01 ? 10 / (Weight(k) * log(variances[k])) : 0;
		active[k] = relative[k] != 0;
		sigma[k] = active[k] ? sqrt(variances[k] > 0 ? variances[k] : 0) : 0;
	}

	NDouble q = 1;
	while (true)
	{
		NDouble s = 0, p = 1;
		bool any = false;
		for (int k = 0; k < codedSubbandCount; k++)
		{
			if (!active[k]) continue;
			any = true;
			s += SizeRatio(k);
			p *= pow(sigma[k] / relative[k], SizeRatio(k));
		}
		if (!any) break;
		// A band of zero spread makes P zero and the quotient infinite.
		const NDouble root = pow(p, 1 / s);
		q = root > 0 ? (pow(2.0, bitRate / s - 1) / 2.5) / root : HUGE_VAL;
		bool removed = false;
		for (int k = 0; k < codedSubbandCount; k++)
		{
			// A bin of five standard deviations or more would send nearly everything to zero, so
			// the band stops counting towards q. The others then share the bits, and q is computed
			// again. Each repeat removes at least one band, so the loop ends.
			if (active[k] && relative[k] / q >= 5 * sigma[k] - epsilon)
			{
				active[k] = false;
				removed = true;
			}
		}
		if (!removed) break;
	}
	// Catches an infinite or unusably large q and falls back to the relative widths.
	if (!(1 / q >= epsilon)) q = 1;

	for (int k = 0; k < subbandCount; k++)
	{
		// Tests relative, not active: a band dropped in the loop still gets a width and is still
		// coded. Subbands 60 to 63 get 0.
		const NDouble width = k < codedSubbandCount && relative[k] != 0 ? relative[k] / q : 0;
		table.binWidths[k] = width;
		table.zeroBinWidths[k] = 1.2 * width;
	}
	table.binCenter = encoderBinCenter;
}

NResult Quantize(const NDouble *pImage, NInt32 width, const Tree &tree, const QuantizationTable &table,
	NInt16 *pCoefficients, NSizeType *pCount, NSizeType blockSizes[blockCount]) noexcept
{
	NSizeType count = 0;
	for (int k = 0; k < codedSubbandCount; k++)
	{
		const NDouble q = table.binWidths[k];
		if (q == 0) continue;
		const NDouble z = table.zeroBinWidths[k] / 2;
		const Rect &r = tree.subbands[k];
		for (NInt32 row = 0; row < r.height; row++)
		{
			const NDouble *p = pImage + static_cast<NSizeType>(r.y + row) * static_cast<NSizeType>(width) + r.x;
			for (NInt32 col = 0; col < r.width; col++)
			{
				const NDouble c = p[col];
				NDouble v = 0;
				// With a bin width of 10 the half zero bin is 6, so 25 gives (25 - 6) / 10 + 1 =
				// 2.9, cut to 2. Likewise -25 gives -2, and 5 falls in the zero bin.
				if (c < -z - epsilon || c > z + epsilon) v = trunc(c > 0 ? (c - z) / q + 1 : (c + z) / q - 1);
				// Clamped before the cast, because converting an out-of-range double to an integer
				// is undefined.
				if (v > 32767) v = 32767;
				else if (v < -32768) v = -32768;
				else if (v != v) v = 0;
				pCoefficients[count++] = static_cast<NInt16>(v);
			}
		}
	}
	// Block sizes are computed again from the tree and must add up to the number of values written
	// above.
	NSizeType total = 0;
	for (int b = 0; b < blockCount; b++)
	{
		NSizeType size = 0;
		for (int k = blockFirstSubband[b]; k < blockFirstSubband[b + 1]; k++)
			if (table.binWidths[k] != 0)
				size += static_cast<NSizeType>(tree.subbands[k].width) * static_cast<NSizeType>(tree.subbands[k].height);
		blockSizes[b] = size;
		total += size;
	}
	*pCount = count;
	if (total != count) return NSetError(N_E_FAILED, "Problem with quantization block sizes");
	return N_OK;
}

void Dequantize(const NInt16 *pCoefficients, NSizeType count, NInt32 width, const Tree &tree,
	const QuantizationTable &table, NDouble *pImage) noexcept
{
	NSizeType index = 0;
	const NDouble center = table.binCenter;
	for (int k = 0; k < subbandCount; k++)
	{
		const NDouble q = table.binWidths[k];
		// Skipped bands are not written, so their places in pImage keep what the caller put there.
		if (q == 0) continue;
		const NDouble halfZero = table.zeroBinWidths[k] / 2;
		const Rect &r = tree.subbands[k];
		for (NInt32 row = 0; row < r.height; row++)
		{
			NDouble *p = pImage + static_cast<NSizeType>(r.y + row) * static_cast<NSizeType>(width) + r.x;
			for (NInt32 col = 0; col < r.width; col++)
			{
				// A short coefficient list ends the work early and leaves the remaining places
				// untouched.
				if (index >= count) return;
				const NInt32 c = pCoefficients[index++];
				// For a bin width of 10, a half zero bin of 6 and a center of 0.5, the value 2
				// becomes 10 * 1.5 + 6 = 21.
				if (c > 0) p[col] = q * (c - center) + halfZero;
				else if (c < 0) p[col] = q * (c + center) - halfZero;
				else p[col] = 0;
			}
		}
	}
}

}
