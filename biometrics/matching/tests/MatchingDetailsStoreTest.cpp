/*
 * Tests the container of matching details, its stored form, and the plain records that mirror it.
 * SampleDetails fills one container that most tests start from; Save and Load carry it to bytes
 * and back, and a Python script writes the same bytes from its own layout so that the two can be
 * compared. The later tests wrap the same container, or one part of it, in plain records and send
 * each kind through the shared RoundTrip checks. Ownership matters throughout: adopted elements
 * belong to the container, saved buffers are freed by TakeBuffer, and a record frees the container
 * only if it owns it.
 */
#include <KitOwned.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NMatchDetails.h>
#include <NMatchingDetails.h>
#include <NMemory.h>
#include <NMemoryStream.h>

#include "matching/DetailsContainer.h"
#include "matching/MatchDetailsRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace MatchingDetailsStoreCases
{

using namespace Biometrics;
using KitTest::OwnedHandle;

namespace
{

using Bytes = std::vector<NByte>;

// Slot 0 is the one the sample fills. The Python writer lays out six slots per finger, this one
// and five cleared ones.
NFSubMatchingDetailsData &MainSlot(HNObject hFinger)
{
	return DetailsOf<NFMatchingDetailsData>(hFinger).subDetails[0];
}

NXMatchingDetailsData &Element(HNObject hElement)
{
	return DetailsOf<NXMatchingDetailsData>(hElement);
}

// Puts new elements made by create into a part of the container.
template <typename TCreate>
std::vector<HNObject> AddElements(HNObject hDetails, DetailsPart part, int count, TCreate create)
{
	// The part is grown first so that slots 0 to count - 1 exist when the elements are adopted.
	// Numbering starts at 0, so this is meant for a part that is still empty. The handles returned
	// are borrowed: the container owns the elements, and callers must not free them.
	std::vector<HNObject> elements;
	EXPECT_EQ(GrowPart(hDetails, part, count), N_OK);
	for (int i = 0; i < count; ++i)
	{
		HNObject hElement = nullptr;
		EXPECT_EQ(create(&hElement), N_OK);
		EXPECT_EQ(AdoptElement(hDetails, part, i, hElement), N_OK);
		elements.push_back(hElement);
	}
	return elements;
}

NResult NewFinger(HNObject *phElement)
{
	return NFMatchingDetailsCreate(NFalse, 255, -1, -1, -1, -1, -1, phElement);
}

NResult NewPalm(HNObject *phElement)
{
	return NFMatchingDetailsCreate(NTrue, 1000, -1, -1, -1, -1, -1, phElement);
}

// Two fingers, a face and an iris, as the independent writer below lays
// them out.
OwnedHandle SampleDetails()
{
	OwnedHandle details;
	EXPECT_EQ(NMatchingDetailsCreate(details.out()), N_OK);
	NMatchingDetailsData &data = DetailsOf<NMatchingDetailsData>(details);
	data.base.score = 77;
	// Not part of the stored form: a loaded copy has 0 here.
	data.base.rawScore = 5;
	data.base.biometricType = nbtFinger | nbtFace | nbtIris;
	const auto fingers = AddElements(details, DetailsPart::fingers, 2, NewFinger);
	// The score is kept separately at each level. The part, the element and its main slot all get
	// 120 here, because the stored form writes every one of them and the Python writer expects 120
	// in each place.
	PartOf(details, DetailsPart::fingers).score = 120;
	Element(fingers[0]).base.score = 120;
	Element(fingers[0]).matchedIndex = 3;
	NFSubMatchingDetailsData &main = MainSlot(fingers[0]);
	main.base.score = 120;
	main.centerX = 100;
	main.centerY = 200;
	main.rotation = 17;
	main.translationX = -5;
	main.translationY = 9;
	// The count must agree with the pairs filled in below, as it decides how many are stored. The
	// second finger is left as created, so it is written with index -1 and six cleared slots.
	main.matchedCount = 2;
	main.pPairs[0] = {1, 2};
	main.pPairs[1] = {3, 4};
	main.consistentCouples = 1;
	const auto faces = AddElements(details, DetailsPart::faces, 1, NLMatchingDetailsCreate);
	// 200 lies above what a stored face score can hold, so it reads back as 180, while the
	// element's 48 survives unchanged.
	PartOf(details, DetailsPart::faces).score = 200;
	data.faceIndex = 0;
	Element(faces[0]).base.score = 48;
	Element(faces[0]).matchedIndex = 5;
	const auto irises = AddElements(details, DetailsPart::irises, 1, NEMatchingDetailsCreate);
	PartOf(details, DetailsPart::irises).score = 90;
	Element(irises[0]).base.score = 90;
	Element(irises[0]).matchedIndex = 2;
	return details;
}

// The same stored form, written from the layout tables by python3.
const char *const sampleWriter = R"(
import struct
def sub(cx, cy, rot, tx, ty, pairs, score, couples):
    b = struct.pack('<HHBhh', cx, cy, rot, tx, ty)
    b += struct.pack('<h', -1 if pairs is None else len(pairs))
    for p, g in pairs or []:
        b += struct.pack('<BB', p, g)
    return b + struct.pack('<ii', score, couples)
cleared = sub(0, 0, 0, 0, 0, None, -1, -1)
def finger(score, subs):
    return struct.pack('<BBi', 3, 0, score) + b''.join(subs)
def similarity(raw):
    return min(1.0, raw / 400 + 0.55)
out = struct.pack('<Bi', 3, 77)
out += struct.pack('<B', 1) + struct.pack('<BBiB', 2, 0, 120, 2)
out += struct.pack('<ihB', 120, 3, 1) + finger(120, [sub(100, 200, 17, -5, 9, [(1, 2), (3, 4)], 120, 1)] + [cleared] * 5)
out += struct.pack('<ihB', 0, -1, 1) + finger(0, [cleared] * 6)
out += struct.pack('<B', 1) + struct.pack('<BdhB', 1, similarity(200), 0, 1) + struct.pack('<dh', similarity(48), 5)
out += struct.pack('<B', 1) + struct.pack('<BiB', 1, 90, 1) + struct.pack('<ihB', 90, 2, 1) + struct.pack('<Bi', 1, 90)
out += struct.pack('<B', 0)
print(out.hex())
)";

std::string Hex(const Bytes &bytes)
{
	std::string hex;
	// Two hex digits and the terminating zero. Lower case matches what Python's hex() prints.
	char digits[3];
	for (NByte b : bytes)
	{
		std::snprintf(digits, sizeof digits, "%02x", b);
		hex += digits;
	}
	return hex;
}

Bytes TakeBuffer(void *pBuffer, NSizeType size)
{
	// The bytes are copied before the library buffer is freed, so pBuffer must not be used after
	// this call.
	Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return bytes;
}

Bytes Save(HNObject hDetails)
{
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NMatchingDetailsSaveToMemory(hDetails, 0, &pBuffer, &size), N_OK);
	return TakeBuffer(pBuffer, size);
}

