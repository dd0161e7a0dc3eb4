/*
 * Computes descriptor distances without vector instructions. Packed pairs use a table of all byte
 * pairs, while expanded descriptors are compared nibble by nibble.
 */
#include "NibbleDistance.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

// The squared nibble differences of every pair of packed bytes.
struct PackedByteTable
{
	NUInt16 values[256][256];

	PackedByteTable() noexcept
	{
		for (int a = 0; a < 256; a++)
			for (int b = 0; b < 256; b++)
			{
				const int low = (a & 15) - (b & 15), high = (a >> 4) - (b >> 4);
				// Bytes 0x21 and 0x43 give 4 + 4 = 8. The largest entry is 2 * 225 = 450, which
				// fits 16 bits.
				values[a][b] = static_cast<NUInt16>(low * low + high * high);
			}
	}
};

const PackedByteTable &Table() noexcept
{
	// Built on the first call; C++ makes that initialisation safe across threads.
	static const PackedByteTable table;
	return table;
}

}

NInt32 PackedDistancePlain(const NByte *pA, const NByte *pB, NInt32 packedLength) noexcept
{
	const PackedByteTable &table = Table();
	NInt32 sum = 0;
	for (NInt32 k = 0; k < packedLength; k++) sum += table.values[pA[k]][pB[k]];
	return sum * 256;
}

NInt32 ExpandedDistancePlain(const NByte *pExpanded, const NByte *pPacked, NInt32 packedLength) noexcept
{
	NInt32 sum = 0;
	// Only whole groups count, so bytes after the last multiple of 16 are left out.
	for (NInt32 group = 0; group + 16 <= packedLength; group += 16)
		for (NInt32 b = 0; b < 16; b++)
		{
			const NInt32 low = pExpanded[2 * group + b] - (pPacked[group + b] & 15);
			const NInt32 high = pExpanded[2 * group + 16 + b] - (pPacked[group + b] >> 4);
			sum += low * low + high * high;
		}
	return sum * 256;
}

}
