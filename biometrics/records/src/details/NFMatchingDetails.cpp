/*
 * Implements the details of a finger or palm comparison as one owner with embedded sub-details,
 * each a full object with its own type and pair array. Creation sets the owner's biometric type,
 * initialises the slots with their pair capacities, then clears everything through the type's
 * operations. The biometric type chooses the limits and the width of the stored numbers, so
 * reading and writing a sub-details block must agree on it. Throughout, the matched count must not
 * exceed the allocated pairs.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "details/MatchingDetailsData.h"
#include "record/RecordInternal.h"

#include <algorithm>
#include <cstdlib>

// Finger and palm matching details: six sub-details embedded in their
// owner, one for each sub-record slot, each with its matched pairs and its
// stored block.

using namespace Biometrics;

namespace
{

constexpr const char *detailsName = "hMatchingDetails";

// What a comparison of the owner's kind can hold.
struct DetailLimits
{
	// A count may equal this value, but an index must stay below it.
	NInt32 count;      // most matched pairs, and the bound of a pair index
	// A translation may reach twice this value in either direction.
	NInt32 coordinate; // largest centre coordinate
};

// Anything that is not nbtPalm gets the finger limits. Translations thus range over -32766 to
// 32766 for palms, which still fits the 16-bit stored field, and -4094 to 4094 for fingers.
DetailLimits LimitsOf(NInt32 biometricType) noexcept
{
	return biometricType == nbtPalm ? DetailLimits{NFR_MAX_PALM_MINUTIA_COUNT, 16383}
									: DetailLimits{NFR_MAX_FINGER_MINUTIA_COUNT, 2047};
}

NFSubMatchingDetailsData &SubOf(HNObject hMatchingDetails) noexcept
{
	return DetailsOf<NFSubMatchingDetailsData>(hMatchingDetails);
}

// The header is the first member, so its address serves as the handle. It points into the owner
// and is valid no longer than the owner is.
HNObject SubHandle(NFSubMatchingDetailsData &sub) noexcept
{
	return &sub.base.header;
}

// The fields a stored block carries are within the owner's limits.
bool SubFieldsValid(const NFSubMatchingDetailsData &sub, bool checkCentreSign) noexcept
{
	const DetailLimits limits = LimitsOf(sub.base.biometricType);
	auto within = [](NInt32 value, NInt32 low, NInt32 high) noexcept { return value >= low && value <= high; };
	// The sign of the centre is tested on request only; the upper bounds below always apply.
	if (checkCentreSign && (sub.centerX < 0 || sub.centerY < 0)) return false;
	if (sub.centerX > limits.coordinate || sub.centerY > limits.coordinate) return false;
	if (!within(sub.translationX, -2 * limits.coordinate, 2 * limits.coordinate)
		|| !within(sub.translationY, -2 * limits.coordinate, 2 * limits.coordinate))
		return false;
	// -1 is allowed in all three fields and stands for a value not computed.
	if (!within(sub.matchedCount, -1, limits.count) || sub.base.score < -1 || sub.consistentCouples < -1) return false;
	// Runs after the count has been tested, which keeps the loop bounded; with a count of -1 or 0
	// it reads no pair.
	for (NInt32 i = 0; i < sub.matchedCount; ++i)
		if (!within(sub.pPairs[i].ProbeIndex, 0, limits.count - 1) || !within(sub.pPairs[i].GalleryIndex, 0, limits.count - 1))
			return false;
	return true;
}

void DisposeSub(HNObject hObject) noexcept
{
	NFSubMatchingDetailsData &sub = SubOf(hObject);
	// The pair array is allocated separately from the owner that embeds this object, so it has to
	// be freed here.
	NFree(sub.pPairs);
	sub.pPairs = nullptr;
}

NResult ClearSub(HNObject hObject) noexcept
{
	N_CHECK(ClearBaseDetails(hObject));
	NFSubMatchingDetailsData &sub = SubOf(hObject);
	// Must follow ClearBaseDetails, which sets the score to 0; for sub-details -1 marks a score
	// not computed.
	sub.base.score = -1;
	sub.centerX = sub.centerY = 0;
	sub.rotation = 0;
	sub.translationX = sub.translationY = 0;
	// Marks the pairs as absent without freeing them. The array and pairCapacity stay and serve
	// the next result.
	sub.matchedCount = -1;
	sub.consistentCouples = -1;
	return N_OK;
}

// Kept apart from the copy so that CopyFinger can test all slots before it changes one. A target
// with capacity 10 takes 10 pairs and refuses 11; a source count of -1 fits even a capacity of -1.
NResult CheckSubCopy(const NFSubMatchingDetailsData &target, HNObject hSource) noexcept
{
	N_CHECK(CheckSourceDetails(hSource, NFSubMatchingDetailsTypeOf()));
	// A source with more pairs than the target holds would leave the count
	// beyond the pairs.
	if (SubOf(hSource).matchedCount > target.pairCapacity)
		return NSetError(N_E_ARGUMENT, "hSrcMatchingDetails is invalid", "hSrcMatchingDetails");
	return N_OK;
}

NResult CopySub(HNObject hObject, HNObject hSource) noexcept
{
	NFSubMatchingDetailsData &target = SubOf(hObject);
	N_CHECK(CheckSubCopy(target, hSource));
	const NFSubMatchingDetailsData &source = SubOf(hSource);
	// biometricType and pairCapacity are not copied: the first belongs to the target's owner, the
	// second describes the target's own array.
	target.base.rawScore = source.base.rawScore;
	target.base.score = source.base.score;
	target.centerX = source.centerX;
	target.centerY = source.centerY;
	target.rotation = source.rotation;
	target.translationX = source.translationX;
	target.translationY = source.translationY;
	target.matchedCount = source.matchedCount;
	// With a count of 0 or -1 there is nothing to copy and the arrays may not have been allocated.
	if (source.matchedCount > 0)
		N_CHECK(NCopyRowRaw(target.pPairs, source.pPairs, static_cast<NSizeType>(source.matchedCount), sizeof(NFMatchedPair)));
	target.consistentCouples = source.consistentCouples;
	return N_OK;
}

// Reads one block in the order WriteSub writes it. Unlike a copy, it enlarges the pair array when
// the stored count needs more room.
NResult ReadSub(HNObject hObject, HNBinaryReader hReader, NUInt32, NInt32 version) noexcept
{
	NFSubMatchingDetailsData &sub = SubOf(hObject);
	const bool palm = sub.base.biometricType == nbtPalm;
	const DetailLimits limits = LimitsOf(sub.base.biometricType);
	auto malformed = []() noexcept { return NSetError(N_E_FILE_FORMAT); };
	// Blocks before version 2 begin with the count, and the position fields then keep the values
	// they had.
	if (version >= 2)
	{
		NUInt16 x = 0, y = 0;
		NByte rotation = 0;
		NInt16 tx = 0, ty = 0;
		N_CHECK(NBinaryReaderReadUInt16(hReader, &x));
		N_CHECK(NBinaryReaderReadUInt16(hReader, &y));
		N_CHECK(NBinaryReaderReadByte(hReader, &rotation));
		N_CHECK(NBinaryReaderReadInt16(hReader, &tx));
		N_CHECK(NBinaryReaderReadInt16(hReader, &ty));
		if (x > limits.coordinate || y > limits.coordinate) return malformed();
		// The values are widened to int before abs, so -32768 becomes 32768 and is refused even
		// for a palm, whose bound is 32766.
		if (std::abs(tx) > 2 * limits.coordinate || std::abs(ty) > 2 * limits.coordinate) return malformed();
		// Assigned only after all five values have been read and tested, so a malformed start
		// changes none of them.
		sub.centerX = x;
		sub.centerY = y;
		sub.rotation = rotation;
		sub.translationX = tx;
		sub.translationY = ty;
	}
	NInt32 count = 0;
	// A palm stores its count in 32 bits and a finger in 16; the pair indices below differ in
	// width too.
	if (palm)
		N_CHECK(NBinaryReaderReadInt32(hReader, &count));
	else
	{
		NInt16 count16 = 0;
		N_CHECK(NBinaryReaderReadInt16(hReader, &count16));
		count = count16;
	}
	// Has to precede the allocation, since it limits how much memory a stored count can ask for.
	// -1 is a legal count and brings no pairs.
	if (count < -1 || count > limits.count) return malformed();
	// The array grows but never shrinks: with capacity 40, a count of 60 reallocates to 60 and a
	// count of 20 keeps the 40.
	if (count > sub.pairCapacity)
	{
		void *pPairs = sub.pPairs;
		N_CHECK(NReAllocRowRaw(&pPairs, static_cast<NSizeType>(count), sizeof(NFMatchedPair)));
		// Pointer and capacity are updated together, and only after the reallocation has
		// succeeded, so they continue to describe the same array.
		sub.pPairs = static_cast<NFMatchedPair *>(pPairs);
		sub.pairCapacity = count;
	}
	// The count stays at none until every pair has read.
	sub.matchedCount = -1;
	for (NInt32 i = 0; i < count; ++i)
	{
		NInt32 probe = 0, gallery = 0;
		if (palm)
		{
			NUInt16 a = 0, b = 0;
			N_CHECK(NBinaryReaderReadUInt16(hReader, &a));
			N_CHECK(NBinaryReaderReadUInt16(hReader, &b));
			probe = a;
			gallery = b;
		}
		else
		{
			NByte a = 0, b = 0;
			N_CHECK(NBinaryReaderReadByte(hReader, &a));
			N_CHECK(NBinaryReaderReadByte(hReader, &b));
			probe = a;
			gallery = b;
		}
		// The indices were read as unsigned, so the upper bound is the only one to test. With a
		// limit of n, n - 1 is the last index accepted.
		if (probe >= limits.count || gallery >= limits.count) return malformed();
		sub.pPairs[i] = {probe, gallery};
	}
	// Every pair is now in place, so the count may be published.
	sub.matchedCount = count;
	NInt32 score = 0, couples = 0;
	N_CHECK(NBinaryReaderReadInt32(hReader, &score));
	N_CHECK(NBinaryReaderReadInt32(hReader, &couples));
	// Both numbers are tested before either is stored.
	if (score < -1 || couples < -1) return malformed();
	sub.base.score = score;
	sub.consistentCouples = couples;
	return N_OK;
}

// Writes the block that ReadSub reads with version 2 or later. The version argument is ignored, so
// the position fields are always present.
NResult WriteSub(HNObject hObject, HNBinaryWriter hWriter, NUInt32, NInt32) noexcept
{
	const NFSubMatchingDetailsData &sub = SubOf(hObject);
	// Everything is validated before the first write, so an invalid object puts no partial block
	// into the stream.
	if (!SubFieldsValid(sub, true)) return NSetError(N_E_ARGUMENT, "hMatchingDetails is invalid", detailsName);
	const bool palm = sub.base.biometricType == nbtPalm;
	// The validation also makes the narrowing casts lossless: a centre is at most 16383 and a
	// translation at most 32766 in size.
	N_CHECK(NBinaryWriterWriteUInt16(hWriter, static_cast<NUInt16>(sub.centerX)));
	N_CHECK(NBinaryWriterWriteUInt16(hWriter, static_cast<NUInt16>(sub.centerY)));
	N_CHECK(NBinaryWriterWriteByte(hWriter, sub.rotation));
	N_CHECK(NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(sub.translationX)));
	N_CHECK(NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(sub.translationY)));
	if (palm)
		N_CHECK(NBinaryWriterWriteInt32(hWriter, sub.matchedCount));
	else
		N_CHECK(NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(sub.matchedCount)));
	// A count of -1 has been written as it is and is followed by no pairs.
	for (NInt32 i = 0; i < sub.matchedCount; ++i)
	{
		if (palm)
		{
			N_CHECK(NBinaryWriterWriteUInt16(hWriter, static_cast<NUInt16>(sub.pPairs[i].ProbeIndex)));
			N_CHECK(NBinaryWriterWriteUInt16(hWriter, static_cast<NUInt16>(sub.pPairs[i].GalleryIndex)));
		}
		else
		{
			// One byte holds indices up to 255, so the finger limit cannot exceed 256 without a
			// wider stored form here and in ReadSub.
			N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(sub.pPairs[i].ProbeIndex)));
			N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(sub.pPairs[i].GalleryIndex)));
		}
	}
	N_CHECK(NBinaryWriterWriteInt32(hWriter, sub.base.score));
	return NBinaryWriterWriteInt32(hWriter, sub.consistentCouples);
}

void SetSubSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.type.pDispose = DisposeSub;
	record.pClear = ClearSub;
	record.pCopy = CopySub;
	record.pRead = ReadSub;
	record.pWrite = WriteSub;
}

NFMatchingDetailsData &FingerOf(HNObject hMatchingDetails) noexcept
{
	return DetailsOf<NFMatchingDetailsData>(hMatchingDetails);
}

void DisposeFinger(HNObject hObject) noexcept
{
	// Creation can fail after some slots have been initialised. The live test skips the others,
	// whose fields were never set up.
	for (NFSubMatchingDetailsData &sub : FingerOf(hObject).subDetails)
		if (sub.base.header.live) NObjectDispose(SubHandle(sub));
}

NResult ClearFinger(HNObject hObject) noexcept
{
	N_CHECK(ClearXDetails(hObject));
	// The owner's clear does not reach the embedded objects by itself, so each one is cleared
	// here.
	for (NFSubMatchingDetailsData &sub : FingerOf(hObject).subDetails) N_CHECK(ClearSub(SubHandle(sub)));
	return N_OK;
}

NResult CopyFinger(HNObject hObject, HNObject hSource) noexcept
{
	N_CHECK(CheckSourceDetails(hSource, NFMatchingDetailsTypeOf()));
	NFMatchingDetailsData &target = FingerOf(hObject);
	NFMatchingDetailsData &source = FingerOf(hSource);
	// Every slot fits before anything changes.
	for (int i = 0; i < NFR_SUB_RECORD_COUNT; ++i)
		N_CHECK(CheckSubCopy(target.subDetails[i], SubHandle(source.subDetails[i])));
	N_CHECK(CopyXDetails(hObject, hSource));
	// The loop above has already passed these pairs of slots, so the same check inside CopySub
	// does not stop the copy halfway. If slot 4 did not fit, slots 0 to 3 would still be
	// unchanged.
	for (int i = 0; i < NFR_SUB_RECORD_COUNT; ++i)
		N_CHECK(CopySub(SubHandle(target.subDetails[i]), SubHandle(source.subDetails[i])));
	return N_OK;
}

// Sets no read or write, so on the owner those handle the root's score alone. A sub-details block
// is read and written through the handle of the sub-details.
void SetFingerSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.type.pDispose = DisposeFinger;
	record.pClear = ClearFinger;
	record.pCopy = CopyFinger;
}

NMatchingDetailsBaseType subTypeRecord, fingerTypeRecord;
HNType hNFSubMatchingDetailsType, hNFMatchingDetailsType;

// The accessor picks the field, and the result is converted to the caller's type. The type check
// comes before the accessor, which relies on an unchecked cast.
template <typename TValue, typename TField>
NResult GetSubField(HNObject hMatchingDetails, TValue *pValue, TField field) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NFSubMatchingDetailsTypeOf(), detailsName));
	N_CHECK_NULL(pValue);
	*pValue = static_cast<TValue>(field(SubOf(hMatchingDetails)));
	return N_OK;
}

// The finger details' getters answer for slot 0, after clearing the
// caller's error.
template <typename TValue, typename TField>
NResult GetMainField(HNObject hMatchingDetails, TValue *pValue, TField field) noexcept
{
	NErrorClear();
	N_CHECK(NCheckInstance(hMatchingDetails, NFMatchingDetailsTypeOf(), detailsName));
	// The null test of pValue is left to GetSubField, which also checks the embedded object's
	// type.
	return GetSubField(SubHandle(FingerOf(hMatchingDetails).subDetails[0]), pValue, field);
}

NResult CopyPairs(HNObject hMatchingDetails, NFMatchedPair *arPairs, NInt length) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NFSubMatchingDetailsTypeOf(), detailsName));
	const NFSubMatchingDetailsData &sub = SubOf(hMatchingDetails);
	// A count of -1 is raised to 0, so pairs that were not computed are offered as an empty row
	// and not as a negative length.
	return NCopyRowRawDst(sub.pPairs, std::max(sub.matchedCount, 0), sizeof(NFMatchedPair), arPairs, length);
}

// These accessors are shared by the sub-details getters and the owner's getters, so both read the
// same field.
constexpr auto centerX = [](const NFSubMatchingDetailsData &sub) noexcept { return sub.centerX; };
constexpr auto centerY = [](const NFSubMatchingDetailsData &sub) noexcept { return sub.centerY; };
constexpr auto rotation = [](const NFSubMatchingDetailsData &sub) noexcept { return sub.rotation; };
constexpr auto translationX = [](const NFSubMatchingDetailsData &sub) noexcept { return sub.translationX; };
constexpr auto translationY = [](const NFSubMatchingDetailsData &sub) noexcept { return sub.translationY; };

} // namespace

HNType NFSubMatchingDetailsTypeOf(void) noexcept
{
	// Derives from the root and not from NXMatchingDetails: a slot has scores of its own but no
	// matched index.
	return NTypeDefine<NFSubMatchingDetailsData, NMatchingDetailsBaseData, NMatchingDetailsBaseType>(subTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NMatchingDetailsBaseTypeOf, .szName = u"NFSubMatchingDetails",
			.pSetSlots = SetSubSlots, .phGlobal = &hNFSubMatchingDetailsType});
}

HNType NFMatchingDetailsTypeOf(void) noexcept
{
	return NTypeDefine<NFMatchingDetailsData, NXMatchingDetailsData, NMatchingDetailsBaseType>(fingerTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NXMatchingDetailsTypeOf, .szName = u"NFMatchingDetails",
			.pSetSlots = SetFingerSlots, .phGlobal = &hNFMatchingDetailsType});
}

// Sets up sub-details in memory that the owner already provides. The owner's biometric type must
// be set by then, because it is copied here and decides the largest minutiaCount.
NResult NFSubMatchingDetailsInit(HNFSubMatchingDetails hSubMatchingDetails, HNFMatchingDetails hOwner,
	NInt minutiaCount) noexcept
{
	N_CHECK_NULL(hSubMatchingDetails);
	N_CHECK(NCheckInstance(hOwner, NFMatchingDetailsTypeOf(), "hOwner"));
	const NInt32 biometricType = DetailsOf<NMatchingDetailsBaseData>(hOwner).biometricType;
	// -1 and 0 are both allowed and allocate no pairs, yet they differ later: a capacity of 0
	// accepts a copy with zero matched pairs, a capacity of -1 only one whose count is -1.
	if (minutiaCount < -1 || minutiaCount > LimitsOf(biometricType).count)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "minutiaCount is out of range", "minutiaCount");
	// Comes after the argument checks, so a refused call does not touch the memory.
	N_CHECK(NObjectInit(NFSubMatchingDetailsTypeOf(), hSubMatchingDetails));
	NFSubMatchingDetailsData &sub = SubOf(hSubMatchingDetails);
	sub.base.header.hOwner = hOwner;
	sub.base.biometricType = biometricType;
	sub.pairCapacity = minutiaCount;
	// The new array holds no pairs yet, so the count says none until a result is stored.
	sub.matchedCount = -1;
	if (minutiaCount > 0)
	{
		void *pPairs = nullptr;
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(minutiaCount), sizeof(NFMatchedPair), &pPairs));
		sub.pPairs = static_cast<NFMatchedPair *>(pPairs);
	}
	return N_OK;
}

NResult NFMatchingDetailsCreate(NBool isPalm, NInt mainCount, NInt count1, NInt count2, NInt count3, NInt count4,
	NInt count5, HNFMatchingDetails *phMatchingDetails) noexcept
{
	if (!phMatchingDetails) return NSetErrorArgNull("phMatchingDetails");
	return NCreateVerified(NFMatchingDetailsTypeOf(), phMatchingDetails, [&](HNObject hDetails) noexcept {
		// Must come first, as each slot takes its type and limits from the owner.
		N_CHECK(NXMatchingDetailsSetBiometricType(hDetails, isPalm ? nbtPalm : nbtFinger));
		// The position in this array is the slot number; mainCount is slot 0, the one the owner's
		// getters report.
		const NInt counts[NFR_SUB_RECORD_COUNT] = {mainCount, count1, count2, count3, count4, count5};
		for (int i = 0; i < NFR_SUB_RECORD_COUNT; ++i)
			N_CHECK(NFSubMatchingDetailsInit(SubHandle(FingerOf(hDetails).subDetails[i]), hDetails, counts[i]));
		// Runs last because it dispatches to ClearFinger, which needs all slots initialised. It
		// keeps the types and capacities just set.
		return NMatchingDetailsBaseClear(hDetails);
	});
}

NResult NFSubMatchingDetailsGetCenterX(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetSubField(hMatchingDetails, pValue, centerX);
}

NResult NFSubMatchingDetailsGetCenterY(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetSubField(hMatchingDetails, pValue, centerY);
}

NResult NFSubMatchingDetailsGetRotation(HNFSubMatchingDetails hMatchingDetails, NByte *pValue) noexcept
{
	return GetSubField(hMatchingDetails, pValue, rotation);
}

NResult NFSubMatchingDetailsGetTranslationX(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetSubField(hMatchingDetails, pValue, translationX);
}

NResult NFSubMatchingDetailsGetTranslationY(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetSubField(hMatchingDetails, pValue, translationY);
}

NResult NFSubMatchingDetailsGetMatchedPairs(HNFSubMatchingDetails hMatchingDetails, NFMatchedPair *arPairs,
	NInt length) noexcept
{
	return CopyPairs(hMatchingDetails, arPairs, length);
}

NResult NFMatchingDetailsGetCenterX(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetMainField(hMatchingDetails, pValue, centerX);
}

NResult NFMatchingDetailsGetCenterY(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetMainField(hMatchingDetails, pValue, centerY);
}

NResult NFMatchingDetailsGetRotation(HNFMatchingDetails hMatchingDetails, NByte *pValue) noexcept
{
	return GetMainField(hMatchingDetails, pValue, rotation);
}

NResult NFMatchingDetailsGetTranslationX(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetMainField(hMatchingDetails, pValue, translationX);
}

NResult NFMatchingDetailsGetTranslationY(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetMainField(hMatchingDetails, pValue, translationY);
}

NResult NFMatchingDetailsGetMatchedPairs(HNFMatchingDetails hMatchingDetails, NFMatchedPair *arPairs, NInt length) noexcept
{
	NErrorClear();
	N_CHECK(NCheckInstance(hMatchingDetails, NFMatchingDetailsTypeOf(), detailsName));
	// CopyPairs checks the embedded object again and treats a count of -1 as no pairs.
	return CopyPairs(SubHandle(FingerOf(hMatchingDetails).subDetails[0]), arPairs, length);
}

NResult NFRecordHasNoSubRecords(HNFRecord hRecord, NBool *pValue) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The result pointer is tested inside the callback, so the record handle is dealt with
		// first.
		N_CHECK_NULL(pValue);
		*pValue = (record.subRecordPresence & 31) == 0 ? NTrue : NFalse;
		return N_OK;
	});
}
