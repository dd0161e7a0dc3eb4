// The one-sample hand-over between a graph's streaming thread and a reader,
// and the formats the samplers take.

#include "DirectShowSamplers.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NDirectShowBaseClasses.h>
#include <NSoundBuffer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace DirectShowSamplerCases
{

namespace
{

using KitTest::OwnedHandle;

// The caller owns the sampler through the returned pointer, so it is deleted when the test's scope
// ends, after the threads that use it have been joined.
std::unique_ptr<DirectShowVideoSampler> VideoSampler()
{
	DirectShowVideoSampler *sampler = nullptr;
	EXPECT_EQ(DirectShowVideoSamplerCreate(&sampler), N_OK);
	return std::unique_ptr<DirectShowVideoSampler>(sampler);
}

std::unique_ptr<DirectShowAudioSampler> AudioSampler()
{
	DirectShowAudioSampler *sampler = nullptr;
	EXPECT_EQ(DirectShowAudioSamplerCreate(&sampler), N_OK);
	return std::unique_ptr<DirectShowAudioSampler>(sampler);
}

// A 2 x 2 RGB picture: 6 bytes a row, two rows, 12 bytes in all. The tests pass the handle to
// PutSample without freeing it afterwards; what GetSample gives back they free through
// OwnedHandle.
HNObject NewImage()
{
	HNImage hImage = nullptr;
	NByte pixels[12] = {};
	EXPECT_EQ(NImageCreateFromDataEx(npfRgb, 2, 2, 0, 6, pixels, sizeof pixels, 0, &hImage), N_OK);
	return hImage;
}

// The size counts the bytes from bmiHeader to the end of the block: 40 for a bare
// BITMAPINFOHEADER, more when something follows it. biSize stays 40 either way.
CMediaType VideoType(ULONG bitmapInfoSize)
{
	CMediaType type;
	type.majortype = MEDIATYPE_Video;
	type.subtype = MEDIASUBTYPE_RGB24;
	type.formattype = FORMAT_VideoInfo;
	// 48 is the offset of bmiHeader in VIDEOINFOHEADER: two 16-byte rectangles, two 4-byte rates
	// and the 8-byte frame time.
	auto *header = reinterpret_cast<VIDEOINFOHEADER *>(type.AllocFormat(48 + bitmapInfoSize));
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = 2;
	header->bmiHeader.biHeight = 2;
	header->bmiHeader.biBitCount = 24;
	return type;
}

// One sample of size bytes from a pool of its own.
struct PooledSample
{
	IMemAllocator *allocator = nullptr;
	IMediaSample *sample = nullptr;
	explicit PooledSample(long size)
	{
		EXPECT_EQ(CMemAllocator::Create(&allocator), S_OK);
		// One buffer of the given size, alignment 1, no prefix. The properties must be set before
		// Commit, and GetBuffer hands out nothing until the pool is committed.
		ALLOCATOR_PROPERTIES request{1, size, 1, 0}, actual{};
		EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
		EXPECT_EQ(allocator->Commit(), S_OK);
		EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
	}
	~PooledSample()
	{
		// The sample goes back first, since a pool keeps its memory until every buffer has
		// returned; the allocator reference is the last to go.
		sample->Release();
		allocator->Decommit();
		allocator->Release();
	}
};

TEST(DirectShowSampler, StopReleasesAProducerNobodyTakesFrom)
{
	auto sampler = VideoSampler();
	sampler->StartSampling();
	std::thread producer([&] { sampler->PutSample(NewImage(), 0, 0, 0); });
	// The stop may come before or after the producer enters PutSample; the call must return in
	// both orders, or the join below hangs.
	sampler->StopSampling();
	producer.join();
	HNObject hSample = nullptr;
	NUInt32 flags = 1;
	// A stopped sampler answers with success and a null handle, so a reader tells the end by the
	// handle, not by the result code.
	EXPECT_EQ(sampler->GetSample(&hSample, nullptr, nullptr, &flags), N_OK);
	EXPECT_EQ(hSample, nullptr);
}

TEST(DirectShowSampler, EndedSamplerAnswersAtOnceAfterItsLastSample)
{
	auto sampler = VideoSampler();
	sampler->StartSampling();
	HNObject taken = nullptr;
	NLong timeStamp = 0, duration = 0;
	NUInt32 flags = 0;
	// The reader has a thread of its own because GetSample can wait for a sample while PutSample
	// can wait for a taker; one thread doing both could block itself.
	std::thread consumer([&] { EXPECT_EQ(sampler->GetSample(&taken, &timeStamp, &duration, &flags), N_OK); });
	sampler->PutSample(NewImage(), 400000, 400000, 0);
	consumer.join();
	OwnedHandle first(taken);
	EXPECT_TRUE(first);
	EXPECT_EQ(timeStamp, 400000);
	// A sample put just before the end still reaches its consumer.
	std::thread last([&] { sampler->PutSample(NewImage(), 800000, 400000, 0); });
	std::thread early([&] {
		HNObject hSample = nullptr;
		EXPECT_EQ(sampler->GetSample(&hSample, nullptr, nullptr, &flags), N_OK);
		OwnedHandle sample(hSample);
		EXPECT_TRUE(sample);
	});
	// Both sides are joined before EndSampling, so no hand-over is under way when the sampling
	// ends.
	last.join();
	early.join();
	sampler->EndSampling();
	// Asked twice, because the ended state must last and not be used up by the first answer.
	for (int i = 0; i < 2; ++i)
	{
		// A non-null start value shows that GetSample itself writes the null; likewise timeStamp
		// still holds 400000 on the first pass and must come back as 0.
		HNObject hSample = reinterpret_cast<HNObject>(1);
		EXPECT_EQ(sampler->GetSample(&hSample, &timeStamp, nullptr, &flags), N_OK);
		EXPECT_EQ(hSample, nullptr);
		EXPECT_EQ(timeStamp, 0);
	}
}

TEST(DirectShowSampler, VideoFormatKeepsMasksAfterTheHeader)
{
	auto sampler = VideoSampler();
	// 52 bytes are the 40-byte header and room for three 4-byte colour masks, so the whole block
	// is 48 + 52 = 100 bytes and BitmapInfo must keep the last 52.
	CMediaType type = VideoType(52);
	ASSERT_EQ(sampler->SetSampleFormat(&type, NTrue), N_OK);
	EXPECT_EQ(sampler->BitmapInfo().size(), 52u);
	type.subtype = FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2'));
	EXPECT_EQ(sampler->SetSampleFormat(&type, NFalse), N_E_FAILED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Actual media type does not match expected media subype");
	// A refused type drops the format even when only checked.
	EXPECT_TRUE(sampler->BitmapInfo().empty());
	// The subtype is made acceptable again so that the format type is the one thing left to
	// refuse.
	type.subtype = MEDIASUBTYPE_RGB24;
	type.formattype = FORMAT_WaveFormatEx;
	EXPECT_EQ(sampler->SetSampleFormat(&type, NFalse), N_E_FAILED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Actual format type does not match expected format type");
	EXPECT_EQ(sampler->SetSampleFormat(nullptr, NFalse), N_E_ARGUMENT_NULL);
}

TEST(DirectShowSampler, SampleOfStopTimePlusOneHasNoDuration)
{
	auto sampler = VideoSampler();
	CMediaType type = VideoType(40);
	ASSERT_EQ(sampler->SetSampleFormat(&type, NTrue), N_OK);
	// Rows of a 24-bit bitmap are padded to 4 bytes: 2 pixels take 6 bytes, stored as 8, and two
	// rows make 16.
	PooledSample pooled(16);
	IMediaSample *sample = pooled.sample;
	// A stop one unit after the start marks a sample without a real length, so the reader gets 0
	// and not 11 - 10 = 1. The duration starts at -1 to show that the 0 was written.
	REFERENCE_TIME start = 10, stop = 11;
	sample->SetTime(&start, &stop);
	sampler->StartSampling();
	std::thread producer([&] { EXPECT_EQ(sampler->ProcessSample(sample), N_OK); });
	HNObject hImage = nullptr;
	NLong timeStamp = 0, duration = -1;
	NUInt32 flags = 0;
	EXPECT_EQ(sampler->GetSample(&hImage, &timeStamp, &duration, &flags), N_OK);
	producer.join();
	OwnedHandle image(hImage);
	EXPECT_TRUE(image);
	EXPECT_EQ(timeStamp, 10);
	EXPECT_EQ(duration, 0);
}

// The media subtype is PCM whatever subFormat says, so a test can vary the GUID inside the wave
// block alone.
CMediaType Extensible(WORD validBits, WORD bits, const GUID &subFormat)
{
	CMediaType type;
	type.majortype = MEDIATYPE_Audio;
	type.subtype = MEDIASUBTYPE_PCM;
	type.formattype = FORMAT_WaveFormatEx;
	auto *wave = reinterpret_cast<WAVEFORMATEXTENSIBLE *>(type.AllocFormat(sizeof(WAVEFORMATEXTENSIBLE)));
	wave->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
	wave->Format.nChannels = 1;
	wave->Format.nSamplesPerSec = 44100;
	wave->Format.wBitsPerSample = bits;
	// The bytes after the 18-byte WAVEFORMATEX: 2 for the valid bits, 4 for the channel mask and
	// 16 for the GUID, 40 in all.
	wave->Format.cbSize = 22;
	wave->Samples.wValidBitsPerSample = validBits;
	wave->SubFormat = subFormat;
	return type;
}

TEST(DirectShowSampler, ExtensibleAudioNeedsEveryStoredBitValid)
{
	auto sampler = AudioSampler();
	// 24 valid bits in a 32-bit container: the sampler takes no padded samples.
	CMediaType packed = Extensible(24, 32, KSDATAFORMAT_SUBTYPE_PCM);
	EXPECT_EQ(sampler->SetSampleFormat(&packed, NTrue), N_E_NOT_SUPPORTED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "wValidBitsPerSample not equal to wBitsPerSample not supported");
	CMediaType plain = Extensible(16, 16, KSDATAFORMAT_SUBTYPE_PCM);
	ASSERT_EQ(sampler->SetSampleFormat(&plain, NTrue), N_OK);
	NSoundFormat expected = 0;
	ASSERT_EQ(NSoundFormatMake(nstMono, 1, ncfSigned, 16, &expected), N_OK);
	EXPECT_EQ(sampler->SoundFormat(), expected);
	// 30 bytes are enough for the 18-byte WAVEFORMATEX but not for the 40 of the extensible form,
	// so the second size check is the one that answers.
	plain.cbFormat = 30;
	EXPECT_EQ(sampler->SetSampleFormat(&plain, NFalse), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "WAVEFORMATEXTENSIBLE structure is too small");
	plain.cbFormat = sizeof(WAVEFORMATEXTENSIBLE);
	CMediaType other = Extensible(16, 16, MEDIASUBTYPE_RGB24);
	EXPECT_EQ(sampler->SetSampleFormat(&other, NFalse), N_E_NOT_SUPPORTED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Wave format subtype not supported");
}

CMediaType Wave(WORD tag, WORD channels, WORD bits)
{
	CMediaType type;
	type.majortype = MEDIATYPE_Audio;
	// The subtype follows the tag, so the two agree until a test changes one of them.
	type.subtype = tag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
	type.formattype = FORMAT_WaveFormatEx;
	auto *wave = reinterpret_cast<WAVEFORMATEX *>(type.AllocFormat(sizeof(WAVEFORMATEX)));
	wave->wFormatTag = tag;
	wave->nChannels = channels;
	wave->nSamplesPerSec = 8000;
	wave->wBitsPerSample = bits;
	// Bytes for one sample of all channels: 2 channels of 16 bits give 2 * 16 / 8 = 4.
	wave->nBlockAlign = static_cast<WORD>(channels * bits / 8);
	return type;
}

// The checks a sound type meets before the sampler takes it, each refusal
// with its own code and text, and the sound formats of the types it takes.
TEST(DirectShowSampler, AudioFormatChecks)
{
	struct Case
	{
		const char *what;
		// Makes one edit to an otherwise acceptable type, so the refusal can come from that edit
		// alone. "short block", for instance, cuts the size to 16, below the 18 bytes of
		// WAVEFORMATEX.
		void (*change)(CMediaType &);
		NResult result;
		const char *message;
	} refused[] = {
		{"video", [](CMediaType &t) { t.majortype = MEDIATYPE_Video; }, N_E_FAILED, "Unexpected MediaType"},
		{"MP3", [](CMediaType &t) { t.subtype = FourCCGuid(0x55); }, N_E_FAILED,
			"Actual media type does not match expected media subtype"},
		{"no wave block", [](CMediaType &t) { t.formattype = FORMAT_VideoInfo; }, N_E_FAILED,
			"Unexpected MediaFormatType"},
		{"short block", [](CMediaType &t) { t.cbFormat = 16; }, N_E_ARGUMENT, "WAVEFORMATEX structure is too small"},
		{"MP3 tag", [](CMediaType &t) { reinterpret_cast<WAVEFORMATEX *>(t.pbFormat)->wFormatTag = 0x55; },
			N_E_NOT_SUPPORTED, nullptr},
		{"three channels", [](CMediaType &t) { reinterpret_cast<WAVEFORMATEX *>(t.pbFormat)->nChannels = 3; },
			N_E_INVALID_ENUM_ARGUMENT, "soundType is an invalid enum value"},
	};
	auto sampler = AudioSampler();
	EXPECT_EQ(sampler->SetSampleFormat(nullptr, NFalse), N_E_ARGUMENT_NULL);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "pMedia is NULL");
	for (const Case &c : refused)
	{
		SCOPED_TRACE(c.what);
		CMediaType type = Wave(WAVE_FORMAT_PCM, 1, 16);
		c.change(type);
		EXPECT_EQ(sampler->SetSampleFormat(&type, NTrue), c.result);
		// A null message means that only the result code is checked.
		if (c.message)
		{
			EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), c.message);
		}
	}
	struct Taken
	{
		WORD tag, channels, bits;
		// The sample form expected from tag and width: 8-bit PCM is unsigned, wider PCM is signed,
		// and the float tag gives floating point at 32 and 64 bits.
		NChannelFormat format;
	} taken[] = {{WAVE_FORMAT_PCM, 1, 8, ncfUnsigned}, {WAVE_FORMAT_PCM, 2, 16, ncfSigned},
		{WAVE_FORMAT_PCM, 1, 32, ncfSigned}, {WAVE_FORMAT_IEEE_FLOAT, 2, 32, ncfFloatingPoint},
		{WAVE_FORMAT_IEEE_FLOAT, 1, 64, ncfFloatingPoint}};
	for (const Taken &t : taken)
	{
		CMediaType type = Wave(t.tag, t.channels, t.bits);
		ASSERT_EQ(sampler->SetSampleFormat(&type, NTrue), N_OK);
		NSoundFormat expected = 0;
		// The channel count doubles as the sound type, 1 for mono and 2 for stereo; that is why
		// three channels are refused above as an invalid enum value.
		ASSERT_EQ(NSoundFormatMake(static_cast<NSoundType>(t.channels), t.channels, t.format, t.bits, &expected), N_OK);
		EXPECT_EQ(sampler->SoundFormat(), expected);
	}
}

// A sound sample holds as many samples as its filled part, not its whole
// buffer.
TEST(DirectShowSampler, SoundBufferHoldsTheFilledPartOfTheSample)
{
	auto sampler = AudioSampler();
	CMediaType type = Wave(WAVE_FORMAT_PCM, 2, 16);
	ASSERT_EQ(sampler->SetSampleFormat(&type, NTrue), N_OK);
	PooledSample pooled(400);
	IMediaSample *sample = pooled.sample;
	BYTE *data = nullptr;
	sample->GetPointer(&data);
	const int16_t values[] = {1, -1, 2, -2, 3, -3};
	std::memcpy(data, values, sizeof values);
	// 12 of the 400 bytes are filled. At 4 bytes for each stereo pair that makes a length of 3;
	// the whole buffer would make 100.
	sample->SetActualDataLength(sizeof values);
	// Three pairs at 8000 a second last 375 microseconds, which is 3750 units of 100 ns.
	REFERENCE_TIME start = 0, stop = 3750;
	sample->SetTime(&start, &stop);
	sampler->StartSampling();
	std::thread producer([&] { EXPECT_EQ(sampler->ProcessSample(sample), N_OK); });
	HNObject hSound = nullptr;
	NUInt32 flags = 0;
	EXPECT_EQ(sampler->GetSample(&hSound, nullptr, nullptr, &flags), N_OK);
	producer.join();
	OwnedHandle sound(hSound);
	ASSERT_TRUE(sound);
	NInt length = 0, rate = 0;
	void *samples = nullptr;
	EXPECT_EQ(NSoundBufferGetLength(sound, &length), N_OK);
	EXPECT_EQ(NSoundBufferGetSampleRate(sound, &rate), N_OK);
	ASSERT_EQ(NSoundBufferGetSamples(sound, &samples), N_OK);
	EXPECT_EQ(length, 3);
	EXPECT_EQ(rate, 8000);
	EXPECT_EQ(std::memcmp(samples, values, sizeof values), 0);
}

} // namespace

} // namespace DirectShowSamplerCases
