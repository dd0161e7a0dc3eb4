#include <KitTest.h>
#include <NMemory.h>
#include <NSoundBuffer.h>

#include <string.h>
#include <string>
#include <vector>

namespace
{

constexpr NSoundFormat mono8U = 0x301001, mono8S = 0x311001, mono16U = 0x401001, mono16S = 0x411001;
constexpr NSoundFormat stereo16S = 0x412002, mono32F = 0x521001;

// Frees the buffer when the test leaves.
struct Buffer
{
	HNSoundBuffer h = nullptr;
	Buffer() = default;
	Buffer(const Buffer &) = delete;
	~Buffer() { NObjectFree(h); }
};

template <typename T>
std::vector<T> Samples(HNSoundBuffer h)
{
	NInt length = 0;
	void *pSamples = nullptr;
	EXPECT_EQ(0, NSoundBufferGetLength(h, &length));
	EXPECT_EQ(0, NSoundBufferGetSamples(h, &pSamples));
	NSoundFormat format = 0;
	EXPECT_EQ(0, NSoundBufferGetSoundFormat(h, &format));
	const size_t count = static_cast<size_t>(length) * NSampleFormatGetChannelCount(format);
	std::vector<T> values(count);
	if (count != 0) memcpy(values.data(), pSamples, count * sizeof(T));
	return values;
}

NInt Length(HNSoundBuffer h)
{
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

template <typename T>
void FromValues(Buffer &b, NSoundFormat format, NInt rate, const std::vector<T> &values)
{
	const NInt count = static_cast<NInt>(values.size() / NSampleFormatGetChannelCount(format));
	ASSERT_EQ(0, NSoundBufferCreateFromData(format, rate, count, values.data(), values.size() * sizeof(T), 0, &b.h));
}

TEST(SoundBuffer, AppendsGrowAnEmptyBufferToExactlyItsLength)
{
	Buffer b;
	ASSERT_EQ(0, NSoundBufferCreate(mono16S, 8000, 0, 0, &b.h));
	EXPECT_EQ(0, Length(b.h));
	const std::vector<NInt16> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.h, mono16S, 8000, 10, ten.data(), 20, 0));
	EXPECT_EQ(10, Length(b.h));
	EXPECT_EQ(10, Capacity(b.h));
	EXPECT_EQ(ten, Samples<NInt16>(b.h));
	EXPECT_EQ(-10, NSoundBufferAppendSamples(b.h, mono16S, 16000, 10, ten.data(), 20, 0));
	EXPECT_LAST_ERROR(-10, "Incompatible sampleRate", nullptr);
	EXPECT_EQ(10, Length(b.h));

	// Converted on the way in: Mono 8-bit unsigned to the buffer's format.
	const NByte bytes[2] = {0, 255};
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.h, mono8U, 8000, 2, bytes, 2, 0));
	EXPECT_EQ(-32768, Samples<NInt16>(b.h)[10]);
	EXPECT_EQ(32767, Samples<NInt16>(b.h)[11]);

	ASSERT_EQ(0, NSoundBufferClear(b.h));
	EXPECT_EQ(0, Length(b.h));
	EXPECT_EQ(12, Capacity(b.h));
	ASSERT_EQ(0, NSoundBufferSetCapacity(b.h, 0));
	EXPECT_EQ(0, Capacity(b.h));
	ASSERT_EQ(0, NSoundBufferAppendSamples(b.h, mono16S, 8000, 3, ten.data(), 6, 0));
	EXPECT_EQ((std::vector<NInt16>{0, 1, 2}), Samples<NInt16>(b.h));
	EXPECT_EQ(-12, NSoundBufferSetCapacity(b.h, 2));
	EXPECT_LAST_ERROR(-12, "Requested capacity is less than current length", nullptr);
	ASSERT_EQ(0, NSoundBufferSetCapacity(b.h, 100));
	EXPECT_EQ(100, Capacity(b.h));
	EXPECT_EQ((std::vector<NInt16>{0, 1, 2}), Samples<NInt16>(b.h));
}

