/*
 * Converts records to and from their stored bytes in versions 2 and 3. Saving checks the record,
 * runs WriteRecord once without a buffer to learn the size and, if a buffer is given, a second
 * time to fill it. Reading resets the record, picks the reader from the signature and the major
 * version, and checks the header before any field is set. The two versions order their parts
 * differently: version 2 puts points and grid before the optional sub-records, version 3 puts the
 * points last and stores no grid. A read that fails leaves an empty record.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>

#include "record/BlockOrientationCode.h"
#include "record/RecordInternal.h"
#include "record/StoredSubRecord.h"

#include <bit>
#include <cstring>
#include <vector>

// Stored records of versions 2 and 3: one walk writes or measures a record,
// one reader per version checks every count against the bytes present
// before it reads or allocates.

using namespace Biometrics;

namespace
{

// The version sits in the top four bits of the flags: 0x30000000 shifted by 28 gives 3.
constexpr NUInt32 versionShift = 28;
constexpr NUInt32 maxSizeV2 = 0xFFFF;
// A stored side is one less than the real one, so 127 stands for 128 blocks.
constexpr NInt32 maxStoredBoSide = 127;

// ---- writing

NByte ImpressionNibble(NInt32 impressionType) noexcept
{
	// The packed version 2 byte has four bits for the impression type, so only 0 to 9 fit as they
	// are. Higher types are replaced by a low one, such as 24 by 9; the full value follows in a
	// header byte of its own, which ReadV2 prefers from minor version 4 on.
	if (impressionType >= 0 && impressionType <= 9) return static_cast<NByte>(impressionType);
	switch (impressionType)
	{
	case 21: case 23: case 25: case 27: return 1;
	case 24: case 26: return 9;
	default: return 0;
	}
}

NResult CheckContent(const NFRecordData &record) noexcept
{
	const auto impression = static_cast<NFImpressionType>(record.impressionType);
	const auto position = static_cast<NFPosition>(record.position);
	const bool palm = IsPalmRecord(record);
	// Applies the rules the readers check in a header, so that a saved record is not refused for
	// its header fields when it is read back.
	bool valid = (NFImpressionTypeIsValidFinger(impression) || NFImpressionTypeIsValidPalm(impression))
		&& (NFPositionIsSingleFinger(position) || NFPositionIsPalm(position))
		&& NFPositionIsCompatibleWithImpressionType(position, impression) && PatternClassValid(palm, record.patternClass)
		&& PresenceFitsProductType(record.cbeffProductType, record.subRecordPresence)
		&& static_cast<NUInt32>(record.minutiaFormat) < 8 && IsRidgeCountsType(record.ridgeCountsType);
	return valid ? N_OK : NSetError(N_E_ARGUMENT);
}

template <typename TPoint>
NResult CheckWrittenPoints(const NFRecordData &record, const NList &list, NInt limit) noexcept
{
	// The count is tested before the walk, so a list over the limit fails without a look at its
	// points.
	if (list.count > limit) return NSetError(N_E_ARGUMENT);
	for (NInt i = 0; i < list.count; ++i)
		if (!PointValid(record, static_cast<const TPoint *>(list.items)[i])) return NSetError(N_E_ARGUMENT);
	return N_OK;
}

NUInt32 PointWord(NUInt32 x, NUInt32 y) noexcept
{
	// Gives x the top 11 bits and y the 11 below, leaving the low ten bits for direction or
	// presence. For x = 3 and y = 5 this is 6291456 + 5120 = 6296576. Neither value is masked
	// here, so a coordinate above 2047 would spill over.
	return y << 10 | x << 21;
}

NByte DirectionByte(NInt32 direction) noexcept
{
	// 255 is also a real direction, so this byte alone cannot tell a missing one; the writers set
	// a separate presence bit for each direction.
	return direction == -1 ? 255 : static_cast<NByte>(direction);
}

// What one save writes once the flags are applied. The record itself keeps its format and ridge
// count type.
struct SaveRequest
{
	StoredLayout layout;
	bool singularPoints;
	bool blockOrientations;
};

template <typename TPoint>
const TPoint *PointsOf(const NList &list) noexcept
{
	return static_cast<const TPoint *>(list.items);
}

// Writes (or measures) the whole record; the grid code is made by the
// caller once.
NResult WriteRecord(StoredWriter &writer, NFRecordData &record, const SaveRequest &request,
	const std::vector<NByte> &gridCode, NUInt64 totalSize) noexcept
{
	const StoredLayout &layout = request.layout;
	// Skipped points are still written as counts of zero, since the readers expect the count bytes
	// in either case.
	const NInt cores = request.singularPoints ? record.cores.count : 0;
	const NInt deltas = request.singularPoints ? record.deltas.count : 0;
	const NInt doubleCores = request.singularPoints ? record.doubleCores.count : 0;
	writer.Bytes(storedSignature, 3);
	if (layout.majorVersion == 3)
	{
		writer.Byte(0x30);
		// The measuring pass hands in 0 here, which does no harm: without a buffer the writer only
		// counts bytes, and the field has four bytes whatever its value.
		writer.U32(static_cast<NUInt32>(totalSize));
		writer.U16(storedHeaderSizeV3);
		writer.Byte(static_cast<NUInt32>(record.impressionType));
		writer.Byte(static_cast<NUInt32>(record.position));
		for (NUInt16 value : {record.width, record.height, record.horzResolution, record.vertResolution}) writer.U16(value);
		writer.Byte(static_cast<NUInt32>(record.patternClass));
		writer.Byte(record.quality);
		writer.Byte(record.g);
		writer.Byte(record.subRecordPresence);
		writer.U16(record.cbeffProductType);
		writer.Byte(static_cast<NUInt32>(layout.minutiaFormat));
		writer.Byte(static_cast<NUInt32>(layout.ridgeCountsType));
		writer.Byte(static_cast<NUInt32>(cores));
		writer.Byte(static_cast<NUInt32>(deltas));
		writer.Byte(static_cast<NUInt32>(doubleCores));
		// Completes the 32 header bytes. ReadV3 refuses a record in which this byte is not zero.
		writer.Byte(0);
		N_CHECK(WriteSubRecordBlock(writer, record.subRecords[0], record, layout, true));
		// The blocks carry no index of their own. Their order and the presence byte in the header
		// tell the reader which sub-record comes next.
		for (int i = 1; i < NFR_SUB_RECORD_COUNT; ++i)
			if (record.subRecordPresence & (1 << (i - 1)))
				N_CHECK(WriteSubRecordBlock(writer, record.subRecords[i], record, layout, false));
		for (NInt i = 0; i < cores; ++i)
		{
			const NFCore &c = PointsOf<NFCore>(record.cores)[i];
			// The top bit of x says that a direction exists. With x = 100, direction 255 is stored
			// as 0x8064 and no direction as 0x0064, while the direction byte is 255 in both cases.
			// The padding brings each core to 8 bytes.
			writer.U16(c.X | (c.Direction != -1 ? 0x8000u : 0));
			writer.U16(c.Y);
			writer.Byte(DirectionByte(c.Direction));
			writer.Zeros(3);
		}
		for (NInt i = 0; i < deltas; ++i)
		{
			const NFDelta &d = PointsOf<NFDelta>(record.deltas)[i];
			// Three presence bits are needed and x has room for two above its 14 bits, so the
			// third goes into the top of y.
			writer.U16(d.X | (d.Direction1 != -1 ? 0x8000u : 0) | (d.Direction2 != -1 ? 0x4000u : 0));
			writer.U16(d.Y | (d.Direction3 != -1 ? 0x8000u : 0));
			writer.Byte(DirectionByte(d.Direction1));
			writer.Byte(DirectionByte(d.Direction2));
			writer.Byte(DirectionByte(d.Direction3));
			writer.Byte(0);
		}
		for (NInt i = 0; i < doubleCores; ++i)
		{
			// Double cores have no direction and take 4 bytes, where cores and deltas take 8.
			// ReadV3 computes the space for the points from these sizes.
			writer.U16(PointsOf<NFDoubleCore>(record.doubleCores)[i].X);
			writer.U16(PointsOf<NFDoubleCore>(record.doubleCores)[i].Y);
		}
		return N_OK;
	}
	writer.Byte(0x24);
	writer.U16(static_cast<NUInt32>(totalSize));
	writer.Byte(storedHeaderSizeV24);
	for (NUInt16 value : {record.width, record.height, record.horzResolution, record.vertResolution}) writer.U16(value);
	writer.Byte(static_cast<NUInt32>(record.position));
	// The packed byte is written along with the two full bytes further down because ReadV2 checks
	// it for every minor version.
	writer.Byte(static_cast<NUInt32>(ImpressionNibble(record.impressionType) << 4 | (record.patternClass & 0x0F)));
	writer.Byte(record.quality);
	writer.Byte(record.g);
	writer.U16(record.cbeffProductType);
	writer.Byte(record.subRecordPresence);
	writer.Byte(static_cast<NUInt32>(record.impressionType));
	writer.Byte(static_cast<NUInt32>(record.patternClass));
	// The format byte comes after the 24 header bytes and is not counted in the header size;
	// ReadV2 takes it as the first byte behind the header.
	writer.Byte(static_cast<NUInt32>(layout.minutiaFormat));
	N_CHECK(WriteSubRecordBlock(writer, record.subRecords[0], record, layout, true));
	writer.Byte(static_cast<NUInt32>(cores));
	// Each point block names its entry size, which the reader uses as the step from one entry to
	// the next.
	writer.Byte(4);
	for (NInt i = 0; i < cores; ++i)
	{
		const NFCore &c = PointsOf<NFCore>(record.cores)[i];
		// Bit 8 marks a direction as present, which keeps direction 0 apart from none: 90 becomes
		// 0x15A, and -1 becomes 0.
		NUInt32 direction = c.Direction == -1 ? 0 : (static_cast<NUInt32>(c.Direction) | 0x100);
		writer.U32(direction | PointWord(c.X, c.Y));
	}
	writer.Byte(static_cast<NUInt32>(deltas));
	writer.Byte(7);
	for (NInt i = 0; i < deltas; ++i)
	{
		const NFDelta &d = PointsOf<NFDelta>(record.deltas)[i];
		// One bit for each direction, in the low end of the word. Directions 10, -1 and 30 give 5,
		// followed by the bytes 10, 255 and 30, which makes 7 bytes an entry.
		NUInt32 present = (d.Direction1 != -1 ? 1 : 0) | (d.Direction2 != -1 ? 2 : 0) | (d.Direction3 != -1 ? 4 : 0);
		writer.U32(present | PointWord(d.X, d.Y));
		writer.Byte(DirectionByte(d.Direction1));
		writer.Byte(DirectionByte(d.Direction2));
		writer.Byte(DirectionByte(d.Direction3));
	}
	writer.Byte(static_cast<NUInt32>(doubleCores));
	writer.Byte(4);
	for (NInt i = 0; i < doubleCores; ++i)
	{
		const NFDoubleCore &d = PointsOf<NFDoubleCore>(record.doubleCores)[i];
		writer.U32(PointWord(d.X, d.Y));
	}
	// Without a grid the length is 0 and no bytes follow, which the reader takes as no grid.
	writer.U16(static_cast<NUInt32>(gridCode.size()));
	writer.Bytes(gridCode.data(), gridCode.size());
	for (int i = 1; i < NFR_SUB_RECORD_COUNT; ++i)
		if (record.subRecordPresence & (1 << (i - 1)))
			N_CHECK(WriteSubRecordBlock(writer, record.subRecords[i], record, layout, false));
	return N_OK;
}

NResult SaveRecord(NFRecordData &record, NByte *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	N_CHECK(CheckContent(record));
	// Sub-records still pending are parsed before anything is measured, so that both passes see
	// the same content.
	N_CHECK(UpdateRecord(record));
	const bool palm = IsPalmRecord(record);
	NInt32 version = static_cast<NInt32>(flags >> versionShift);
	// Without a version in the flags the record's kind decides, as version 2 cannot hold palms.
	if (version == 0) version = palm ? 3 : 2;
	if (version != 2 && version != 3) return NSetError(N_E_ARGUMENT, "flags specifies unknown version");
	if (version == 2 && palm) return NSetError(N_E_INVALID_OPERATION, "Can not save palmprint NFRecord in V2 format");
	// The dropped format bits and ridge counts are taken out of the request and not out of the
	// record. A grid is asked for only in version 2, since the version 3 branch of WriteRecord has
	// no place for one.
	SaveRequest request{{version, palm, flags & NFR_SKIP_RIDGE_COUNTS ? nfrctNone : record.ridgeCountsType,
							record.minutiaFormat & ~DroppedFormatBits(flags)},
		(flags & NFR_SKIP_SINGULAR_POINTS) == 0, version == 2 && (flags & NFR_SAVE_BLOCKED_ORIENTS) != 0};
	const NInt pointLimit = version == 2 || !palm ? NFR_MAX_FINGER_CORE_COUNT : NFR_MAX_PALM_CORE_COUNT;
	if (request.singularPoints)
	{
		N_CHECK(CheckWrittenPoints<NFCore>(record, record.cores, pointLimit));
		N_CHECK(CheckWrittenPoints<NFDelta>(record, record.deltas, pointLimit));
		N_CHECK(CheckWrittenPoints<NFDoubleCore>(record, record.doubleCores, pointLimit));
	}
	std::vector<NByte> gridCode;
	if (request.blockOrientations) gridCode = EncodeGrid(record);
	// Walks the same code as the real write, so the size cannot drift away from the layout.
	StoredWriter measure{nullptr, 0};
	N_CHECK(WriteRecord(measure, record, request, gridCode, 0));
	const NUInt64 size = measure.position;
	// The version 2 size field has 16 bits: a larger record cannot be stored.
	if (version == 2 && size > maxSizeV2) return NSetError(N_E_ARGUMENT);
	*pSize = static_cast<NSizeType>(size);
	// The size is already given at this point. A call without a buffer ends here, and a caller
	// whose buffer is too small still learns how much is needed.
	if (!pBuffer) return N_OK;
	if (bufferSize < size) return NSetError(N_E_ARGUMENT);
	StoredWriter writer{pBuffer, 0};
	N_CHECK(WriteRecord(writer, record, request, gridCode, size));
	// The header already carries the measured size, so a second pass of another length would make
	// the stored record contradict itself.
	if (writer.position != size) return NSetError(N_E_FAILED);
	return N_OK;
}

} // namespace

std::vector<NByte> Biometrics::EncodeGrid(const NFRecordData &record)
{
	std::vector<NByte> code;
	if (record.boWidth * record.boHeight == 0) return code;
	// Reserves one byte for each block and two for the sides, then cuts the code to the length the
	// encoder reports. A grid of 32 by 32 starts with 1026 bytes.
	code.resize(static_cast<NSizeType>(record.boWidth) * record.boHeight + 2);
	NInt32 length = 0;
	NFBlockOrientationsEncode(record.boWidth, record.boHeight, record.blockOrientations, code.data(), &length);
	code.resize(static_cast<NSizeType>(length));
	return code;
}

namespace
{

// ---- reading

NInt32 MaxCoordinate(NUInt16 size, NUInt16 resolution) noexcept
{
	// Finds the largest coordinate, in units of 1/500 of the resolution's length unit, whose
	// rounded pixel still lies inside the image. For 1000 pixels at a resolution of 1000 the start
	// is 500, which maps to pixel 1000 and is outside; 499 maps to 998 and is the result. The
	// resolution must not be zero, which the readers check beforehand.
	NInt64 x = static_cast<NInt64>(size) * 500 / resolution;
	while (x > 0 && (2 * static_cast<NInt64>(resolution) * x + 500) / 1000 >= size) --x;
	return static_cast<NInt32>(x);
}

// Keeps what a sub-record needs to be parsed later, when the header is no longer at hand. Width,
// height and resolutions must be set in the record before the call, because the coordinate limits
// come from them.
void SetStoredContext(NFRecordData &record, NInt32 major, NInt32 minor, NInt32 storedFormat, NUInt32 flags) noexcept
{
	NFRecordStoredContext &stored = record.stored;
	stored.majorVersion = major;
	stored.minorVersion = minor;
	stored.maxX = MaxCoordinate(record.width, record.horzResolution);
	stored.maxY = MaxCoordinate(record.height, record.vertResolution);
	// Taken from the format as stored and not from the reduced one: values that the flags discard
	// still occupy bytes in each entry.
	stored.requiredMinutiaSize = MinutiaSizeV2(storedFormat);
	stored.storedHasQuality = (storedFormat & NFMF_HAS_QUALITY) != 0;
	stored.storedHasCurvature = (storedFormat & NFMF_HAS_CURVATURE) != 0;
	stored.storedHasG = (storedFormat & NFMF_HAS_G) != 0;
	stored.discardQuality = (flags & NFR_SKIP_QUALITIES) != 0;
	stored.discardCurvature = (flags & NFR_SKIP_CURVATURES) != 0;
	stored.discardG = (flags & NFR_SKIP_GS) != 0;
	stored.skippedRidgeCounts = (flags & NFR_SKIP_RIDGE_COUNTS) != 0;
	record.minutiaFormat = storedFormat & ~DroppedFormatBits(flags);
}

// Parses a pending sub-record now unless the read defers it.
NResult LoadPending(NFSubRecordData &subRecord, NUInt32 flags) noexcept
{
	if (flags & NFR_DEFER_PARSING) return N_OK;
	return UpdateSubRecord(subRecord);
}

bool InsideStored(const NFRecordData &record, NInt32 x, NInt32 y) noexcept
{
	// Only upper limits are tested, as the callers pass coordinates decoded from unsigned fields.
	return (record.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) != 0
		|| (x <= record.stored.maxX && y <= record.stored.maxY);
}

NInt32 StoredDirection(NByte value, bool present) noexcept
{
	return present ? value : -1;
}

NResult ReadPointsV3(StoredReader &reader, NFRecordData &record, NInt32 cores, NInt32 deltas, NInt32 doubleCores) noexcept
{
	const bool palm = IsPalmRecord(record);
	auto coordinatesValid = [&](NUInt32 x, NUInt32 y) noexcept {
		// Finger records are held to 11 bits for each coordinate even when out-of-bounds features
		// are allowed; palm records may use all 14 stored bits.
		return InsideStored(record, static_cast<NInt32>(x), static_cast<NInt32>(y)) && (palm || (x <= 2047 && y <= 2047));
	};
	// One check covers all three lists, so the cursor reads below need none of their own, and the
	// lists grow only to counts that the bytes present can back.
	if (!reader.Has(8 * static_cast<NUInt64>(cores + deltas) + 4 * static_cast<NUInt64>(doubleCores))) return StoredShort();
	N_CHECK(NListSetCount(&record.cores, sizeof(NFCore), cores));
	N_CHECK(NListSetCount(&record.deltas, sizeof(NFDelta), deltas));
	N_CHECK(NListSetCount(&record.doubleCores, sizeof(NFDoubleCore), doubleCores));
	for (NInt32 i = 0; i < cores; ++i)
	{
		NUInt16 x = reader.U16(), y = reader.U16();
		NByte direction = reader.Byte();
		// Reading stops at the first byte that is not zero, which leaves the cursor inside the
		// entry. That does not matter, because such an entry ends the read.
		bool zeros = reader.Byte() == 0 && reader.Byte() == 0 && reader.Byte() == 0;
		bool present = (x & 0x8000) != 0;
		NUInt32 cx = x & 0x3FFF;
		// The unused bits must be clear, and a core without a direction must hold 255 in its
		// direction byte, as the writer stores it.
		if ((x & 0x4000) || (y & 0xC000) || !zeros || (!present && direction != 255) || !coordinatesValid(cx, y))
			return StoredMalformed();
		static_cast<NFCore *>(record.cores.items)[i] = {static_cast<NUInt16>(cx), y, StoredDirection(direction, present)};
	}
	for (NInt32 i = 0; i < deltas; ++i)
	{
		NUInt16 x = reader.U16(), y = reader.U16();
		NByte d1 = reader.Byte(), d2 = reader.Byte(), d3 = reader.Byte();
		bool zero = reader.Byte() == 0;
		// Undoes the writer's packing: the first two presence bits come from the top of x and the
		// third from the top of y. Bit 14 of y is unused and has to be clear.
		bool p1 = (x & 0x8000) != 0, p2 = (x & 0x4000) != 0, p3 = (y & 0x8000) != 0;
		NUInt32 cx = x & 0x3FFF, cy = y & 0x3FFF;
		if ((y & 0x4000) || !zero || (!p1 && d1 != 255) || (!p2 && d2 != 255) || (!p3 && d3 != 255)
			|| !coordinatesValid(cx, cy))
			return StoredMalformed();
		static_cast<NFDelta *>(record.deltas.items)[i] = {static_cast<NUInt16>(cx), static_cast<NUInt16>(cy),
			StoredDirection(d1, p1), StoredDirection(d2, p2), StoredDirection(d3, p3)};
	}
	for (NInt32 i = 0; i < doubleCores; ++i)
	{
		NUInt16 x = reader.U16(), y = reader.U16();
		if ((x & 0xC000) || (y & 0xC000) || !coordinatesValid(x, y)) return StoredMalformed();
		static_cast<NFDoubleCore *>(record.doubleCores.items)[i] = {x, y};
	}
	return N_OK;
}

NResult ReadV3(NFRecordData &record, const NByte *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	const NByte *p = pBuffer;
	// ReadRecord has made sure of 19 bytes, enough for this field. The two size checks that follow
	// make the whole 32-byte header readable.
	NUInt16 headerSize = LoadU16(p + 8);
	if (headerSize < storedHeaderSizeV3) return StoredMalformed("NFRecord stored header size is less than minimal possible value");
	if (headerSize > bufferSize) return StoredShort();
	const auto impression = static_cast<NFImpressionType>(p[10]);
	const auto position = static_cast<NFPosition>(p[11]);
	if (!NFImpressionTypeIsValidFinger(impression) && !NFImpressionTypeIsValidPalm(impression)) return StoredMalformed();
	const bool palm = NFImpressionTypeIsPalm(impression) != NFalse;
	if (!(NFPositionIsSingleFinger(position) || NFPositionIsPalm(position))
		|| !NFPositionIsCompatibleWithImpressionType(position, impression))
		return StoredMalformed();
	NUInt16 sizes[4] = {LoadU16(p + 12), LoadU16(p + 14), LoadU16(p + 16), LoadU16(p + 18)};
	// A resolution of zero would later be a divisor in MaxCoordinate.
	for (NUInt16 value : sizes)
		if (value == 0) return StoredMalformed();
	NUInt16 product = LoadU16(p + 24);
	if (!PatternClassValid(palm, p[20]) || !PresenceFitsProductType(product, p[23]) || p[26] >= 8) return StoredMalformed();
	NInt32 cores = p[28], deltas = p[29], doubleCores = p[30];
	// The finger limits apply to finger records only. For palms the bounds are the one-byte counts
	// and the size checks below.
	if (!palm && cores > NFR_MAX_FINGER_CORE_COUNT) return StoredMalformed("Finger NFRecord has more than NFR_MAX_FINGER_CORE_COUNT cores");
	if (!palm && deltas > NFR_MAX_FINGER_DELTA_COUNT)
		return StoredMalformed("Finger NFRecord has more than NFR_MAX_FINGER_DELTA_COUNT deltas");
	if (!palm && doubleCores > NFR_MAX_FINGER_DOUBLE_CORE_COUNT)
		return StoredMalformed("Finger NFRecord has more than NFR_MAX_FINGER_DOUBLE_CORE_COUNT double cores");
	if (p[31] != 0) return StoredMalformed();
	NUInt32 total = LoadU32(p + 4);
	// Two cores, one delta and one double core behind a 32-byte header need at least 32 + 24 + 4 =
	// 60 bytes. This check also keeps the subtraction of the point bytes further down from
	// wrapping around.
	if (total < headerSize + 8u * static_cast<NUInt32>(cores + deltas) + 4u * static_cast<NUInt32>(doubleCores))
		return StoredMalformed("NFRecord stored size is less than expected");
	if (total > bufferSize) return StoredShort();

	// From here on the record changes; the header has passed its checks by now.
	record.impressionType = impression;
	record.position = position;
	record.width = sizes[0];
	record.height = sizes[1];
	record.horzResolution = sizes[2];
	record.vertResolution = sizes[3];
	record.patternClass = p[20];
	record.quality = p[21];
	record.g = p[22];
	record.subRecordPresence = p[23];
	record.cbeffProductType = product;
	NInt32 storedType = p[27];
	// An unknown type is not an error: the record gets none, while the stored context below keeps
	// the raw value.
	record.ridgeCountsType = IsRidgeCountsType(storedType) ? storedType : nfrctNone;
	SetStoredContext(record, 3, p[3] & 0x0F, p[26], flags);
	record.stored.storedRidgeCountsType = storedType;
	for (NFSubRecordData &subRecord : record.subRecords) subRecord.ridgeCountsType = nfrctNone;

	// The points follow the sub-records: their bytes are kept out of reach
	// of the blocks.
	const NSizeType pointBytes = 8 * static_cast<NSizeType>(cores + deltas) + 4 * static_cast<NSizeType>(doubleCores);
	// Starts behind the header size as stored, so a header longer than 32 bytes is stepped over.
	StoredReader reader{p, total - pointBytes, headerSize};
	const bool mainOnly = (flags & NFR_MAIN_SUB_RECORD_ONLY) != 0;
	const bool skipPoints = (flags & NFR_SKIP_SINGULAR_POINTS) != 0;
	N_CHECK(ReadSubRecordBlockV3(reader, palm, &record.subRecords[0]));
	N_CHECK(LoadPending(record.subRecords[0], flags));
	*pSize = total;
	// The points start where the last block ends, so the optional blocks are walked even for the
	// main sub-record alone, with a null target. Only when the points are unwanted too can the
	// walk be left out.
	if (!(mainOnly && skipPoints))
	{
		for (int i = 1; i < NFR_SUB_RECORD_COUNT; ++i)
		{
			if (!(record.subRecordPresence & (1 << (i - 1)))) continue;
			N_CHECK(ReadSubRecordBlockV3(reader, palm, mainOnly ? nullptr : &record.subRecords[i]));
			if (!mainOnly) N_CHECK(LoadPending(record.subRecords[i], flags));
		}
		if (!skipPoints)
		{
			// A second reader takes over where the blocks ended, this time with the point bytes
			// inside its range.
			StoredReader points{p, total, reader.position};
			N_CHECK(ReadPointsV3(points, record, cores, deltas, doubleCores));
		}
	}
	// Cleared only now because the loop above needs the bits to know which blocks to step over.
	if (mainOnly) record.subRecordPresence = 0;
	return N_OK;
}

struct PointBlockV2
{
	NInt32 count;
	// May exceed the bytes known here; ReadV2 steps by it and ignores the rest of an entry.
	NInt32 entrySize;
	// Points into the caller's buffer and is of use only during the read.
	const NByte *pEntries;
};

NResult ReadPointBlockV2(StoredReader &reader, NInt32 minEntrySize, const char *sizeMessage, const char *spaceMessage,
	PointBlockV2 &block) noexcept
{
	if (!reader.Has(2)) return StoredMalformed(spaceMessage);
	// Only the low four bits count, so a block has at most 15 entries: a byte of 0x12 gives 2.
	block.count = reader.Byte() & 0x0F;
	block.entrySize = reader.Byte();
	if (block.entrySize < minEntrySize) return StoredMalformed(sizeMessage);
	NUInt64 bytes = static_cast<NUInt64>(block.count) * block.entrySize;
	if (!reader.Has(bytes)) return StoredMalformed(spaceMessage);
	block.pEntries = reader.Here();
	// Moves past the entries even if the caller does not want them, as the next part begins right
	// behind.
	reader.Skip(static_cast<NSizeType>(bytes));
	return N_OK;
}

NResult ReadV2(NFRecordData &record, const NByte *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	const NByte *p = pBuffer;
	const NInt32 minor = p[3] & 0x0F;
	const NSizeType headerSize = p[6];
	if (headerSize < storedHeaderSizeV20) return StoredMalformed("NFRecord stored header size is less than minimal possible value");
	// The header grew with the minor version: product type and presence end at byte 21, the full
	// impression type and pattern class at byte 23. These minimums, together with the check
	// against the buffer, make those bytes readable below.
	if (minor >= 1 && minor <= 3 && headerSize < storedHeaderSizeV21)
		return StoredMalformed("NFRecord stored header size is less than needed for V2.1");
	if (minor >= 4 && headerSize < storedHeaderSizeV24) return StoredMalformed("NFRecord stored header size is less than needed for V2.4");
	if (headerSize > bufferSize) return StoredShort();
	NUInt16 sizes[4] = {LoadU16(p + 7), LoadU16(p + 9), LoadU16(p + 11), LoadU16(p + 13)};
	for (NUInt16 value : sizes)
		if (value == 0) return StoredMalformed();
	const auto position = static_cast<NFPosition>(p[15]);
	if (!NFPositionIsSingleFinger(position) || (p[16] >> 4) > 9 || !PatternClassValid(false, p[16] & 0x0F))
		return StoredMalformed();
	// These packed values are final for minor versions below 4; later ones replace them with the
	// full bytes, so a type stored as 9 here may turn out to be 24.
	NInt32 impression = p[16] >> 4, patternClass = p[16] & 0x0F;
	NUInt16 product = 0;
	NByte presence = 0;
	if (minor >= 1)
	{
		product = LoadU16(p + 19);
		presence = p[21];
		if (!PresenceFitsProductType(product, presence)) return StoredMalformed();
	}
	if (minor >= 4)
	{
		impression = p[22];
		patternClass = p[23];
		if (!NFImpressionTypeIsValidFinger(static_cast<NFImpressionType>(impression))
			|| !PatternClassValid(false, patternClass))
			return StoredMalformed();
	}
	// From minor version 2 on each sub-record block has a quality byte, which raises its least
	// size by one.
	const NUInt32 blockMinimum = minor >= 2 ? 4 : 3;
	const NUInt32 total = LoadU16(p + 4);
	// For a 24-byte header and a presence of 0x03 the least size is 24 + 11 + 4 * 3 = 47 bytes. It
	// also makes sure that the format byte behind the header can be read without a check.
	if (total < headerSize + 11 + blockMinimum * (1 + static_cast<NUInt32>(std::popcount(presence))))
		return StoredMalformed("NFRecord stored size is less than expected");
	if (total > bufferSize) return StoredShort();

	record.width = sizes[0];
	record.height = sizes[1];
	record.horzResolution = sizes[2];
	record.vertResolution = sizes[3];
	record.position = position;
	record.impressionType = impression;
	record.patternClass = patternClass;
	record.quality = p[17];
	record.g = p[18];
	record.cbeffProductType = product;
	record.subRecordPresence = presence;

	StoredReader reader{p, total, headerSize};
	const NInt32 storedFormat = reader.Byte() & 7;
	// Must come after the sizes are set and before the first block, whose minutia size is compared
	// with requiredMinutiaSize.
	SetStoredContext(record, 2, minor, storedFormat, flags);
	// Reads the start of a block, with 255 as the quality where the version stores none. Only the
	// main block names a minutia size, and the optional blocks are read with the same one. A
	// larger size than required is accepted.
	auto readBlockStart = [&](bool isMain, NByte *pQuality, NInt32 *pCount) noexcept {
		if (!reader.Has(minor >= 2 ? 2 : 1)) return StoredMalformed("Invalid stored NFRecord size: no space for minutiae");
		*pQuality = minor >= 2 ? reader.Byte() : 255;
		*pCount = reader.Byte();
		if (isMain)
		{
			if (!reader.Has(1)) return StoredMalformed("Invalid stored NFRecord size: no space for minutiae");
			record.stored.storedMinutiaSize = reader.Byte();
			if (record.stored.storedMinutiaSize < record.stored.requiredMinutiaSize)
				return StoredMalformed("NFRecord stored minutia size is less than expected");
		}
		return N_OK;
	};
	NByte quality = 0;
	NInt32 count = 0, storedType = 0;
	N_CHECK(readBlockStart(true, &quality, &count));
	N_CHECK(ReadSubRecordBodyV2(reader, quality, count, record.stored.storedMinutiaSize, true, &storedType,
		record.subRecords[0]));
	record.stored.storedRidgeCountsType = storedType;
	// The skip flag and an unknown stored type both lead to none; the context above still has the
	// type as stored, for parsing the bytes.
	record.ridgeCountsType = (flags & NFR_SKIP_RIDGE_COUNTS) || !IsRidgeCountsType(storedType) ? nfrctNone : storedType;
	N_CHECK(LoadPending(record.subRecords[0], flags));
	*pSize = total;
	const bool mainOnly = (flags & NFR_MAIN_SUB_RECORD_ONLY) != 0;
	const bool skipPoints = (flags & NFR_SKIP_SINGULAR_POINTS) != 0;
	// Can be cleared this early because in version 2 the optional sub-records come last and are
	// not reached in this mode.
	if (mainOnly) record.subRecordPresence = 0;
	if (mainOnly && skipPoints) return N_OK;

	// The three blocks are walked even when points are skipped, since the grid behind them can be
	// found in no other way.
	PointBlockV2 cores{}, deltas{}, doubleCores{};
	N_CHECK(ReadPointBlockV2(reader, 4, "NFRecord stored core size is less than expected",
		"Invalid stored NFRecord size: no space for cores", cores));
	N_CHECK(ReadPointBlockV2(reader, 7, "NFRecord stored delta size is less than expected",
		"Invalid stored NFRecord size: no space for deltas", deltas));
	N_CHECK(ReadPointBlockV2(reader, 4, "NFRecord stored double core size is less than expected",
		"Invalid stored NFRecord size: no space for double cores", doubleCores));
	if (!skipPoints)
	{
		N_CHECK(NListSetCount(&record.cores, sizeof(NFCore), cores.count));
		N_CHECK(NListSetCount(&record.deltas, sizeof(NFDelta), deltas.count));
		N_CHECK(NListSetCount(&record.doubleCores, sizeof(NFDoubleCore), doubleCores.count));
		// The reverse of PointWord. Shifting a 32-bit word by 21 leaves just the 11 bits of x,
		// while y has to be masked to lose them.
		auto x = [](NUInt32 word) noexcept { return static_cast<NUInt16>(word >> 21); };
		auto y = [](NUInt32 word) noexcept { return static_cast<NUInt16>(word >> 10 & 0x7FF); };
		for (NInt32 i = 0; i < cores.count; ++i)
		{
			NUInt32 word = LoadU32(cores.pEntries + static_cast<NSizeType>(i) * cores.entrySize);
			if (!InsideStored(record, x(word), y(word))) return StoredMalformed();
			static_cast<NFCore *>(record.cores.items)[i] = {x(word), y(word),
				StoredDirection(static_cast<NByte>(word), (word & 0x100) != 0)};
		}
		for (NInt32 i = 0; i < deltas.count; ++i)
		{
			const NByte *e = deltas.pEntries + static_cast<NSizeType>(i) * deltas.entrySize;
			NUInt32 word = LoadU32(e);
			if (!InsideStored(record, x(word), y(word))) return StoredMalformed();
			// The entry size was checked to be at least 7, so bytes 4 to 6 belong to this entry. A
			// direction whose bit is clear becomes -1 whatever its byte holds.
			static_cast<NFDelta *>(record.deltas.items)[i] = {x(word), y(word), StoredDirection(e[4], word & 1),
				StoredDirection(e[5], word & 2), StoredDirection(e[6], word & 4)};
		}
		for (NInt32 i = 0; i < doubleCores.count; ++i)
		{
			NUInt32 word = LoadU32(doubleCores.pEntries + static_cast<NSizeType>(i) * doubleCores.entrySize);
			if (!InsideStored(record, x(word), y(word))) return StoredMalformed();
			static_cast<NFDoubleCore *>(record.doubleCores.items)[i] = {x(word), y(word)};
		}
	}
	if (mainOnly) return N_OK;

	if (!reader.Has(2)) return StoredMalformed("Invalid stored NFRecord size: no space for BO");
	NUInt32 codeLength = reader.U16();
	if (!reader.Has(codeLength)) return StoredMalformed("Invalid stored NFRecord size: no space for BO");
	const NByte *pCode = reader.Here();
	reader.Skip(codeLength);
	// A length of 0 means no grid, while 1 cannot hold both side bytes. The sides are checked even
	// if the grid is skipped.
	if (codeLength == 1 || (codeLength >= 2 && (pCode[0] > maxStoredBoSide || pCode[1] > maxStoredBoSide)))
		return StoredMalformed();
	if (codeLength >= 2 && !(flags & NFR_SKIP_BLOCKED_ORIENTS))
	{
		// The size is set before decoding because the decoder works with the record's sides and
		// fills its grid. Stored sides of 15 and 19 give 16 by 20 blocks.
		N_CHECK(SetGridSize(record, pCode[0] + 1, pCode[1] + 1));
		NSizeType used = 0;
		N_CHECK(NFBlockOrientationsDecode(pCode + 2, codeLength - 2, record.boWidth, record.boHeight,
			record.blockOrientations, &used));
		// The code must be used up exactly; bytes left over mean that the sides and the code do
		// not belong together.
		if (used != codeLength - 2) return StoredMalformed();
	}
	for (int i = 1; i < NFR_SUB_RECORD_COUNT; ++i)
	{
		if (!(record.subRecordPresence & (1 << (i - 1)))) continue;
		N_CHECK(readBlockStart(false, &quality, &count));
		N_CHECK(ReadSubRecordBodyV2(reader, quality, count, record.stored.storedMinutiaSize, false, nullptr,
			record.subRecords[i]));
		N_CHECK(LoadPending(record.subRecords[i], flags));
	}
	return N_OK;
}

NResult ReadRecord(NFRecordData &record, const NByte *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	// Empties the record but keeps its kind. A version 3 header may still change the kind
	// afterwards, since it brings its own impression type.
	ResetRecord(record, IsPalmRecord(record));
	// The signature comparison needs three bytes. Anything without the signature is tried as the
	// first layout, which has none.
	if (bufferSize <= 2) return StoredShort();
	if (memcmp(pBuffer, storedSignature, 3) != 0) return ReadRecordV1(record, pBuffer, bufferSize, flags, pSize);
	if (bufferSize < storedHeaderSizeV20) return StoredShort();
	// The high half of the byte is the major version and the low half the minor: 0x24 goes to
	// ReadV2 with minor version 4.
	switch (pBuffer[3] >> 4)
	{
	case 2: return ReadV2(record, pBuffer, bufferSize, flags, pSize);
	case 3: return ReadV3(record, pBuffer, bufferSize, flags, pSize);
	default: return StoredMalformed("Invalid NFRecord major version");
	}
}

NResult ReadInto(NFRecordData &record, const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	// Set first, so that a failed read reports zero bytes used.
	if (pSize) *pSize = 0;
	NSizeType size = 0;
	NResult result = ReadRecord(record, static_cast<const NByte *>(pBuffer), bufferSize, flags, &size);
	if (N_FAILED(result))
	{
		// The readers fill the record step by step, so a late failure would otherwise leave part
		// of the stored content in it.
		ResetRecord(record, IsPalmRecord(record));
		return NPassError(result);
	}
	if (pSize) *pSize = size;
	return N_OK;
}

} // namespace

NResult NFRecordSaveToMemory(HNFRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		N_CHECK_NULL(pSize);
		// A null buffer asks for the size and must come with a buffer size of 0; any other size
		// counts as a forgotten buffer.
		if (!pBuffer && bufferSize != 0) return NSetErrorArgNull("pBuffer");
		return SaveRecord(record, static_cast<NByte *>(pBuffer), bufferSize, flags, pSize);
	});
}

NResult NFRecordGetSize(HNFRecord hRecord, NUInt32 flags, NSizeType *pSize) noexcept
{
	return NFRecordSaveToMemory(hRecord, nullptr, 0, flags, pSize);
}

NResult NFRecordReadFromMemory(HNFRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		N_CHECK_NULL(pBuffer);
		// Only a record in the matching form can be read over in place; others are made anew by
		// NFRecordCreateFromMemory.
		if ((record.header.flags & NFR_MATCHING_FORM) == 0) return NSetError(N_E_INVALID_OPERATION);
		return ReadInto(record, pBuffer, bufferSize, flags, pSize);
	});
}

NResult NFRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNFRecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	// The result was set to null just before, so the caller finds no stale handle after a failure.
	N_CHECK_NULL(pBuffer);
	HNFRecord hRecord = nullptr;
	// The four ones only serve to get a record created; ReadInto resets it before it reads the
	// stored content.
	N_CHECK(NFRecordCreate(1, 1, 1, 1, flags, &hRecord));
	NResult result = ReadInto(RecordOf(hRecord), pBuffer, bufferSize, flags, pSize);
	if (N_FAILED(result))
	{
		// The handle has not been given out yet, so a failed read must free the record here.
		NObjectFree(hRecord);
		return NPassError(result);
	}
	*phRecord = hRecord;
	return N_OK;
}
