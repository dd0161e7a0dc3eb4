/*
 * Exercises the sound buffer API end to end: creating, wrapping, appending, copying with
 * conversion, WAV export and behaviour when memory runs out. Tests build a buffer from literal
 * values with FromValues, act on it through the C API, then read it back with Samples, Length and
 * Capacity. Error paths compare the returned code and often the last error text as well, which has
 * to be read before another failing call replaces it. Lengths, indexes and counts are per channel,
 * so one stereo position stands for two values, while data sizes are in bytes.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NMemory.h>
#include <NSoundBuffer.h>

#include <string.h>
#include <string>
#include <vector>

namespace SoundBufferCases
{

namespace
{

constexpr NSoundFormat mono8U = 0x301001, mono8S = 0x311001, mono16U = 0x401001, mono16S = 0x411001;
constexpr NSoundFormat stereo16S = 0x412002, mono32F = 0x521001;

// T has to match the buffer's channel type. The bytes are copied as they lie, so a wrong T would
// misread them or run past the samples.
template <typename T>
std::vector<T> Samples(HNSoundBuffer h)
{
	NInt length = 0;
	void *pSamples = nullptr;
	EXPECT_EQ(0, NSoundBufferGetLength(h, &length));
	EXPECT_EQ(0, NSoundBufferGetSamples(h, &pSamples));
	NSoundFormat format = 0;
	EXPECT_EQ(0, NSoundBufferGetSoundFormat(h, &format));
	// Length counts positions, not values: a stereo buffer of length 3 yields 3 * 2 = 6 values.
	const size_t count = static_cast<size_t>(length) * NSampleFormatGetChannelCount(format);
	std::vector<T> values(count);
	// Skipped for an empty buffer, because memcpy may not be given a null pointer even for zero
	// bytes.
	if (count != 0) memcpy(values.data(), pSamples, count * sizeof(T));
	return values;
}

NInt Length(HNSoundBuffer h)
{
	// Starts at -1 so that a getter that fails without writing cannot pass for an empty buffer.
	NInt value = -1;
	EXPECT_EQ(0, NSoundBufferGetLength(h, &value));
	return value;
}

NInt Capacity(HNSoundBuffer h)
{
	NInt value = -1;
	EXPECT_EQ(0, NSoundBufferGetCapacity(h, &value));
	return value;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this helper alone, and the
// calling test carries on.
template <typename T>
void FromValues(KitTest::OwnedHandle &b, NSoundFormat format, NInt rate, const std::vector<T> &values)
{
	// The division drops a remainder, so stereo values have to come in pairs. Six values in a
	// stereo format give a count of 3.
	const NInt count = static_cast<NInt>(values.size() / NSampleFormatGetChannelCount(format));
	ASSERT_EQ(0, NSoundBufferCreateFromData(format, rate, count, values.data(), values.size() * sizeof(T), 0, b.out()));
}

TEST(SoundBuffer, AppendsGrowAnEmptyBufferToExactlyItsLength)
{
	KitTest::OwnedHandle b;
	ASSERT_EQ(0, NSoundBufferCreate(mono16S, 8000, 0, 0, b.out()));
	EXPECT_EQ(0, Length(b.get()));
	const std::vector<NInt16> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.get(), mono16S, 8000, 10, ten.data(), 20, 0));
	EXPECT_EQ(10, Length(b.get()));
	// Growth leaves no slack: ten samples added to an empty buffer give a capacity of exactly ten.
	EXPECT_EQ(10, Capacity(b.get()));
	EXPECT_EQ(ten, Samples<NInt16>(b.get()));
	// Appending converts the format but does not resample, so a different rate is refused and the
	// length stays at 10.
	EXPECT_EQ(-10, NSoundBufferAppendSamples(b.get(), mono16S, 16000, 10, ten.data(), 20, 0));
	EXPECT_LAST_ERROR(-10, "Incompatible sampleRate", nullptr);
	EXPECT_EQ(10, Length(b.get()));

	// Converted on the way in: Mono 8-bit unsigned to the buffer's format.
	const NByte bytes[2] = {0, 255};
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.get(), mono8U, 8000, 2, bytes, 2, 0));
	EXPECT_EQ(-32768, Samples<NInt16>(b.get())[10]);
	EXPECT_EQ(32767, Samples<NInt16>(b.get())[11]);

	// Clearing drops the samples but keeps the memory, hence length 0 with the capacity still at
	// 10 + 2 = 12. Releasing the memory takes the separate SetCapacity(0), which is accepted
	// because the length is already zero.
	ASSERT_EQ(0, NSoundBufferClear(b.get()));
	EXPECT_EQ(0, Length(b.get()));
	EXPECT_EQ(12, Capacity(b.get()));
	ASSERT_EQ(0, NSoundBufferSetCapacity(b.get(), 0));
	EXPECT_EQ(0, Capacity(b.get()));
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.get(), mono16S, 8000, 3, ten.data(), 6, 0));
	EXPECT_EQ((std::vector<NInt16>{0, 1, 2}), Samples<NInt16>(b.get()));
	// The buffer holds three samples, so a capacity of 2 is an error and does not cut the data
	// short.
	EXPECT_EQ(-12, NSoundBufferSetCapacity(b.get(), 2));
	EXPECT_LAST_ERROR(-12, "Requested capacity is less than current length", nullptr);
	// Growing the capacity by hand must carry the existing samples over and leave the length
	// alone.
	ASSERT_EQ(0, NSoundBufferSetCapacity(b.get(), 100));
	EXPECT_EQ(100, Capacity(b.get()));
	EXPECT_EQ((std::vector<NInt16>{0, 1, 2}), Samples<NInt16>(b.get()));
}

// Source and destination are the same handle here, so the append must still find its source
// samples after the buffer has grown.
TEST(SoundBuffer, AppendingABufferToItselfDoublesItsSamples)
{
	KitTest::OwnedHandle b;
	FromValues<NInt16>(b, stereo16S, 44100, {1, -1, 2, -2, 3, -3});
	// The reallocation moves the memory the samples are read from.
	ASSERT_EQ(0, NSoundBufferAppend(b.get(), b.get()));
	EXPECT_EQ((std::vector<NInt16>{1, -1, 2, -2, 3, -3, 1, -1, 2, -2, 3, -3}), Samples<NInt16>(b.get()));
	// The length goes 3, 6, 12 in stereo positions, which is 24 values by now.
	ASSERT_EQ(0, NSoundBufferAppend(b.get(), b.get()));
	EXPECT_EQ(12, Length(b.get()));

	KitTest::OwnedHandle mono;
	FromValues<NByte>(mono, mono8U, 44100, {0, 255});
	// Mono goes into both channels, and 8 bits are stretched to 16: byte 0 becomes the pair
	// -32768, -32768 and byte 255 becomes 32767, 32767. These are the last four values.
	ASSERT_EQ(0, NSoundBufferAppend(b.get(), mono.get()));
	const std::vector<NInt16> samples = Samples<NInt16>(b.get());
	EXPECT_EQ((std::vector<NInt16>{-32768, -32768, 32767, 32767}), std::vector<NInt16>(samples.end() - 4, samples.end()));
	EXPECT_EQ(-11, NSoundBufferAppend(b.get(), nullptr));
	EXPECT_LAST_ERROR(-11, "hOther is NULL", "hOther");
}

// Read only covers the buffer's shape, not its contents. Appending, clearing and resizing fail
// with -7, while SetSample and CopyRange write straight through to the caller's array.
TEST(SoundBuffer, WrappersOverCallerMemoryAreReadOnly)
{
	NInt16 memory[4] = {10, 20, 30, 40};
	KitTest::OwnedHandle w;
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, memory, sizeof(memory), NFalse, 0, w.out()));
	const NInt16 one = 1;
	EXPECT_EQ(-7, NSoundBufferAppendSamples(w.get(), mono16S, 8000, 1, &one, 2, 0));
	EXPECT_LAST_ERROR(-7, "Sound buffer is read only", nullptr);
	EXPECT_EQ(-7, NSoundBufferClear(w.get()));
	EXPECT_EQ(-7, NSoundBufferSetCapacity(w.get(), 8));
	// The result on success is the number of bytes in the sample, here 2, and not zero as with
	// most other calls in this test.
	EXPECT_EQ(2, NSoundBufferSetSample(w.get(), 3, &one, 2));
	EXPECT_EQ(1, memory[3]);
	KitTest::OwnedHandle source;
	FromValues<NInt16>(source, mono16S, 8000, {-5, -6});
	// Two samples land at indexes 1 and 2, between the untouched 10 and the 1 written just before.
	ASSERT_EQ(0, NSoundBufferCopyRange(source.get(), 0, 2, w.get(), 1));
	EXPECT_EQ((std::vector<NInt16>{10, -5, -6, 1}), std::vector<NInt16>(memory, memory + 4));

	KitTest::OwnedHandle failed;
	// A non-null start value proves that the failing call itself sets the handle to NULL.
	HNSoundBuffer hFailed = reinterpret_cast<HNSoundBuffer>(1);
	EXPECT_EQ(-10, NSoundBufferCreateWrapper(mono16S, 8000, 4, nullptr, 0, NFalse, 0, &hFailed));
	EXPECT_LAST_ERROR(-10, "ownsSamples cannot be NFalse when pSamples is NULL", "ownsSamples");
	EXPECT_EQ(nullptr, hFailed);
	// Four 16-bit samples need 8 bytes, so 7 are refused.
	EXPECT_EQ(-10, NSoundBufferCreateWrapper(mono16S, 8000, 4, memory, 7, NFalse, 0, failed.out()));
	KitTest::OwnedHandle owning, large;
	// Null memory is accepted once the buffer is to own its samples, and the capacity is then the
	// requested four.
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, nullptr, 0, NTrue, 0, owning.out()));
	EXPECT_EQ(4, Capacity(owning.get()));
	// The capacity follows from the byte size and not from the length: 8 bytes / 2 = 4 samples, of
	// which two are in use.
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 2, memory, sizeof(memory), NFalse, 0, large.out()));
	EXPECT_EQ(4, Capacity(large.get()));
	EXPECT_EQ(2, Length(large.get()));

	void *pBlock = nullptr;
	// The block comes from the library's allocator and is not freed here, since NTrue hands it
	// over to the buffer. Owning it also makes the buffer clearable, unlike the wrapper above.
	ASSERT_EQ(0, NAlloc(8, &pBlock));
	KitTest::OwnedHandle adopted;
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, pBlock, 8, NTrue, 0, adopted.out()));
	EXPECT_EQ(0, NSoundBufferClear(adopted.get()));
}

// The two numbers after the memory size are the start index and the sample count. Each is checked
// against the source count first, and their sum after that, with a different code for each kind of
// failure.
TEST(SoundBuffer, RangeWrappers)
{
	NInt16 memory[4] = {10, 20, 30, 40};
	KitTest::OwnedHandle all, part, fail;
	ASSERT_EQ(0, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 0, 4, 0, all.out()));
	EXPECT_EQ((std::vector<NInt16>{10, 20, 30, 40}), Samples<NInt16>(all.get()));
	ASSERT_EQ(0, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 1, 2, 0, part.out()));
	EXPECT_EQ((std::vector<NInt16>{20, 30}), Samples<NInt16>(part.get()));
	// Capacity runs from the start index to the end of the source: 4 - 1 = 3, although two samples
	// are in use.
	EXPECT_EQ(3, Capacity(part.get()));
	// The start index must lie below the source count, even when zero samples are asked for.
	EXPECT_EQ(-12, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 4, 0, 0, fail.out()));
	EXPECT_LAST_ERROR(-12, "sampleIndex is out of range", "sampleIndex");
	EXPECT_EQ(-12, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 0, 5, 0, fail.out()));
	EXPECT_LAST_ERROR(-12, "srcSampleCount is out of range", "srcSampleCount");
	// Index 2 and count 3 are each in range, but 2 + 3 = 5 exceeds 4.
	EXPECT_EQ(-10, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 2, 3, 0, fail.out()));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > srcSampleCount", nullptr);
	// Memory smaller than the samples it is said to hold.
	EXPECT_EQ(-10, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, 4, 2, 1, 0, fail.out()));

	KitTest::OwnedHandle source, over;
	FromValues<NInt16>(source, mono16S, 8000, {1, 2, 3, 4, 5});
	ASSERT_EQ(0, NSoundBufferCreateWrapperForSoundBuffer(source.get(), 3, 2, 0, over.out()));
	EXPECT_EQ((std::vector<NInt16>{4, 5}), Samples<NInt16>(over.get()));
	EXPECT_EQ(-7, NSoundBufferClear(over.get()));
	EXPECT_EQ(-12, NSoundBufferCreateWrapperForSoundBuffer(source.get(), 1, -1, 0, fail.out()));
	EXPECT_LAST_ERROR(-12, "sampleCount is less than zero", "sampleCount");
	EXPECT_EQ(-10, NSoundBufferCreateWrapperForSoundBuffer(source.get(), 3, 3, 0, fail.out()));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > SrcSoundBuffer Length", nullptr);
	// 3 + N_INT32_MAX does not fit in 32 bits. The overflow has its own code, -8, instead of
	// wrapping to a negative sum that would slip past the range check.
	EXPECT_EQ(-8, NSoundBufferCreateWrapperForSoundBuffer(source.get(), 3, N_INT32_MAX, 0, fail.out()));
}

TEST(SoundBuffer, CopiesConvertAndKeepRatesApart)
{
	KitTest::OwnedHandle stereo, mono, other;
	FromValues<NInt16>(stereo, stereo16S, 8000, {-32768, 32767, 100, 300});
	ASSERT_EQ(0, NSoundBufferCreate(mono8U, 8000, 2, 0, mono.out()));
	// Channels are averaged before rescaling. The pair 100, 300 gives 200, then (200 + 32768) /
	// 65535 * 255 + 0.5 is about 128.8, cut to 128.
	ASSERT_EQ(0, NSoundBufferCopy(stereo.get(), mono.get(), 0));
	EXPECT_EQ((std::vector<NByte>{128, 128}), Samples<NByte>(mono.get()));
	ASSERT_EQ(0, NSoundBufferCreate(mono8U, 16000, 2, 0, other.out()));
	EXPECT_EQ(-10, NSoundBufferCopy(stereo.get(), other.get(), 0));
	EXPECT_LAST_ERROR(-10, "Source & destination sample rates do not match", nullptr);

	KitTest::OwnedHandle converted;
	// The new buffer takes the format from the argument and the rate from the source. The extremes
	// -32768 and 32767 average to the middle of the range, which maps to 0.
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBufferInFormat(mono16S, stereo.get(), 0, converted.out()));
	EXPECT_EQ((std::vector<NInt16>{0, 200}), Samples<NInt16>(converted.get()));
	NInt rate = 0;
	ASSERT_EQ(0, NSoundBufferGetSampleRate(converted.get(), &rate));
	EXPECT_EQ(8000, rate);

	// The level measurement's form: Mono 32-bit floating point in -1 ... 1.
	const float minusOne = -1.0f, one = 1.0f;
	KitTest::OwnedHandle level;
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBuffer(mono32F, &minusOne, 4, &one, 4, converted.get(), 0, level.out()));
	EXPECT_EQ(2, Length(level.get()));

	float data[3] = {9, 9, 9};
	// Writing starts at destination index 1, so data[0] must keep its 9. A 16-bit 0 lies half a
	// step above the middle of its range, hence the tolerance on data[1].
	ASSERT_EQ(0, NSoundBufferCopyToDataEx(converted.get(), mono32F, nullptr, 0, nullptr, 0, 3, data, sizeof(data), 1, 0));
	EXPECT_EQ(9.0f, data[0]);
	EXPECT_NEAR(0.0f, data[1], 1e-4);
	EXPECT_EQ(-10, NSoundBufferCopyToData(converted.get(), mono32F, 3, data, sizeof(data), 2, 0));
	EXPECT_LAST_ERROR(-10, "dstSampleIndex + sampleCount > dstSampleCount", nullptr);
	// Three 32-bit floats need 12 bytes, and 8 are offered.
	EXPECT_EQ(-10, NSoundBufferCopyToData(converted.get(), mono32F, 3, data, 8, 0, 0));
	EXPECT_LAST_ERROR(-10, "dstSamplesSize is less than expected for dstSoundFormat and dstSampleCount", nullptr);

	KitTest::OwnedHandle copy;
	// Index and count are stereo positions, so a range of one sample brings both 100 and 300.
	ASSERT_EQ(0, NSoundBufferCreateCopyOfRange(stereo.get(), 1, 1, copy.out()));
	EXPECT_EQ((std::vector<NInt16>{100, 300}), Samples<NInt16>(copy.get()));
	KitTest::OwnedHandle clone;
	ASSERT_EQ(0, NObjectClone(stereo.get(), clone.out()));
	EXPECT_EQ(Samples<NInt16>(stereo.get()), Samples<NInt16>(clone.get()));

	KitTest::OwnedHandle empty, emptyCopy;
	// Converting zero samples must succeed and give an empty buffer, not an error.
	ASSERT_EQ(0, NSoundBufferCreate(mono16S, 8000, 0, 0, empty.out()));
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBufferInFormat(mono8U, empty.get(), 0, emptyCopy.out()));
	EXPECT_EQ(0, Length(emptyCopy.get()));
}

TEST(SoundBuffer, OverlappingCopiesAndNegativeIndexes)
{
	KitTest::OwnedHandle b;
	FromValues<NInt16>(b, mono16S, 8000, {1, 2, 3, 4, 5, 6});
	// Copying upwards within one buffer. A plain ascending loop would reread what it had just
	// written and give 1, 2, 1, 2, 1, 2.
	ASSERT_EQ(0, NSoundBufferCopyRange(b.get(), 0, 4, b.get(), 2));
	EXPECT_EQ((std::vector<NInt16>{1, 2, 1, 2, 3, 4}), Samples<NInt16>(b.get()));
	// The opposite direction, where a descending loop would go wrong and give 3, 4, 3, 4, 3, 4.
	ASSERT_EQ(0, NSoundBufferCopyRange(b.get(), 2, 4, b.get(), 0));
	EXPECT_EQ((std::vector<NInt16>{1, 2, 3, 4, 3, 4}), Samples<NInt16>(b.get()));

	struct Case
	{
		NResult result;
		const char *message;
		const char *param;
	};
	KitTest::OwnedHandle fail;
	NInt16 data[6];
	// The calls run while this array is being filled, so by the time of the loop the last error
	// belongs to the final row. The loop therefore compares codes and uses the message as a label.
	const Case cases[] = {
		{NSoundBufferCopyRange(b.get(), -1, 2, b.get(), 0), "sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCopyRange(b.get(), 0, 2, b.get(), -2), "dstSampleIndex is out of range", "dstSampleIndex"},
		{NSoundBufferCopyRangeToDataEx(b.get(), -1, 1, mono16S, 8000, nullptr, 0, nullptr, 0, 6, data, sizeof(data), 0, 0),
			"sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCopyToData(b.get(), mono16S, 6, data, sizeof(data), -1, 0), "dstSampleIndex is out of range",
			"dstSampleIndex"},
		{NSoundBufferCreateCopyOfRange(b.get(), -1, 1, fail.out()), "sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCreateFromDataRange(mono16S, 8000, 6, data, sizeof(data), -1, 1, 0, fail.out()),
			"sampleIndex is out of range", "sampleIndex"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(-12, c.result) << c.message;
	}
	// The rejected copies must not have moved a single sample.
	EXPECT_EQ((std::vector<NInt16>{1, 2, 3, 4, 3, 4}), Samples<NInt16>(b.get()));
	// A negative count gets the overflow code -8, the same as a count too large to add.
	EXPECT_EQ(-8, NSoundBufferCopyRange(b.get(), 1, -1, b.get(), 0));
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.get(), 1, 6, b.get(), 0));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > SrcSoundBuffer SampleCount", nullptr);
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.get(), 0, 2, b.get(), 5));
	EXPECT_LAST_ERROR(-10, "dstSampleIndex + sampleCount > DstSoundBuffer SampleCount", nullptr);
	EXPECT_EQ(-8, NSoundBufferAppendSamples(b.get(), mono16S, 8000, N_INT32_MAX, data, sizeof(data), 0));
	EXPECT_EQ(-8, NSoundBufferAppendSamples(b.get(), mono16S, 8000, -1, data, sizeof(data), 0));
}

TEST(SoundBuffer, SingleSamplesAndRanges)
{
	KitTest::OwnedHandle b;
	FromValues<NInt16>(b, stereo16S, 8000, {1, 2, 3, 4});
	// A null destination asks for the size: 2 channels * 2 bytes = 4. The setter has no such query
	// and refuses null.
	EXPECT_EQ(4, NSoundBufferGetSample(b.get(), 0, nullptr, 0));
	NInt16 value[2] = {};
	EXPECT_EQ(4, NSoundBufferGetSample(b.get(), 1, value, 4));
	EXPECT_EQ(3, value[0]);
	EXPECT_EQ(-12, NSoundBufferGetSample(b.get(), 2, value, 4));
	EXPECT_LAST_ERROR(-12, "sampleIndex is out of range", "sampleIndex");
	EXPECT_EQ(-12, NSoundBufferGetSample(b.get(), -1, value, 4));
	EXPECT_EQ(-10, NSoundBufferGetSample(b.get(), 0, value, 2));
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
	EXPECT_EQ(-11, NSoundBufferSetSample(b.get(), 0, nullptr, 4));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	EXPECT_EQ(4, NSoundBufferGetMinValue(b.get(), nullptr, 0));
	// The limits hold one value per channel, so the second channel has its own 32767.
	EXPECT_EQ(4, NSoundBufferGetMaxValue(b.get(), value, 4));
	EXPECT_EQ(32767, value[1]);
	EXPECT_EQ(-10, NSoundBufferGetMinValue(b.get(), value, 3));

	KitTest::OwnedHandle fail;
	EXPECT_EQ(-10, NSoundBufferCreate(0x302101, 8000, 1, 0, fail.out()));
	EXPECT_LAST_ERROR(-10, "soundFormat is invalid", "soundFormat");
	EXPECT_EQ(-12, NSoundBufferCreate(mono16S, 0, 1, 0, fail.out()));
	EXPECT_LAST_ERROR(-12, "sampleRate is less than one", "sampleRate");
	EXPECT_EQ(-12, NSoundBufferCreate(mono16S, 8000, -1, 0, fail.out()));
	EXPECT_EQ(-11, NSoundBufferCreate(mono16S, 8000, 1, 0, nullptr));
	EXPECT_LAST_ERROR(-11, "phSoundBuffer is NULL", "phSoundBuffer");
	// Three 16-bit values are 6 bytes, while a stereo 16-bit minimum takes 4.
	const NInt16 wrongSize[3] = {};
	EXPECT_EQ(-10, NSoundBufferCreateEx(stereo16S, 8000, wrongSize, 6, nullptr, 0, 1, 0, fail.out()));
	EXPECT_LAST_ERROR(-10, "srcMinValueSize do not match soundFormat", nullptr);
	NInt length;
	EXPECT_EQ(-11, NSoundBufferGetLength(nullptr, &length));
	EXPECT_LAST_ERROR(-11, "hSoundBuffer is NULL", "hSoundBuffer");
	// Handles are checked even when the count is zero and there is nothing to copy.
	EXPECT_EQ(-11, NSoundBufferCopyRange(nullptr, 0, 0, b.get(), 0));
	EXPECT_LAST_ERROR(-11, "hSrcSoundBuffer is NULL", "hSrcSoundBuffer");
	// A type object is a valid handle of the wrong kind, which shows that the object's type is
	// checked and not just null.
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.get(), 0, 0, NSoundBufferTypeOf(), 0));
	EXPECT_LAST_ERROR(-10, "hDstSoundBuffer type is not the one that is expected", "hDstSoundBuffer");
}

TEST(SoundBuffer, TheWavImageOfThreeSamples)
{
	KitTest::OwnedHandle b;
	FromValues<NInt16>(b, mono16S, 8000, {0x0102, -2, 0x7FFF});
	NSizeType size = 0;
	ASSERT_EQ(0, NSoundBufferGetWavSize(b.get(), &size));
	// 80 bytes precede the samples, and three 16-bit samples add 6.
	ASSERT_EQ(86u, size);
	// The filler makes any byte the writer skips show up in the comparison.
	std::vector<NByte> image(86, 0xEE);
	NSizeType written = 0;
	ASSERT_EQ(0, NSoundBufferSaveWav(b.get(), image.data(), image.size(), 0, &written));
	EXPECT_EQ(86u, written);
	// The whole image is compared, so a change to any field or to the order breaks the test. The
	// samples end it low byte first: 0x0102 is stored as 0x02, 0x01.
	const std::vector<NByte> expected = {'R', 'I', 'F', 'F', 78, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0,
		0, 0, 0xFE, 0xFF, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 22, 0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0,
		0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71, 'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0,
		0, 'd', 'a', 't', 'a', 6, 0, 0, 0, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0x7F};
	EXPECT_EQ(expected, image);

	EXPECT_EQ(-10, NSoundBufferSaveWav(b.get(), image.data(), image.size(), 1, &written));
	EXPECT_LAST_ERROR(-10, "flags is invalid", "flags");
	EXPECT_EQ(-10, NSoundBufferSaveWav(b.get(), image.data(), 85, 0, &written));
	EXPECT_LAST_ERROR(-10, "Insufficient buffer length.", "pBuffer");
	// The 7 shows that the call really writes zero. A null buffer of size zero counts as success
	// with nothing written.
	written = 7;
	EXPECT_EQ(0, NSoundBufferSaveWav(b.get(), nullptr, 0, 0, &written));
	EXPECT_EQ(0u, written);
	EXPECT_EQ(-11, NSoundBufferGetWavSize(b.get(), nullptr));
}

TEST(SoundBuffer, WavSubFormats)
{
	struct Case
	{
		NSoundFormat format;
		NResult result;
		NByte subFormat;
		NByte bits;
	};
	// Signed 8-bit and unsigned 16-bit samples are refused with -6. Accepted integer formats
	// expect sub-format 1, floating point ones 3.
	const Case cases[] = {{mono8U, 0, 1, 8}, {mono8S, -6, 0, 0}, {mono16U, -6, 0, 0}, {mono32F, 0, 3, 32},
		{0x511001, 0, 1, 32}, {0x622002, 0, 3, 64}};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle b;
		ASSERT_EQ(0, NSoundBufferCreate(c.format, 22050, 2, 0, b.out()));
		// Large enough for the biggest row: 80 + 2 * 16 = 112 bytes.
		std::vector<NByte> image(200);
		NSizeType written = 0;
		EXPECT_EQ(c.result, NSoundBufferSaveWav(b.get(), image.data(), image.size(), 0, &written)) << std::hex << c.format;
		// A refused format leaves no image to inspect.
		if (c.result != 0) continue;
		EXPECT_EQ(c.subFormat, image[44]);
		EXPECT_EQ(c.bits, image[38]);
		EXPECT_EQ(80u + 2 * NSampleFormatGetBytesPerSample(c.format), written);
	}
}

}

namespace
{

// Every allocation of a converting copy fails in turn: the out-handle stays
// NULL and nothing half-made is left behind (the leak check sees to that).
TEST(SoundBuffer, FailedAllocationsLeaveNothingBehind)
{
	KitTest::OwnedHandle source;
	FromValues<NInt16>(source, stereo16S, 8000, {1, 2, 3, 4});
	bool succeeded = false;
	// Each round lets one more allocation through, until the copy succeeds. The limit of 64 stops
	// the loop if it never does.
	for (NInt successes = 0; successes < 64 && !succeeded; successes++)
	{
		HNSoundBuffer hCopy = reinterpret_cast<HNSoundBuffer>(1);
		NResult result;
		{
			// The inner scope ends the simulated failure before the checks and NObjectFree run, so
			// that these can allocate normally.
			auto failure = KitTest::AllocationFailure::After(successes);
			result = NSoundBufferCreateFromSoundBufferInFormat(mono8U, source.get(), 0, &hCopy);
		}
		if (result == 0)
		{
			succeeded = true;
			EXPECT_EQ(2, Length(hCopy));
			NObjectFree(hCopy);
		}
		else
		{
			EXPECT_EQ(-4, result);
			EXPECT_EQ(nullptr, hCopy);
		}
	}
	// Without this, a copy that failed in all 64 rounds would still pass.
	EXPECT_TRUE(succeeded);

	// A failed growth leaves the buffer as it was.
	KitTest::OwnedHandle b;
	FromValues<NInt16>(b, mono16S, 8000, {7});
	const NInt16 more[2] = {8, 9};
	{
		// Growing from one sample to three needs new memory, and that very first allocation fails.
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(-4, NSoundBufferAppendSamples(b.get(), mono16S, 8000, 2, more, sizeof(more), 0));
	}
	EXPECT_EQ((std::vector<NInt16>{7}), Samples<NInt16>(b.get()));
	EXPECT_EQ(1, Capacity(b.get()));
}

}

} // namespace SoundBufferCases