TEST(SoundBuffer, AppendingABufferToItselfDoublesItsSamples)
{
	Buffer b;
	FromValues<NInt16>(b, stereo16S, 44100, {1, -1, 2, -2, 3, -3});
	// The reallocation moves the memory the samples are read from.
	ASSERT_EQ(0, NSoundBufferAppend(b.h, b.h));
	EXPECT_EQ((std::vector<NInt16>{1, -1, 2, -2, 3, -3, 1, -1, 2, -2, 3, -3}), Samples<NInt16>(b.h));
	ASSERT_EQ(0, NSoundBufferAppend(b.h, b.h));
	EXPECT_EQ(12, Length(b.h));

	Buffer mono;
	FromValues<NByte>(mono, mono8U, 44100, {0, 255});
	ASSERT_EQ(0, NSoundBufferAppend(b.h, mono.h));
	const std::vector<NInt16> samples = Samples<NInt16>(b.h);
	EXPECT_EQ((std::vector<NInt16>{-32768, -32768, 32767, 32767}), std::vector<NInt16>(samples.end() - 4, samples.end()));
	EXPECT_EQ(-11, NSoundBufferAppend(b.h, nullptr));
	EXPECT_LAST_ERROR(-11, "hOther is NULL", "hOther");
}

TEST(SoundBuffer, WrappersOverCallerMemoryAreReadOnly)
{
	NInt16 memory[4] = {10, 20, 30, 40};
	Buffer w;
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, memory, sizeof(memory), NFalse, 0, &w.h));
	const NInt16 one = 1;
	EXPECT_EQ(-7, NSoundBufferAppendSamples(w.h, mono16S, 8000, 1, &one, 2, 0));
	EXPECT_LAST_ERROR(-7, "Sound buffer is read only", nullptr);
	EXPECT_EQ(-7, NSoundBufferClear(w.h));
	EXPECT_EQ(-7, NSoundBufferSetCapacity(w.h, 8));
	EXPECT_EQ(2, NSoundBufferSetSample(w.h, 3, &one, 2));
	EXPECT_EQ(1, memory[3]);
	Buffer source;
	FromValues<NInt16>(source, mono16S, 8000, {-5, -6});
	ASSERT_EQ(0, NSoundBufferCopyRange(source.h, 0, 2, w.h, 1));
	EXPECT_EQ((std::vector<NInt16>{10, -5, -6, 1}), std::vector<NInt16>(memory, memory + 4));

	Buffer failed;
	failed.h = reinterpret_cast<HNSoundBuffer>(1);
	EXPECT_EQ(-10, NSoundBufferCreateWrapper(mono16S, 8000, 4, nullptr, 0, NFalse, 0, &failed.h));
	EXPECT_LAST_ERROR(-10, "ownsSamples cannot be NFalse when pSamples is NULL", "ownsSamples");
	EXPECT_EQ(nullptr, failed.h);
	EXPECT_EQ(-10, NSoundBufferCreateWrapper(mono16S, 8000, 4, memory, 7, NFalse, 0, &failed.h));
	Buffer owning, large;
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, nullptr, 0, NTrue, 0, &owning.h));
	EXPECT_EQ(4, Capacity(owning.h));
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 2, memory, sizeof(memory), NFalse, 0, &large.h));
	EXPECT_EQ(4, Capacity(large.h));
	EXPECT_EQ(2, Length(large.h));

	void *pBlock = nullptr;
	ASSERT_EQ(0, NAlloc(8, &pBlock));
	Buffer adopted;
	ASSERT_EQ(0, NSoundBufferCreateWrapper(mono16S, 8000, 4, pBlock, 8, NTrue, 0, &adopted.h));
	EXPECT_EQ(0, NSoundBufferClear(adopted.h));
}

TEST(SoundBuffer, RangeWrappers)
{
	NInt16 memory[4] = {10, 20, 30, 40};
	Buffer all, part, fail;
	ASSERT_EQ(0, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 0, 4, 0, &all.h));
	EXPECT_EQ((std::vector<NInt16>{10, 20, 30, 40}), Samples<NInt16>(all.h));
	ASSERT_EQ(0, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 1, 2, 0, &part.h));
	EXPECT_EQ((std::vector<NInt16>{20, 30}), Samples<NInt16>(part.h));
	EXPECT_EQ(3, Capacity(part.h));
	EXPECT_EQ(-12, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 4, 0, 0, &fail.h));
	EXPECT_LAST_ERROR(-12, "sampleIndex is out of range", "sampleIndex");
	EXPECT_EQ(-12, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 0, 5, 0, &fail.h));
	EXPECT_LAST_ERROR(-12, "srcSampleCount is out of range", "srcSampleCount");
	EXPECT_EQ(-10, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, sizeof(memory), 2, 3, 0, &fail.h));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > srcSampleCount", nullptr);
	// Memory smaller than the samples it is said to hold.
	EXPECT_EQ(-10, NSoundBufferCreateRangeWrapper(mono16S, 8000, 4, memory, 4, 2, 1, 0, &fail.h));

	Buffer source, over;
	FromValues<NInt16>(source, mono16S, 8000, {1, 2, 3, 4, 5});
	ASSERT_EQ(0, NSoundBufferCreateWrapperForSoundBuffer(source.h, 3, 2, 0, &over.h));
	EXPECT_EQ((std::vector<NInt16>{4, 5}), Samples<NInt16>(over.h));
	EXPECT_EQ(-7, NSoundBufferClear(over.h));
	EXPECT_EQ(-12, NSoundBufferCreateWrapperForSoundBuffer(source.h, 1, -1, 0, &fail.h));
	EXPECT_LAST_ERROR(-12, "sampleCount is less than zero", "sampleCount");
	EXPECT_EQ(-10, NSoundBufferCreateWrapperForSoundBuffer(source.h, 3, 3, 0, &fail.h));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > SrcSoundBuffer Length", nullptr);
	EXPECT_EQ(-8, NSoundBufferCreateWrapperForSoundBuffer(source.h, 3, N_INT32_MAX, 0, &fail.h));
}

