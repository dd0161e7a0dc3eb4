// The one-sample hand-over between a graph's streaming thread and a reader,
// and the formats the samplers take.

#include "DirectShowSamplers.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NDirectShowBaseClasses.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace DirectShowSamplerCases
{

namespace
{

using KitTest::OwnedHandle;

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

HNObject NewImage()
{
	HNImage hImage = nullptr;
	NByte pixels[12] = {};
	EXPECT_EQ(NImageCreateFromDataEx(npfRgb, 2, 2, 0, 6, pixels, sizeof pixels, 0, &hImage), N_OK);
	return hImage;
}

CMediaType VideoType(ULONG bitmapInfoSize)
{
	CMediaType type;
	type.majortype = MEDIATYPE_Video;
	type.subtype = MEDIASUBTYPE_RGB24;
	type.formattype = FORMAT_VideoInfo;
	auto *header = reinterpret_cast<VIDEOINFOHEADER *>(type.AllocFormat(48 + bitmapInfoSize));
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = 2;
	header->bmiHeader.biHeight = 2;
	header->bmiHeader.biBitCount = 24;
	return type;
}

TEST(DirectShowSampler, StopReleasesAProducerNobodyTakesFrom)
{
	auto sampler = VideoSampler();
	sampler->StartSampling();
	std::thread producer([&] { sampler->PutSample(NewImage(), 0, 0, 0); });
	sampler->StopSampling();
	producer.join();
	HNObject hSample = nullptr;
	NUInt32 flags = 1;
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
	last.join();
	early.join();
	sampler->EndSampling();
	for (int i = 0; i < 2; ++i)
	{
		HNObject hSample = reinterpret_cast<HNObject>(1);
		EXPECT_EQ(sampler->GetSample(&hSample, &timeStamp, nullptr, &flags), N_OK);
		EXPECT_EQ(hSample, nullptr);
		EXPECT_EQ(timeStamp, 0);
	}
}

TEST(DirectShowSampler, VideoFormatKeepsMasksAfterTheHeader)
{
	auto sampler = VideoSampler();
	CMediaType type = VideoType(52);
	ASSERT_EQ(sampler->SetSampleFormat(&type, NTrue), N_OK);
	EXPECT_EQ(sampler->BitmapInfo().size(), 52u);
	type.subtype = FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2'));
	EXPECT_EQ(sampler->SetSampleFormat(&type, NFalse), N_E_FAILED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Actual media type does not match expected media subype");
	// A refused type drops the format even when only checked.
	EXPECT_TRUE(sampler->BitmapInfo().empty());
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
	IMemAllocator *allocator = nullptr;
	ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
	ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	ASSERT_EQ(allocator->Commit(), S_OK);
	IMediaSample *sample = nullptr;
	ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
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
	sample->Release();
	allocator->Decommit();
	allocator->Release();
}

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
	wave->Format.cbSize = 22;
	wave->Samples.wValidBitsPerSample = validBits;
	wave->SubFormat = subFormat;
	return type;
}

TEST(DirectShowSampler, ExtensibleAudioNeedsEveryStoredBitValid)
{
	auto sampler = AudioSampler();
	CMediaType packed = Extensible(24, 32, KSDATAFORMAT_SUBTYPE_PCM);
	EXPECT_EQ(sampler->SetSampleFormat(&packed, NTrue), N_E_NOT_SUPPORTED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "wValidBitsPerSample not equal to wBitsPerSample not supported");
	CMediaType plain = Extensible(16, 16, KSDATAFORMAT_SUBTYPE_PCM);
	ASSERT_EQ(sampler->SetSampleFormat(&plain, NTrue), N_OK);
	NSoundFormat expected = 0;
	ASSERT_EQ(NSoundFormatMake(nstMono, 1, ncfSigned, 16, &expected), N_OK);
	EXPECT_EQ(sampler->SoundFormat(), expected);
	plain.cbFormat = 30;
	EXPECT_EQ(sampler->SetSampleFormat(&plain, NFalse), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "WAVEFORMATEXTENSIBLE structure is too small");
	plain.cbFormat = sizeof(WAVEFORMATEXTENSIBLE);
	CMediaType other = Extensible(16, 16, MEDIASUBTYPE_RGB24);
	EXPECT_EQ(sampler->SetSampleFormat(&other, NFalse), N_E_NOT_SUPPORTED);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Wave format subtype not supported");
}

} // namespace

} // namespace DirectShowSamplerCases
