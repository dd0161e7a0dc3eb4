/*
 * Implements the multi-modal details object, which holds five parts, each with a score and an
 * array of elements it owns, plus one face index. SetContainerSlots installs the functions for
 * disposal, clear, copy, reading and writing, and all of them work on the parts array indexed by
 * DetailsPart. Reading fills a part in a fixed order: GrowPart makes NULL slots, AdoptElement
 * takes ownership of an element, and the block reader then fills that element. The public getters
 * go through a few helpers that check the handle before touching a part. Voices have a part and
 * getters, while the stored form covers the other four.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "matching/DetailsContainer.h"

// The multi-modal details object: its parts, their elements, clear, copy,
// the getters and the top of its stored form.

using namespace Biometrics;

namespace
{

constexpr const char *detailsName = "hMatchingDetails";
// Written as the object's first byte. ReadContainer accepts 1 up to this value and reads the rest
// the same way for each.
constexpr NByte storedVersion = 3;

// Holds what differs between parts, so the shared helpers need no switch: the element type, the
// bit in biometricType and the message for an index past the end.
struct PartKind
{
	HNType (*pTypeOf)(void) noexcept;
	NInt32 biometricType;
	const char *countMessage;
};

// Indexed by DetailsPart, so the rows must keep the enum's order: palms is 3 and takes the fourth
// row. Fingers and palms share an element type and differ in bit and message.
const PartKind partKinds[detailsPartCount] = {
	{NFMatchingDetailsTypeOf, nbtFinger, "index is greater than or equal to FingerCount"},
	{NLMatchingDetailsTypeOf, nbtFace, "index is greater than or equal to FaceCount"},
	{NEMatchingDetailsTypeOf, nbtIris, "index is greater than or equal to IrisCount"},
	{NFMatchingDetailsTypeOf, nbtPalm, "index is greater than or equal to PalmCount"},
	{NSMatchingDetailsTypeOf, nbtVoice, "index is greater than or equal to VoiceCount"},
};

NMatchingDetailsData &ContainerOf(HNObject hMatchingDetails) noexcept
{
	return DetailsOf<NMatchingDetailsData>(hMatchingDetails);
}

// Elements are released before the array that holds their handles. Resetting the part leaves no
// stale pointer or count, so another pass would find no elements to release.
void DisposeContainer(HNObject hObject) noexcept
{
	for (DetailsPartData &part : ContainerOf(hObject).parts)
	{
		for (NInt32 i = 0; part.arhItems && i < part.count; ++i) NObjectFreeOwned(hObject, part.arhItems[i]);
		NFree(part.arhItems);
		part = {};
	}
}

// Resets values but keeps the arrays, the counts and the elements, which are cleared in place. A
// part that had elements therefore still counts as filled, and GrowPart refuses to fill it again.
NResult ClearContainer(HNObject hObject) noexcept
{
	N_CHECK(ClearBaseDetails(hObject));
	NMatchingDetailsData &details = ContainerOf(hObject);
	// -1 means no face, as 0 is a usable index.
	details.faceIndex = -1;
	for (DetailsPartData &part : details.parts)
	{
		part.score = 0;
		// A slot is NULL when a read stopped after GrowPart but before that element was adopted.
		for (NInt32 i = 0; i < part.count; ++i)
			if (part.arhItems[i]) N_CHECK(NMatchingDetailsBaseClear(part.arhItems[i]));
	}
	return N_OK;
}

// Copies values into elements the target already has and creates none, so both objects need equal
// counts in each part: a target with two fingers refuses a source with three. Parts are taken in
// enum order and a mismatch shows only when its part is reached, so after an error the target can
// hold some of the source's values.
NResult CopyContainer(HNObject hObject, HNObject hSource) noexcept
{
	N_CHECK(CheckSourceDetails(hSource, NMatchingDetailsTypeOf()));
	N_CHECK(CopyBaseDetails(hObject, hSource));
	NMatchingDetailsData &target = ContainerOf(hObject);
	const NMatchingDetailsData &source = ContainerOf(hSource);
	for (int p = 0; p < detailsPartCount; ++p)
	{
		DetailsPartData &to = target.parts[p];
		const DetailsPartData &from = source.parts[p];
		to.score = from.score;
		if (p == static_cast<int>(DetailsPart::faces)) target.faceIndex = source.faceIndex;
		if (to.count != from.count)
			return NSetError(N_E_ARGUMENT, "hSrcMatchingDetails is invalid", "hSrcMatchingDetails");
		for (NInt32 i = 0; i < to.count; ++i) N_CHECK(NMatchingDetailsBaseCopyFrom(to.arhItems[i], from.arhItems[i]));
	}
	return N_OK;
}

// Presence bytes in stored order, with the part each one announces.
const DetailsPart storedParts[] = {DetailsPart::fingers, DetailsPart::faces, DetailsPart::irises, DetailsPart::palms};

// The versions given here, 2 for fingers and palms and 1 for faces and irises, are the highest
// ReadStoredPart accepts, so the two switches change together. The default case serves irises, the
// one value of storedParts left over; a part added to that list needs its own case or it would be
// written as irises.
NResult WriteStoredPart(HNObject hObject, HNBinaryWriter hWriter, NUInt32 flags, DetailsPart part) noexcept
{
	switch (part)
	{
	case DetailsPart::fingers: return WriteFingerBlock(hObject, hWriter, flags, 2, false);
	case DetailsPart::palms: return WriteFingerBlock(hObject, hWriter, flags, 2, true);
	case DetailsPart::faces: return WriteFaceBlock(hObject, hWriter, flags, 1);
	default: return WriteIrisBlock(hObject, hWriter, flags, 1);
	}
}

// Fingers and palms share a call because the flag inside the block picks the part, and nullptr
// says the answer is not wanted here.
NResult ReadStoredPart(HNObject hObject, HNBinaryReader hReader, NUInt32 flags, DetailsPart part) noexcept
{
	switch (part)
	{
	case DetailsPart::fingers:
	case DetailsPart::palms: return ReadFingerBlock(hObject, hReader, flags, 2, nullptr);
	case DetailsPart::faces: return ReadFaceBlock(hObject, hReader, flags, 1);
	default: return ReadIrisBlock(hObject, hReader, flags, 1);
	}
}

// A part is written when its bit is set in biometricType, whatever its count. With only the face
// bit set the presence bytes are 0, 1, 0, 0, and the face block sits right after the 1. The
// caller's version goes to the base details and is separate from storedVersion.
NResult WriteContainer(HNObject hObject, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version) noexcept
{
	N_CHECK(NBinaryWriterWriteByte(hWriter, storedVersion));
	N_CHECK(WriteBaseDetails(hObject, hWriter, flags, version));
	const NInt32 types = ContainerOf(hObject).base.biometricType;
	for (DetailsPart part : storedParts)
	{
		const bool present = (types & PartBiometricType(part)) != 0;
		N_CHECK(NBinaryWriterWriteByte(hWriter, present ? 1 : 0));
		if (present) N_CHECK(WriteStoredPart(hObject, hWriter, flags, part));
	}
	return N_OK;
}

// Needs an object whose parts hold no elements, since GrowPart refuses a filled one. The first
// byte is only checked for range; the caller's version governs how the base details are read.
NResult ReadContainer(HNObject hObject, HNBinaryReader hReader, NUInt32 flags, NInt32 version) noexcept
{
	NByte storedAs = 0;
	N_CHECK(NBinaryReaderReadByte(hReader, &storedAs));
	if (storedAs < 1 || storedAs > storedVersion) return NSetError(N_E_FILE_FORMAT);
	N_CHECK(ReadBaseDetails(hObject, hReader, flags, version));
	for (DetailsPart part : storedParts)
	{
		NByte present = 0;
		N_CHECK(NBinaryReaderReadByte(hReader, &present));
		if (present > 1) return NSetError(N_E_FILE_FORMAT);
		if (!present) continue;
		// OR keeps the bits already there; a plain assignment would leave only the last part's
		// bit.
		ContainerOf(hObject).base.biometricType |= PartBiometricType(part);
		N_CHECK(ReadStoredPart(hObject, hReader, flags, part));
	}
	return N_OK;
}

// Dispose goes into the general type record nested in the details record, the other four into the
// details record itself.
void SetContainerSlots(NMatchingDetailsBaseType &record) noexcept
{
	record.type.pDispose = DisposeContainer;
	record.pClear = ClearContainer;
	record.pCopy = CopyContainer;
	record.pRead = ReadContainer;
	record.pWrite = WriteContainer;
}

NMatchingDetailsBaseType containerTypeRecord;
HNType hNMatchingDetailsType;

// Common path of the numeric getters. The handle is checked first, then the output pointer, so the
// value callable can rely on a real container, and *pValue is not written on failure.
template <typename TValue>
NResult GetValue(HNObject hMatchingDetails, NInt32 *pValue, TValue value) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NMatchingDetailsTypeOf(), detailsName));
	N_CHECK_NULL(pValue);
	*pValue = value(ContainerOf(hMatchingDetails));
	return N_OK;
}

NResult GetPartScore(HNObject hMatchingDetails, DetailsPart part, NInt32 *pValue) noexcept
{
	return GetValue(hMatchingDetails, pValue,
		[part](const NMatchingDetailsData &details) noexcept { return details.parts[static_cast<int>(part)].score; });
}

NResult GetPartCount(HNObject hMatchingDetails, DetailsPart part, NInt32 *pValue) noexcept
{
	return GetValue(hMatchingDetails, pValue,
		[part](const NMatchingDetailsData &details) noexcept { return details.parts[static_cast<int>(part)].count; });
}

// A negative index and one past the end give different error codes, the second with the part's own
// message. With a count of 2, indexes 0 and 1 pass and 2 is refused. The handle is copied out as
// stored, and the container goes on owning the element.
NResult GetElement(HNObject hMatchingDetails, DetailsPart part, NInt index, HNObject *pValue) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NMatchingDetailsTypeOf(), detailsName));
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	const DetailsPartData &data = PartOf(hMatchingDetails, part);
	if (index >= data.count) return NSetError(N_E_ARGUMENT, partKinds[static_cast<int>(part)].countMessage, "index");
	N_CHECK_NULL(pValue);
	*pValue = data.arhItems[index];
	return N_OK;
}

} // namespace

HNType Biometrics::PartElementType(DetailsPart part) noexcept
{
	return partKinds[static_cast<int>(part)].pTypeOf();
}

NInt32 Biometrics::PartBiometricType(DetailsPart part) noexcept
{
	return partKinds[static_cast<int>(part)].biometricType;
}

NResult Biometrics::PartElement(HNObject hMatchingDetails, DetailsPart part, NInt32 index, HNObject *phElement) noexcept
{
	const DetailsPartData &data = PartOf(hMatchingDetails, part);
	// A NULL slot is reported like an index out of range, and testing it here keeps a NULL handle
	// away from the type query below.
	if (index < 0 || index >= data.count || !data.arhItems[index]) return NSetError(N_E_NULL_REFERENCE);
	NBool isKind = NFalse;
	N_CHECK(NTypeIsInstance(PartElementType(part), data.arhItems[index], &isKind));
	if (!isKind) return NSetError(N_E_INVALID_CAST);
	*phElement = data.arhItems[index];
	return N_OK;
}

NResult Biometrics::GrowPart(HNObject hMatchingDetails, DetailsPart part, NInt32 count) noexcept
{
	DetailsPartData &data = PartOf(hMatchingDetails, part);
	// A part filled twice by one stored form would lose its first elements.
	if (data.count > 0) return NSetError(N_E_FILE_FORMAT);
	if (count > 0)
	{
		// The array pointer is worked on through a local and put back only after the allocation
		// succeeds, so a failure leaves the part as it was.
		void *pItems = data.arhItems;
		N_CHECK(NReAllocRowRaw(&pItems, static_cast<NSizeType>(count), sizeof(HNObject)));
		data.arhItems = static_cast<HNObject *>(pItems);
		// Elements arrive one at a time, and ClearContainer and PartElement recognise an unfilled
		// slot by its NULL.
		N_CHECK(NClearRowRaw(data.arhItems, static_cast<NSizeType>(count), sizeof(HNObject)));
	}
	// Set last, so a failed allocation leaves the count at 0 and no loop walks slots that do not
	// exist.
	data.count = count;
	return N_OK;
}

NResult Biometrics::AdoptElement(HNObject hMatchingDetails, DetailsPart part, NInt32 index, HNObject hElement) noexcept
{
	// Ownership is taken before the handle is stored. In the other order a failure would leave the
	// slot pointing at an element that NewElement then frees. The index is not checked here, so
	// GrowPart must have made the slot.
	N_CHECK(NObjectOwn(hMatchingDetails, hElement));
	PartOf(hMatchingDetails, part).arhItems[index] = hElement;
	return N_OK;
}

HNType NMatchingDetailsTypeOf(void) noexcept
{
	return NTypeDefine<NMatchingDetailsData, NMatchingDetailsBaseData, NMatchingDetailsBaseType>(containerTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NMatchingDetailsBaseTypeOf, .szName = u"NMatchingDetails",
			.pSetSlots = SetContainerSlots, .phGlobal = &hNMatchingDetailsType});
}

// A new object is run through the base clear before it is handed out, so it starts from the same
// state as a cleared one.
NResult NMatchingDetailsCreate(HNMatchingDetails *phMatchingDetails) noexcept
{
	if (!phMatchingDetails) return NSetErrorArgNull("phMatchingDetails");
	return NCreateVerified(NMatchingDetailsTypeOf(), phMatchingDetails,
		[](HNObject hDetails) noexcept { return NMatchingDetailsBaseClear(hDetails); });
}

NResult NMatchingDetailsGetFingerScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartScore(hMatchingDetails, DetailsPart::fingers, pValue);
}

NResult NMatchingDetailsGetFingerCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartCount(hMatchingDetails, DetailsPart::fingers, pValue);
}

NResult NMatchingDetailsGetFaceScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartScore(hMatchingDetails, DetailsPart::faces, pValue);
}

// The face index is a field of the object, not of the face part, so this reads it directly instead
// of going through GetPartScore.
NResult NMatchingDetailsGetFaceIndex(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetValue(hMatchingDetails, pValue, [](const NMatchingDetailsData &details) noexcept { return details.faceIndex; });
}

NResult NMatchingDetailsGetFaceCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartCount(hMatchingDetails, DetailsPart::faces, pValue);
}

NResult NMatchingDetailsGetIrisScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartScore(hMatchingDetails, DetailsPart::irises, pValue);
}

NResult NMatchingDetailsGetIrisCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartCount(hMatchingDetails, DetailsPart::irises, pValue);
}

NResult NMatchingDetailsGetPalmScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartScore(hMatchingDetails, DetailsPart::palms, pValue);
}

NResult NMatchingDetailsGetPalmCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartCount(hMatchingDetails, DetailsPart::palms, pValue);
}

NResult NMatchingDetailsGetVoiceScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartScore(hMatchingDetails, DetailsPart::voices, pValue);
}

NResult NMatchingDetailsGetVoiceCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) noexcept
{
	return GetPartCount(hMatchingDetails, DetailsPart::voices, pValue);
}

NResult NMatchingDetailsGetFinger(HNMatchingDetails hMatchingDetails, NInt index, HNFMatchingDetails *pValue) noexcept
{
	return GetElement(hMatchingDetails, DetailsPart::fingers, index, pValue);
}

NResult NMatchingDetailsGetFace(HNMatchingDetails hMatchingDetails, NInt index, HNLMatchingDetails *pValue) noexcept
{
	return GetElement(hMatchingDetails, DetailsPart::faces, index, pValue);
}

NResult NMatchingDetailsGetIris(HNMatchingDetails hMatchingDetails, NInt index, HNEMatchingDetails *pValue) noexcept
{
	return GetElement(hMatchingDetails, DetailsPart::irises, index, pValue);
}

// Palm elements have the same handle type as fingers but sit in their own part, so index 0 here
// and in NMatchingDetailsGetFinger names different slots.
NResult NMatchingDetailsGetPalm(HNMatchingDetails hMatchingDetails, NInt index, HNFMatchingDetails *pValue) noexcept
{
	return GetElement(hMatchingDetails, DetailsPart::palms, index, pValue);
}

NResult NMatchingDetailsGetVoice(HNMatchingDetails hMatchingDetails, NInt index, HNSMatchingDetails *pValue) noexcept
{
	return GetElement(hMatchingDetails, DetailsPart::voices, index, pValue);
}