TEST(SoundBuffer, CopiesConvertAndKeepRatesApart)
{
	Buffer stereo, mono, other;
	FromValues<NInt16>(stereo, stereo16S, 8000, {-32768, 32767, 100, 300});
	ASSERT_EQ(0, NSoundBufferCreate(mono8U, 8000, 2, 0, &mono.h));
	ASSERT_EQ(0, NSoundBufferCopy(stereo.h, mono.h, 0));
	EXPECT_EQ((std::vector<NByte>{128, 128}), Samples<NByte>(mono.h));
	ASSERT_EQ(0, NSoundBufferCreate(mono8U, 16000, 2, 0, &other.h));
	EXPECT_EQ(-10, NSoundBufferCopy(stereo.h, other.h, 0));
	EXPECT_LAST_ERROR(-10, "Source & destination sample rates do not match", nullptr);

	Buffer converted;
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBufferInFormat(mono16S, stereo.h, 0, &converted.h));
	EXPECT_EQ((std::vector<NInt16>{0, 200}), Samples<NInt16>(converted.h));
	NInt rate = 0;
	ASSERT_EQ(0, NSoundBufferGetSampleRate(converted.h, &rate));
	EXPECT_EQ(8000, rate);

	// The level measurement's form: Mono 32-bit floating point in -1 ... 1.
	const float minusOne = -1.0f, one = 1.0f;
	Buffer level;
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBuffer(mono32F, &minusOne, 4, &one, 4, converted.h, 0, &level.h));
	EXPECT_EQ(2, Length(level.h));

	float data[3] = {9, 9, 9};
	ASSERT_EQ(0, NSoundBufferCopyToDataEx(converted.h, mono32F, nullptr, 0, nullptr, 0, 3, data, sizeof(data), 1, 0));
	EXPECT_EQ(9.0f, data[0]);
	EXPECT_NEAR(0.0f, data[1], 1e-4);
	EXPECT_EQ(-10, NSoundBufferCopyToData(converted.h, mono32F, 3, data, sizeof(data), 2, 0));
	EXPECT_LAST_ERROR(-10, "dstSampleIndex + sampleCount > dstSampleCount", nullptr);
	EXPECT_EQ(-10, NSoundBufferCopyToData(converted.h, mono32F, 3, data, 8, 0, 0));
	EXPECT_LAST_ERROR(-10, "dstSamplesSize is less than expected for dstSoundFormat and dstSampleCount", nullptr);

	Buffer copy;
	ASSERT_EQ(0, NSoundBufferCreateCopyOfRange(stereo.h, 1, 1, &copy.h));
	EXPECT_EQ((std::vector<NInt16>{100, 300}), Samples<NInt16>(copy.h));
	Buffer clone;
	ASSERT_EQ(0, NObjectClone(stereo.h, &clone.h));
	EXPECT_EQ(Samples<NInt16>(stereo.h), Samples<NInt16>(clone.h));

	Buffer empty, emptyCopy;
	ASSERT_EQ(0, NSoundBufferCreate(mono16S, 8000, 0, 0, &empty.h));
	ASSERT_EQ(0, NSoundBufferCreateFromSoundBufferInFormat(mono8U, empty.h, 0, &emptyCopy.h));
	EXPECT_EQ(0, Length(emptyCopy.h));
}

