#ifndef NE_RECORD_DATA_H_INCLUDED
#define NE_RECORD_DATA_H_INCLUDED

// The iris record as iris extraction and matching use it: they fill the
// blocks, the boundaries and the boundary model directly.

#include <NERecord.h>
#include <NList.h>

#include "features/FeatureBlocks.h"

namespace Biometrics
{

constexpr NInt irisBoundaryModelValues = 74;

// A square around a circle found by extraction.
struct NEBoundarySquare
{
	NInt32 present;
	NInt32 Left, Top, Width, Height;
};

struct NEBoundaryModel
{
	NInt32 present;
	float values[irisBoundaryModelValues];
};

struct NESubrecord
{
	NUInt16 width;
	NUInt16 height;
	FeatureBlock block; // width * height bytes
};

struct NERecordData
{
	NObject header;
	NUInt16 width;
	NUInt16 height;
	NByte quality;
	NUInt16 cbeffProductType;
	NInt32 position;
	NEBoundarySquare pupilBoundary;
	NEBoundarySquare irisBoundary;
	NEBoundaryModel boundaryModel;
	NList subrecords; // NESubrecord
};

inline NERecordData &IrisRecordOf(HNERecord hRecord) noexcept
{
	return *reinterpret_cast<NERecordData *>(hRecord);
}

inline NESubrecord *SubrecordsOf(NERecordData &record) noexcept
{
	return static_cast<NESubrecord *>(record.subrecords.items);
}

}

#endif
