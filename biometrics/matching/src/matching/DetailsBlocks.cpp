/*
 * Turns the parts of a multi-modal details object into bytes and back, one block per part. Each
 * block writer emits a version byte, the part's score and a one-byte count before its elements,
 * and the matching reader takes the fields in the same order, so the two must change together. A
 * reader sizes the part with GrowPart, then creates each element, hands it to the container and
 * fills it in place. Finger, palm and iris elements embed a versioned form of their own, while
 * face elements carry just a score and a matched index. A failure ends the call, and whatever was
 * written or adopted before it stays.
 */
#include <NBiometrics.h>
#include <NCheck.h>

#include "matching/DetailsContainer.h"

#include <cmath>

// The stored blocks of the multi-modal details' parts, and the stored forms
// of one finger (palm) and one iris details object they embed.  Every
// version, flag, score and index is checked as it is read; elements are
// made one at a time, so a short stored form stops at the first missing
// byte.

using namespace Biometrics;

namespace
{

constexpr const char *detailsName = "hMatchingDetails";

NResult Malformed() noexcept
{
	return NSetError(N_E_FILE_FORMAT);
}

// Values a write refuses, by the name the caller knows the details by.
struct InvalidName
{
	const char *message;
	const char *param;
};
constexpr InvalidName invalidDetails{"hMatchingDetails is invalid", "hMatchingDetails"};
constexpr InvalidName invalidPart{"pMatchDetails is invalid", "pMatchDetails"};
constexpr InvalidName invalidFinger{"pMatchingDetails is invalid", "pMatchingDetails"};

// Reports a bad value in the object being written as an argument error, where Malformed blames the
// stored bytes.
NResult Invalid(InvalidName name) noexcept
{
	return NSetError(N_E_ARGUMENT, name.message, name.param);
}

// With a highest version of 2, bytes 1 and 2 pass while 0 and 3 are refused. The byte goes to
// *pVersion before it is checked, so callers use it only after N_OK.
NResult ReadVersion(HNBinaryReader hReader, NInt32 highestVersion, NByte *pVersion) noexcept
{
	N_CHECK(NBinaryReaderReadByte(hReader, pVersion));
	if (*pVersion == 0 || *pVersion > highestVersion) return Malformed();
	return N_OK;
}

// A byte other than 0 or 1 is refused rather than taken as true, which catches a damaged or
// misaligned form early. *pValue is left alone on failure.
NResult ReadFlag(HNBinaryReader hReader, bool *pValue) noexcept
{
	NByte value = 0;
	N_CHECK(NBinaryReaderReadByte(hReader, &value));
	if (value > 1) return Malformed();
	*pValue = value != 0;
	return N_OK;
}

NResult ReadScore(HNBinaryReader hReader, NInt32 *pScore) noexcept
{
	N_CHECK(NBinaryReaderReadInt32(hReader, pScore));
	return *pScore < 0 ? Malformed() : N_OK;
}

// Matched indexes are kept in 16 bits, -1 (none) to 255.
bool IndexStorable(NInt32 index) noexcept
{
	return index >= -1 && index <= 255;
}

// Reads 16 signed bits and widens them, so -1 survives the round trip, while -2 or 256 is refused.
// The range test is the one the writers use, which keeps a written index readable.
NResult ReadIndex(HNBinaryReader hReader, NInt32 *pIndex) noexcept
{
	NInt16 index = 0;
	N_CHECK(NBinaryReaderReadInt16(hReader, &index));
	if (!IndexStorable(index)) return Malformed();
	*pIndex = index;
	return N_OK;
}

// The count has one byte, so a block holds at most 255 elements. Without the check the cast would
// cut 256 down to 0 and the reader would see an empty part.
NResult WriteCount(HNBinaryWriter hWriter, NInt32 count) noexcept
{
	if (count < 0 || count > 255) return Invalid(invalidDetails);
	return NBinaryWriterWriteByte(hWriter, static_cast<NByte>(count));
}

// Writes the six bytes that open a finger, palm or iris element: a 32-bit score and a 16-bit
// matched index. Both are checked before either is written, so the narrowing cast loses nothing.
NResult WriteElementHead(HNBinaryWriter hWriter, const NXMatchingDetailsData &element) noexcept
{
	if (element.base.score < 0 || !IndexStorable(element.matchedIndex)) return Invalid(invalidDetails);
	N_CHECK(NBinaryWriterWriteInt32(hWriter, element.base.score));
	return NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(element.matchedIndex));
}

// An element of a block must be of the part's kind.
NResult CheckElement(HNObject hElement, HNType hType, const char *name) noexcept
{
	return NCheckInstance(hElement, hType, name);
}

