#ifndef NS_RECORD_DATA_H_INCLUDED
#define NS_RECORD_DATA_H_INCLUDED

// The voice record as voice extraction and matching use it.  A row holds
// two halves of m bits: bit 2m - 1 - k is the mask and bit m - 1 - k the
// value of position k, the value counting only under a set mask.

#include <NList.h>
#include <NSRecord.h>

namespace Biometrics
{

constexpr NUInt32 voiceMaxFeatureDimension = 32;

struct NSSubrecord
{
	NByte *pBits;        // the packed rows, rowCount * 8 bytes
	NUInt64 *pRows;      // rowCount rows
	double *pFeatures;   // featureCount features
	NInt32 featuresCapacity;
	NInt32 rowsCapacity;
};

struct NSRecordData
{
	NObject header;
	NInt32 phraseId;
	NUInt16 cbeffProductType;
	NUInt32 rowCount;
	NUInt32 featureCount;
	NUInt32 featureDimension;
	NUInt32 extraValue;
	NList subrecords; // NSSubrecord; a matching-form record only adds
	NInt32 usedSubrecordCount;
};

inline NSRecordData &VoiceRecordOf(HNSRecord hRecord) noexcept
{
	return *reinterpret_cast<NSRecordData *>(hRecord);
}

inline NSSubrecord *SubrecordsOf(NSRecordData &record) noexcept
{
	return static_cast<NSSubrecord *>(record.subrecords.items);
}

inline const NSSubrecord *SubrecordsOf(const NSRecordData &record) noexcept
{
	return static_cast<const NSSubrecord *>(record.subrecords.items);
}

// Packs the rows (a clear mask as a 0 bit, a set mask as a 1 bit and the
// value bit), bits from the most significant down, into out (rowCount * 8
// bytes, or NULL to count); gives the bits used.
NUInt64 PackVoiceRows(const NUInt64 *pRows, NUInt32 rowCount, NUInt32 m, NByte *out) noexcept;
// Unpacks bitCount bits into rowCount rows: -29 "Inconsistent NSRecord"
// when a position needs a bit beyond them or bits are left over.
NResult UnpackVoiceRows(const NByte *pBits, NUInt64 bitCount, NUInt32 rowCount, NUInt32 m, NUInt64 *pRows) noexcept;

}

#endif
