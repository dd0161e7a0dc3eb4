/*
 * Reads and changes a record's single-value fields and its block-orientation grid. Each function
 * goes through WithRecord, so the handle check comes before the other arguments are looked at. The
 * setters for position, impression type and pattern class test the new value against what the
 * record already holds, which keeps these fields consistent with one another. Changing the product
 * type, ridge count type or minutia format also reaches into the sub-records, because their
 * contents depend on those fields.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>

#include "record/RecordInternal.h"

#include <cstring>

// The header fields and the block-orientation grid of a record.

using namespace Biometrics;

namespace
{

// Used as an upper bound and not as a mask, which works only while the three flags fill the lowest
// bits without a gap.
constexpr NInt32 maxMinutiaFormat = NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G;

// The cast turns the field as stored into the public type, so enumerations can be kept as plain
// integers in the record.
template <typename TValue, typename TField>
NResult GetField(HNFRecord hRecord, TValue *pValue, TField field) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = static_cast<TValue>(field(record));
		return N_OK;
	});
}

NResult InvalidEnumValue() noexcept
{
	return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
}

} // namespace

#define N_FRECORD_GETTER(Name, TValue, member) \
	NResult NFRecordGet##Name(HNFRecord hRecord, TValue *pValue) noexcept \
	{ \
		return GetField(hRecord, pValue, [](const NFRecordData &record) noexcept { return record.member; }); \
	}

N_FRECORD_GETTER(Width, NUInt16, width)
N_FRECORD_GETTER(Height, NUInt16, height)
N_FRECORD_GETTER(HorzResolution, NUInt16, horzResolution)
N_FRECORD_GETTER(VertResolution, NUInt16, vertResolution)
N_FRECORD_GETTER(Position, NFPosition, position)
N_FRECORD_GETTER(ImpressionType, NFImpressionType, impressionType)
N_FRECORD_GETTER(PatternClass, NInt32, patternClass)
N_FRECORD_GETTER(Quality, NByte, quality)
N_FRECORD_GETTER(G, NByte, g)
N_FRECORD_GETTER(CbeffProductType, NUInt16, cbeffProductType)
N_FRECORD_GETTER(RidgeCountsType, NFRidgeCountsType, ridgeCountsType)
N_FRECORD_GETTER(MinutiaFormat, NFMinutiaFormat, minutiaFormat)
N_FRECORD_GETTER(BoWidth, NInt, boWidth)
N_FRECORD_GETTER(BoHeight, NInt, boHeight)

#undef N_FRECORD_GETTER

NResult NFRecordSetPosition(HNFRecord hRecord, NFPosition value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The position must also suit the impression type stored now, so a finger position cannot
		// enter a record whose impression type does not go with it.
		if (!(NFPositionIsSingleFinger(value) || NFPositionIsPalm(value))
			|| !NFPositionIsCompatibleWithImpressionType(value, static_cast<NFImpressionType>(record.impressionType)))
			return InvalidEnumValue();
		record.position = value;
		return N_OK;
	});
}

NResult NFRecordSetImpressionType(HNFRecord hRecord, NFImpressionType value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The new type has to be of the same kind as the current one, since position and pattern
		// class were accepted for that kind and are not checked again here.
		if (!(NFImpressionTypeIsValidFinger(value) || NFImpressionTypeIsValidPalm(value))
			|| !NFImpressionTypeIsOfSameKind(value, static_cast<NFImpressionType>(record.impressionType)))
			return InvalidEnumValue();
		record.impressionType = value;
		return N_OK;
	});
}

NResult NFRecordSetPatternClass(HNFRecord hRecord, NInt32 value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The record's kind decides the range: 5 is accepted for a finger record and refused for a
		// palm record.
		if (!PatternClassValid(IsPalmRecord(record), value)) return InvalidEnumValue();
		record.patternClass = value;
		return N_OK;
	});
}

NResult NFRecordSetQuality(HNFRecord hRecord, NByte value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		record.quality = value;
		return N_OK;
	});
}

NResult NFRecordSetG(HNFRecord hRecord, NByte value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		record.g = value;
		return N_OK;
	});
}

NResult NFRecordSetCbeffProductType(HNFRecord hRecord, NUInt16 value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		record.cbeffProductType = value;
		// One optional sub-record that the new product type does not allow drops them all. The
		// loop starts at 1 because the main sub-record has no presence bit and stays as it is.
		if (!PresenceFitsProductType(value, record.subRecordPresence))
		{
			record.subRecordPresence = 0;
			for (int i = 1; i < NFR_SUB_RECORD_COUNT; ++i)
			{
				ClearSubRecord(record.subRecords[i]);
				record.subRecords[i].ridgeCountsType = record.ridgeCountsType;
			}
		}
		return N_OK;
	});
}

NResult NFRecordSetRidgeCountsType(HNFRecord hRecord, NFRidgeCountsType value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		if (!IsRidgeCountsType(value)) return InvalidEnumValue();
		record.ridgeCountsType = value;
		// In the matching form the type is only stored; otherwise the sub-records are brought up
		// to date at once.
		if ((record.header.flags & NFR_MATCHING_FORM) != 0) return N_OK;
		return UpdateRecord(record);
	});
}

NResult NFRecordSetMinutiaFormat(HNFRecord hRecord, NFMinutiaFormat value) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		if (static_cast<NUInt32>(value) > maxMinutiaFormat) return InvalidEnumValue();
		// Holds the bits that are set now and absent from the new value. Going from quality and G
		// to G alone leaves just the quality bit; newly added bits change no minutia.
		NInt32 cleared = record.minutiaFormat & ~value;
		// Stored minutiae still pending would come in with the values that
		// are cleared now.
		if (cleared != 0) N_CHECK(UpdateRecord(record));
		record.minutiaFormat = value;
		for (NFSubRecordData &subRecord : record.subRecords)
			for (NInt i = 0; i < subRecord.minutiae.count; ++i)
			{
				NFMinutia &minutia = MinutiaeOf(subRecord)[i];
				// A dropped value goes back to its neutral content: 0 for quality, 255 for
				// curvature and G. Sub-records without a presence bit are covered too.
				if (cleared & NFMF_HAS_QUALITY) minutia.Quality = 0;
				if (cleared & NFMF_HAS_CURVATURE) minutia.Curvature = 255;
				if (cleared & NFMF_HAS_G) minutia.G = 255;
			}
		return N_OK;
	});
}

NResult NFRecordSetBlockOrientationsSize(HNFRecord hRecord, NInt boWidth, NInt boHeight) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept { return SetGridSize(record, boWidth, boHeight); });
}

NResult NFRecordSetBlockOrientations(HNFRecord hRecord, NInt boWidth, NInt boHeight, const NByte *pValue) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// A missing grid must not leave the record resized.
		bool inRange = boWidth > 0 && boHeight > 0 && boWidth <= NFR_MAX_BLOCK_ORIENTATIONS_SIZE
			&& boHeight <= NFR_MAX_BLOCK_ORIENTATIONS_SIZE;
		// A size without cells needs no data, so a null pValue passes for 0 by 0. Sizes out of
		// range go on to SetGridSize and get its answer instead of a null error.
		if (inRange) N_CHECK_NULL(pValue);
		N_CHECK(SetGridSize(record, boWidth, boHeight));
		if (boWidth * boHeight == 0) return N_OK;
		memcpy(record.blockOrientations, pValue, static_cast<NSizeType>(boWidth) * boHeight);
		return N_OK;
	});
}

// Gives the address of the record's own grid and not a copy, so writing through it changes the
// record.
NResult NFRecordGetBlockOrientations(HNFRecord hRecord, NByte **ppValue) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		N_CHECK_NULL(ppValue);
		*ppValue = record.blockOrientations;
		return N_OK;
	});
}

NResult NFRecordSetBlockOrientationsData(HNFRecord hRecord, const NByte *pValue) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The caller passes no length: pValue must hold boWidth times boHeight bytes as the record
		// has them now. Without a grid nothing is read, and null is accepted.
		NSizeType cells = static_cast<NSizeType>(record.boWidth) * record.boHeight;
		if (cells == 0) return N_OK;
		N_CHECK_NULL(pValue);
		memcpy(record.blockOrientations, pValue, cells);
		return N_OK;
	});
}
