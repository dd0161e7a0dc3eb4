#ifndef RECORD_INTERNAL_H_INCLUDED
#define RECORD_INTERNAL_H_INCLUDED

// The steps the record operations share: the handle check and the parts of
// creation, reset and copying that the stored-format readers reuse.

#include <NCheck.h>

#include "subrecord/SubRecordInternal.h"

namespace Biometrics
{

template <typename TWork>
NResult WithRecord(HNFRecord hRecord, TWork work) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	return work(RecordOf(hRecord));
}

// The empty record of a kind, as creation and every read start it.
void ResetRecord(NFRecordData &record, bool isPalm) noexcept;
// Whether the optional sub-records in presence are allowed by the high byte
// of the CBEFF product type.
bool PresenceFitsProductType(NUInt16 cbeffProductType, NByte presence) noexcept;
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
