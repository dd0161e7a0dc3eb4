/*
 * Turns a version 1 buffer into an NFRecordData in one forward pass: header, minutiae, then the
 * optional singular points, block orientations and G bytes, in that fixed order. Stored positions
 * are relative to an origin, and features that land outside the coordinate range are dropped. The
 * map of kept minutiae made in the first loop later pairs the G bytes with the right entries. The
 * farthest coordinates met on the way become the record's width and height at the end.
 */
#include <NCheck.h>

#include "record/BlockOrientationCode.h"
#include "record/RecordInternal.h"
#include "record/StoredBytes.h"

#include <algorithm>
#include <vector>

// Reading the unsigned first layout: no size field, so every part is checked
// against the buffer and the bytes used are reported.  It carries no image
// size: the record is sized to hold every feature it names.

namespace Biometrics
{

namespace
{

constexpr NByte flagCurvatures = 1;
constexpr NByte flagSingularPoints = 2;
constexpr NByte flagBlockOrientations = 4;
constexpr NByte flagGs = 8;
// The origin is stored in 12 bits, 0 to 4095, so taking this off gives -2048 to 2047.
constexpr NInt32 originBias = 2048;
constexpr NInt32 maxCoordinate = 2047;
constexpr NInt32 directionSteps = 240;
// Lies above the 240 valid steps, so it cannot be mistaken for a direction.
constexpr NInt32 noDirection = 255;
constexpr NInt32 blockPixels = 16;
// A side is stored less one: 127 means 128 blocks, which at 16 pixels end exactly at coordinate
// 2047.
constexpr NInt32 maxStoredBoSide = 127;

// Rescales 240 steps to 256, rounding to nearest by adding half the divisor: 60 becomes 64, and
// the highest step, 239, becomes 255, so the result fits a byte.
NByte ToFullTurn(NInt32 direction) noexcept
{
	return static_cast<NByte>((direction * 256 + 120) / directionSteps);
}

struct Origin
{
	NInt32 x0, y0;
	// The feature's coordinates from a stored word; false when outside 0 to
	// 2047.
	bool Place(NUInt32 word, NInt32 &x, NInt32 &y) const noexcept
	{
		// The top 11 bits are x and the next 11 are y; with x0 at 100, a stored 50 becomes 150.
		// Both outputs are written even when the result is false.
		x = static_cast<NInt32>(word >> 21) + x0;
		y = static_cast<NInt32>(word >> 10 & 0x7FF) + y0;
		return x >= 0 && y >= 0 && x <= maxCoordinate && y <= maxCoordinate;
	}
};

} // namespace

// Expects non-null pBuffer and pUsed. *pUsed is set only on success, and a failure part way leaves
// the record partly filled.
NResult ReadRecordV1(NFRecordData &record, const NByte *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pUsed) noexcept
{
	if (bufferSize < 7) return StoredShort();
	const NByte storedFlags = pBuffer[0];
	if (storedFlags >= 16) return StoredMalformed();
	record.width = record.height = 1;
	record.horzResolution = record.vertResolution = 500;
	record.g = pBuffer[1];
	// What is kept may differ from what is stored: skipped curvatures still take up a byte per
	// minutia, so storedFlags, not this, sets the step through the buffer.
	const bool keepCurvatures = (storedFlags & flagCurvatures) && !(flags & NFR_SKIP_CURVATURES);
	const bool keepGs = (storedFlags & flagGs) && !(flags & NFR_SKIP_GS);
	record.minutiaFormat = (keepCurvatures ? NFMF_HAS_CURVATURE : 0) | (keepGs ? NFMF_HAS_G : 0);
	record.stored.majorVersion = 1;
	record.stored.minorVersion = 0;
	// Three bytes, lowest first, with x in the high 12 bits. Bytes 0x00, 0x48, 0x86 form 0x864800,
	// giving x0 = 2148 - 2048 = 100 and y0 = 0.
	const NUInt32 originField = pBuffer[2] | pBuffer[3] << 8 | static_cast<NUInt32>(pBuffer[4]) << 16;
	const Origin origin{static_cast<NInt32>(originField >> 12 & 0xFFF) - originBias,
		static_cast<NInt32>(originField & 0xFFF) - originBias};
	NInt32 maxX = -1, maxY = -1;
	auto reach = [&](NInt32 x, NInt32 y) noexcept {
		maxX = std::max(maxX, x);
		maxY = std::max(maxY, y);
	};

	StoredReader reader{pBuffer, bufferSize, 5};
	const NInt32 count = reader.U16();
	const NInt32 minutiaSize = storedFlags & flagCurvatures ? 5 : 4;
	// This one test covers the reads of the whole loop below, and comes before memory is set aside
	// for the count.
	if (!reader.Has(static_cast<NUInt64>(count) * minutiaSize)) return StoredShort();
	NFSubRecordData &main = record.subRecords[0];
	N_CHECK(NListSetCount(&main.minutiae, sizeof(NFMinutia), std::min(count, NFR_MAX_FINGER_MINUTIA_COUNT)));
	std::vector<bool> kept(static_cast<size_t>(count));
	NInt32 keptCount = 0;
	for (NInt32 i = 0; i < count; ++i)
	{
		const NUInt32 word = reader.U32();
		const NByte curvature = minutiaSize == 5 ? reader.Byte() : 255;
		const NInt32 direction = static_cast<NInt32>(word & 0xFF), type = static_cast<NInt32>(word >> 8 & 3);
		// A bad type or direction fails the whole record, even for a minutia whose position would
		// have dropped it.
		if (type == 3 || direction >= directionSteps) return StoredMalformed();
		NInt32 x = 0, y = 0;
		if (!origin.Place(word, x, y)) continue;
		reach(x, y);
		// Minutiae past the limit are not stored, but they have been checked and still widen the
		// record.
		if (keptCount == NFR_MAX_FINGER_MINUTIA_COUNT) continue;
		kept[static_cast<size_t>(i)] = true;
		MinutiaeOf(main)[keptCount++] = NFMinutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y),
			static_cast<NFMinutiaType>(type), ToFullTurn(direction), 0, keepCurvatures ? curvature : NByte(255), 255};
	}
	// Cut back to the entries filled, so that the neighbor list gets exactly one cleared entry per
	// kept minutia.
	main.minutiae.count = keptCount;
	N_CHECK(NListSetCount(&main.neighbors, sizeof(NFMinutiaNeighbors), keptCount));
	for (NInt32 i = 0; i < keptCount; ++i) ClearEntry(EntriesOf(main)[i]);
	// Moves on only past parts that are kept: ten 4-byte minutiae with all later parts skipped
	// report 47 bytes.
	NSizeType used = reader.position;

	if (storedFlags & flagSingularPoints)
	{
		if (!reader.Has(1)) return StoredShort();
		const NInt32 points = reader.Byte();
		if (!reader.Has(4 * static_cast<NUInt64>(points))) return StoredShort();
		for (NInt32 i = 0; i < points; ++i)
		{
			const NUInt32 word = reader.U32();
			const NInt32 direction = static_cast<NInt32>(word & 0xFF), kind = static_cast<NInt32>(word >> 8 & 3);
			if (direction >= directionSteps && direction != noDirection) return StoredMalformed();
			NInt32 x = 0, y = 0;
			if (kind == 0 || !origin.Place(word, x, y)) continue;
			// Comes before the skip test, so the image size is the same whether or not points are
			// wanted.
			reach(x, y);
			if (flags & NFR_SKIP_SINGULAR_POINTS) continue;
			const auto ux = static_cast<NUInt16>(x), uy = static_cast<NUInt16>(y);
			// Points beyond the limit for their kind are passed over without an error.
			if (kind == 1 && record.cores.count < NFR_MAX_FINGER_CORE_COUNT)
			{
				NFCore core{ux, uy, direction == noDirection ? -1 : ToFullTurn(direction)};
				N_CHECK(NListAdd(&record.cores, sizeof(NFCore), &core));
			}
			else if (kind == 2 && record.doubleCores.count < NFR_MAX_FINGER_DOUBLE_CORE_COUNT)
			{
				NFDoubleCore doubleCore{ux, uy};
				N_CHECK(NListAdd(&record.doubleCores, sizeof(NFDoubleCore), &doubleCore));
			}
			else if (kind == 3 && record.deltas.count < NFR_MAX_FINGER_DELTA_COUNT)
			{
				// Whatever direction was stored with a delta is not carried over.
				NFDelta delta{ux, uy, -1, -1, -1};
				N_CHECK(NListAdd(&record.deltas, sizeof(NFDelta), &delta));
			}
		}
		if (!(flags & NFR_SKIP_SINGULAR_POINTS)) used = reader.position;
	}

	if (storedFlags & flagBlockOrientations)
	{
		if (!reader.Has(2)) return StoredShort();
		const NInt32 boWidth = reader.Byte(), boHeight = reader.Byte();
		if (boWidth > maxStoredBoSide || boHeight > maxStoredBoSide) return StoredMalformed();
		const bool skip = (flags & NFR_SKIP_BLOCKED_ORIENTS) != 0;
		// Must precede the decoding, which writes into the grid sized here.
		if (!skip) N_CHECK(SetGridSize(record, boWidth + 1, boHeight + 1));
		NSizeType codeUsed = 0;
		// Runs even when the grid is skipped, because only decoding tells how long the code is and
		// so where the G bytes start.
		N_CHECK(NFBlockOrientationsDecode(reader.Here(), reader.Left(), boWidth + 1, boHeight + 1,
			skip ? nullptr : record.blockOrientations, &codeUsed));
		reader.Skip(codeUsed);
		if (!skip)
		{
			// Ten blocks across reach x = 159, making the record at least 160 wide.
			reach(blockPixels * (boWidth + 1) - 1, blockPixels * (boHeight + 1) - 1);
			used = reader.position;
		}
	}

	if ((storedFlags & flagGs) && keepGs)
	{
		// Every stored minutia has its byte, kept or not.
		if (!reader.Has(static_cast<NUInt64>(count))) return StoredShort();
		// Counts kept minutiae only: if the second of three was dropped, the third byte goes to
		// entry 1.
		NInt32 k = 0;
		for (NInt32 i = 0; i < count; ++i)
		{
			const NByte g = reader.Byte();
			if (kept[static_cast<size_t>(i)]) MinutiaeOf(main)[k++].G = g;
		}
		used = reader.position;
	}
	// With no feature met maxX is still -1, and the width becomes 1; the highest coordinate, 2047,
	// gives 2048, well within 16 bits.
	record.width = static_cast<NUInt16>(std::max(1, maxX + 1));
	record.height = static_cast<NUInt16>(std::max(1, maxY + 1));
	*pUsed = used;
	return N_OK;
}

}