TEST(SoundBuffer, OverlappingCopiesAndNegativeIndexes)
{
	Buffer b;
	FromValues<NInt16>(b, mono16S, 8000, {1, 2, 3, 4, 5, 6});
	ASSERT_EQ(0, NSoundBufferCopyRange(b.h, 0, 4, b.h, 2));
	EXPECT_EQ((std::vector<NInt16>{1, 2, 1, 2, 3, 4}), Samples<NInt16>(b.h));
	ASSERT_EQ(0, NSoundBufferCopyRange(b.h, 2, 4, b.h, 0));
	EXPECT_EQ((std::vector<NInt16>{1, 2, 3, 4, 3, 4}), Samples<NInt16>(b.h));

	struct Case
	{
		NResult result;
		const char *message;
		const char *param;
	};
	Buffer fail;
	NInt16 data[6];
	const Case cases[] = {
		{NSoundBufferCopyRange(b.h, -1, 2, b.h, 0), "sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCopyRange(b.h, 0, 2, b.h, -2), "dstSampleIndex is out of range", "dstSampleIndex"},
		{NSoundBufferCopyRangeToDataEx(b.h, -1, 1, mono16S, 8000, nullptr, 0, nullptr, 0, 6, data, sizeof(data), 0, 0),
			"sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCopyToData(b.h, mono16S, 6, data, sizeof(data), -1, 0), "dstSampleIndex is out of range",
			"dstSampleIndex"},
		{NSoundBufferCreateCopyOfRange(b.h, -1, 1, &fail.h), "sampleIndex is out of range", "sampleIndex"},
		{NSoundBufferCreateFromDataRange(mono16S, 8000, 6, data, sizeof(data), -1, 1, 0, &fail.h),
			"sampleIndex is out of range", "sampleIndex"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(-12, c.result) << c.message;
	}
	EXPECT_EQ((std::vector<NInt16>{1, 2, 3, 4, 3, 4}), Samples<NInt16>(b.h));
	EXPECT_EQ(-8, NSoundBufferCopyRange(b.h, 1, -1, b.h, 0));
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.h, 1, 6, b.h, 0));
	EXPECT_LAST_ERROR(-10, "sampleIndex + sampleCount > SrcSoundBuffer SampleCount", nullptr);
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.h, 0, 2, b.h, 5));
	EXPECT_LAST_ERROR(-10, "dstSampleIndex + sampleCount > DstSoundBuffer SampleCount", nullptr);
	EXPECT_EQ(-8, NSoundBufferAppendSamples(b.h, mono16S, 8000, N_INT32_MAX, data, sizeof(data), 0));
	EXPECT_EQ(-8, NSoundBufferAppendSamples(b.h, mono16S, 8000, -1, data, sizeof(data), 0));
}

TEST(SoundBuffer, SingleSamplesAndRanges)
{
	Buffer b;
	FromValues<NInt16>(b, stereo16S, 8000, {1, 2, 3, 4});
	EXPECT_EQ(4, NSoundBufferGetSample(b.h, 0, nullptr, 0));
	NInt16 value[2] = {};
	EXPECT_EQ(4, NSoundBufferGetSample(b.h, 1, value, 4));
	EXPECT_EQ(3, value[0]);
	EXPECT_EQ(-12, NSoundBufferGetSample(b.h, 2, value, 4));
	EXPECT_LAST_ERROR(-12, "sampleIndex is out of range", "sampleIndex");
	EXPECT_EQ(-12, NSoundBufferGetSample(b.h, -1, value, 4));
	EXPECT_EQ(-10, NSoundBufferGetSample(b.h, 0, value, 2));
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
	EXPECT_EQ(-11, NSoundBufferSetSample(b.h, 0, nullptr, 4));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	EXPECT_EQ(4, NSoundBufferGetMinValue(b.h, nullptr, 0));
	EXPECT_EQ(4, NSoundBufferGetMaxValue(b.h, value, 4));
	EXPECT_EQ(32767, value[1]);
	EXPECT_EQ(-10, NSoundBufferGetMinValue(b.h, value, 3));

	Buffer fail;
	EXPECT_EQ(-10, NSoundBufferCreate(0x302101, 8000, 1, 0, &fail.h));
	EXPECT_LAST_ERROR(-10, "soundFormat is invalid", "soundFormat");
	EXPECT_EQ(-12, NSoundBufferCreate(mono16S, 0, 1, 0, &fail.h));
	EXPECT_LAST_ERROR(-12, "sampleRate is less than one", "sampleRate");
	EXPECT_EQ(-12, NSoundBufferCreate(mono16S, 8000, -1, 0, &fail.h));
	EXPECT_EQ(-11, NSoundBufferCreate(mono16S, 8000, 1, 0, nullptr));
	EXPECT_LAST_ERROR(-11, "phSoundBuffer is NULL", "phSoundBuffer");
	const NInt16 wrongSize[3] = {};
	EXPECT_EQ(-10, NSoundBufferCreateEx(stereo16S, 8000, wrongSize, 6, nullptr, 0, 1, 0, &fail.h));
	EXPECT_LAST_ERROR(-10, "srcMinValueSize do not match soundFormat", nullptr);
	NInt length;
	EXPECT_EQ(-11, NSoundBufferGetLength(nullptr, &length));
	EXPECT_LAST_ERROR(-11, "hSoundBuffer is NULL", "hSoundBuffer");
	EXPECT_EQ(-11, NSoundBufferCopyRange(nullptr, 0, 0, b.h, 0));
	EXPECT_LAST_ERROR(-11, "hSrcSoundBuffer is NULL", "hSrcSoundBuffer");
	EXPECT_EQ(-10, NSoundBufferCopyRange(b.h, 0, 0, NSoundBufferTypeOf(), 0));
	EXPECT_LAST_ERROR(-10, "hDstSoundBuffer type is not the one that is expected", "hDstSoundBuffer");
}

