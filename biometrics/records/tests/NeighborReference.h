#ifndef NEIGHBOR_REFERENCE_H_INCLUDED
#define NEIGHBOR_REFERENCE_H_INCLUDED

// Neighbour lists computed the plain way, with floating-point atan2 and
// sqrt for every minutia and every other one, in index order: the check of
// the table-driven construction.
// Slot k of minutia i holds the nearest minutia in sector k, measured from
// i's direction; among equally near ones the lowest index; a neighbour 255
// or more away in x or y, or 255 or more away (rounded), is none.  A
// minutia's angle to an earlier one is the earlier one's angle to it plus
// half a turn, so coincident minutiae (the zero vector counts as 192) see
// each other at 192 and 64.

#include <NFSubRecord.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace NeighborReference
{

struct Slot
{
	int32_t index; // as the sub-record keeps it: the index, in matching form
	               // with distance (bits 16-23) and direction difference (24-31)
};

inline int RoundHalfUp(double value)
{
	return static_cast<int>(std::floor(value + 0.5));
}

// The full-turn angle from a to b in 256ths; the zero vector counts as 192.
inline int Angle(const NFMinutia &a, const NFMinutia &b)
{
	const int dx = b.X - a.X, dy = b.Y - a.Y;
	if (dx == 0 && dy == 0) return 192;
	return RoundHalfUp(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 128.0 / M_PI) & 255;
}

// The rounded distance from a to b, or -1 when b is out of reach: 255 or
// more apart in x or y, or 255 or more away.
inline int Distance(const NFMinutia &a, const NFMinutia &b)
{
	const int dx = b.X - a.X, dy = b.Y - a.Y;
	if (std::abs(dx) >= 255 || std::abs(dy) >= 255) return -1;
	const int distance = RoundHalfUp(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
	return distance >= 255 ? -1 : distance;
}

// For each minutia, the sectorCount slots (4 or 8) of ridgeCountsType.
inline std::vector<std::vector<Slot>> Build(const std::vector<NFMinutia> &minutiae, int ridgeCountsType,
	bool matchingForm)
{
	const int sectorCount = (ridgeCountsType & ~4) == 1 ? 4 : 8;
	const int sectorWidth = 256 / sectorCount;
	const int n = static_cast<int>(minutiae.size());
	std::vector<std::vector<Slot>> slots(n, std::vector<Slot>(sectorCount, Slot{-1}));
	std::vector<int> nearest(sectorCount);
	for (int i = 0; i < n; ++i)
	{
		std::fill(nearest.begin(), nearest.end(), 1 << 30);
		const NFMinutia &a = minutiae[i];
		for (int j = 0; j < n; ++j)
		{
			if (j == i) continue;
			const NFMinutia &b = minutiae[j];
			const int distance = Distance(a, b);
			if (distance < 0) continue;
			// Seen from the later minutia, the pair's angle turns by half a turn.
			const int angle = i < j ? Angle(a, b) : (Angle(b, a) + 128) & 255;
			const int sector = ((angle - a.Direction) & 255) / sectorWidth;
			if (distance >= nearest[sector]) continue;
			nearest[sector] = distance;
			int32_t index = j;
			if (matchingForm)
				index |= distance << 16
					| static_cast<int32_t>(static_cast<uint32_t>((b.Direction - a.Direction) & 255) << 24);
			slots[i][sector] = Slot{index};
		}
	}
	return slots;
}

// n minutiae of a seeded generator: mostly spread over an area where many
// pairs are within reach, some on a coarse grid so that ties and
// coincident minutiae occur.
inline std::vector<NFMinutia> RandomMinutiae(uint32_t seed, int n, int extent = 600)
{
	uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
	const auto next = [&state](uint32_t bound) {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return static_cast<uint32_t>((state >> 33) % bound);
	};
	std::vector<NFMinutia> minutiae(n);
	for (NFMinutia &m : minutiae)
	{
		const bool onGrid = next(4) == 0;
		m.X = static_cast<uint16_t>(onGrid ? next(extent / 25) * 25 : next(extent));
		m.Y = static_cast<uint16_t>(onGrid ? next(extent / 25) * 25 : next(extent));
		m.Type = static_cast<NFMinutiaType>(next(3));
		m.Direction = static_cast<NByte>(onGrid ? next(8) * 32 : next(256));
		m.Quality = 0;
		m.Curvature = 255;
		m.G = 255;
	}
	return minutiae;
}

}

#endif
