/*
 * Counts the ridges between neighbouring minutiae by walking the straight segment between them on
 * a work copy of the skeleton. FingerComputeRidgeCounts builds the neighbour lists, prepares the
 * work image, measures each valid slot into a table and then writes the counts back. For one pair,
 * the minutiae's own ridges are erased first, and each ridge met on the walk is erased as it is
 * counted so that it counts once. Erased pixels are logged in one shared FingerErasePath and put
 * back before the next pair, because the pairs share the same work image.
 */
#include "fingerprint/RidgeCounts.h"
#include "fingerprint/Skeleton.h"

#include "subrecord/SubRecordInternal.h"

#include <NCheck.h>
#include <NMemory.h>

#include <algorithm>
#include <array>

namespace Biometrics
{

FingerErasePath::~FingerErasePath()
{
	NFree(xs);
	NFree(ys);
}

// With edge 10 the side is 275 and the capacity 75625 / 2 = 37812. The upper limit keeps the byte
// size of an array within a signed 32-bit integer. If the second allocation fails, the destructor
// still frees the first.
NResult FingerErasePath::Alloc(NInt32 edge) noexcept
{
	// A box of the longest neighbour segment widened by edge on each side
	// holds at most half its pixels as skeleton.
	const NInt64 side = 2 * static_cast<NInt64>(std::max(edge, 0)) + 255;
	const NInt64 pixels = side * side / 2;
	capacity = static_cast<NInt32>(std::min<NInt64>(pixels, 0x7FFFFFFF / static_cast<NInt64>(sizeof(NInt32))));
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(capacity), sizeof(NInt32), reinterpret_cast<void **>(&xs)));
	return NAllocRowRaw(static_cast<NSizeType>(capacity), sizeof(NInt32), reinterpret_cast<void **>(&ys));
}

bool FingerErasePath::Add(NInt32 x, NInt32 y) noexcept
{
	if (count >= capacity)
	{
		overflowed = true;
		return false;
	}
	xs[count] = x;
	ys[count] = y;
	++count;
	return true;
}

