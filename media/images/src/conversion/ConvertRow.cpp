// Running one row in copy mode and the general way.

#include "conversion/Conversion.h"

#include "MediaCheck.h"

#include <string.h>

namespace NMediaConversion
{

namespace
{

// Interleaves or spreads channels of one width between a separated and an
// interleaved side.
NResult CopyChannelByChannel(const ConversionInstance &c) noexcept
{
	// The caller comes here when exactly one side is separated, so one pointer steps by a single
	// value and the other by a whole pixel. With 3 channels of 2 bytes, channel 1 starts at byte 2
	// of the interleaved row and advances 6 bytes a pixel.
	const NSizeType width = c.src.bytesPerChannel;
	if (width != 1 && width != 2 && width != 4 && width != 8) return NSetError(N_E_NOT_IMPLEMENTED);
	const NSizeType count = static_cast<NSizeType>(c.src.channelCount);
	for (NSizeType k = 0; k < count; k++)
	{
		const NByte *in = c.src.separated ? c.src.planes[k] : c.src.planes[0] + k * width;
		NByte *out = c.dst.separated ? c.dst.planes[k] : c.dst.planes[0] + k * width;
		const NSizeType inStep = c.src.separated ? width : width * count;
		const NSizeType outStep = c.dst.separated ? width : width * count;
		for (NInt i = 0; i < c.length; i++, in += inStep, out += outStep) memcpy(out, in, width);
	}
	return N_OK;
}

// Indices of 1, 2, 4 or 8 bits from the most significant bit of each byte
// down; an index beyond the palette becomes -1.
NResult UnpackIndices(const Side &src, NInt length, NInt32 *indices) noexcept
{
	const NInt bits = src.bitsPerIndex;
	if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return NSetError(N_E_NOT_IMPLEMENTED);
	const NInt perByte = 8 / bits;
	const NInt mask = (1 << bits) - 1;
	const NByte *row = src.planes[0];
	for (NInt i = 0; i < length; i++)
	{
		// With 2 bits, pixel 5 sits in byte 1 at slot 1: the shift is 8 - 2 * 2 = 4 and the mask
		// is 3.
		const NInt index = (row[i / perByte] >> (8 - bits * (i % perByte + 1))) & mask;
		indices[i] = index < src.paletteLength ? index : -1;
	}
	return N_OK;
}

// The inverse of UnpackIndices. Bits gather in one byte that is stored once full, so earlier
// contents of the destination row are overwritten, not merged.
NResult PackIndices(const Side &dst, NInt length, const NInt32 *indices) noexcept
{
	const NInt bits = dst.bitsPerIndex;
	if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return NSetError(N_E_NOT_IMPLEMENTED);
	const NInt perByte = 8 / bits;
	NByte *row = dst.planes[0];
	NByte current = 0;
	for (NInt i = 0; i < length; i++)
	{
		const NInt slot = i % perByte;
		// The mask keeps an index from spilling into its neighbours, but it would turn -1 into all
		// ones, so negative indices have to be replaced before this call.
		current = static_cast<NByte>(current | (indices[i] & ((1 << bits) - 1)) << (8 - bits * (slot + 1)));
		if (slot == perByte - 1)
		{
			row[i / perByte] = current;
			current = 0;
		}
	}
	// A row that ends inside a byte still needs that byte stored; its unused low bits are zero.
	// Ten 1-bit indices fill byte 0 and the top two bits of byte 1.
	if (length % perByte != 0) row[length / perByte] = current;
	return N_OK;
}

// Nearest destination palette entry by red, green, blue and alpha; strictly
// smaller wins, starting from entry 0 and the largest double.
NInt NearestPaletteEntry(const Side &dst, const double *const *rows, NInt i) noexcept
{
	// Entry 0 is also the answer for an empty palette, and on a tie the lowest entry is kept.
	NInt best = 0;
	double bestDistance = 1.7976931348623157e308;
	for (NInt e = 0; e < dst.paletteLength; e++)
	{
		double distance = 0;
		for (NInt r = rowRed; r <= rowAlpha; r++)
		{
			const double d = dst.paletteRows[r][e] - rows[r][i];
			distance += d * d;
		}
		if (distance < bestDistance)
		{
			bestDistance = distance;
			best = e;
		}
	}
	return best;
}

} // namespace

// Values are moved without being interpreted. Equal layouts copy whole planes, sized by the
// destination, so the source must have at least as many planes and as many bytes in each.
NResult ConvertRowInCopyMode(ConversionInstance &c) noexcept
{
	if (c.dst.separated == c.src.separated)
	{
		for (NInt p = 0; p < c.dst.planeCount; p++) memcpy(c.dst.planes[p], c.src.planes[p], c.dst.rowSize);
		return N_OK;
	}
	return CopyChannelByChannel(c);
}

// Works in two stages through the scratch rows of c: the source fills c.indexRow, c.rows or both,
// then the destination is written from whichever it needs. Both are overwritten for each row.
NResult ConvertRowTheGeneralWay(ConversionInstance &c) noexcept
{
	const NInt length = c.length;
	if (c.src.indexed)
	{
		N_CHECK(UnpackIndices(c.src, length, c.indexRow));
		// Without a converted palette c.rows is not filled here, and only the index-to-index
		// branch further down can do without it.
		if (c.srcPaletteConverted)
		{
			double *const *palette = c.src.paletteRows;
			for (NInt i = 0; i < length; i++)
			{
				const NInt32 index = c.indexRow[i];
				if (index < 0)
				{
					// A pixel outside the palette becomes opaque black.
					c.rows[rowRed][i] = c.rows[rowGreen][i] = c.rows[rowBlue][i] = c.rows[rowIntensity][i] = 0.0;
					c.rows[rowAlpha][i] = 1.0;
					continue;
				}
				c.rows[rowRed][i] = palette[rowRed][index];
				c.rows[rowGreen][i] = palette[rowGreen][index];
				c.rows[rowBlue][i] = palette[rowBlue][index];
				c.rows[rowAlpha][i] = palette[rowAlpha][index];
				// Intensity is the plain mean here, while ReadRow weighs the colours: pure red
				// gives 1/3 on this path and 0.299 on the other.
				c.rows[rowIntensity][i] = (c.rows[rowRed][i] + c.rows[rowGreen][i] + c.rows[rowBlue][i]) / 3;
			}
		}
	}
	else
	{
		N_CHECK(ReadRow(c.src, ChannelRowsOf(c.src), length, c.rows, c.dst.extraChannel));
	}

	if (!c.dst.indexed) return WriteRow(c.dst, ChannelRowsOf(c.dst), length, c.rows);
	if (c.dstPaletteConverted)
	{
		for (NInt i = 0; i < length; i++) c.indexRow[i] = NearestPaletteEntry(c.dst, c.rows, i);
	}
	else if (!c.src.indexed)
	{
		// A gray source: the gray level scaled to the index range.
		const double top = static_cast<double>((1 << c.dst.bitsPerIndex) - 1);
		for (NInt i = 0; i < length; i++)
		{
			// Adding 0.5 rounds to nearest: with 4 bits, top is 15 and a level of 0.5 gives 8.0,
			// so index 8. Zero or negative results take index 0.
			const double index = c.rows[rowIntensity][i] * top + 0.5;
			c.indexRow[i] = index > 0 ? static_cast<NInt32>(index) : 0;
		}
	}
	else
	{
		// Indices are kept as they are between two palettes, except that those past the
		// destination's end fall back to entry 0.
		for (NInt i = 0; i < length; i++)
			if (c.indexRow[i] >= c.dst.paletteLength) c.indexRow[i] = 0;
	}
	// Indices carried over as -1 (beyond the source palette) become 0 too.
	for (NInt i = 0; i < length; i++)
		if (c.indexRow[i] < 0) c.indexRow[i] = 0;
	return PackIndices(c.dst, length, c.indexRow);
}

}
