#include <NBiometrics.h>
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "subrecord/SubRecordInternal.h"

// The record type and its creation: the record owns its six sub-records as
// parts embedded in it, made and disposed with it.

using namespace Biometrics;

namespace
{

constexpr NUInt32 keptFlags = NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | NFR_MATCHING_FORM;

NType recordTypeRecord;
HNType hNFRecordType;

NResult InitRecordLevel(HNObject hObject) noexcept
{
	NFRecordData &record = RecordOf(hObject);
	for (NFSubRecordData &subRecord : record.subRecords)
	{
		N_CHECK(NObjectInit(NFSubRecordTypeOf(), SubRecordHandle(subRecord)));
		subRecord.header.hOwner = hObject;
	}
	return N_OK;
}

void DisposeRecordLevel(HNObject hObject) noexcept
{
	for (NFSubRecordData &subRecord : RecordOf(hObject).subRecords)
		if (subRecord.header.live) NObjectDispose(SubRecordHandle(subRecord));
}

void SetRecordSlots(NType &type) noexcept
{
	type.pInit = InitRecordLevel;
	type.pDispose = DisposeRecordLevel;
}

// The empty record of a kind, as creation and every read start it.
void ResetRecord(NFRecordData &record, bool isPalm) noexcept
{
	record.width = record.height = record.horzResolution = record.vertResolution = 1;
	record.position = isPalm ? nfpUnknownPalm : nfpUnknown;
	record.impressionType = isPalm ? nfitLiveScanPalm : nfitLiveScanPlain;
	record.patternClass = 0;
	record.quality = N_BIOMETRIC_QUALITY_UNKNOWN;
	record.g = 255;
	record.cbeffProductType = 0;
	record.subRecordPresence = 0;
	record.ridgeCountsType = nfrctNone;
	record.minutiaFormat = 0;
	for (NFSubRecordData &subRecord : record.subRecords) ClearSubRecord(subRecord);
}

} // namespace

HNType NFRecordTypeOf(void) noexcept
{
	return NTypeDefine<NFRecordData>(recordTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NFRecord", .pSetSlots = SetRecordSlots, .phGlobal = &hNFRecordType});
}

NResult NFRecordCreateEx(NBool isPalm, NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution,
	NUInt32 flags, HNFRecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	if (width == 0 || height == 0 || horzResolution == 0 || vertResolution == 0) return NSetError(N_E_ARGUMENT);
	return NCreateVerified(NFRecordTypeOf(), phRecord, [&](HNObject hRecord) noexcept {
		NFRecordData &record = RecordOf(hRecord);
		record.header.flags = flags & keptFlags;
		for (NFSubRecordData &subRecord : record.subRecords) subRecord.header.flags = record.header.flags;
		ResetRecord(record, isPalm != NFalse);
		record.width = width;
		record.height = height;
		record.horzResolution = horzResolution;
		record.vertResolution = vertResolution;
		return N_OK;
	});
}

NResult NFRecordCreate(NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution, NUInt32 flags,
	HNFRecord *phRecord) noexcept
{
	return NFRecordCreateEx(NFalse, width, height, horzResolution, vertResolution, flags, phRecord);
}