namespace
{

// Ring indexes of the four side neighbours: up, right, down, left.
constexpr NInt32 sideRing[4] = {0, 2, 4, 6};
// Where a trace steps next: sides before corners.
constexpr NInt32 stepOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
// The first ridge neighbour in step order per ring bits, -1 for none.
constexpr auto firstStep = []
{
	// Built at compile time. With bits 1 and 2 set the entry is 2, since the side is tried before
	// the corner.
	std::array<NInt8, 256> steps{};
	for (NUInt32 ridge = 0; ridge < 256; ++ridge)
	{
		steps[ridge] = -1;
		for (NInt32 i : stepOrder)
		{
			if (ridge & (1u << i))
			{
				steps[ridge] = static_cast<NInt8>(i);
				break;
			}
		}
	}
	return steps;
}();

inline bool Inside(NInt32 width, NInt32 height, NInt32 x, NInt32 y) noexcept
{
	return x >= 0 && y >= 0 && x < width && y < height;
}

inline bool InBox(const FingerBox &box, NInt32 x, NInt32 y) noexcept
{
	return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
}

inline bool OnBoxBorder(const FingerBox &box, NInt32 x, NInt32 y) noexcept
{
	return x == box.x0 || x == box.x1 || y == box.y0 || y == box.y1;
}

// Other types give 0, which makes FingerEraseRidge leave the work image untouched.
NInt32 BranchesOf(NInt32 type) noexcept
{
	return type == nfmtEnd ? 1 : type == nfmtBifurcation ? 3 : 0;
}

// The (2w + 1) square around (x, y), clipped: each pixel takes value(x, y).
template <typename TValue>
void PaintSquare(NInt32 width, NInt32 height, FingerImage image, NInt32 x, NInt32 y, NInt32 w, TValue value) noexcept
{
	const NInt32 u0 = std::max(0, x - w), u1 = std::min(width - 1, x + w);
	const NInt32 v0 = std::max(0, y - w), v1 = std::min(height - 1, y + w);
	for (NInt32 v = v0; v <= v1; ++v)
	{
		for (NInt32 u = u0; u <= u1; ++u) image[v][u] = value(u, v);
	}
}

// One branch from the start; false when the path overflowed.
bool EraseBranch(FingerImage work, NInt32 width, NInt32 height, const FingerBox &box, NInt32 x, NInt32 y, NInt32 k,
	FingerErasePath &path, NInt32 maxSteps) noexcept
{
	// The side values are saved before the trace whitens anything. Sides outside the image are
	// noted as background and are not written back.
	NByte sides[4];
	for (NInt32 s = 0; s < 4; ++s)
	{
		const NInt32 u = x + fingerRingX[sideRing[s]], v = y + fingerRingY[sideRing[s]];
		sides[s] = Inside(width, height, u, v) ? work[v][u] : 255;
	}
	// A branch from a junction of more than two branches must not turn back
	// through the junction's other sides: they are white while the first
	// steps leave it.
	NInt32 takenSide = -1;
	bool blanked = false;
	auto restoreSides = [&]()
	{
		if (!blanked) return;
		blanked = false;
		for (NInt32 s = 0; s < 4; ++s)
		{
			const NInt32 u = x + fingerRingX[sideRing[s]], v = y + fingerRingY[sideRing[s]];
			if (s != takenSide && Inside(width, height, u, v)) work[v][u] = sides[s];
		}
	};
	NInt32 cx = x, cy = y, steps = 0, moves = 0;
	bool ok = true;
	for (;;)
	{
		const bool onBorder = OnBoxBorder(box, cx, cy);
		// The start may already be white from an earlier branch; the trace then passes over it
		// without logging it again. A pixel is whitened only after it was logged, so on overflow
		// the log still covers the pixels the trace erased.
		if (work[cy][cx] == 0)
		{
			if (!path.Add(cx, cy))
			{
				ok = false;
				break;
			}
			work[cy][cx] = 255;
		}
		else if (onBorder) break;
		++steps;
		if (onBorder || steps >= maxSteps) break;
		NInt32 c, next = -1;
		// The table lookup needs the full ring of eight neighbours; at the image edge the
		// bounds-checked functions take over.
		if (cx > 0 && cy > 0 && cx < width - 1 && cy < height - 1)
		{
			// One read of the ring gives both the crossings and the step.
			const NUInt32 ring = FingerRingBits(work[cy - 1], work[cy], work[cy + 1], cx);
			c = fingerRingCrossings[ring];
			next = firstStep[ring];
		}
		else
		{
			c = FingerCrossingNumber(width, height, work, cx, cy, nullptr);
			for (NInt32 i : stepOrder)
			{
				if (FingerIsBlack(width, height, work, cx + fingerRingX[i], cy + fingerRingY[i]))
				{
					next = i;
					break;
				}
			}
		}
		// The current pixel is white by now, so on a plain ridge one crossing is left, the way
		// ahead. More crossings are accepted only while leaving the start: with k = 3, two or
		// three crossings pass at steps 1 and 2, while with k = 1 they end the trace. A junction
		// met further on therefore stops it.
		if (!(c == 1 || (c >= 2 && c <= k && steps < k))) break;
		if (next < 0) break;
		const NInt32 nx = cx + fingerRingX[next], ny = cy + fingerRingY[next];
		if (!InBox(box, nx, ny)) break;
		++moves;
		if (k > 2 && moves == 1)
		{
			for (NInt32 s = 0; s < 4; ++s)
			{
				const NInt32 u = x + fingerRingX[sideRing[s]], v = y + fingerRingY[sideRing[s]];
				if (u == nx && v == ny) takenSide = s;
				else if (Inside(width, height, u, v)) work[v][u] = 255;
			}
			blanked = true;
		}
		else if (moves == 2) restoreSides();
		cx = nx;
		cy = ny;
	}
	// The loop can end between the first and second move, while the sides are still blanked.
	restoreSides();
	return ok;
}

}

NResult FingerRidgeCountMask(NInt32 width, const FingerImage skeleton, NInt32 height, const FingerImage orientations,
	FingerImage work, NInt32 w) noexcept
{
	N_CHECK_NULL(skeleton);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(work);
	N_CHECK(FingerFillImage(width, height, work, 255));
	// The outermost pixels lack a full ring; they stay 255 unless a square painted from inside
	// reaches them.
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			bool plain = (orientations[y][x] & fingerBadFlag) == 0;
			if (plain && skeleton[y][x] == 0)
			{
				const NInt32 c = FingerCrossingNumber(width, height, skeleton, x, y, nullptr);
				plain = c == 0 || c == 2;
			}
			if (plain)
			{
				// A square painted earlier may already cover this pixel, and copying the skeleton
				// over it would open a gap in the mask.
				if (work[y][x] != fingerRidgeCountMask) work[y][x] = skeleton[y][x];
			}
			else PaintSquare(width, height, work, x, y, w, [](NInt32, NInt32) { return fingerRidgeCountMask; });
		}
	}
	return N_OK;
}

