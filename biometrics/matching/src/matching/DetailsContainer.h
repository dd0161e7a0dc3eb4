#ifndef DETAILS_CONTAINER_H_INCLUDED
#define DETAILS_CONTAINER_H_INCLUDED

// The multi-modal details' record and what the engines, the stored blocks
// and the plain records reach inside it.

#include <NCheck.h>
#include <NMatchingDetails.h>
#include <NMemoryStream.h>

#include "details/MatchingDetailsData.h"

namespace Biometrics
{

// The modalities in the order of the object's fields.
enum class DetailsPart
{
	fingers,
	faces,
	irises,
	palms,
	voices
};
constexpr int detailsPartCount = 5;

struct DetailsPartData
{
	NInt32 score;
	NInt32 count;
	HNObject *arhItems; // count elements, owned by the container
};

struct NMatchingDetailsData
{
	NMatchingDetailsBaseData base;
	DetailsPartData parts[detailsPartCount];
	NInt32 faceIndex;
};

inline DetailsPartData &PartOf(HNObject hMatchingDetails, DetailsPart part) noexcept
{
	return DetailsOf<NMatchingDetailsData>(hMatchingDetails).parts[static_cast<int>(part)];
}

// The element kind of a part and the biometric-type bit it sets.
HNType PartElementType(DetailsPart part) noexcept;
NInt32 PartBiometricType(DetailsPart part) noexcept;

// Element index of a part, or -3 (no such element) and -18 (another kind),
// as the plain records report them.
NResult PartElement(HNObject hMatchingDetails, DetailsPart part, NInt32 index, HNObject *phElement) noexcept;

// Grows the part's array to count entries (new ones NULL) and sets its
// count; the part must hold no elements yet beyond those it keeps.
NResult GrowPart(HNObject hMatchingDetails, DetailsPart part, NInt32 count) noexcept;
// Stores a new element at index (below the count), owned by the container;
// on failure the element stays the caller's.
NResult AdoptElement(HNObject hMatchingDetails, DetailsPart part, NInt32 index, HNObject hElement) noexcept;

// Stored blocks.  The finger/palm block's palm flag chooses the part it
// fills; *pIsPalm (may be NULL) tells which.
NResult WriteFingerBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version,
	bool palm) noexcept;
NResult ReadFingerBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags, NInt32 highestVersion,
	bool *pIsPalm) noexcept;
NResult WriteFaceBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version) noexcept;
NResult ReadFaceBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags, NInt32 highestVersion) noexcept;
NResult WriteIrisBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version) noexcept;
NResult ReadIrisBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags, NInt32 highestVersion) noexcept;

// The stored forms of one finger (palm) and one iris details object.
NResult NFMatchingDetailsWriteStored(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) noexcept;
NResult NFMatchingDetailsReadStored(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion) noexcept;
NResult NEMatchingDetailsWriteStored(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) noexcept;
NResult NEMatchingDetailsReadStored(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion) noexcept;

// Little-endian readers and writers over a stream they do not own, freed on
// every way out of work.
template <typename TWork>
NResult WithWriter(HNStream hStream, TWork work) noexcept
{
	HNBinaryWriter hWriter = nullptr;
	N_CHECK(NBinaryWriterCreate(hStream, NFalse, nboLittleEndian, &hWriter));
	const NResult result = work(hWriter);
	NObjectFree(hWriter);
	return result;
}

template <typename TWork>
NResult WithReader(HNStream hStream, TWork work) noexcept
{
	HNBinaryReader hReader = nullptr;
	N_CHECK(NBinaryReaderCreate(hStream, NFalse, nboLittleEndian, &hReader));
	const NResult result = work(hReader);
	NObjectFree(hReader);
	return result;
}

// Writes through work into a new growable memory stream and hands its bytes
// to the caller.
template <typename TWork>
NResult SaveToNewBuffer(void **ppBuffer, NSizeType *pBufferSize, TWork work) noexcept
{
	N_CHECK_NULL(ppBuffer);
	*ppBuffer = nullptr;
	N_CHECK_NULL(pBufferSize);
	*pBufferSize = 0;
	HNStream hStream = nullptr;
	N_CHECK(NMemoryStreamCreate(&hStream));
	NResult result = work(hStream);
	NUInt32 size = 0;
	if (N_SUCCEEDED(result)) result = NMemoryStreamDetachBuffer(hStream, ppBuffer, &size);
	NObjectFree(hStream);
	N_CHECK(result);
	*pBufferSize = size;
	return N_OK;
}

// Reads through work from a read-only stream over the caller's bytes;
// *pSize (when given) gets the bytes consumed.
template <typename TWork>
NResult LoadFromBuffer(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize, TWork work) noexcept
{
	if (pSize) *pSize = 0;
	if (bufferSize > N_UINT32_MAX) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bufferSize is too large", "bufferSize");
	HNStream hStream = nullptr;
	N_CHECK(NMemoryStreamCreateReadOnlyFromBuffer(pBuffer, static_cast<NUInt32>(bufferSize), &hStream));
	const NResult result = work(hStream);
	NLong position = 0;
	if (pSize && N_SUCCEEDED(result) && N_SUCCEEDED(NStreamGetPosition(hStream, &position)))
		*pSize = static_cast<NSizeType>(position);
	NObjectFree(hStream);
	return result;
}

}

#endif
