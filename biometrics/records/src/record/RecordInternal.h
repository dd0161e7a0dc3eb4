#ifndef RECORD_INTERNAL_H_INCLUDED
#define RECORD_INTERNAL_H_INCLUDED

// The steps the record operations share: the handle check and the parts of
// creation, reset and copying that the stored-format readers reuse.

#include <NCheck.h>

#include "subrecord/SubRecordInternal.h"

#include <vector>

namespace Biometrics
{

template <typename TWork>
NResult WithRecord(HNFRecord hRecord, TWork work) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	return work(RecordOf(hRecord));
}

// Stored records of versions 2 and 3 open with the signature; their least
// header sizes by version.
constexpr NByte storedSignature[3] = {'N', 'F', 'R'};
constexpr NSizeType storedHeaderSizeV20 = 19;
constexpr NSizeType storedHeaderSizeV21 = 22;
constexpr NSizeType storedHeaderSizeV24 = 24;
constexpr NSizeType storedHeaderSizeV3 = 32;

// The empty record of a kind, as creation and every read start it.
void ResetRecord(NFRecordData &record, bool isPalm) noexcept;
// Whether the optional sub-records in presence are allowed by the high byte
// of the CBEFF product type.
bool PresenceFitsProductType(NUInt16 cbeffProductType, NByte presence) noexcept;
// Pattern classes: 0 to 12 or 15 for fingers, 0 for palms.
inline bool PatternClassValid(bool palm, NInt32 value) noexcept
{
	return palm ? value == 0 : (value >= 0 && value <= 12) || value == 15;
}

inline bool DirectionValid(NInt32 direction) noexcept
{
	return direction >= -1 && direction <= 255;
}

inline bool DirectionsValid(const NFCore &core) noexcept
{
	return DirectionValid(core.Direction);
}

inline bool DirectionsValid(const NFDelta &delta) noexcept
{
	return DirectionValid(delta.Direction1) && DirectionValid(delta.Direction2) && DirectionValid(delta.Direction3);
}

inline bool DirectionsValid(const NFDoubleCore &) noexcept
{
	return true;
}

// A singular point's coordinates obey the record's limits and its
// directions lie in -1 to 255.
template <typename TPoint>
bool PointValid(const NFRecordData &record, const TPoint &point) noexcept
{
	bool allowOutOfBounds = (record.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) != 0;
	return FeatureWithinLimits(record, allowOutOfBounds, point.X, point.Y) && DirectionsValid(point);
}

// The MinutiaFormat bits a flag word drops.
inline NInt32 DroppedFormatBits(NUInt32 flags) noexcept
{
	return (flags & NFR_SKIP_QUALITIES ? NFMF_HAS_QUALITY : 0) | (flags & NFR_SKIP_CURVATURES ? NFMF_HAS_CURVATURE : 0)
		| (flags & NFR_SKIP_GS ? NFMF_HAS_G : 0);
}

// The stored code of the record's grid with its two size bytes; empty
// without a grid.
std::vector<NByte> EncodeGrid(const NFRecordData &record);

// Brings all six sub-records up to date, stopping at the first failure.
NResult UpdateRecord(NFRecordData &record) noexcept;
// Appends the source's singular points and copies its grid.
NResult CopyPointsAndGrid(NFRecordData &target, const NFRecordData &source) noexcept;
NResult SetGridSize(NFRecordData &record, NInt boWidth, NInt boHeight) noexcept;
// Reads an unsigned first-layout buffer into a reset record and gives the
// bytes used.
NResult ReadRecordV1(NFRecordData &record, const NByte *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pUsed) noexcept;

}

#endif
