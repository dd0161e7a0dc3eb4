/*
 * Moves feature positions of a record between standard coordinates, scaled by resolution / 500,
 * and pixels of the cropped processing image. VisitFeatures hands out each coordinate by
 * reference, so the conversions rewrite the record in place, while the crop expansion uses the
 * same walk only to read. Converting back needs the resolutions and offsets used on the way in,
 * and running one direction twice would scale twice.
 */
#include "fingerprint/Preparation.h"

#include "record/RecordInternal.h"

namespace Biometrics
{

namespace
{

// TPoint must be the list's real element type, as the items are cast unchecked. Points visited
// here count as full resolution.
template <typename TPoint, typename TVisit>
void VisitPoints(NList &points, TVisit &visit) noexcept
{
	TPoint *items = static_cast<TPoint *>(points.items);
	for (NInt i = 0; i < points.count; ++i) visit(items[i].X, items[i].Y, false);
}

// Calls visit(X, Y, half) for every feature of the record; half is set for
// the minutiae of the half-resolution sub-records 4 and 5.
template <typename TVisit>
void VisitFeatures(HNFRecord hRecord, TVisit visit) noexcept
{
	NFRecordData &record = RecordOf(hRecord);
	for (NInt32 s = 0; s < NFR_SUB_RECORD_COUNT; ++s)
	{
		NFSubRecordData &subRecord = record.subRecords[s];
		NFMinutia *minutiae = MinutiaeOf(subRecord);
		for (NInt i = 0; i < subRecord.minutiae.count; ++i) visit(minutiae[i].X, minutiae[i].Y, s >= 4);
	}
	VisitPoints<NFCore>(record.cores, visit);
	VisitPoints<NFDelta>(record.deltas, visit);
	VisitPoints<NFDoubleCore>(record.doubleCores, visit);
}

// Clamps instead of wrapping, so a point left of or above the crop lands on 0 rather than near
// 65535.
NUInt16 ToUInt16(NInt64 value) noexcept
{
	return static_cast<NUInt16>(value < 0 ? 0 : value > 65535 ? 65535 : value);
}

// Rounds to the nearest pixel before taking off the crop offset: 101 at resolution 250 with offset
// 10 gives 25500 / 500 = 51, then 41. Resolution 0 leaves the value as it is.
NUInt16 ToProcessing(NUInt16 value, NInt32 resolution, NInt32 offset) noexcept
{
	if (resolution == 0) return value;
	return ToUInt16((static_cast<NInt64>(resolution) * value + 250) / 500 - offset);
}

// The inverse adds the offset first, then scales by 500 / resolution, rounding half up: 41 with
// offset 10 at 250 gives 51250 / 500 = 102, so a round trip from 101 can be off by the rounding.
NUInt16 ToStandard(NUInt16 value, NInt32 resolution, NInt32 offset) noexcept
{
	if (resolution == 0) return value;
	return ToUInt16(((static_cast<NInt64>(offset) + value) * 1000 + resolution) / (2 * static_cast<NInt64>(resolution)));
}

}

void FingerScaleGeometry(NInt32 x, NInt32 y, NInt32 width, NInt32 height, NInt32 horzResolution,
	NInt32 vertResolution, NInt32 procHorzResolution, NInt32 procVertResolution, NInt32 *pX, NInt32 *pY,
	NInt32 *pWidth, NInt32 *pHeight) noexcept
{
	auto scale = [](NInt32 v, NInt32 r, NInt32 target) -> NInt32
	{
		// An unknown resolution of 0 yields 0 instead of a division by zero. Otherwise 101 from
		// 500 to 250 gives 51000 / 1000 = 51, rounded half up.
		if (r == 0) return 0;
		return static_cast<NInt32>((r + 2 * static_cast<NInt64>(v) * target) / (2 * static_cast<NInt64>(r)));
	};
	*pX = scale(x, horzResolution, procHorzResolution);
	*pY = scale(y, vertResolution, procVertResolution);
	*pWidth = scale(width, horzResolution, procHorzResolution);
	*pHeight = scale(height, vertResolution, procVertResolution);
}

void FingerExpandCropToRecord(HNFRecord hRecord, NInt32 horzResolution, NInt32 vertResolution, NInt32 *pX,
	NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight) noexcept
{
	// Right and bottom are inclusive, and 64 bits keep the sums from overflowing.
	NInt64 left = *pX, top = *pY, right = static_cast<NInt64>(*pX) + *pWidth - 1,
		   bottom = static_cast<NInt64>(*pY) + *pHeight - 1;
	VisitFeatures(hRecord,
		[&](NUInt16 &X, NUInt16 &Y, bool)
		{
			// Low edges round down and high edges up, so the whole feature stays inside: X = 101
			// at 250 spans pixels 50 to 51. The crop can only grow, and a record without features
			// leaves it unchanged.
			const NInt64 sx = static_cast<NInt64>(X) * horzResolution, sy = static_cast<NInt64>(Y) * vertResolution;
			if (sx / 500 < left) left = sx / 500;
			if ((sx + 499) / 500 > right) right = (sx + 499) / 500;
			if (sy / 500 < top) top = sy / 500;
			if ((sy + 499) / 500 > bottom) bottom = (sy + 499) / 500;
		});
	*pX = static_cast<NInt32>(left);
	*pY = static_cast<NInt32>(top);
	*pWidth = static_cast<NInt32>(right - left + 1);
	*pHeight = static_cast<NInt32>(bottom - top + 1);
}

void FingerRecordToProcessingCoords(HNFRecord hRecord, NInt32 procHorzResolution, NInt32 procVertResolution,
	NInt32 x, NInt32 y, NInt32 halfHorzResolution, NInt32 halfVertResolution, NInt32 halfX, NInt32 halfY) noexcept
{
	VisitFeatures(hRecord,
		[&](NUInt16 &X, NUInt16 &Y, bool half)
		{
			X = ToProcessing(X, half ? halfHorzResolution : procHorzResolution, half ? halfX : x);
			Y = ToProcessing(Y, half ? halfVertResolution : procVertResolution, half ? halfY : y);
		});
}

// Offsets come before resolutions here, the reverse of FingerRecordToProcessingCoords; all are
// NInt32, so the compiler will not notice a swap. Points clamped to 0 on the way in do not regain
// their old place.
void FingerRecordToStandardCoords(HNFRecord hRecord, NInt32 x, NInt32 y, NInt32 procHorzResolution,
	NInt32 procVertResolution, NInt32 halfX, NInt32 halfY, NInt32 halfHorzResolution,
	NInt32 halfVertResolution) noexcept
{
	VisitFeatures(hRecord,
		[&](NUInt16 &X, NUInt16 &Y, bool half)
		{
			X = ToStandard(X, half ? halfHorzResolution : procHorzResolution, half ? halfX : x);
			Y = ToStandard(Y, half ? halfVertResolution : procVertResolution, half ? halfY : y);
		});
}

}
