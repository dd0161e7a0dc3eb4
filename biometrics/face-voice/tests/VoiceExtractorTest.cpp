/*
 * Drives a voice extractor through its public handle calls and checks both the returned records
 * and the internal state reached with VoiceExtractorOf. Sound enters either in one call through
 * Extract or in steps, where Start opens a phrase, Next adds buffers and End closes it, and calls
 * out of that order must be refused. Parameters are read and written by numeric id, and a change
 * must also reach the values derived from it, such as the frame length and the word slots. The
 * last test leaves the extractor aside and calls the resampler directly.
 */
#include <KitTest.h>
#include <NParameters.h>

#include "features/NSRecordData.h"
#include "voice/VoiceExtractor.h"
#include "voice/VoiceFeatures.h"
#include "VoiceSpeech.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace VoiceExtractorCases
{

using namespace Biometrics;
using namespace VoiceSpeech;

namespace
{

const Take phrase{"en+m3", "My voice is my password, please let me in."};

// A failed creation is recorded but does not stop the test, so the caller may then go on with an
// empty handle.
KitTest::OwnedHandle NewExtractor()
{
	KitTest::OwnedHandle extractor;
	EXPECT_EQ(NSExtractorCreate(extractor.out()), N_OK);
	return extractor;
}

// T must have the size that typeId implies, since sizeof(value) is what the library is told. The
// code argument is packed into the id and selects the current value, the minimum or the maximum.
// On failure the test is marked with the id and the result is normally the zero that value started
// with.
template <typename T>
T Get(HNObject hObject, NUInt32 id, NInt typeId, NInt code = npcValue)
{
	T value{};
	EXPECT_GE(NObjectGetParameterA(hObject, N_PARAMETER_MAKE_ID(code, 0, id), typeId, &value, sizeof(value)), 0) << id;
	return value;
}

// Returns the result instead of asserting it, because several tests expect the change to be
// refused.
template <typename T>
NResult Set(HNObject hObject, NUInt32 id, NInt typeId, T value)
{
	return NObjectSetParameterA(hObject, id, typeId, &value, sizeof(value));
}

// Noise of a given length: enough to test the collection, which never
// looks at the sound itself.
std::vector<int16_t> Noise(size_t count, unsigned seed)
{
	// The standard fixes the output of mt19937 for a given seed, so the sound is the same on every
	// platform. The remainder by 20001 lies in 0..20000, which the subtraction shifts to
	// -10000..10000, well inside 16 bits.
	std::mt19937 random(seed);
	std::vector<int16_t> samples(count);
	for (int16_t &value : samples) value = static_cast<int16_t>(static_cast<int>(random() % 20001) - 10000);
	return samples;
}

NInt CollectedLength(HNObject hExtractor)
{
	// Starts at -1 so that a query that writes nothing cannot pass for an empty collection, whose
	// length is 0. The buffer belongs to the stream, and it is null after a parameter reset, so
	// call this only once a phrase has been started.
	NInt length = -1;
	EXPECT_EQ(NSoundBufferGetLength(VoiceExtractorOf(hExtractor).stream.hSoundBuffer, &length), N_OK);
	return length;
}

} // namespace

TEST(VoiceExtractor, SpeechGivesATwoStreamRecord)
{
	const KitTest::OwnedHandle extractor = NewExtractor();
	const std::vector<int16_t> &samples = Speak(phrase);
	// More than one second of sound at 11025 Hz is needed before the checks below mean anything.
	ASSERT_GT(samples.size(), 11025u);
	Extraction extraction = Extract(extractor, 7, samples, 11025);
	ASSERT_EQ(extraction.result, N_OK);
	ASSERT_EQ(extraction.status, NSE_STATUS_RECORD);
	ASSERT_TRUE(extraction.record);
	const NSRecordData &record = VoiceRecordOf(extraction.record.get());
	EXPECT_EQ(record.phraseId, 7);
	EXPECT_EQ(record.cbeffProductType, 0x700);
	// The covariance of 24 coefficients is symmetric, so one triangle with its diagonal is kept:
	// 24 * 25 / 2 = 300 values.
	EXPECT_EQ(record.featureCount, 300u);
	EXPECT_EQ(record.featureDimension, 24u);
	EXPECT_EQ(record.extraValue, 11025u);
	EXPECT_EQ(record.usedSubrecordCount, 2);
	EXPECT_GT(record.rowCount, 25u);
	// 1024 is the default of parameter 34038, which caps the words kept per stream.
	EXPECT_LE(record.rowCount, 1024u);

	// The stored form reads back to the same words and (as floats) the same
	// covariances, whose diagonals are positive.
	const std::vector<uint8_t> stored = Stored(extraction.record.get());
	// A second record is built from the bytes alone, so the comparison covers both writing and
	// reading.
	KitTest::OwnedHandle copy;
	ASSERT_EQ(NSRecordCreateFromMemory(stored.data(), stored.size(), 0, nullptr, copy.out()), N_OK);
	NSRecordData &original = VoiceRecordOf(extraction.record.get());
	NSRecordData &read = VoiceRecordOf(copy.get());
	ASSERT_EQ(read.subrecords.count, 2);
	for (NInt item = 0; item < 2; ++item)
	{
		const NSSubrecord &a = SubrecordsOf(original)[item], &b = SubrecordsOf(read)[item];
		// Each word takes 8 bytes and both streams hold rowCount of them. Words must survive bit
		// for bit, while the covariances are compared only after narrowing both sides to float.
		EXPECT_EQ(std::memcmp(a.pRows, b.pRows, 8 * record.rowCount), 0);
		for (NUInt32 k = 0; k < 300; ++k)
		{
			ASSERT_TRUE(std::isfinite(a.pFeatures[k]));
			EXPECT_EQ(static_cast<float>(a.pFeatures[k]), static_cast<float>(b.pFeatures[k]));
		}
		// Row r of the packed triangle starts at r(r + 1)/2 and its diagonal element lies r
		// further on, which gives r(r + 3)/2: 0, 2, 5 and so on up to 299 for r = 23.
		for (NInt r = 0; r < 24; ++r) EXPECT_GT(a.pFeatures[r * (r + 3) / 2], 0.0);
		// Only the 48 sign and significance bits are used, and a sign only
		// under its significance.
		for (NUInt32 w = 0; w < record.rowCount; ++w)
		{
			const NUInt64 word = a.pRows[w];
			EXPECT_EQ(word >> 48, 0u);
			// Bits 0 to 23 hold signs and bits 24 to 47 the matching significance. Signs 0b11 with
			// significance 0b01 would leave 0b10 here and fail, because the second coefficient has
			// a sign without being significant.
			EXPECT_EQ(word & 0xFFFFFF & ~(word >> 24), 0u);
		}
	}
	// Streams differ in warping and window, so their words differ.
	EXPECT_NE(std::memcmp(SubrecordsOf(original)[0].pRows, SubrecordsOf(original)[1].pRows, 8 * record.rowCount), 0);

	// The same sound at 22050 Hz is brought to the working rate first; with
	// its own rate kept the record still states the working rate.
	const std::vector<int16_t> &fast = Speak({phrase.voice, phrase.text, 160, 50, false, 22050});
	// This assignment replaces the record that `record` and `original` refer to, so neither may be
	// read from here on.
	extraction = Extract(extractor, 7, fast, 22050);
	ASSERT_EQ(extraction.status, NSE_STATUS_RECORD);
	// The parameter is true by default, so the extraction above ran with it on and the next one
	// runs with it off.
	ASSERT_EQ(Set<NBool>(extractor, 34045, nptBoolean, NFalse), N_OK);
	extraction = Extract(extractor, 7, fast, 22050);
	ASSERT_EQ(extraction.result, N_OK);
	ASSERT_EQ(extraction.status, NSE_STATUS_RECORD);
	EXPECT_EQ(VoiceRecordOf(extraction.record.get()).extraValue, 11025u);
}

// Walks one extractor through the states of a collection, checking at each point which calls are
// refused, and then goes through the argument checks. The order matters, since each refusal
// depends on the state left by the calls before it.
TEST(VoiceExtractor, CollectsUpToTheLongestPhraseAtOneRate)
{
	const KitTest::OwnedHandle extractor = NewExtractor();
	// Twelve seconds, 132300 samples, is more than one collection holds, so a single buffer
	// already reaches the limit.
	const KitTest::OwnedHandle twelve = Buffer(Noise(12 * 11025, 1), 11025);
	NInt32 status = -1;
	// Nothing has been started yet, so there is no collection to add to.
	EXPECT_EQ(NSExtractorExtractNext(extractor, twelve, &status), N_E_INVALID_OPERATION);
	ASSERT_EQ(NSExtractorExtractStart(extractor, 0), N_OK);
	// A running phrase must be ended before another can start, even under a different id.
	EXPECT_EQ(NSExtractorExtractStart(extractor, 3), N_E_INVALID_OPERATION);
	ASSERT_EQ(NSExtractorExtractNext(extractor, twelve, &status), N_OK);
	EXPECT_EQ(status, NSE_STATUS_RECORD);
	// Ten seconds at 11025 Hz are 110250 samples, and the collection stops one sample later. The
	// surplus of the buffer is dropped without an error.
	EXPECT_EQ(CollectedLength(extractor), 110251);
	status = -1;
	// A full collection still accepts the call and reports that it has enough, but its length
	// stays put.
	ASSERT_EQ(NSExtractorExtractNext(extractor, twelve, &status), N_OK);
	EXPECT_EQ(status, NSE_STATUS_RECORD);
	EXPECT_EQ(CollectedLength(extractor), 110251);
	// No parameter changes while collecting.
	EXPECT_EQ(Set<double>(extractor, 34040, nptDouble, 0.25), N_E_INVALID_OPERATION);
	const KitTest::OwnedHandle other = NewExtractor();
	// The first argument is the destination, here the extractor that is collecting. Copying would
	// change its parameters, so it is refused like a direct set.
	EXPECT_EQ(NObjectCopyParameters(extractor, other), N_E_INVALID_OPERATION);
	const KitTest::OwnedHandle eight = Buffer(Noise(8000, 2), 8000);
	// The collection already holds sound at 11025 Hz, and one phrase cannot mix rates.
	EXPECT_EQ(NSExtractorExtractNext(extractor, eight, &status), N_E_INVALID_OPERATION);
	KitTest::OwnedHandle record;
	ASSERT_EQ(NSExtractorExtractEnd(extractor, &status, record.out()), N_OK);
	// The first End closed the phrase, so a second has nothing to finish.
	EXPECT_EQ(NSExtractorExtractEnd(extractor, &status, record.out()), N_E_INVALID_OPERATION);

	// A new phrase takes another rate; a short one gives no record.
	ASSERT_EQ(NSExtractorExtractStart(extractor, 1), N_OK);
	// Starting leaves an empty buffer in place, with none of the previous phrase's sound in it.
	EXPECT_EQ(CollectedLength(extractor), 0);
	ASSERT_EQ(NSExtractorExtractNext(extractor, eight, &status), N_OK);
	// One second at 8000 Hz is accepted but does not yet suffice, so the caller is asked for more.
	EXPECT_EQ(status, NSE_STATUS_MORE_SOUND);
	EXPECT_EQ(CollectedLength(extractor), 8000);
	ASSERT_EQ(NSExtractorExtractEnd(extractor, &status, record.out()), N_OK);
	// 4410 samples are 0.4 seconds. Too little sound is an outcome and not an error: the call
	// returns N_OK, the status tells the reason and the record handle stays empty.
	const Extraction shortPhrase = Extract(extractor, 1, Noise(4410, 3), 11025);
	EXPECT_EQ(shortPhrase.result, N_OK);
	EXPECT_EQ(shortPhrase.status, NSE_STATUS_TOO_SHORT);
	EXPECT_FALSE(shortPhrase.record);
	// Silence keeps no frames.
	const Extraction silence = Extract(extractor, 1, std::vector<int16_t>(3 * 11025, 0), 11025);
	EXPECT_EQ(silence.result, N_OK);
	EXPECT_EQ(silence.status, NSE_STATUS_TOO_SHORT);
	EXPECT_FALSE(silence.record);

	// Serves as valid sound below and also as a live handle of the wrong type where an extractor
	// or a record is expected.
	const KitTest::OwnedHandle one = Buffer(Noise(11025, 4), 11025);
	const Extraction refused = Extract(extractor, -1, Noise(11025, 4), 11025);
	EXPECT_EQ(refused.result, N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "phraseId is less than one", "phraseId");
	// A refused call reports status 0 and not one left from an earlier extraction.
	EXPECT_EQ(refused.status, 0);
	EXPECT_EQ(NSExtractorExtractStart(extractor, -1), N_E_ARGUMENT_OUT_OF_RANGE);
	// From here each bad argument is tried alone with the others valid, so the error can name only
	// that parameter. The last error has to be checked before the next library call, which may
	// replace it.
	EXPECT_EQ(NSExtractorExtractStart(nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hExtractor is NULL", "hExtractor");
	EXPECT_EQ(NSExtractorExtractStart(one, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hExtractor type is not the one that is expected", "hExtractor");
	EXPECT_EQ(NSExtractorExtract(extractor, 1, nullptr, &status, record.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSoundBuffer is NULL", "hSoundBuffer");
	EXPECT_EQ(NSExtractorExtract(extractor, 1, one, nullptr, record.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pStatus is NULL", "pStatus");
	EXPECT_EQ(NSExtractorExtract(extractor, 1, one, &status, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phRecord is NULL", "phRecord");
	EXPECT_EQ(NSExtractorCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phExtractor is NULL", "phExtractor");
	char name[32] = {};
	// The returned length counts the 11 characters without the terminating zero.
	EXPECT_EQ(NTypeGetNameA(NSExtractorTypeOf(), name, sizeof name), 11);
	EXPECT_STREQ(name, "NSExtractor");

	// The extraction's own checks, and a record handle already in place.
	VoiceExtractState &extract = VoiceExtractorOf(extractor).extract;
	std::vector<double> samples(20000, 1.0);
	// Starts at a value other than 0 so that the check after the calls shows that the status was
	// cleared.
	NInt itemStatus = 5;
	HNSRecord hRecord = nullptr;
	EXPECT_EQ(VoiceExtractRecord(nullptr, samples.data(), 20000, &itemStatus, &hRecord), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pParams is NULL", "pParams");
	EXPECT_EQ(VoiceExtractRecord(&extract, samples.data(), 20000, &itemStatus, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phRecord is NULL", "phRecord");
	// The output handle must be null on entry. Any live handle will do to show the refusal, and
	// `one` remains its owner.
	HNSRecord hHeld = one.get();
	EXPECT_EQ(VoiceExtractRecord(&extract, samples.data(), 20000, &itemStatus, &hHeld), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Value phRecord points to is invalid", "phRecord");
	EXPECT_EQ(itemStatus, 0);
}

// Follows the settings from their defaults through single changes, a copy to another extractor and
// a reset. Alongside the public values it reads the derived ones, which have to be recomputed on
// each of these paths.
TEST(VoiceExtractor, ParametersRefreshCopyAndReset)
{
	const KitTest::OwnedHandle extractor = NewExtractor();
	struct Limits
	{
		NUInt32 id;
		double value, min, max;
	};
	// The largest finite double, the upper limit of each floating-point parameter listed below.
	const double big = 1.7976931348623157e308;
	for (const Limits &l : {Limits{34039, 0.0, 0, big}, Limits{34040, 1.0 / 3, 0, big}, Limits{34041, 1.0 / 3, 0, big},
			 Limits{34042, 1.0 / 3, 0, big}, Limits{34043, 0.025, 0, big}, Limits{34044, 0.01, 0, big},
			 Limits{34046, 11025, 0, big}})
	{
		// The comparison is exact, so a default of a third must be the very double that 1.0 / 3
		// yields.
		EXPECT_EQ(Get<double>(extractor, l.id, nptDouble), l.value) << l.id;
		EXPECT_EQ(Get<double>(extractor, l.id, nptDouble, npcMinValue), l.min) << l.id;
		EXPECT_EQ(Get<double>(extractor, l.id, nptDouble, npcMaxValue), l.max) << l.id;
	}
	EXPECT_EQ(Get<NInt32>(extractor, 34037, nptInt32), 10000);
	EXPECT_EQ(Get<NInt32>(extractor, 34037, nptInt32, npcMinValue), 500);
	EXPECT_EQ(Get<NInt32>(extractor, 34037, nptInt32, npcMaxValue), 30000);
	EXPECT_EQ(Get<NInt32>(extractor, 34038, nptInt32), 1024);
	EXPECT_EQ(Get<NInt32>(extractor, 34038, nptInt32, npcMaxValue), N_INT32_MAX);
	EXPECT_EQ(Get<NBool>(extractor, 34045, nptBoolean), NTrue);
	EXPECT_EQ(Get<NInt32>(extractor, 35501, nptInt32), 0);
	EXPECT_EQ(Get<NInt32>(extractor, 35001, nptInt32), 0);
	// 400 lies below the minimum of 500. The value is refused and not clamped.
	EXPECT_EQ(Set<NInt32>(extractor, 34037, nptInt32, 400), N_E_ARGUMENT_OUT_OF_RANGE);

	VoiceExtractState &extract = VoiceExtractorOf(extractor).extract;
	// 0.025 s * 11025 Hz = 275.625 samples, rounded to 276.
	EXPECT_EQ(extract.settings.frameLength, 276);
	// No phrase has been started, and the smallest integer cannot be mistaken for an id, as
	// negative ids are refused.
	EXPECT_EQ(extract.settings.phraseId, N_INT32_MIN);
	EXPECT_EQ(extract.featureColumns, 300);
	// A refreshing setter derives the frame length and the slots.
	ASSERT_EQ(Set<double>(extractor, 34043, nptDouble, 0.02), N_OK);
	EXPECT_EQ(extract.settings.frameLength, 221); // 220.5 rounds away from zero
	// Plants a marker that a recomputation would set back to 0, which tells whether the next set
	// did any work.
	extract.rowMatrixCount = 5;
	ASSERT_EQ(Set<NInt32>(extractor, 34038, nptInt32, 1024), N_OK);
	EXPECT_EQ(extract.rowMatrixCount, 5); // unchanged value: nothing recomputed
	ASSERT_EQ(Set<NInt32>(extractor, 34038, nptInt32, 64), N_OK);
	EXPECT_EQ(extract.rowMatrixCount, 0);
	EXPECT_EQ(extract.rowMatrixColumns, 64);
	ASSERT_EQ(Set<double>(extractor, 34040, nptDouble, 0.25), N_OK);
	// This parameter lands in entry 1 of the array.
	EXPECT_EQ(extract.settings.lambdas[1], 0.25);

	const KitTest::OwnedHandle copy = NewExtractor();
	ASSERT_EQ(Set<NInt32>(extractor, 34037, nptInt32, 2000), N_OK);
	ASSERT_EQ(Set<NInt32>(extractor, 35501, nptInt32, 9), N_OK);
	ASSERT_EQ(NObjectCopyParameters(copy, extractor), N_OK);
	const VoiceExtractState &copied = VoiceExtractorOf(copy).extract;
	// The source's frame length of 221 was derived from 0.02 and not set directly. Finding it
	// here, with the 64-word slots, shows that a copy brings the derived state up to date as well.
	EXPECT_EQ(copied.settings.frameLength, 221);
	EXPECT_EQ(copied.settings.lambdas[1], 0.25);
	EXPECT_EQ(copied.rowMatrixColumns, 64);
	EXPECT_EQ(Get<NInt32>(copy, 34037, nptInt32), 2000);
	EXPECT_EQ(Get<NInt32>(copy, 35501, nptInt32), 9);

	ASSERT_EQ(NObjectResetParameters(extractor), N_OK);
	// The derived values return to their defaults together with the parameters.
	EXPECT_EQ(extract.settings.frameLength, 276);
	EXPECT_EQ(extract.rowMatrixColumns, 1024);
	EXPECT_EQ(Get<NInt32>(extractor, 34037, nptInt32), 10000);
	EXPECT_EQ(Get<double>(extractor, 34040, nptDouble), 1.0 / 3);
	// A reset ends a collection and drops its sound.
	ASSERT_EQ(NSExtractorExtractStart(copy, 2), N_OK);
	// The copy has a phrase open and some sound collected when it is reset, so both have something
	// to lose.
	NInt32 status = 0;
	ASSERT_EQ(NSExtractorExtractNext(copy, Buffer(Noise(500, 5), 11025), &status), N_OK);
	ASSERT_EQ(NObjectResetParameters(copy), N_OK);
	EXPECT_EQ(VoiceExtractorOf(copy).stream.started, 0);
	EXPECT_EQ(VoiceExtractorOf(copy).stream.hSoundBuffer, nullptr);
	// Accepted again, since the reset left no collection running to block it.
	EXPECT_EQ(Set<double>(copy, 34040, nptDouble, 0.25), N_OK);
}

// Feeds the same good speech to extractors with extreme settings. Such a setting may cost the
// record, but it must not turn into an error or put infinities into the covariances.
TEST(VoiceExtractor, SettingsWithoutRoomForFramesGiveNoRecord)
{
	const std::vector<int16_t> &samples = Speak(phrase);
	struct Case
	{
		// At 11025 Hz a step of 0.0001 s is about 1.1 samples and a frame of 0.002 s about 22. At
		// the other end, a step of 1e300 s reaches far past the sound.
		NUInt32 id;
		double value;
		NInt32 status;
	};
	// A step under 6 samples, a frame no longer than the LPC order, and a
	// warping factor that makes the all-pass unstable (frames whose
	// cepstrum overflows count as failed, the rest still give a record).
	for (const Case &c : {Case{34044, 0.0001, NSE_STATUS_TOO_SHORT}, Case{34044, 0.0, NSE_STATUS_TOO_SHORT},
			 Case{34044, 1e300, NSE_STATUS_TOO_SHORT}, Case{34043, 0.002, NSE_STATUS_TOO_SHORT}, Case{34043, 0.0, NSE_STATUS_TOO_SHORT},
			 Case{34040, 5.0, NSE_STATUS_RECORD}, Case{34040, 1e300, NSE_STATUS_RECORD}})
	{
		SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
		// A new extractor for each case keeps one extreme setting from carrying over into the
		// next.
		const KitTest::OwnedHandle extractor = NewExtractor();
		ASSERT_EQ(Set<double>(extractor, c.id, nptDouble, c.value), N_OK);
		const Extraction extraction = Extract(extractor, 1, samples, 11025);
		EXPECT_EQ(extraction.result, N_OK);
		EXPECT_EQ(extraction.status, c.status);
		// A record must exist exactly when the status announces one.
		EXPECT_EQ(extraction.record == nullptr, c.status != NSE_STATUS_RECORD);
		if (!extraction.record) continue;
		const NSRecordData &record = VoiceRecordOf(extraction.record.get());
		for (NInt item = 0; item < 2; ++item)
			for (NUInt32 k = 0; k < 300; ++k) ASSERT_TRUE(std::isfinite(SubrecordsOf(record)[item].pFeatures[k]));
	}

	// Slots of 2^31 words cannot be made: the setting is refused and so is
	// every extraction until it changes.
	const KitTest::OwnedHandle extractor = NewExtractor();
	const NResult result = Set<NInt32>(extractor, 34038, nptInt32, N_INT32_MAX);
	// Which of the two errors comes back can depend on the platform's address size and memory, so
	// either is accepted.
	EXPECT_TRUE(result == N_E_OVERFLOW || result == N_E_OUT_OF_MEMORY) << result;
	Extraction extraction = Extract(extractor, 1, samples, 11025);
	EXPECT_TRUE(extraction.result == N_E_OVERFLOW || extraction.result == N_E_OUT_OF_MEMORY) << extraction.result;
	EXPECT_EQ(extraction.status, 0);
	EXPECT_FALSE(extraction.record);
	// A small slot keeps exactly that many words, from the loudest frames.
	ASSERT_EQ(Set<NInt32>(extractor, 34038, nptInt32, 10), N_OK);
	// One valid value is enough to recover: the same extractor works again without a reset.
	extraction = Extract(extractor, 1, samples, 11025);
	ASSERT_EQ(extraction.status, NSE_STATUS_RECORD);
	EXPECT_EQ(VoiceRecordOf(extraction.record.get()).rowCount, 10u);
	ASSERT_EQ(Set<NInt32>(extractor, 34038, nptInt32, 0), N_OK);
	extraction = Extract(extractor, 1, samples, 11025);
	ASSERT_EQ(extraction.status, NSE_STATUS_RECORD);
	// A limit of zero is valid too and gives a record without words.
	EXPECT_EQ(VoiceRecordOf(extraction.record.get()).rowCount, 0u);
}

// Covers the three ways of changing the rate: equal rates copy, a whole ratio picks samples and
// other ratios interpolate. The output pointer, length and capacity are handed from call to call,
// so the later calls also test the reuse of the buffer.
TEST(VoiceExtractor, ResamplingCopiesDecimatesAndInterpolates)
{
	const std::vector<NInt16> samples = {100, -200, 300, -400, 500, -600, 700};
	double *pOut = nullptr;
	NInt length = 0, allocated = 0;
	ASSERT_EQ(VoiceResampleSamples(samples.data(), 7, 8000, 8000, &pOut, &length, &allocated), N_OK);
	ASSERT_EQ(length, 7);
	for (NInt i = 0; i < 7; ++i) EXPECT_EQ(pOut[i], samples[i]);
	ASSERT_EQ(VoiceResampleSamples(samples.data(), 7, 16000, 8000, &pOut, &length, &allocated), N_OK);
	// Half the rate gives 7 / 2 = 3.5, cut to 3 samples. Output 1 is input 2, plainly picked
	// without any averaging.
	ASSERT_EQ(length, 3);
	// The capacity still shows the 7 of the first call: a shorter result keeps the larger block.
	EXPECT_EQ(allocated, 7);
	EXPECT_EQ(pOut[1], 300);
	// Lanczos-3 at 0.75 steps: at whole positions the sample itself.
	ASSERT_EQ(VoiceResampleSamples(samples.data(), 7, 6000, 8000, &pOut, &length, &allocated), N_OK);
	// 7 * 8000 / 6000 = 9.33, cut to 9. Output i lies at input position 0.75 i, so output 4 falls
	// on sample 3.
	ASSERT_EQ(length, 9);
	EXPECT_NEAR(pOut[4], samples[3], 1e-9);
	double expected = 0;
	// Output 1 lies at 0.75, and the kernel reaches less than 3 to each side. Sample 3 is 2.25
	// away and counts, sample 4 is 3.25 away and does not. Positions before sample 0 add nothing,
	// and the weights are not rescaled to make up for them.
	for (NInt j = 0; j <= 3; ++j) expected += VoiceLanczosKernel(3, 0.75 - j) * samples[j];
	EXPECT_DOUBLE_EQ(pOut[1], expected);
	// At 0 the sine quotient would be 0 / 0, so the kernel has to yield 1 there. At its edge it
	// must be exactly 0 and not a rounding remainder.
	EXPECT_EQ(VoiceLanczosKernel(3, 0), 1.0);
	EXPECT_EQ(VoiceLanczosKernel(3, 3), 0.0);
	// A target rate of 0 is refused, and the pointer, length and capacity are cleared together, so
	// none of them describes a block that the others do not.
	EXPECT_EQ(VoiceResampleSamples(samples.data(), 7, 8000, 0, &pOut, &length, &allocated), N_E_ARGUMENT);
	EXPECT_EQ(pOut, nullptr);
	EXPECT_EQ(length, 0);
	EXPECT_EQ(allocated, 0);
	EXPECT_EQ(VoiceResampleSamples(samples.data(), 7, 8000, 8000, &pOut, nullptr, &allocated), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pLength is NULL", "pLength");
}

} // namespace VoiceExtractorCases
