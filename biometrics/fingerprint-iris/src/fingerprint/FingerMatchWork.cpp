/*
 * Supplies reusable aligned buffers and turns a sub-record into the forms a comparison reads:
 * minutia descriptors and a grid of overlapping parts. A sub-record goes through
 * FingerPrepareSubRecord first, because that step may rewrite the ridge counts and the quality.
 * Buffers grow but do not shrink until freed, and growth replaces the memory, so item pointers
 * must be fetched after the last reservation of their block.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "fingerprint/FingerMatchData.h"
#include "subrecord/SubRecordInternal.h"

#include <algorithm>

// The work buffers and the per-minutia data both comparison methods build.

namespace Biometrics
{

NResult FingerWorkBlockReserve(FingerWorkBlock &block, NUInt64 count, NSizeType elementSize) noexcept
{
	// The limit keeps the product within 64 bits as well.
	if (count > fingerWorkBlockLimit / elementSize)
		return NSetError(N_E_OVERFLOW, "value is greater than NBuffer.MaxSize", "value");
	// At least 16 bytes are requested, so a count of 0 still yields a real block.
	const NSizeType size = std::max<NSizeType>(static_cast<NSizeType>(count) * elementSize, 16);
	if (size <= block.size) return N_OK;
	// Contents are not kept: every user fills what it reads.
	NAlignedFree(block.pBlock);
	// Pointer and size are reset before allocating, so that a failure leaves an empty block
	// instead of a freed address.
	block.pBlock = nullptr;
	block.size = 0;
	N_CHECK(NAlignedOffsetAlloc(size, 16, 0, &block.pBlock));
	block.size = size;
	return N_OK;
}

void FingerWorkBlockFree(FingerWorkBlock &block) noexcept
{
	NAlignedFree(block.pBlock);
	block = {};
}

int FingerNeighborSlots(NInt32 ridgeCountsType) noexcept
{
	return ridgeCountsType == nfrctFourNeighbors || ridgeCountsType == nfrctFourNeighborsWithIndexes ? 4 : 8;
}

// Changes the sub-record in place. The update has to come first, since the loop and the quality
// setting work on what it leaves behind.
NResult FingerPrepareSubRecord(NFSubRecordData &subRecord, const FingerMatchParams &params) noexcept
{
	N_CHECK(UpdateSubRecord(subRecord));
	if (!params.UseNeighborRidgeCounts)
	{
		NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
		for (NInt32 i = 0; i < subRecord.neighbors.count; ++i)
			for (NFMinutiaNeighbor &slot : arEntries[i].slots) slot.RidgeCount = unknownRidgeCount;
	}
	if (!params.UseSubRecordQualities) subRecord.quality = 255;
	return N_OK;
}

void FingerDescribeMinutia(const NFSubRecordData &subRecord, NInt32 index, int slots,
	MinutiaDescriptor *pDescriptor) noexcept
{
	const NFMinutia *arMinutiae = static_cast<const NFMinutia *>(subRecord.minutiae.items);
	const NFMinutia &minutia = arMinutiae[index];
	MinutiaDescriptor &d = *pDescriptor;
	d.type = static_cast<NInt16>(minutia.Type);
	// Known flags are -1 rather than 1: with all bits set they can serve directly as masks.
	d.typeKnown = minutia.Type != nfmtUnknown ? -1 : 0;
	d.curvature = minutia.Curvature;
	d.curvatureKnown = minutia.Curvature != 255 ? -1 : 0;
	d.g = minutia.G;
	d.gKnown = minutia.G != 255 ? -1 : 0;
	const NFMinutiaNeighbors *pEntry = index < subRecord.neighbors.count
		? static_cast<const NFMinutiaNeighbors *>(subRecord.neighbors.items) + index
		: nullptr;
	// Slots past the neighbour list or past the requested count are filled as well, in the unknown
	// form, so nothing remains from the minutia described before in the same descriptor.
	for (int s = 0; s < minutiaDescriptorSlots; ++s)
	{
		const NInt32 slotIndex = pEntry && s < slots && s < pEntry->count ? pEntry->slots[s].Index : emptyIndex;
		const NInt32 target = SlotTarget(slotIndex);
		if (target < 0 || target >= subRecord.minutiae.count)
		{
			d.neighborType[s] = d.neighborTypeKnown[s] = 0;
			d.ridgeCount[s] = -1;
			d.ridgeCountKnown[s] = 0;
			d.distance[s] = -1;
			d.angle[s] = 0;
			continue;
		}
		// The slot index also carries geometry: bits 16 to 23 hold the distance and the top eight
		// the angle. For 0x40120005 these are 18 and 64. The unsigned copy keeps a high top bit
		// from being extended as a sign.
		const NUInt32 bits = static_cast<NUInt32>(slotIndex);
		const NFMinutia &neighbor = arMinutiae[target];
		d.neighborType[s] = static_cast<NInt16>(neighbor.Type);
		d.neighborTypeKnown[s] = neighbor.Type != nfmtUnknown ? -1 : 0;
		const NByte ridgeCount = pEntry->slots[s].RidgeCount;
		d.ridgeCount[s] = ridgeCount != unknownRidgeCount ? ridgeCount : -1;
		d.ridgeCountKnown[s] = ridgeCount != unknownRidgeCount ? -1 : 0;
		d.distance[s] = static_cast<NInt16>(bits >> 16 & 0xFF);
		d.angle[s] = static_cast<NInt16>(bits >> 24);
	}
}

NResult MinutiaPartGridBuild(MinutiaPartGrid &grid, const NFMinutia *arMinutiae, NInt32 count, NInt32 radius) noexcept
{
	// With the sizes at 0 a loop over the parts does nothing, which is how an empty set or a
	// failed reservation is left.
	grid.columns = grid.rows = 0;
	if (count <= 0 || radius <= 0) return N_OK;
	NInt64 minX = arMinutiae[0].X, minY = arMinutiae[0].Y, maxX = minX, maxY = minY;
	for (NInt32 i = 1; i < count; ++i)
	{
		minX = std::min<NInt64>(minX, arMinutiae[i].X);
		maxX = std::max<NInt64>(maxX, arMinutiae[i].X);
		minY = std::min<NInt64>(minY, arMinutiae[i].Y);
		maxY = std::max<NInt64>(maxY, arMinutiae[i].Y);
	}
	const NInt64 r = radius;
	// Leaves room for the corner beyond the last cell. With r = 10 and a span of 25 the last cell
	// is 2, its far corner is 3, and (20 + 25 + 1) / 10 = 4 columns hold it.
	const NInt64 columns = (2 * r + maxX - minX + 1) / r, rows = (2 * r + maxY - minY + 1) / r;
	N_CHECK(FingerWorkBlockReserve(grid.starts, static_cast<NUInt64>(columns * rows + 1), sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(grid.items, static_cast<NUInt64>(count) * 4, sizeof(NInt32)));
	grid.columns = static_cast<NInt32>(columns);
	grid.rows = static_cast<NInt32>(rows);
	NInt32 *arStarts = BlockItems<NInt32>(grid.starts);
	NInt32 *arItems = BlockItems<NInt32>(grid.items);
	std::fill(arStarts, arStarts + columns * rows + 1, 0);

	// Two passes over the four corners of each minutia's cell: count, then
	// place, so every part lists its minutiae in increasing order.
	auto forEachPart = [&](const NFMinutia &m, auto visit) noexcept {
		const NInt64 x = m.X - minX, y = m.Y - minY, cx = x / r, cy = y / r;
		const NInt64 corners[4][2] = {{cx, cy}, {cx + 1, cy}, {cx + 1, cy + 1}, {cx, cy + 1}};
		for (const auto &corner : corners)
		{
			// Parts are circles of the given radius around grid corners, so they overlap. With r =
			// 10, a minutia at offset (5, 5) in its cell joins four parts, and one at (0, 0) joins
			// three, as the diagonal corner is too far.
			const NInt64 dx = x - corner[0] * r, dy = y - corner[1] * r;
			if (dx * dx + dy * dy <= r * r) visit(corner[1] * columns + corner[0]);
		}
	};
	for (NInt32 i = 0; i < count; ++i) forEachPart(arMinutiae[i], [&](NInt64 part) noexcept { ++arStarts[part + 1]; });
	// Counts were stored one place up, so this running sum makes arStarts[part] the first item of
	// the part and arStarts[part + 1] its end.
	for (NInt64 part = 0; part < columns * rows; ++part) arStarts[part + 1] += arStarts[part];
	// The fill moves each start to its part's end; one shift restores them.
	for (NInt32 i = 0; i < count; ++i)
		forEachPart(arMinutiae[i], [&](NInt64 part) noexcept { arItems[arStarts[part]++] = i; });
	for (NInt64 part = columns * rows; part > 0; --part) arStarts[part] = arStarts[part - 1];
	arStarts[0] = 0;
	return N_OK;
}

}