// Face scores are stored as similarities with fixed constants, whatever
// the matcher's own face parameters.
constexpr double faceScale = 400.0;
constexpr double faceOffset = 0.55;

// Score 0 gives 0.55 and each point adds 1/400, so 1.0 is reached at score 180 (180 / 400 + 0.55)
// and fmin holds higher scores there.
double FaceSimilarity(NInt32 score) noexcept
{
	return std::fmin(1.0, score / faceScale + faceOffset);
}

// Inverts FaceSimilarity: 0.80 gives (0.80 - 0.55) * 400 + 0.5, about 100.5, and the floor makes
// it 100. Adding 0.5 rounds to the nearest score, so a tiny floating-point error does not cost a
// point. Similarities below the offset become 0 instead of a negative score.
NResult ReadFaceScore(HNBinaryReader hReader, NInt32 *pScore) noexcept
{
	NDouble similarity = 0;
	N_CHECK(NBinaryReaderReadDouble(hReader, &similarity));
	// Written as !(in range) so that NaN is refused too.
	if (!(similarity >= 0.0 && similarity <= 1.0)) return Malformed();
	*pScore = similarity < faceOffset ? 0 : static_cast<NInt32>(std::floor((similarity - faceOffset) * faceScale + 0.5));
	return N_OK;
}

// Scores above 180 are all stored as 1.0, so 250 is read back as 180.
NResult WriteFaceScore(HNBinaryWriter hWriter, NInt32 score) noexcept
{
	if (score < 0) return Invalid(invalidDetails);
	return NBinaryWriterWriteDouble(hWriter, FaceSimilarity(score));
}

// Makes element i of a part being read, owned by the container.
template <typename TCreate>
NResult NewElement(HNObject hMatchingDetails, DetailsPart part, NInt32 index, TCreate create, HNObject *phElement) noexcept
{
	// The new object belongs to this function until AdoptElement succeeds, so a refusal has to
	// free it here. From then on the container owns it, and a caller that meets a later read error
	// just returns without freeing it.
	HNObject hElement = nullptr;
	N_CHECK(create(&hElement));
	const NResult result = AdoptElement(hMatchingDetails, part, index, hElement);
	if (N_FAILED(result))
	{
		NObjectFree(hElement);
		return result;
	}
	*phElement = hElement;
	return N_OK;
}

} // namespace

// No count of sub-details is stored, so the reading object must have as many as the written one.
// In version 3 the bytes ahead of them are 1 for the version, 1 for the palm flag and 4 for the
// score.
NResult Biometrics::NFMatchingDetailsWriteStored(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NFMatchingDetailsTypeOf(), detailsName));
	NFMatchingDetailsData &details = DetailsOf<NFMatchingDetailsData>(hMatchingDetails);
	N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(version)));
	if (version >= 3) N_CHECK(NBinaryWriterWriteByte(hWriter, details.base.base.biometricType == nbtPalm ? 1 : 0));
	if (details.base.base.score < 0) return Invalid(invalidFinger);
	N_CHECK(NBinaryWriterWriteInt32(hWriter, details.base.base.score));
	for (NFSubMatchingDetailsData &sub : details.subDetails)
		N_CHECK(NMatchingDetailsBaseWrite(&sub.base.header, hWriter, flags, version));
	return N_OK;
}

// Versions 1 and 2 have no palm flag and are read as finger details. The version found in the
// bytes, not highestVersion, goes on to the sub-details, because it describes what follows.
NResult Biometrics::NFMatchingDetailsReadStored(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NFMatchingDetailsTypeOf(), detailsName));
	NFMatchingDetailsData &details = DetailsOf<NFMatchingDetailsData>(hMatchingDetails);
	NByte version = 0;
	N_CHECK(ReadVersion(hReader, highestVersion, &version));
	bool palm = false;
	if (version >= 3) N_CHECK(ReadFlag(hReader, &palm));
	// Read into a local, so a refused score leaves the object unchanged.
	NInt32 score = 0;
	N_CHECK(ReadScore(hReader, &score));
	// The sub-details read pairs in the widths of the stored kind.
	const NInt32 biometricType = palm ? nbtPalm : nbtFinger;
	details.base.base.biometricType = biometricType;
	for (NFSubMatchingDetailsData &sub : details.subDetails) sub.base.biometricType = biometricType;
	details.base.base.score = score;
	for (NFSubMatchingDetailsData &sub : details.subDetails)
		N_CHECK(NMatchingDetailsBaseRead(&sub.base.header, hReader, flags, version));
	return N_OK;
}

