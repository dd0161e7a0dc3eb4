#ifndef NL_RECORD_DATA_H_INCLUDED
#define NL_RECORD_DATA_H_INCLUDED

// The face record as face extraction and matching use it: they read and
// write the subrecords, their size and ExtraValue directly.

#include <NLRecord.h>
#include <NList.h>

#include "features/FeatureBlocks.h"

namespace Biometrics
{

struct NLRecordData
{
	NObject header;
	NByte quality;
	NByte extraByte;
	NUInt32 subrecordSize;
	NUInt16 cbeffProductType;
	NUInt16 extraValue;
	NList subrecords; // FeatureBlock, each of at least subrecordSize bytes
};

inline NLRecordData &FaceRecordOf(HNLRecord hRecord) noexcept
{
	return *reinterpret_cast<NLRecordData *>(hRecord);
}

inline FeatureBlock *SubrecordsOf(NLRecordData &record) noexcept
{
	return static_cast<FeatureBlock *>(record.subrecords.items);
}

}

#endif