NResult Load(const Bytes &bytes, OwnedHandle &details, NSizeType *pSize = nullptr)
{
	return NMatchingDetailsLoadFromMemory(bytes.data(), bytes.size(), 0, pSize, details.out());
}

NInt32 Get(NResult (*pGetter)(HNMatchingDetails, NInt32 *), HNObject hDetails)
{
	// A value that no test expects, so a getter that returns N_OK without writing its output is
	// noticed. Neither 0 nor -1 would do, as both are real results here.
	NInt32 value = -1000;
	EXPECT_EQ(pGetter(hDetails, &value), N_OK);
	return value;
}

} // namespace

TEST(MatchingDetailsContainer, NewObjectAndItsChecks)
{
	OwnedHandle details;
	ASSERT_EQ(NMatchingDetailsCreate(details.out()), N_OK);
	for (auto pGetter : {NMatchingDetailsGetFingerScore, NMatchingDetailsGetFingerCount, NMatchingDetailsGetFaceScore,
			 NMatchingDetailsGetFaceCount, NMatchingDetailsGetIrisScore, NMatchingDetailsGetIrisCount,
			 NMatchingDetailsGetPalmScore, NMatchingDetailsGetPalmCount, NMatchingDetailsGetVoiceScore,
			 NMatchingDetailsGetVoiceCount})
		EXPECT_EQ(Get(pGetter, details), 0);
	// Unlike the scores and counts, an unset face index is -1, because 0 would name the first
	// face.
	EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, details), -1);
	// The two ends of the index range give different errors: index 0 of an empty part is
	// N_E_ARGUMENT, while -1 is N_E_ARGUMENT_OUT_OF_RANGE.
	HNObject hElement = nullptr;
	EXPECT_EQ(NMatchingDetailsGetFinger(details, 0, &hElement), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "index is greater than or equal to FingerCount", "index");
	EXPECT_EQ(NMatchingDetailsGetVoice(details, 0, &hElement), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "index is greater than or equal to VoiceCount", "index");
	EXPECT_EQ(NMatchingDetailsGetFinger(details, -1, &hElement), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	// With both arguments null the handle is the one reported, which fixes the order of the
	// checks.
	EXPECT_EQ(NMatchingDetailsGetFaceScore(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hMatchingDetails is NULL", "hMatchingDetails");
	EXPECT_EQ(NMatchingDetailsGetFaceScore(details, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	EXPECT_EQ(NMatchingDetailsCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phMatchingDetails is NULL", "phMatchingDetails");

	// Iris details: a new one is of type 16 with its extra byte 0, and a copy
	// from another kind changes nothing.
	OwnedHandle iris, face;
	ASSERT_EQ(NEMatchingDetailsCreate(iris.out()), N_OK);
	NBiometricType type = nbtNone;
	ASSERT_EQ(NMatchingDetailsBaseGetBiometricType(iris, &type), N_OK);
	EXPECT_EQ(type, nbtIris);
	NByte extra = 9;
	ASSERT_EQ(NEMatchingDetailsGetExtraValue(iris, &extra), N_OK);
	EXPECT_EQ(extra, 0);
	DetailsOf<NEMatchingDetailsData>(iris).extraValue = 4;
	Element(iris).base.score = 33;
	ASSERT_EQ(NLMatchingDetailsCreate(face.out()), N_OK);
	// The kind is checked before anything is copied, so the score of 33 is still there afterwards.
	// A mismatch in element counts behaves differently; see CopyNeedsEqualCounts.
	EXPECT_EQ(NMatchingDetailsBaseCopyFrom(iris, face), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrcMatchingDetails type is not the one that is expected", "hSrcMatchingDetails");
	EXPECT_EQ(Element(iris).base.score, 33);
	OwnedHandle copy;
	ASSERT_EQ(NEMatchingDetailsCreate(copy.out()), N_OK);
	ASSERT_EQ(NMatchingDetailsBaseCopyFrom(copy, iris), N_OK);
	ASSERT_EQ(NEMatchingDetailsGetExtraValue(copy, &extra), N_OK);
	EXPECT_EQ(extra, 4);
	ASSERT_EQ(NMatchingDetailsBaseClear(copy), N_OK);
	ASSERT_EQ(NEMatchingDetailsGetExtraValue(copy, &extra), N_OK);
	EXPECT_EQ(extra, 0);
	EXPECT_EQ(NXMatchingDetailsSetBiometricType(iris, static_cast<NBiometricType>(0x200000)), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "biometricType is invalid", "biometricType");
	// The setter checks only that the value is a valid type, not that it suits the object: iris
	// details accept palm.
	EXPECT_EQ(NXMatchingDetailsSetBiometricType(iris, nbtPalm), N_OK);
}

TEST(MatchingDetailsContainer, StoredFormMatchesAnIndependentWriterAndReadsBack)
{
	OwnedHandle details = SampleDetails();
	const Bytes bytes = Save(details);
	// The script receives nothing from the test, so equal output means that two separate
	// descriptions of the layout agree. The sample takes 314 bytes: 5 for version and score, 1 +
	// 265 for fingers, 1 + 22 for the face, 1 + 18 for the iris and 1 for the absent palms.
	const KitTest::PythonOutput output = KitTest::RunPython(sampleWriter);
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 1u);
	EXPECT_EQ(Hex(bytes), output.lines[0]);

	OwnedHandle back;
	NSizeType size = 0;
	ASSERT_EQ(Load(bytes, back, &size), N_OK);
	EXPECT_EQ(size, bytes.size());
	NBiometricType type = nbtNone;
	ASSERT_EQ(NMatchingDetailsBaseGetBiometricType(back, &type), N_OK);
	EXPECT_EQ(type, nbtFinger | nbtFace | nbtIris);
	// The sample had a raw score of 5, which is not stored.
	EXPECT_EQ(DetailsOf<NMatchingDetailsData>(back).base.rawScore, 0);
	NInt32 score = 0;
	ASSERT_EQ(NMatchingDetailsBaseGetScore(back, &score), N_OK);
	EXPECT_EQ(score, 77);
	// The face score comes back as 180, not 200, because the stored similarity stops at 1.0. Palms
	// and voices were not in the sample and count 0.
	const std::pair<NResult (*)(HNMatchingDetails, NInt32 *), NInt32> values[] = {
		{NMatchingDetailsGetFingerScore, 120}, {NMatchingDetailsGetFingerCount, 2}, {NMatchingDetailsGetFaceScore, 180},
		{NMatchingDetailsGetFaceIndex, 0}, {NMatchingDetailsGetFaceCount, 1}, {NMatchingDetailsGetIrisScore, 90},
		{NMatchingDetailsGetIrisCount, 1}, {NMatchingDetailsGetPalmCount, 0}, {NMatchingDetailsGetVoiceCount, 0},
	};
	for (const auto &[pGetter, expected] : values) EXPECT_EQ(Get(pGetter, back), expected);
	HNObject hFinger = nullptr, hFace = nullptr, hIris = nullptr;
	ASSERT_EQ(NMatchingDetailsGetFinger(back, 0, &hFinger), N_OK);
	ASSERT_EQ(NMatchingDetailsGetFace(back, 0, &hFace), N_OK);
	ASSERT_EQ(NMatchingDetailsGetIris(back, 0, &hIris), N_OK);
	EXPECT_EQ(Element(hFinger).matchedIndex, 3);
	EXPECT_EQ(Element(hFace).matchedIndex, 5);
	EXPECT_EQ(Element(hFace).base.score, 48);
	EXPECT_EQ(Element(hIris).matchedIndex, 2);
	EXPECT_EQ(Element(hIris).base.score, 90);
	NFMatchedPair pairs[2] = {};
	EXPECT_EQ(NFMatchingDetailsGetMatchedPairs(hFinger, pairs, 2), 2);
	EXPECT_EQ(pairs[1].GalleryIndex, 4);
	ASSERT_EQ(NMatchingDetailsGetFinger(back, 1, &hFinger), N_OK);
	EXPECT_EQ(Element(hFinger).matchedIndex, -1);
	// Read back once, the form is stable.
	EXPECT_EQ(Save(back), bytes);
}

TEST(MatchingDetailsContainer, FaceScoresAreKeptAsSimilarities)
{
	struct Case
	{
		NInt32 score;
		double similarity;
		NInt32 readBack;
	};
	// A score is stored as min(1, score / 400 + 0.55) and read back as (similarity - 0.55) * 400.
	// So 48 gives 0.12 + 0.55 = 0.67 and returns as 48, while 200 gives 1.05, is cut to 1.0 and
	// returns as 180. From 180 upwards all scores share one stored value.
	for (const Case c : {Case{200, 1.0, 180}, Case{48, 0.67, 48}, Case{0, 0.55, 0}, Case{180, 1.0, 180}})
	{
		SCOPED_TRACE(c.score);
		OwnedHandle details;
		ASSERT_EQ(NMatchingDetailsCreate(details.out()), N_OK);
		// The container has no face elements, yet with this type set the face block is written,
		// carrying only the part's score and index.
		DetailsOf<NMatchingDetailsData>(details).base.biometricType = nbtFace;
		PartOf(details, DetailsPart::faces).score = c.score;
		DetailsOf<NMatchingDetailsData>(details).faceIndex = -1;
		const Bytes bytes = Save(details);
		// Version, score, absent fingers, faces present, the 12-byte face block, absent irises and
		// absent palms: 21 bytes.
		ASSERT_EQ(bytes.size(), 1u + 4 + 1 + 1 + 12 + 1 + 1);
		double stored = 0;
		// The similarity follows the version (0), score (1 to 4), two presence bytes (5 and 6) and
		// the face block's own version (7).
		std::memcpy(&stored, &bytes[8], sizeof stored);
		EXPECT_NEAR(stored, c.similarity, 1e-12);
		OwnedHandle back;
		ASSERT_EQ(Load(bytes, back), N_OK);
		EXPECT_EQ(Get(NMatchingDetailsGetFaceScore, back), c.readBack);
		EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, back), -1);
	}
}

TEST(MatchingDetailsContainer, MalformedFormsAreRefused)
{
	OwnedHandle details = SampleDetails();
	const Bytes bytes = Save(details);
	// Counted back from the end: the palms byte, the 18-byte iris block and its presence byte, the
	// 22-byte face block and its presence byte. For the sample that is 314 - 43 = 271. The
	// assertion below catches a layout change that would make the offsets point elsewhere.
	const size_t facesPresent = bytes.size() - 1 - 18 - 1 - 22 - 1;
	ASSERT_EQ(bytes[facesPresent], 1);
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case
	{
		const char *name;
		size_t offset;
		std::vector<NByte> value;
	};
	// Values are little-endian, so 0x80 at offset 4 sets the sign of the score in bytes 1 to 4,
	// and {0x00, 0x01} at 17 makes the first finger's matched index 256. The NaN replaces the face
	// part's similarity. The last case changes only the top two bytes of the face element's
	// similarity, turning 0.67 into about 1.09.
	const Case cases[] = {
		{"version 4", 0, {4}},
		{"version 0", 0, {0}},
		{"negative score", 4, {0x80}},
		{"faces present 2", facesPresent, {2}},
		{"finger block version 3", 6, {3}},
		{"palm flag 2", 7, {2}},
		{"matched index 256", 17, {0x00, 0x01}},
		{"face similarity NaN", facesPresent + 2, Bytes(reinterpret_cast<const NByte *>(&nan),
													   reinterpret_cast<const NByte *>(&nan) + 8)},
		{"face similarity above 1", facesPresent + 13 + 6, {0xF1, 0x3F}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Bytes bad = bytes;
		std::copy(c.value.begin(), c.value.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
		OwnedHandle back;
		// Each case changes one value and leaves the length alone, so the refusal comes from the
		// value and not from a stream that ends early.
		EXPECT_EQ(Load(bad, back), N_E_FILE_FORMAT);
		EXPECT_EQ(back.get(), nullptr);
	}
	// Every shorter form ends in the middle of something.
	for (size_t length = 0; length < bytes.size(); ++length)
	{
		OwnedHandle back;
		// Length 0 is included. Either error is accepted, since the cut may fall inside a value or
		// leave a form that no longer makes sense.
		const NResult result = Load(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), back);
		EXPECT_TRUE(result == N_E_END_OF_STREAM || result == N_E_FILE_FORMAT) << length << ": " << result;
		EXPECT_EQ(back.get(), nullptr);
	}
	// Bytes after the form are not read.
	Bytes longer = bytes;
	longer.insert(longer.end(), {1, 2, 3});
	OwnedHandle back;
	NSizeType size = 0;
	ASSERT_EQ(Load(longer, back, &size), N_OK);
	// The reported size is what was consumed, not the length passed in, so a caller can find where
	// the following data starts.
	EXPECT_EQ(size, bytes.size());
	// A second palm block in one form would refill a filled part.
	OwnedHandle palms;
	ASSERT_EQ(NMatchingDetailsCreate(palms.out()), N_OK);
	DetailsOf<NMatchingDetailsData>(palms).base.biometricType = nbtPalm;
	AddElements(palms, DetailsPart::palms, 1, NewPalm);
	const Bytes once = Save(palms);
	// Presence bytes follow the 5-byte head in the order fingers, faces, irises, palms, which puts
	// the palms at offset 5 + 3 = 8 and their block at 9.
	ASSERT_EQ(once[8], 1);
	// The fingers' presence byte announces a block whose flag says palm.
	const Bytes block(once.begin() + 9, once.end());
	Bytes twice(once.begin(), once.begin() + 5);
	twice.push_back(1);
	twice.insert(twice.end(), block.begin(), block.end());
	// Faces and irises absent, palms present. The same palm block then follows in its proper
	// place.
	twice.insert(twice.end(), {0, 0, 1});
	twice.insert(twice.end(), block.begin(), block.end());
	EXPECT_EQ(Load(twice, back), N_E_FILE_FORMAT);
}

TEST(MatchingDetailsContainer, FingerBlockOfVersionOneIsAFingerBlock)
{
	// version 1, score 30, one element: score 30, index 7, no full form.
	const Bytes block = {1, 30, 0, 0, 0, 1, 30, 0, 0, 0, 7, 0, 0};
	// The 13 bytes are 1 + 4 + 1 for the head and 4 + 2 + 1 for the element. Version 2 has a palm
	// flag right after the version byte; version 1 has none, so the block is read as fingers.
	NfsMatcherMatchDetails *pRecord = nullptr;
	ASSERT_EQ(NfsMatcherMatchDetailsLoadFromMemory(block.data(), block.size(), &pRecord), N_OK);
	EXPECT_EQ(pRecord->IsPalm, NFalse);
	EXPECT_EQ(pRecord->Score, 30);
	ASSERT_EQ(pRecord->Count, 1);
	EXPECT_EQ(pRecord->Entries[0].MatchedIndex, 7);
	EXPECT_EQ(Get(NMatchingDetailsGetFingerCount, pRecord->hMatchingDetails), 1);
	// Loading made a details object for the record, so this one call releases both.
	NfsMatcherMatchDetailsFree(pRecord);
}

TEST(MatchingDetailsContainer, CopyNeedsEqualCounts)
{
	OwnedHandle source = SampleDetails(), target;
	ASSERT_EQ(NMatchingDetailsCreate(target.out()), N_OK);
	AddElements(target, DetailsPart::fingers, 1, NewFinger);
	// The copy is not all or nothing. One finger against two stops it at the finger part, after
	// the overall score (77) and the finger score (120) have been copied but before the face
	// index, which is still -1. After a failure the target holds a mixture.
	EXPECT_EQ(NMatchingDetailsBaseCopyFrom(target, source), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrcMatchingDetails is invalid", "hSrcMatchingDetails");
	EXPECT_EQ(DetailsOf<NMatchingDetailsData>(target).base.score, 77);
	EXPECT_EQ(Get(NMatchingDetailsGetFingerScore, target), 120);
	EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, target), -1);

	OwnedHandle same = SampleDetails();
	// Clearing resets values but keeps the elements, so the two fingers remain and the counts
	// match for the copy that follows.
	ASSERT_EQ(NMatchingDetailsBaseClear(same), N_OK);
	EXPECT_EQ(Get(NMatchingDetailsGetFaceIndex, same), -1);
	EXPECT_EQ(Get(NMatchingDetailsGetFingerCount, same), 2);
	ASSERT_EQ(NMatchingDetailsBaseCopyFrom(same, source), N_OK);
	EXPECT_EQ(Save(same), Save(source));
}

TEST(MatchingDetailsContainer, PerModalityDetailsSaveTheirOwnWrite)
{
	OwnedHandle iris;
	ASSERT_EQ(NEMatchingDetailsCreate(iris.out()), N_OK);
	Element(iris).base.score = 0x0102;
	// Saved by itself, iris details are just the score as four little-endian bytes, with no
	// version byte: 0x0102 becomes 2, 1, 0, 0.
	EXPECT_EQ(Save(iris), (Bytes{2, 1, 0, 0}));
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NMatchingDetailsSaveToMemory(iris, 0, nullptr, &size), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppBuffer is NULL", "ppBuffer");
	EXPECT_EQ(NMatchingDetailsSaveToMemory(iris, 0, &pBuffer, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pBufferSize is NULL", "pBufferSize");
	EXPECT_EQ(NMatchingDetailsSaveToStream(iris, nullptr, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hStream is NULL", "hStream");
	// A negative score cannot be stored, so the save refuses the object and writes no form that a
	// load would reject.
	Element(iris).base.score = -1;
	EXPECT_EQ(NMatchingDetailsSaveToMemory(iris, 0, &pBuffer, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hMatchingDetails is invalid", "hMatchingDetails");
}

namespace
{

// The five stored-form functions of one plain-record kind.
template <typename TRecord>
struct RecordApi
{
	// RECORD_API fills these by position, so the order here and in the macro must stay the same.
	NResult (*pSaveToMemory)(const TRecord *, void **, NSizeType *);
	NResult (*pSaveToStream)(const TRecord *, HNStream);
	NResult (*pLoadFromMemory)(const void *, NSizeType, TRecord **);
	NResult (*pLoadFromStream)(HNStream, TRecord **);
	void (*pFree)(TRecord *);
};

// Builds the function names by pasting the suffixes onto Kind, so a new record kind must follow
// the same naming to be used with RoundTrip.
#define RECORD_API(Kind) \
	RecordApi<Kind> \
	{ \
		Kind##SaveToMemory, Kind##SaveToStream, Kind##LoadFromMemory, Kind##LoadFromStream, Kind##Free \
	}

template <typename TRecord>
Bytes SaveRecord(const RecordApi<TRecord> &api, const TRecord *pRecord)
{
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(api.pSaveToMemory(pRecord, &pBuffer, &size), N_OK);
	return TakeBuffer(pBuffer, size);
}

// Saves the record to memory and to a stream, loads both back, and checks
// that the loaded records save the same bytes and that every shorter form
// is refused.  Returns the record loaded from memory.
template <typename TRecord>
TRecord *RoundTrip(const RecordApi<TRecord> &api, const TRecord *pRecord)
{
	const Bytes bytes = SaveRecord(api, pRecord);
	EXPECT_NO_LAST_ERROR();
	OwnedHandle stream;
	EXPECT_EQ(NMemoryStreamCreate(stream.out()), N_OK);
	EXPECT_EQ(api.pSaveToStream(pRecord, stream), N_OK);
	void *pBuffer = nullptr;
	NUInt32 size = 0;
	// Detaching hands the buffer to the caller, so TakeBuffer frees it and the stream no longer
	// does. The size is an NUInt32 here, not the NSizeType of the memory functions.
	EXPECT_EQ(NMemoryStreamDetachBuffer(stream, &pBuffer, &size), N_OK);
	EXPECT_EQ(TakeBuffer(pBuffer, size), bytes);

	TRecord *pLoaded = nullptr;
	EXPECT_EQ(api.pLoadFromMemory(bytes.data(), bytes.size(), &pLoaded), N_OK);
	EXPECT_NO_LAST_ERROR();
	// Callers assert on the result, so a failed load ends the test there and does not crash in the
	// checks below.
	if (!pLoaded) return nullptr;
	EXPECT_TRUE(pLoaded->hMatchingDetails != nullptr);
	EXPECT_EQ(SaveRecord(api, pLoaded), bytes);
	OwnedHandle readStream;
	// The stream reads from bytes, which is declared earlier and therefore outlives it.
	EXPECT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(bytes.data(), static_cast<NUInt32>(bytes.size()), readStream.out()),
		N_OK);
	TRecord *pFromStream = nullptr;
	EXPECT_EQ(api.pLoadFromStream(readStream, &pFromStream), N_OK);
	if (pFromStream)
	{
		EXPECT_EQ(SaveRecord(api, pFromStream), bytes);
	}
	api.pFree(pFromStream);

	for (size_t length = 0; length < bytes.size(); ++length)
	{
		// Starts as a non-null pointer that must not be followed, so the null check below proves
		// that a failed load resets its output.
		TRecord *pShort = reinterpret_cast<TRecord *>(&length);
		const NResult result = api.pLoadFromMemory(bytes.data(), length, &pShort);
		EXPECT_TRUE(result == N_E_END_OF_STREAM || result == N_E_FILE_FORMAT) << length << ": " << result;
		EXPECT_EQ(pShort, nullptr);
	}
	// A version byte of 0, or above the highest the kind reads.
	for (NByte version : {NByte{0}, static_cast<NByte>(bytes[0] == 3 ? 4 : bytes[0] + 1)})
	{
		Bytes bad = bytes;
		bad[0] = version;
		TRecord *pBad = nullptr;
		EXPECT_EQ(api.pLoadFromMemory(bad.data(), bad.size(), &pBad), N_E_FILE_FORMAT);
		EXPECT_EQ(pBad, nullptr);
	}
	// The caller owns the loaded record and must release it with the free function of its kind.
	return pLoaded;
}

} // namespace

TEST(MatchDetailsRecords, WholeDetailsRecordMirrorsItsObject)
{
	OwnedHandle details = SampleDetails();
	NMatcherMatchDetails *pRecord = nullptr;
	// On success the record takes over the handle, which is why the guard lets go of it next;
	// otherwise the object would be freed twice.
	ASSERT_EQ(NMatcherMatchDetailsCreate(details.get(), &pRecord), N_OK);
	details.release(); // the record owns it
	EXPECT_EQ(pRecord->Score, 77);
	ASSERT_NE(pRecord->Fingers, nullptr);
	ASSERT_NE(pRecord->Faces, nullptr);
	ASSERT_NE(pRecord->Irises, nullptr);
	EXPECT_EQ(pRecord->Palms, nullptr);
	EXPECT_EQ(pRecord->Fingers->IsPalm, NFalse);
	ASSERT_EQ(pRecord->Fingers->Count, 2);
	const NFMatcherMatchDetails &main = *pRecord->Fingers->Entries[0].Record;
	EXPECT_EQ(main.MatchedCount, 2);
	EXPECT_EQ(main.MatchedPairs[1].ProbeIndex, 3);
	EXPECT_EQ(main.TranslationX, -5);
	EXPECT_EQ(main.Rotation, 17);
	EXPECT_EQ(pRecord->Fingers->Entries[1].MatchedIndex, -1);
	// Raw face scores, not similarities.
	EXPECT_EQ(pRecord->Faces->Score, 200.0);
	EXPECT_EQ(pRecord->Faces->Entries[0].Score, 48.0);
	EXPECT_EQ(pRecord->Faces->FaceIndex, 0);
	EXPECT_EQ(pRecord->Irises->Entries[0].Record->Score, 90);
	EXPECT_EQ(pRecord->Irises->Entries[0].Record->Reserved, 0);

	NMatcherMatchDetails *pLoaded = RoundTrip(RECORD_API(NMatcherMatchDetails), pRecord);
	ASSERT_NE(pLoaded, nullptr);
	// The record made from the object showed the raw 200; this one went through the stored
	// similarity and shows 180.
	EXPECT_EQ(pLoaded->Faces->Score, 180.0);
	EXPECT_EQ(pLoaded->Palms, nullptr);
	NMatcherMatchDetailsFree(pLoaded);

	// The matcher keeps filling the object; a refresh follows it.
	PartOf(pRecord->hMatchingDetails, DetailsPart::irises).score = 12;
	ASSERT_EQ(NMatcherMatchDetailsRefresh(pRecord->hMatchingDetails, pRecord), N_OK);
	EXPECT_EQ(pRecord->Irises->Score, 12);
	NMatcherMatchDetailsFree(pRecord);

	// A non-null start value shows that a failed create clears its output.
	NMatcherMatchDetails *pNone = reinterpret_cast<NMatcherMatchDetails *>(1);
	EXPECT_EQ(NMatcherMatchDetailsCreate(nullptr, &pNone), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hMatchingDetails is NULL", "hMatchingDetails");
	EXPECT_EQ(pNone, nullptr);
}

TEST(MatchDetailsRecords, PartRecordsRoundTrip)
{
	OwnedHandle details = SampleDetails();
	AddElements(details, DetailsPart::palms, 2, NewPalm);
	PartOf(details, DetailsPart::palms).score = 60;

	NlsMatcherMatchDetails *pFaces = nullptr;
	// NFalse leaves ownership with details, so the several records made in this test can share one
	// container and be freed in any order.
	ASSERT_EQ(NlsMatcherMatchDetailsCreate(details, NFalse, &pFaces), N_OK);
	NlsMatcherMatchDetails *pFacesBack = RoundTrip(RECORD_API(NlsMatcherMatchDetails), pFaces);
	ASSERT_NE(pFacesBack, nullptr);
	EXPECT_EQ(pFacesBack->Score, 180.0);
	EXPECT_EQ(pFacesBack->Entries[0].MatchedIndex, 5);
	NlsMatcherMatchDetailsFree(pFacesBack);
	NlsMatcherMatchDetailsFree(pFaces);

	for (NBool palm : {NFalse, NTrue})
	{
		SCOPED_TRACE(palm);
		NfsMatcherMatchDetails *pFingers = nullptr;
		ASSERT_EQ(NfsMatcherMatchDetailsCreate(details, NFalse, palm, &pFingers), N_OK);
		NfsMatcherMatchDetails *pBack = RoundTrip(RECORD_API(NfsMatcherMatchDetails), pFingers);
		ASSERT_NE(pBack, nullptr);
		EXPECT_EQ(pBack->IsPalm, palm);
		EXPECT_EQ(pBack->Score, palm ? 60 : 120);
		EXPECT_EQ(pBack->Count, 2);
		EXPECT_EQ(Get(palm ? NMatchingDetailsGetPalmCount : NMatchingDetailsGetFingerCount, pBack->hMatchingDetails), 2);
		NfsMatcherMatchDetailsFree(pBack);

		// The single-finger record saves element 0 of its part, whatever
		// entry it is.
		NFMatcherMatchDetails *pLast = pFingers->Entries[1].Record;
		NFMatcherMatchDetails *pFirst = pFingers->Entries[0].Record;
		// In the finger pass the two entries differ, with score 120 and two pairs against a finger
		// left as created, so equal bytes show that the entry itself is not what is saved.
		EXPECT_EQ(SaveRecord(RECORD_API(NFMatcherMatchDetails), pLast), SaveRecord(RECORD_API(NFMatcherMatchDetails), pFirst));
		NFMatcherMatchDetails *pOne = RoundTrip(RECORD_API(NFMatcherMatchDetails), pFirst);
		ASSERT_NE(pOne, nullptr);
		EXPECT_EQ(pOne->IsPalm, palm);
		EXPECT_EQ(pOne->MatchedCount, pFirst->MatchedCount);
		// The loaded record has a container of its own with a single element, although its source
		// sat in a part of two.
		EXPECT_EQ(Get(palm ? NMatchingDetailsGetPalmCount : NMatchingDetailsGetFingerCount, pOne->hMatchingDetails), 1);
		NFMatcherMatchDetailsFree(pOne);
		NfsMatcherMatchDetailsFree(pFingers);
	}

	NesMatcherMatchDetails *pIrises = nullptr;
	ASSERT_EQ(NesMatcherMatchDetailsCreate(details, NFalse, &pIrises), N_OK);
	NesMatcherMatchDetails *pIrisesBack = RoundTrip(RECORD_API(NesMatcherMatchDetails), pIrises);
	ASSERT_NE(pIrisesBack, nullptr);
	EXPECT_EQ(pIrisesBack->Score, 90);
	EXPECT_EQ(pIrisesBack->Entries[0].MatchedIndex, 2);
	NesMatcherMatchDetailsFree(pIrisesBack);
	// Entry 0 is borrowed from pIrises, which is therefore freed only after this round trip.
	NEMatcherMatchDetails *pIrisBack = RoundTrip(RECORD_API(NEMatcherMatchDetails), pIrises->Entries[0].Record);
	ASSERT_NE(pIrisBack, nullptr);
	EXPECT_EQ(pIrisBack->Score, 90);
	NEMatcherMatchDetailsFree(pIrisBack);
	NesMatcherMatchDetailsFree(pIrises);
	// Records that did not own it left the object alive (freed by its owner).
	EXPECT_EQ(Get(NMatchingDetailsGetIrisScore, details), 90);
}

TEST(MatchDetailsRecords, RefreshFollowsTheObjectAndArraysOnlyGrow)
{
	OwnedHandle details = SampleDetails();
	NFMatcherMatchDetails *pRecord = nullptr;
	ASSERT_EQ(NFMatcherMatchDetailsCreate(details, NFalse, NFalse, 0, &pRecord), N_OK);
	ASSERT_EQ(pRecord->MatchedPairsCapacity, 2);
	// Kept to show below that a refresh reuses the array and does not allocate a new one.
	NFMatchedPair *pPairs = pRecord->MatchedPairs;
	HNObject hFinger = nullptr;
	ASSERT_EQ(NMatchingDetailsGetFinger(details, 0, &hFinger), N_OK);
	ASSERT_EQ(NMatchingDetailsBaseClear(hFinger), N_OK);
	ASSERT_EQ(NFMatcherMatchDetailsRefresh(details, NFalse, 0, pRecord), N_OK);
	EXPECT_EQ(pRecord->Score, -1);
	// A count of -1 means that there are no pairs. The old pairs stay in the array, as the check
	// on {3, 4} shows, so readers must go by MatchedCount and not by the capacity or the contents.
	EXPECT_EQ(pRecord->MatchedCount, -1);
	EXPECT_EQ(pRecord->MatchedPairs, pPairs);
	EXPECT_EQ(pRecord->MatchedPairs[1].GalleryIndex, 4);
	// A missing element and an element of another kind.
	EXPECT_EQ(NFMatcherMatchDetailsRefresh(details, NTrue, 0, pRecord), N_E_NULL_REFERENCE);
	HNObject hFace = nullptr;
	ASSERT_EQ(NMatchingDetailsGetFace(details, 0, &hFace), N_OK);
	// Puts a face element into the finger slot to provoke the cast error. The second swap restores
	// both parts before the container is used again.
	std::swap(PartOf(details, DetailsPart::fingers).arhItems[0], PartOf(details, DetailsPart::faces).arhItems[0]);
	EXPECT_EQ(NFMatcherMatchDetailsRefresh(details, NFalse, 0, pRecord), N_E_INVALID_CAST);
	std::swap(PartOf(details, DetailsPart::fingers).arhItems[0], PartOf(details, DetailsPart::faces).arhItems[0]);
	NFMatcherMatchDetailsFree(pRecord);

	// Each lambda has its own type, and the unary plus turns them all into plain function pointers
	// so that they fit in one list. Freeing null must do nothing, which RoundTrip relies on when a
	// stream load fails.
	for (auto pFree : {+[] { NMatcherMatchDetailsFree(nullptr); }, +[] { NlsMatcherMatchDetailsFree(nullptr); },
			 +[] { NfsMatcherMatchDetailsFree(nullptr); }, +[] { NFMatcherMatchDetailsFree(nullptr); },
			 +[] { NesMatcherMatchDetailsFree(nullptr); }, +[] { NEMatcherMatchDetailsFree(nullptr); }})
		pFree();

	void *pBuffer = nullptr;
	NSizeType size = 0;
	NlsMatcherMatchDetails *pFaces = nullptr;
	ASSERT_EQ(NlsMatcherMatchDetailsCreate(details, NFalse, &pFaces), N_OK);
	EXPECT_EQ(NlsMatcherMatchDetailsSaveToMemory(pFaces, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppBuffer is NULL", "ppBuffer");
	EXPECT_EQ(NlsMatcherMatchDetailsSaveToMemory(nullptr, &pBuffer, &size), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pMatchDetails is NULL", "pMatchDetails");
	EXPECT_EQ(NlsMatcherMatchDetailsSaveToStream(pFaces, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hStream is NULL", "hStream");
	EXPECT_EQ(NlsMatcherMatchDetailsLoadFromStream(nullptr, &pFaces), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hStream is NULL", "hStream");
	NlsMatcherMatchDetailsFree(pFaces);
	// An empty part has no element 0 to save.
	NEMatcherMatchDetails empty{0, 0, NFalse, details.get()};
	PartOf(details, DetailsPart::irises).count = 0;
	EXPECT_EQ(NEMatcherMatchDetailsSaveToMemory(&empty, &pBuffer, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "index is greater than or equal to IrisCount", "index");
	PartOf(details, DetailsPart::irises).count = 1;
}

} // namespace MatchingDetailsStoreCases