// The version byte written first is also the version given to WriteBaseDetails, so the reader can
// pass the byte it finds straight to ReadBaseDetails.
NResult Biometrics::NEMatchingDetailsWriteStored(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NEMatchingDetailsTypeOf(), detailsName));
	N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(version)));
	return WriteBaseDetails(hMatchingDetails, hWriter, flags, version);
}

NResult Biometrics::NEMatchingDetailsReadStored(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NEMatchingDetailsTypeOf(), detailsName));
	NByte version = 0;
	N_CHECK(ReadVersion(hReader, highestVersion, &version));
	return ReadBaseDetails(hMatchingDetails, hReader, flags, version);
}

// Fingers and palms share this layout; the flag that tells them apart exists from version 2. An
// empty version 2 block takes 7 bytes: one each for version, flag and count, and four for the
// score. Checks are mixed with writes, so a refusal can leave part of a block in the stream, and
// the output counts only on N_OK.
NResult Biometrics::WriteFingerBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version,
	bool palm) noexcept
{
	const DetailsPartData &part = PartOf(hMatchingDetails, palm ? DetailsPart::palms : DetailsPart::fingers);
	N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(version)));
	if (version >= 2) N_CHECK(NBinaryWriterWriteByte(hWriter, palm ? 1 : 0));
	if (part.score < 0) return Invalid(invalidPart);
	N_CHECK(NBinaryWriterWriteInt32(hWriter, part.score));
	N_CHECK(WriteCount(hWriter, part.count));
	for (NInt32 i = 0; i < part.count; ++i)
	{
		HNObject hElement = part.arhItems[i];
		N_CHECK(CheckElement(hElement, NFMatchingDetailsTypeOf(), "hNFMatchingDetails"));
		N_CHECK(WriteElementHead(hWriter, DetailsOf<NXMatchingDetailsData>(hElement)));
		// Announces the nested form. The writer always puts 1, but the reader also accepts 0 and
		// then keeps just the score and index.
		N_CHECK(NBinaryWriterWriteByte(hWriter, 1));
		// The nested form's version, 3, is separate from the block's. ReadFingerBlock accepts up
		// to the same 3, so raising one means raising the other.
		N_CHECK(NFMatchingDetailsWriteStored(hElement, hWriter, flags, 3));
	}
	return N_OK;
}

// Version 1 blocks have no flag and fill the finger part. The head is read into locals and
// GrowPart makes the first change to the object, so a malformed head leaves the part as it was.
NResult Biometrics::ReadFingerBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion, bool *pIsPalm) noexcept
{
	NByte version = 0;
	N_CHECK(ReadVersion(hReader, highestVersion, &version));
	bool palm = false;
	if (version >= 2) N_CHECK(ReadFlag(hReader, &palm));
	NInt32 score = 0;
	N_CHECK(ReadScore(hReader, &score));
	NByte count = 0;
	N_CHECK(NBinaryReaderReadByte(hReader, &count));
	const DetailsPart which = palm ? DetailsPart::palms : DetailsPart::fingers;
	N_CHECK(GrowPart(hMatchingDetails, which, count));
	PartOf(hMatchingDetails, which).score = score;
	// Set before the elements are read, so the caller has the answer even when a later element
	// fails.
	if (pIsPalm) *pIsPalm = palm;
	for (NInt32 i = 0; i < count; ++i)
	{
		HNObject hElement = nullptr;
		N_CHECK(NewElement(hMatchingDetails, which, i,
			[palm](HNObject *phElement) noexcept {
				return NFMatchingDetailsCreate(palm ? NTrue : NFalse, -1, -1, -1, -1, -1, -1, phElement);
			},
			&hElement));
		NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(hElement);
		N_CHECK(ReadScore(hReader, &element.base.score));
		N_CHECK(ReadIndex(hReader, &element.matchedIndex));
		bool present = false;
		N_CHECK(ReadFlag(hReader, &present));
		if (present) N_CHECK(NFMatchingDetailsReadStored(hElement, hReader, flags, 3));
	}
	return N_OK;
}

