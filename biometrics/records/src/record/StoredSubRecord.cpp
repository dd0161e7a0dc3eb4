/*
 * Turns a sub-record's minutiae and neighbour entries into stored bytes and back. Writing checks
 * the minutiae and works out the sizes first, because a version 3 header carries them ahead of the
 * data. Reading has two stages: ReadSubRecordBlockV3 or ReadSubRecordBodyV2 checks that the block
 * fits and keeps pointers into the reader's bytes, and ParseStoredSubRecord later decodes them
 * under record.stored. Those bytes and that context must stay as they are until the parse. The
 * writer and the reader both size entries with EntrySize, so it has to change together with their
 * loops.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>

#include "record/StoredSubRecord.h"

#include <algorithm>

// Sub-record blocks: writing, checking on reading, and the parse of a
// pending block on first use.

namespace Biometrics
{

namespace
{

// Block size 4, header size 1, quality 1, minutia count 2 and neighbour part size 4 make 12 bytes.
constexpr NInt32 headerSizeV3 = 12;
// Fifteen is taken as the unknown mark, so known ridge counts stop at 14 in a nibble.
constexpr NByte unknownNibble = 15;
constexpr NByte cappedNibble = 14;
// Coordinates have 14 bits; the two bits above them in the X word hold the minutia type.
constexpr NUInt32 coordinateMaskV3 = 0x3FFF;
// The largest value of 11 bits, the width a version 2 minutia gives each coordinate.
constexpr NInt32 maxFingerCoordinate = 2047;

// Both conditions matter: a version 2 palm record still uses the compact part.
bool IsWide(const StoredLayout &layout) noexcept
{
	return layout.majorVersion == 3 && layout.palm;
}

// Slots a minutia has in the fixed forms.
NInt32 FixedSlots(NInt32 type) noexcept
{
	switch (type)
	{
	case nfrctFourNeighbors:
	case nfrctFourNeighborsWithIndexes: return 4;
	case nfrctEightNeighbors:
	case nfrctEightNeighborsWithIndexes: return 8;
	default: return 0;
	}
}

// Bytes one minutia's neighbours take: count is the entry's slot count for
// the any-neighbours form.
NUInt64 EntrySize(NInt32 type, bool wide, NInt32 count) noexcept
{
	// Slots are stored in pairs, so an odd count is padded: 5 neighbours make 3 pairs, 1 + 9 = 10
	// bytes compact or 2 + 18 = 20 wide.
	NInt32 pairs = (count + 1) / 2;
	switch (type)
	{
	case nfrctFourNeighbors: return wide ? 4 : 2;
	case nfrctEightNeighbors: return wide ? 8 : 4;
	// Each compact pair is two index bytes and one byte of two nibbles; each wide pair is two
	// 16-bit indexes and two count bytes, hence 3 against 6.
	case nfrctFourNeighborsWithIndexes: return wide ? 12 : 6;
	case nfrctEightNeighborsWithIndexes: return wide ? 24 : 12;
	case nfrctAnyNeighborsWithIndexes: return wide ? 2 + 6 * pairs : 1 + 3 * pairs;
	default: return 0;
	}
}

// Adding 3 and clearing the low two bits takes 10 to 12 and leaves 12 alone.
NUInt64 RoundUp4(NUInt64 size) noexcept
{
	return (size + 3) & ~NUInt64(3);
}

// Loses detail above the cap: ridge counts of 14, 15 and 40 all become 14, while an empty slot
// becomes unknown whatever count it holds.
NByte RidgeNibble(const NFMinutiaNeighbor &slot) noexcept
{
	if (slot.Index == emptyIndex || slot.RidgeCount == unknownRidgeCount) return unknownNibble;
	return std::min<NByte>(slot.RidgeCount, cappedNibble);
}

// A byte needs no cap, but an empty slot is still written as unknown.
NByte RidgeByte(const NFMinutiaNeighbor &slot) noexcept
{
	return slot.Index == emptyIndex ? unknownRidgeCount : slot.RidgeCount;
}

// Adds entry by entry because the any-neighbours form varies with each count; the rounding is
// applied once, to the sum.
NUInt64 NeighborPartSize(NFSubRecordData &subRecord, const StoredLayout &layout) noexcept
{
	NUInt64 size = 0;
	for (NInt i = 0; i < subRecord.neighbors.count; ++i)
		size += EntrySize(layout.ridgeCountsType, IsWide(layout), EntriesOf(subRecord)[i].count);
	return layout.majorVersion == 3 ? RoundUp4(size) : size;
}

} // namespace

// An any-neighbours entry of 16 takes 25 bytes compact and 50 wide, so three compact ones in
// version 3 give 75, rounded to 76.
NUInt64 MaxNeighborPartSize(NInt32 ridgeCountsType, const StoredLayout &layout, NUInt64 count) noexcept
{
	NUInt64 size = count * EntrySize(ridgeCountsType, IsWide(layout), NF_MAX_MINUTIA_NEIGHBOR_COUNT);
	return layout.majorVersion == 3 ? RoundUp4(size) : size;
}

namespace
{

// Must put out exactly the bytes EntrySize counted for each entry, since partSize was worked out
// from it and the rest is filled with zeros.
void WriteNeighborPart(StoredWriter &writer, NFSubRecordData &subRecord, const StoredLayout &layout,
	NUInt64 partSize) noexcept
{
	const bool wide = IsWide(layout);
	const NInt32 type = layout.ridgeCountsType;
	const NSizeType start = writer.position;
	for (NInt i = 0; i < subRecord.neighbors.count && type != nfrctNone; ++i)
	{
		const NFMinutiaNeighbors &entry = EntriesOf(subRecord)[i];
		// Rounds up to whole pairs, so 5 neighbours write six slots; the loop below can then take
		// slot k + 1 each time.
		NInt32 slots = type == nfrctAnyNeighborsWithIndexes ? (entry.count + 1) / 2 * 2 : FixedSlots(type);
		if (type == nfrctAnyNeighborsWithIndexes)
		{
			// The true count goes out, not the padded one, so the reader can tell the padding
			// slot. The second byte of the wide form must be 0, as the reader refuses anything
			// else.
			writer.Byte(static_cast<NUInt32>(entry.count));
			if (wide) writer.Byte(0);
		}
		for (NInt32 k = 0; k < slots; k += 2)
		{
			const NFMinutiaNeighbor &a = entry.slots[k];
			const NFMinutiaNeighbor &b = entry.slots[k + 1];
			// Both indexes of a pair come before both ridge counts.
			if (HasIndexes(type))
			{
				for (const NFMinutiaNeighbor *slot : {&a, &b})
				{
					// An Index may also carry distance and direction in its upper bits; just the
					// minutia index is stored, with all ones for an empty slot.
					NInt32 target = SlotTarget(slot->Index);
					if (wide) writer.U16(target == emptyIndex ? 0xFFFF : static_cast<NUInt32>(target));
					else writer.Byte(target == emptyIndex ? 0xFF : static_cast<NUInt32>(target));
				}
			}
			// In the compact part the first slot takes the high nibble: counts of 5 and unknown
			// give 0x5F.
			if (wide)
			{
				writer.Byte(RidgeByte(a));
				writer.Byte(RidgeByte(b));
			}
			else
				writer.Byte(static_cast<NUInt32>(RidgeNibble(a) << 4 | RidgeNibble(b)));
		}
	}
	// Fills the gap left by version 3 rounding: entries of 10 bytes in a part of 12 get two zeros.
	writer.Zeros(static_cast<NSizeType>(partSize) - (writer.position - start));
}

// Runs over all minutiae before the first byte is written. The unsigned cast makes a negative Type
// fail too, and Type must fit the two bits it is stored in.
NResult CheckWrittenMinutia(const NFRecordData &record, const NFMinutia &minutia) noexcept
{
	bool allowOutOfBounds = (record.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) != 0;
	if (static_cast<NUInt32>(minutia.Type) > 3 || minutia.Quality > N_BIOMETRIC_QUALITY_MAX
		|| !FeatureWithinLimits(record, allowOutOfBounds, minutia.X, minutia.Y))
		return NSetError(N_E_ARGUMENT);
	return N_OK;
}

void WriteMinutia(StoredWriter &writer, const NFMinutia &m, const StoredLayout &layout) noexcept
{
	const NInt32 format = layout.minutiaFormat;
	// Version 3 minutiae are a fixed 8 bytes, so fields the format leaves out get the fillers 0,
	// 255 and 255, which ParseMinutiaV3 insists on.
	if (layout.majorVersion == 3)
	{
		// X = 100 with type 1 gives 100 + 16384 = 16484.
		writer.U16(m.X | static_cast<NUInt32>(m.Type) << 14);
		writer.U16(m.Y);
		writer.Byte(m.Direction);
		writer.Byte(format & NFMF_HAS_QUALITY ? m.Quality : 0);
		writer.Byte(format & NFMF_HAS_CURVATURE ? m.Curvature : 255);
		writer.Byte(format & NFMF_HAS_G ? m.G : 255);
		return;
	}
	// The version 2 reader refuses type 3, so it is written as 0 and the distinction is lost.
	NUInt32 type = m.Type == 3 ? 0 : static_cast<NUInt32>(m.Type);
	// Direction takes bits 0 to 7, type 8 and 9, Y 10 to 20 and X 21 to 31.
	writer.U32(m.Direction | type << 8 | static_cast<NUInt32>(m.Y) << 10 | static_cast<NUInt32>(m.X) << 21);
	// Left-out fields take no bytes here, and ParseMinutiaV2 relies on this order.
	if (format & NFMF_HAS_QUALITY) writer.Byte(m.Quality);
	if (format & NFMF_HAS_CURVATURE) writer.Byte(m.Curvature);
	if (format & NFMF_HAS_G) writer.Byte(m.G);
}

// The checked minutia limits of a parse, from the record and what the read
// left in its stored-form context.
struct ParseLimits
{
	const NFRecordStoredContext &stored;
	bool palm;
	bool allowOutOfBounds;

	// Both limits are inclusive. There is no test for negative values because the parsers take the
	// coordinates from unsigned fields.
	bool Inside(NInt32 x, NInt32 y) const noexcept
	{
		return allowOutOfBounds || (x <= stored.maxX && y <= stored.maxY);
	}
};

// Called after the checks, so a bad stored quality is refused even if the field is to be
// discarded.
void DropDiscarded(NFMinutia &m, const NFRecordStoredContext &stored) noexcept
{
	if (stored.discardQuality) m.Quality = 0;
	if (stored.discardCurvature) m.Curvature = 255;
	if (stored.discardG) m.G = 255;
}

// Reads 8 bytes at p. The minutia is filled before it is checked, so its content means nothing
// after a failure.
NResult ParseMinutiaV3(const NByte *p, const ParseLimits &limits, NFMinutia &m) noexcept
{
	NUInt16 x = LoadU16(p), y = LoadU16(p + 2);
	const NFRecordStoredContext &stored = limits.stored;
	m = NFMinutia{static_cast<NUInt16>(x & coordinateMaskV3), y, static_cast<NFMinutiaType>(x >> 14), p[4], p[5],
		p[6], p[7]};
	// The top two bits of Y must be clear, and a field the record says it does not store must hold
	// its filler.
	bool valid = (y & ~coordinateMaskV3) == 0 && limits.Inside(m.X, m.Y) && m.Quality <= N_BIOMETRIC_QUALITY_MAX
		&& (stored.storedHasQuality || m.Quality == 0) && (stored.storedHasCurvature || m.Curvature == 255)
		&& (stored.storedHasG || m.G == 255);
	// This bound on finger records holds even when out-of-bounds features are allowed.
	if (!limits.palm) valid = valid && m.X <= maxFingerCoordinate && m.Y <= maxFingerCoordinate;
	if (!valid) return StoredMalformed();
	DropDiscarded(m, stored);
	return N_OK;
}

NResult ParseMinutiaV2(const NByte *p, const ParseLimits &limits, bool exchangeTypes, NFMinutia &m) noexcept
{
	const NFRecordStoredContext &stored = limits.stored;
	NUInt32 word = LoadU32(p);
	NUInt32 type = word >> 8 & 3;
	if (type == 3) return StoredMalformed();
	// Swaps types 1 and 2 (3 - 1 = 2, 3 - 2 = 1); type 0 stays, and 3 was refused above.
	if (exchangeTypes && type != 0) type = 3 - type;
	m = NFMinutia{static_cast<NUInt16>(word >> 21), static_cast<NUInt16>(word >> 10 & 0x7FF),
		static_cast<NFMinutiaType>(type), static_cast<NByte>(word), 0, 255, 255};
	// The optional bytes are packed, so the pointer moves just past those present: with quality
	// missing, curvature is the first byte after the word.
	const NByte *pOptional = p + 4;
	if (stored.storedHasQuality) m.Quality = *pOptional++;
	if (stored.storedHasCurvature) m.Curvature = *pOptional++;
	if (stored.storedHasG) m.G = *pOptional++;
	if (m.Quality > N_BIOMETRIC_QUALITY_MAX || !limits.Inside(m.X, m.Y)) return StoredMalformed();
	DropDiscarded(m, stored);
	return N_OK;
}

// Does not check for room; ReadNeighborPart has made sure of the bytes beforehand.
NResult ReadIndex(StoredReader &reader, bool wide, NInt32 count, NInt32 *pIndex) noexcept
{
	NUInt32 raw = wide ? reader.U16() : reader.Byte();
	if (raw == (wide ? 0xFFFFu : 0xFFu))
	{
		*pIndex = emptyIndex;
		return N_OK;
	}
	// An index must name a minutia of this sub-record: with 10 minutiae, 0 to 9 pass and 10 is
	// malformed.
	if (raw >= static_cast<NUInt32>(count)) return StoredMalformed();
	*pIndex = static_cast<NInt32>(raw);
	return N_OK;
}

// A nibble of 14 reads back as 14, although it may have stood for more.
NByte RidgeFromNibble(NUInt32 nibble) noexcept
{
	return nibble == unknownNibble ? unknownRidgeCount : static_cast<NByte>(nibble);
}

// Reads a neighbour part of a known type into the cleared entries; the
// stored size must be exactly what the entries take.
NResult ReadNeighborPart(NFSubRecordData &subRecord, const NByte *pPart, NSizeType partSize, NInt32 type, bool wide,
	bool roundUp) noexcept
{
	StoredReader reader{pPart, partSize, 0};
	const NInt32 count = subRecord.minutiae.count;
	NUInt64 expected = 0;
	// Fixed forms have a size known from the count, so this one comparison covers every read in
	// the loop below.
	if (type != nfrctAnyNeighborsWithIndexes)
	{
		expected = EntrySize(type, wide, 0) * static_cast<NUInt64>(count);
		if (roundUp) expected = RoundUp4(expected);
		if (expected != partSize) return StoredMalformed();
	}
	for (NInt32 i = 0; i < count && type != nfrctNone; ++i)
	{
		NFMinutiaNeighbors &entry = EntriesOf(subRecord)[i];
		NInt32 slots = FixedSlots(type);
		if (type == nfrctAnyNeighborsWithIndexes)
		{
			// An any-neighbours entry tells its size in its first byte, so room is checked twice:
			// for the count, then for the rest. A compact count of 5 needs 10 - 1 = 9 more bytes.
			if (!reader.Has(wide ? 2 : 1)) return StoredMalformed();
			slots = reader.Byte();
			// The count is limited before it is used to fill slots, which has room for
			// NF_MAX_MINUTIA_NEIGHBOR_COUNT.
			if (slots > NF_MAX_MINUTIA_NEIGHBOR_COUNT || (wide && reader.Byte() != 0)) return StoredMalformed();
			if (!reader.Has(EntrySize(type, wide, slots) - (wide ? 2 : 1))) return StoredMalformed();
		}
		entry.count = slots;
		for (NInt32 k = 0; k < (slots + 1) / 2 * 2; k += 2)
		{
			NInt32 a = emptyIndex, b = emptyIndex;
			if (HasIndexes(type))
			{
				N_CHECK(ReadIndex(reader, wide, count, &a));
				N_CHECK(ReadIndex(reader, wide, count, &b));
			}
			NByte ra, rb;
			if (wide)
			{
				ra = reader.Byte();
				rb = reader.Byte();
			}
			else
			{
				NByte pair = reader.Byte();
				ra = RidgeFromNibble(pair >> 4);
				rb = RidgeFromNibble(pair & 0x0F);
			}
			entry.slots[k] = {a, ra};
			// With an odd count the padding slot is read, and its index checked, but it is not
			// kept.
			if (k + 1 < slots) entry.slots[k + 1] = {b, rb};
		}
	}
	if (type == nfrctAnyNeighborsWithIndexes)
	{
		// The size is known only after the last entry, so the exact match is tested here.
		expected = roundUp ? RoundUp4(reader.position) : reader.position;
		if (expected != partSize) return StoredMalformed();
	}
	return N_OK;
}

// Pointer subtraction, so subRecord must be an element of this record's own array.
int SubRecordIndex(const NFSubRecordData &subRecord, const NFRecordData &record) noexcept
{
	return static_cast<int>(&subRecord - record.subRecords);
}

} // namespace

// Works from the parsed lists, so a pending sub-record has to be parsed first. The refusals before
// the first write leave the writer where it was.
NResult WriteSubRecordBlock(StoredWriter &writer, NFSubRecordData &subRecord, const NFRecordData &record,
	const StoredLayout &layout, bool isMain) noexcept
{
	const NInt count = subRecord.minutiae.count;
	const NInt limit = layout.palm ? NFR_MAX_PALM_MINUTIA_COUNT : NFR_MAX_FINGER_MINUTIA_COUNT;
	if (count > limit) return NSetError(N_E_ARGUMENT, "hSubRecord is invalid");
	// Version 2 stores the count in one byte, and the neighbour entries run parallel to the
	// minutiae.
	if ((layout.majorVersion == 2 && count > 255) || subRecord.neighbors.count != count) return NSetError(N_E_ARGUMENT);
	for (NInt i = 0; i < count; ++i) N_CHECK(CheckWrittenMinutia(record, MinutiaeOf(subRecord)[i]));
	const NUInt64 partSize = NeighborPartSize(subRecord, layout);
	const NSizeType start = writer.position;
	NUInt64 blockSize = 0;
	if (layout.majorVersion == 3)
	{
		// Ten finger minutiae with four plain neighbours take 12 + 80 + 20 = 112 bytes.
		blockSize = headerSizeV3 + 8 * static_cast<NUInt64>(count) + partSize;
		if (blockSize > 0xFFFFFFFFu) return NSetError(N_E_ARGUMENT);
		writer.U32(static_cast<NUInt32>(blockSize));
		writer.Byte(headerSizeV3);
		writer.Byte(subRecord.quality);
		writer.U16(static_cast<NUInt32>(count));
		writer.U32(static_cast<NUInt32>(partSize));
	}
	else
	{
		// Two bytes for the part size, two for quality and count, and two more in the main block
		// for minutia size and ridge-counts type.
		blockSize = 2 + (isMain ? 4 : 2) + static_cast<NUInt64>(MinutiaSizeV2(layout.minutiaFormat)) * count + partSize;
		writer.Byte(subRecord.quality);
		writer.Byte(static_cast<NUInt32>(count));
		if (isMain) writer.Byte(static_cast<NUInt32>(MinutiaSizeV2(layout.minutiaFormat)));
	}
	for (NInt i = 0; i < count; ++i) WriteMinutia(writer, MinutiaeOf(subRecord)[i], layout);
	if (layout.majorVersion == 2)
	{
		if (isMain) writer.Byte(static_cast<NUInt32>(layout.ridgeCountsType));
		// At most 255 compact entries of 25 bytes make 6375, which fits 16 bits.
		writer.U16(static_cast<NUInt32>(partSize));
	}
	WriteNeighborPart(writer, subRecord, layout, partSize);
	// Catches a writing loop that no longer agrees with EntrySize or MinutiaSizeV2.
	if (writer.position - start != blockSize) return NSetError(N_E_FAILED);
	return N_OK;
}

// Checks sizes alone; the minutiae and neighbours themselves are not looked at until the parse.
NResult ReadSubRecordBlockV3(StoredReader &reader, bool palm, NFSubRecordData *pSubRecord) noexcept
{
	if (!reader.Has(headerSizeV3)) return StoredMalformed("Invalid stored NFRecord size: no space for NFSubRecord header");
	const NByte *p = reader.Here();
	NUInt32 blockSize = LoadU32(p);
	NByte headerSize = p[4];
	NUInt32 count = LoadU16(p + 6);
	NUInt32 partSize = LoadU32(p + 8);
	// A header longer than 12 bytes is accepted, and the minutiae start after its stated size.
	if (headerSize < headerSizeV3) return StoredMalformed("NFSubRecord stored header size is less than minimal possible value");
	if (blockSize < headerSize) return StoredMalformed("NFSubRecord stored size is less than expected");
	if (!reader.Has(blockSize)) return StoredMalformed("Invalid stored NFRecord size: no space for NFSubRecord");
	if (!palm && count > NFR_MAX_FINGER_MINUTIA_COUNT)
		return StoredMalformed("Finger NFSubRecord has more than NFR_MAX_FINGER_MINUTIA_COUNT minutiae");
	NUInt64 minutiaBytes = 8 * static_cast<NUInt64>(count);
	// The sums are in 64 bits, so large stored sizes cannot wrap round and pass.
	if (headerSize + minutiaBytes > blockSize) return StoredMalformed("Invalid stored NFSubRecord size: no space for minutiae");
	if (headerSize + minutiaBytes + partSize > blockSize)
		return StoredMalformed("Invalid stored NFSubRecord size: no space for ridge counts");
	if (pSubRecord)
	{
		pSubRecord->parsed = NFalse;
		pSubRecord->pendingQuality = p[5];
		pSubRecord->pendingCount = static_cast<NUInt16>(count);
		pSubRecord->pendingNeighborSize = static_cast<NInt32>(partSize);
		pSubRecord->pPendingMinutiae = p + headerSize;
		pSubRecord->pPendingNeighbors = p + headerSize + minutiaBytes;
	}
	// Goes by the stated block size, so spare bytes after the neighbour part are passed over.
	reader.Skip(blockSize);
	return N_OK;
}

NResult ReadSubRecordBodyV2(StoredReader &reader, NByte quality, NInt32 count, NInt32 minutiaSize, bool isMain,
	NInt32 *pStoredRidgeCountsType, NFSubRecordData &subRecord) noexcept
{
	NUInt64 minutiaBytes = static_cast<NUInt64>(minutiaSize) * count;
	// Two bytes of part size follow the minutiae, and in the main block one byte of ridge-counts
	// type before them.
	if (!reader.Has(minutiaBytes + (isMain ? 3 : 2))) return StoredMalformed("Invalid stored NFRecord size: no space for minutiae");
	const NByte *pMinutiae = reader.Here();
	reader.Skip(static_cast<NSizeType>(minutiaBytes));
	if (isMain) *pStoredRidgeCountsType = reader.Byte();
	NUInt32 partSize = reader.U16();
	if (!reader.Has(partSize)) return StoredMalformed("Invalid stored NFRecord size: no space for ridge counts");
	subRecord.parsed = NFalse;
	subRecord.pendingQuality = quality;
	subRecord.pendingCount = static_cast<NUInt16>(count);
	subRecord.pendingNeighborSize = static_cast<NInt32>(partSize);
	subRecord.pPendingMinutiae = pMinutiae;
	subRecord.pPendingNeighbors = reader.Here();
	reader.Skip(partSize);
	return N_OK;
}

// The pending pointers and the parsed flag change last, so after a failure the sub-record is still
// pending and can be parsed again.
NResult ParseStoredSubRecord(NFSubRecordData &subRecord, const NFRecordData &record) noexcept
{
	const NFRecordStoredContext &stored = record.stored;
	const NInt32 count = subRecord.pendingCount;
	subRecord.minutiae.count = subRecord.neighbors.count = 0;
	N_CHECK(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), count));
	N_CHECK(NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), count));
	subRecord.quality = subRecord.pendingQuality;
	const bool palm = IsPalmRecord(record);
	const ParseLimits limits{stored, palm, (record.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) != 0};
	const int index = SubRecordIndex(subRecord, record);
	// Up to version 2.2, sub-records 1, 3 and 5 have minutia types 1 and 2 stored the other way
	// round.
	const bool exchangeTypes = stored.majorVersion == 2 && stored.minorVersion <= 2 && (index == 1 || index == 3 || index == 5);
	const NInt32 minutiaSize = stored.majorVersion == 3 ? 8 : stored.storedMinutiaSize;
	for (NInt32 i = 0; i < count; ++i)
	{
		const NByte *p = subRecord.pPendingMinutiae + static_cast<NSizeType>(i) * minutiaSize;
		N_CHECK(stored.majorVersion == 3 ? ParseMinutiaV3(p, limits, MinutiaeOf(subRecord)[i])
										 : ParseMinutiaV2(p, limits, exchangeTypes, MinutiaeOf(subRecord)[i]));
		// ReadNeighborPart sets just the slots in use and expects the others cleared.
		ClearEntry(EntriesOf(subRecord)[i]);
	}
	NInt32 type = stored.storedRidgeCountsType;
	// Skipped or unrecognised ridge counts are not an error: the bytes stay unread and the entries
	// stay empty.
	const bool skipped = stored.skippedRidgeCounts || !IsRidgeCountsType(type);
	if (skipped) type = nfrctNone;
	const bool wide = stored.majorVersion == 3 && palm;
	if (!skipped)
		N_CHECK(ReadNeighborPart(subRecord, subRecord.pPendingNeighbors, static_cast<NSizeType>(subRecord.pendingNeighborSize),
		type, wide, stored.majorVersion == 3));
	subRecord.ridgeCountsType = type;
	// With no ridge counts there are no neighbours to wait for; entries just read are left marked
	// as not yet valid.
	subRecord.neighborsValid = type == nfrctNone ? NTrue : NFalse;
	subRecord.parsed = NTrue;
	subRecord.pPendingMinutiae = subRecord.pPendingNeighbors = nullptr;
	return N_OK;
}

}
