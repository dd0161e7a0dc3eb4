/*
 * Makes serialized biometric data through the library's own create and save functions, and
 * replaces the matcher's comparison functions with ones that hand out queued scores. A test can
 * build single records, pack them into templates per kind, join those with Combined, and run
 * Identify while a ScoreSeam is in scope. The replacement functions reach the seam's scores
 * through the global pTable, so they may run only during the seam's lifetime. The builders report
 * library failures with EXPECT, so a helper goes on after one and returns whatever it has.
 */
#ifndef MATCHER_TEST_DATA_H_INCLUDED
#define MATCHER_TEST_DATA_H_INCLUDED

// Stored records and templates for the matcher tests, and a table of
// per-record scores that the matchers compare through in place of the real
// comparisons.

#include <KitOwned.h>
#include <KitTest.h>
#include <NERecord.h>
#include <NMatcher.h>
#include <NTemplate.h>

#include "matching/MatcherEngines.h"
#include "VoiceSpeech.h"

#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace MatcherTestData
{

using namespace Biometrics;
using KitTest::OwnedHandle;
using Bytes = std::vector<NByte>;

// ---- stored records and templates

template <auto getSize, auto save>
inline Bytes Stored(HNObject hObject)
{
	// The first call asks for the size and the second fills a buffer of that size. The vector
	// keeps the size first reported, even if save writes back a different one.
	NSizeType size = 0;
	EXPECT_EQ(getSize(hObject, 0, &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(save(hObject, bytes.data(), size, 0, &size), N_OK);
	return bytes;
}

inline Bytes FingerRecord(NFPosition position, bool palm = false)
{
	OwnedHandle record;
	EXPECT_EQ(NFRecordCreateEx(palm, 200, 200, 500, 500, 0, record.out()), N_OK);
	EXPECT_EQ(NFRecordSetPosition(record, position), N_OK) << position;
	return Stored<NFRecordGetSize, NFRecordSaveToMemory>(record);
}

inline Bytes FaceRecord()
{
	OwnedHandle record;
	EXPECT_EQ(NLRecordCreate(0, record.out()), N_OK);
	return Stored<NLRecordGetSize, NLRecordSaveToMemory>(record);
}

// A stored face record (3.3) of random blocks of the compact size, the
// same for the same seed.
inline Bytes RandomFaceRecord(unsigned seed, int blocks = 2)
{
	// A 20-byte header comes before the blocks, so the default of two blocks gives 20 + 2 * 2268 =
	// 4556 bytes.
	constexpr NUInt32 blockSize = 2268;
	Bytes bytes(20);
	std::memcpy(bytes.data(), "NLR\x33", 4);
	bytes[8] = 20;
	bytes[9] = 40;
	// One byte holds the block count, so blocks must stay at or below 255 to agree with the
	// payload.
	bytes[10] = static_cast<NByte>(blocks);
	bytes[11] = 9;
	std::memcpy(&bytes[12], &blockSize, 4);
	bytes[16] = 0x02;
	bytes[17] = 0x03;
	// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
	// platform.
	std::mt19937 random(seed);
	for (NUInt32 i = 0; i < blocks * blockSize; ++i) bytes.push_back(static_cast<NByte>(random()));
	const NUInt32 total = static_cast<NUInt32>(bytes.size());
	std::memcpy(&bytes[4], &total, 4);
	return bytes;
}

inline Bytes IrisRecord(NEPosition position)
{
	OwnedHandle record;
	EXPECT_EQ(NERecordCreate(64, 64, 0, record.out()), N_OK);
	EXPECT_EQ(NERecordSetPosition(record, position), N_OK);
	return Stored<NERecordGetSize, NERecordSaveToMemory>(record);
}

struct RecordList
{
	// The pointers borrow from the vector passed in, which must outlive the list and stay
	// unchanged.
	std::vector<const void *> pointers;
	std::vector<NSizeType> sizes;
	explicit RecordList(const std::vector<Bytes> &records)
	{
		for (const Bytes &record : records)
		{
			pointers.push_back(record.data());
			sizes.push_back(record.size());
		}
	}
	NInt count() const { return static_cast<NInt>(sizes.size()); }
};

inline Bytes FingerTemplate(const std::vector<Bytes> &records, bool palm = false)
{
	const RecordList list(records);
	NSizeType size = 0;
	EXPECT_EQ(NFTemplateCalculateSize(palm, list.count(), list.sizes.data(), &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(NFTemplateSaveFromRecords(palm, list.count(), list.pointers.data(), list.sizes.data(), bytes.data(),
				  size, &size),
		N_OK);
	return bytes;
}

template <auto calculateSize, auto saveFromRecords>
inline Bytes PlainTemplate(const std::vector<Bytes> &records)
{
	const RecordList list(records);
	NSizeType size = 0;
	EXPECT_EQ(calculateSize(list.count(), list.sizes.data(), &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(saveFromRecords(list.count(), list.pointers.data(), list.sizes.data(), bytes.data(), size, &size), N_OK);
	return bytes;
}

inline constexpr auto FaceTemplate = PlainTemplate<NLTemplateCalculateSize, NLTemplateSaveFromRecords>;
inline constexpr auto IrisTemplate = PlainTemplate<NETemplateCalculateSize, NETemplateSaveFromRecords>;
inline constexpr auto VoiceTemplate = PlainTemplate<NSTemplateCalculateSize, NSTemplateSaveFromRecords>;

// An NTemplate of the parts given (empty: absent).
inline Bytes Combined(const Bytes &fingers, const Bytes &faces, const Bytes &irises, const Bytes &palms, const Bytes &voices)
{
	NSizeType size = 0;
	// Both calls take the parts in one order: fingers, faces, irises, palms, voices. All are plain
	// Bytes, so a swapped pair would still compile.
	EXPECT_EQ(NTemplateCalculateSize(fingers.size(), faces.size(), irises.size(), palms.size(), voices.size(), &size),
		N_OK);
	Bytes bytes(size);
	EXPECT_EQ(NTemplateSaveFromTemplates(fingers.data(), fingers.size(), faces.data(), faces.size(), irises.data(),
				  irises.size(), palms.data(), palms.size(), voices.data(), voices.size(), bytes.data(), size, &size),
		N_OK);
	return bytes;
}

inline const Bytes &VoiceRecord(NInt32 phraseId)
{
	// Extraction runs once per phraseId. The returned references stay valid because a std::map
	// does not move its elements on insertion. An extraction without a record is cached as empty
	// bytes, so later calls return those without reporting again.
	static std::map<NInt32, Bytes> records;
	auto found = records.find(phraseId);
	if (found != records.end()) return found->second;
	OwnedHandle extractor;
	EXPECT_EQ(NSExtractorCreate(extractor.out()), N_OK);
	const VoiceSpeech::Take take{"en-us+m3", "Open the blue door at the end of the hall."};
	VoiceSpeech::Extraction extraction =
		VoiceSpeech::Extract(extractor, phraseId, VoiceSpeech::Speak(take), take.rate);
	EXPECT_EQ(extraction.status, NSE_STATUS_RECORD);
	Bytes bytes;
	if (extraction.record)
	{
		const std::vector<uint8_t> stored = VoiceSpeech::Stored(extraction.record.get());
		bytes.assign(stored.begin(), stored.end());
	}
	return records.emplace(phraseId, bytes).first->second;
}

// ---- per-record scores in place of the comparisons

struct TableScores
{
	// Each finger, face or iris comparison takes one score from the front of its queue, in the
	// order the matcher makes the calls. The two voice values below are not used up.
	std::deque<NInt32> fingers, faces, irises;
	int fingerCalls = 0, faceCalls = 0, irisCalls = 0;
	double correlation = 0, binary = 0;
};

inline TableScores *pTable = nullptr;

inline NInt32 Take(std::deque<NInt32> &scores)
{
	// Running out is not an error: a queue of {50, 30} gives 50, 30 and then 0 for each further
	// call.
	if (scores.empty()) return 0;
	const NInt32 score = scores.front();
	scores.pop_front();
	return score;
}

inline NResult TableFinger(FingerMatchData *pData, NBool, const void *, NSizeType, const FingerMatchParams &, NByte,
	NBool) noexcept
{
	++pTable->fingerCalls;
	DetailsOf<NMatchingDetailsBaseData>(pData->hDetails).score = Take(pTable->fingers);
	return N_OK;
}

inline NResult TableFace(FaceMatchData *pData, const void *, NSizeType, const FaceMatchParams *) noexcept
{
	++pTable->faceCalls;
	pData->score = Take(pTable->faces);
	// The offset keeps this field distinct from the score: 48 gives 1048.
	pData->kthSimilarity = static_cast<NUInt32>(pData->score) + 1000;
	return N_OK;
}

inline NResult TableCorrelation(const VoicePhrase *, const VoicePhrase *, double *pSimilarity) noexcept
{
	*pSimilarity = pTable->correlation;
	return N_OK;
}

inline NResult TableBinary(HNSRecord, HNSRecord, NInt, NInt **, NInt *, double *pSimilarity) noexcept
{
	*pSimilarity = pTable->binary;
	return N_OK;
}

// Iris data of the table: its details object and nothing else.
inline NResult IrisCreate(void **ppData) noexcept
{
	// The data pointer is the details handle itself, which is why the functions below can cast it
	// straight back.
	return NEMatchingDetailsCreate(reinterpret_cast<HNEMatchingDetails *>(ppData));
}

inline void IrisFree(void *pData) noexcept
{
	NObjectFree(static_cast<HNObject>(pData));
}

inline NResult IrisLoad(void *, const void *, NSizeType, const IrisMatchParams *, HNEMatchingDetails *phDetails) noexcept
{
	// Details are made only for a caller that asks for them; the record bytes are ignored.
	return phDetails ? NEMatchingDetailsCreate(phDetails) : N_OK;
}

inline NResult IrisMatch(void *pData, const void *, NSizeType, const IrisMatchParams *) noexcept
{
	++pTable->irisCalls;
	DetailsOf<NMatchingDetailsBaseData>(static_cast<HNObject>(pData)).score = Take(pTable->irises);
	return N_OK;
}

inline HNEMatchingDetails IrisDetails(void *pData) noexcept
{
	return static_cast<HNObject>(pData);
}

inline constexpr IrisMatchServices tableIris{IrisCreate, IrisFree, IrisLoad, IrisMatch, IrisDetails};

// While in scope the matchers compare through the table.
struct ScoreSeam
{
	TableScores scores;
	explicit ScoreSeam(bool withIris = true)
	{
		// The table is set before the functions that dereference it are installed, and the
		// destructor undoes this in reverse. Seams must not overlap, because the end of one clears
		// the table and the comparisons for both.
		pTable = &scores;
		const MatcherComparisons comparisons{
			TableFinger, TableFace, TableCorrelation, TableBinary, withIris ? &tableIris : nullptr};
		SetMatcherComparisons(&comparisons);
	}
	~ScoreSeam()
	{
		SetMatcherComparisons(nullptr);
		pTable = nullptr;
	}
};

inline OwnedHandle NewMatcher()
{
	OwnedHandle matcher;
	EXPECT_EQ(NMatcherCreate(matcher.out()), N_OK);
	return matcher;
}

struct Outcome
{
	NResult result = N_OK;
	// Stays -1 when identification fails to start, which sets it apart from a table score of 0.
	NInt32 score = -1;
	OwnedHandle details;
};

// One identification of one gallery item, with details.
inline Outcome Identify(HNObject hMatcher, const Bytes &probe, const Bytes &gallery)
{
	Outcome outcome;
	outcome.result = NMIdentifyStartEx(hMatcher, probe.data(), probe.size(), outcome.details.out());
	// A failed start returns without NMIdentifyEnd, while a failed next call still reaches it.
	if (N_FAILED(outcome.result)) return outcome;
	outcome.result = NMIdentifyNextEx(hMatcher, gallery.data(), gallery.size(), outcome.details, &outcome.score);
	EXPECT_EQ(NMIdentifyEnd(hMatcher), N_OK);
	return outcome;
}

}

#endif