bool FingerEraseRidge(FingerImage work, NInt32 x, NInt32 maxX, NInt32 maxY, const FingerBox &box, NInt32 y,
	NInt32 branches, FingerErasePath &path, NInt32 maxSteps) noexcept
{
	if (branches <= 0 || !InBox(box, x, y) || !Inside(maxX + 1, maxY + 1, x, y)) return true;
	// k falls as branches disappear: a bifurcation is traced with 3, 2 and 1. The value sets how
	// many crossings a trace tolerates near the start, and above 2 also blanks the other sides, so
	// the descending order matters.
	for (NInt32 k = branches; k > 0; --k)
	{
		if (!EraseBranch(work, maxX + 1, maxY + 1, box, x, y, k, path, maxSteps)) return false;
	}
	return true;
}

// Note that height comes before width here, unlike in FingerComputeRidgeCounts. The work image
// must already hold the mask, or a plain skeleton copy when pwa is set. A path overflow or a
// masked pixel on the segment gives -1.
NInt32 FingerCountRidgesBetween(NInt32 height, NInt32 width, const FingerImage skeleton, FingerImage work, NInt32 xa,
	NInt32 ya, NInt32 typeA, NInt32 xb, NInt32 yb, NInt32 typeB, NBool pwa, NInt32 w, NInt32 edge,
	NInt32 maxSteps, FingerErasePath &path) noexcept
{
	if (xa == xb && ya == yb) return 0;
	if (!Inside(width, height, xa, ya) || !Inside(width, height, xb, yb)) return -1;
	if (edge < 0) edge = 0;
	const FingerBox box {std::max(0, std::min(xa, xb) - edge), std::max(0, std::min(ya, yb) - edge),
		std::min(std::max(xa, xb) + edge, width - 1), std::min(std::max(ya, yb) + edge, height - 1)};
	auto fromSkeleton = [&](NInt32 u, NInt32 v) { return skeleton[v][u]; };
	auto mask = [](NInt32, NInt32) { return fingerRidgeCountMask; };
	if (!pwa)
	{
		// The squares around both ends are masked; without their skeleton pixels back, the segment
		// would be blocked at its first step.
		PaintSquare(width, height, work, xa, ya, w, fromSkeleton);
		PaintSquare(width, height, work, xb, yb, w, fromSkeleton);
	}
	path.count = 0;
	path.overflowed = false;
	bool blocked = !FingerEraseRidge(work, xa, width - 1, height - 1, box, ya, BranchesOf(typeA), path, maxSteps)
		|| !FingerEraseRidge(work, xb, width - 1, height - 1, box, yb, BranchesOf(typeB), path, maxSteps);
	NInt32 crossings = 0;
	const NInt32 dx = xb - xa, dy = yb - ya;
	const NInt32 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
	const NInt32 steps = std::max(adx, ady);
	for (NInt32 t = 0; t <= steps && !blocked; ++t)
	{
		NInt32 x, y;
		if (adx >= ady)
		{
			x = xa + (dx < 0 ? -t : t);
			// The longer axis moves one pixel per step and the other follows in proportion: for dx
			// = 10, dy = 3, step 5 lies at ya + 1. The ends differ, so steps is not 0.
			y = ya + static_cast<NInt32>(static_cast<NInt64>(t) * dy / steps);
		}
		else
		{
			y = ya + (dy < 0 ? -t : t);
			x = xa + static_cast<NInt32>(static_cast<NInt64>(t) * dx / steps);
		}
		if (!pwa && work[y][x] == fingerRidgeCountMask)
		{
			blocked = true;
			break;
		}
		// The point, then its left, upper, right and lower neighbours.
		static const NInt32 offsetX[5] = {0, -1, 0, 1, 0}, offsetY[5] = {0, 0, -1, 0, 1};
		// A diagonal segment could slip between the pixels of a diagonal ridge, so the side
		// neighbours are tested too. The ridge found is erased both ways, otherwise the next step
		// would count it again. One step counts at most one ridge.
		for (NInt32 n = 0; n < 5; ++n)
		{
			const NInt32 u = x + offsetX[n], v = y + offsetY[n];
			if (!Inside(width, height, u, v) || work[v][u] != 0) continue;
			++crossings;
			if (!FingerEraseRidge(work, u, width - 1, height - 1, box, v, 2, path, maxSteps)) blocked = true;
			break;
		}
	}
	// The log is replayed before the squares are masked again; the other way round, erased pixels
	// inside a square would end up as ridge instead of mask.
	for (NInt32 i = 0; i < path.count; ++i) work[path.ys[i]][path.xs[i]] = 0;
	if (!pwa)
	{
		PaintSquare(width, height, work, xa, ya, w, mask);
		PaintSquare(width, height, work, xb, yb, w, mask);
	}
	return blocked ? -1 : crossings + 1;
}