// The container's single faceIndex travels in this block, between the part score and the count. An
// empty block takes 12 bytes (1 version, 8 similarity, 2 index, 1 count) and each face adds 10,
// with no presence byte or nested form.
NResult Biometrics::WriteFaceBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32, NInt32 version) noexcept
{
	const DetailsPartData &part = PartOf(hMatchingDetails, DetailsPart::faces);
	const NInt32 faceIndex = DetailsOf<NMatchingDetailsData>(hMatchingDetails).faceIndex;
	N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(version)));
	N_CHECK(WriteFaceScore(hWriter, part.score));
	if (!IndexStorable(faceIndex)) return Invalid(invalidDetails);
	N_CHECK(NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(faceIndex)));
	N_CHECK(WriteCount(hWriter, part.count));
	for (NInt32 i = 0; i < part.count; ++i)
	{
		HNObject hElement = part.arhItems[i];
		N_CHECK(CheckElement(hElement, NLMatchingDetailsTypeOf(), "hFace"));
		const NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(hElement);
		if (!IndexStorable(element.matchedIndex)) return Invalid(invalidDetails);
		N_CHECK(WriteFaceScore(hWriter, element.base.score));
		N_CHECK(NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(element.matchedIndex)));
	}
	return N_OK;
}

NResult Biometrics::ReadFaceBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32,
	NInt32 highestVersion) noexcept
{
	NByte version = 0;
	N_CHECK(ReadVersion(hReader, highestVersion, &version));
	NInt32 score = 0, faceIndex = 0;
	N_CHECK(ReadFaceScore(hReader, &score));
	N_CHECK(ReadIndex(hReader, &faceIndex));
	NByte count = 0;
	N_CHECK(NBinaryReaderReadByte(hReader, &count));
	N_CHECK(GrowPart(hMatchingDetails, DetailsPart::faces, count));
	// Stored only once GrowPart has accepted the part, so a second face block cannot replace the
	// score and face index of one that left elements.
	PartOf(hMatchingDetails, DetailsPart::faces).score = score;
	DetailsOf<NMatchingDetailsData>(hMatchingDetails).faceIndex = faceIndex;
	for (NInt32 i = 0; i < count; ++i)
	{
		HNObject hElement = nullptr;
		N_CHECK(NewElement(hMatchingDetails, DetailsPart::faces, i, NLMatchingDetailsCreate, &hElement));
		NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(hElement);
		N_CHECK(ReadFaceScore(hReader, &element.base.score));
		N_CHECK(ReadIndex(hReader, &element.matchedIndex));
	}
	return N_OK;
}

// Laid out like the finger block but without a palm flag, so an empty one takes 6 bytes. The
// nested form is written as version 1, the highest that ReadIrisBlock accepts for it.
NResult Biometrics::WriteIrisBlock(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version) noexcept
{
	const DetailsPartData &part = PartOf(hMatchingDetails, DetailsPart::irises);
	N_CHECK(NBinaryWriterWriteByte(hWriter, static_cast<NByte>(version)));
	if (part.score < 0) return Invalid(invalidPart);
	N_CHECK(NBinaryWriterWriteInt32(hWriter, part.score));
	N_CHECK(WriteCount(hWriter, part.count));
	for (NInt32 i = 0; i < part.count; ++i)
	{
		HNObject hElement = part.arhItems[i];
		N_CHECK(CheckElement(hElement, NEMatchingDetailsTypeOf(), "hIris"));
		N_CHECK(WriteElementHead(hWriter, DetailsOf<NXMatchingDetailsData>(hElement)));
		N_CHECK(NBinaryWriterWriteByte(hWriter, 1));
		N_CHECK(NEMatchingDetailsWriteStored(hElement, hWriter, flags, 1));
	}
	return N_OK;
}

NResult Biometrics::ReadIrisBlock(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 highestVersion) noexcept
{
	NByte version = 0;
	N_CHECK(ReadVersion(hReader, highestVersion, &version));
	NInt32 score = 0;
	N_CHECK(ReadScore(hReader, &score));
	NByte count = 0;
	N_CHECK(NBinaryReaderReadByte(hReader, &count));
	// The count comes from one byte, so at most 255 slots are made however short the remaining
	// input is. Slots not reached before a failure stay NULL.
	N_CHECK(GrowPart(hMatchingDetails, DetailsPart::irises, count));
	PartOf(hMatchingDetails, DetailsPart::irises).score = score;
	for (NInt32 i = 0; i < count; ++i)
	{
		HNObject hElement = nullptr;
		N_CHECK(NewElement(hMatchingDetails, DetailsPart::irises, i, NEMatchingDetailsCreate, &hElement));
		NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(hElement);
		N_CHECK(ReadScore(hReader, &element.base.score));
		N_CHECK(ReadIndex(hReader, &element.matchedIndex));
		bool present = false;
		N_CHECK(ReadFlag(hReader, &present));
		// Without a nested form the iris element stays as created, apart from the score and index
		// just read.
		if (present) N_CHECK(NEMatchingDetailsReadStored(hElement, hReader, flags, 1));
	}
	return N_OK;
}