TEST(SoundBuffer, TheWavImageOfThreeSamples)
{
	Buffer b;
	FromValues<NInt16>(b, mono16S, 8000, {0x0102, -2, 0x7FFF});
	NSizeType size = 0;
	ASSERT_EQ(0, NSoundBufferGetWavSize(b.h, &size));
	ASSERT_EQ(86u, size);
	std::vector<NByte> image(86, 0xEE);
	NSizeType written = 0;
	ASSERT_EQ(0, NSoundBufferSaveWav(b.h, image.data(), image.size(), 0, &written));
	EXPECT_EQ(86u, written);
	const std::vector<NByte> expected = {'R', 'I', 'F', 'F', 78, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0,
		0, 0, 0xFE, 0xFF, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 22, 0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0,
		0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71, 'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0,
		0, 'd', 'a', 't', 'a', 6, 0, 0, 0, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0x7F};
	EXPECT_EQ(expected, image);

	EXPECT_EQ(-10, NSoundBufferSaveWav(b.h, image.data(), image.size(), 1, &written));
	EXPECT_LAST_ERROR(-10, "flags is invalid", "flags");
	EXPECT_EQ(-10, NSoundBufferSaveWav(b.h, image.data(), 85, 0, &written));
	EXPECT_LAST_ERROR(-10, "Insufficient buffer length.", "pBuffer");
	written = 7;
	EXPECT_EQ(0, NSoundBufferSaveWav(b.h, nullptr, 0, 0, &written));
	EXPECT_EQ(0u, written);
	EXPECT_EQ(-11, NSoundBufferGetWavSize(b.h, nullptr));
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
	const Case cases[] = {{mono8U, 0, 1, 8}, {mono8S, -6, 0, 0}, {mono16U, -6, 0, 0}, {mono32F, 0, 3, 32},
		{0x511001, 0, 1, 32}, {0x622002, 0, 3, 64}};
	for (const Case &c : cases)
	{
		Buffer b;
		ASSERT_EQ(0, NSoundBufferCreate(c.format, 22050, 2, 0, &b.h));
		std::vector<NByte> image(200);
		NSizeType written = 0;
		EXPECT_EQ(c.result, NSoundBufferSaveWav(b.h, image.data(), image.size(), 0, &written)) << std::hex << c.format;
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
	Buffer source;
	FromValues<NInt16>(source, stereo16S, 8000, {1, 2, 3, 4});
	bool succeeded = false;
	for (NInt successes = 0; successes < 64 && !succeeded; successes++)
	{
		HNSoundBuffer hCopy = reinterpret_cast<HNSoundBuffer>(1);
		NResult result;
		{
			auto failure = KitTest::AllocationFailure::After(successes);
			result = NSoundBufferCreateFromSoundBufferInFormat(mono8U, source.h, 0, &hCopy);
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
	EXPECT_TRUE(succeeded);

	// A failed growth leaves the buffer as it was.
	Buffer b;
	FromValues<NInt16>(b, mono16S, 8000, {7});
	const NInt16 more[2] = {8, 9};
	{
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(-4, NSoundBufferAppendSamples(b.h, mono16S, 8000, 2, more, sizeof(more), 0));
	}
	EXPECT_EQ((std::vector<NInt16>{7}), Samples<NInt16>(b.h));
	EXPECT_EQ(1, Capacity(b.h));
}

}