NResult FingerComputeRidgeCounts(NInt32 width, NInt32 height, const FingerImage skeleton,
	const FingerImage orientations, FingerImage work, HNFRecord hRecord, HNFSubRecord hSubRecord, NBool pwa,
	NInt32 window, NInt32 edge) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	N_CHECK_NULL(skeleton);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(work);
	const NInt32 type = RecordOf(hRecord).ridgeCountsType;
	if (type == nfrctNone) return N_OK;
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	// Any neighbours are counted for the eight sectors.
	N_CHECK(RebuildNeighbors(subRecord, IsSectorType(type) ? type : nfrctEightNeighborsWithIndexes, false));
	const NInt32 count = subRecord.minutiae.count;
	NFMinutiaNeighbors *entries = EntriesOf(subRecord);
	const NFMinutia *minutiae = MinutiaeOf(subRecord);
	for (NInt32 i = 0; i < count; ++i)
	{
		// Set before the steps that can still fail, so that an early return leaves the counts
		// unknown.
		for (NInt32 s = 0; s < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++s) entries[i].slots[s].RidgeCount = unknownRidgeCount;
	}
	if (count == 0) return N_OK;
	if (pwa) N_CHECK(FingerCopyImage(width, height, work, skeleton));
	else N_CHECK(FingerRidgeCountMask(width, skeleton, height, orientations, work, window));

	// One count per neighbour slot, measured from the slot's minutia.
	NInt32 *table = nullptr;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count) * NF_MAX_MINUTIA_NEIGHBOR_COUNT, sizeof(NInt32),
		reinterpret_cast<void **>(&table)));
	std::fill(table, table + static_cast<NSizeType>(count) * NF_MAX_MINUTIA_NEIGHBOR_COUNT, -1);
	FingerErasePath path;
	const NResult allocated = path.Alloc(edge);
	if (allocated < 0)
	{
		NFree(table);
		return allocated;
	}
	constexpr NInt32 maxSteps = 510;
	// The whole table is filled before results are written, because the second pass may read a
	// neighbour's row.
	for (NInt32 i = 0; i < count; ++i)
	{
		const NFMinutiaNeighbors &entry = entries[i];
		for (NInt32 s = 0; s < entry.count && s < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++s)
		{
			const NInt32 j = SlotTarget(entry.slots[s].Index);
			if (j < 0 || j >= count) continue;
			const NFMinutia &a = minutiae[i], &b = minutiae[j];
			table[i * NF_MAX_MINUTIA_NEIGHBOR_COUNT + s] = FingerCountRidgesBetween(height, width, skeleton, work, a.X,
				a.Y, a.Type, b.X, b.Y, b.Type, pwa, window, edge, maxSteps, path);
		}
	}
	for (NInt32 i = 0; i < count; ++i)
	{
		NFMinutiaNeighbors &entry = entries[i];
		for (NInt32 s = 0; s < entry.count && s < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++s)
		{
			const NInt32 j = SlotTarget(entry.slots[s].Index);
			if (j < 0 || j >= count) continue;
			NInt32 value = table[i * NF_MAX_MINUTIA_NEIGHBOR_COUNT + s];
			// Blocked from this side: the count measured from the neighbour's.
			for (NInt32 r = 0; value < 0 && r < entries[j].count && r < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++r)
			{
				// The two directions can differ, since the minutiae's ridges are erased in a
				// different order. The search stops at the first count that is not blocked.
				if (SlotTarget(entries[j].slots[r].Index) == i) value = table[j * NF_MAX_MINUTIA_NEIGHBOR_COUNT + r];
			}
			// Counts are capped at 254 to stay clear of the unknown value: 300 is stored as 254.
			entry.slots[s].RidgeCount = value < 0 ? unknownRidgeCount : static_cast<NByte>(std::min(value, 254));
		}
	}
	NFree(table);
	return N_OK;
}

}
