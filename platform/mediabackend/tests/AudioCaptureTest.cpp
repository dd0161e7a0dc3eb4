// ALSA capture on its own: the null device, which every ALSA set-up has,
// is read in whole sample frames of the type asked for.

#include <NMediaBackendDecoding.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cerrno>

namespace AudioCaptureCases
{

TEST(AlsaCapture, NullDeviceIsReadInWholeFrames)
{
	std::unique_ptr<NMediaBackend::AudioCapture> capture;
	ASSERT_EQ(NMediaBackend::AudioCapture::Open("null", NMediaBackend::AudioType{1, 2, 8000, 16}, capture), 0);
	uint8_t buffer[1002];
	std::fill(std::begin(buffer), std::end(buffer), 0xA5);
	size_t used = 0;
	int result = EAGAIN;
	for (int i = 0; i < 50 && result == EAGAIN; ++i) result = capture->Read(buffer, sizeof buffer, &used, 100);
	ASSERT_EQ(result, 0);
	// 250 stereo 16-bit frames fit; the two bytes left over stay as they were.
	EXPECT_EQ(used, 1000u);
	EXPECT_EQ(buffer[1000], 0xA5);
	EXPECT_EQ(buffer[1001], 0xA5);
}

TEST(AlsaCapture, OnlyTheListedSixteenBitTypesOpen)
{
	const NMediaBackend::AudioType refused[] = {{3, 2, 8000, 32}, {1, 2, 8000, 8}, {1, 3, 8000, 16}, {1, 1, 0, 16}};
	for (const auto &type : refused)
	{
		std::unique_ptr<NMediaBackend::AudioCapture> capture;
		EXPECT_EQ(NMediaBackend::AudioCapture::Open("null", type, capture), EINVAL);
		EXPECT_FALSE(capture);
	}
	std::unique_ptr<NMediaBackend::AudioCapture> capture;
	EXPECT_NE(NMediaBackend::AudioCapture::Open("hw:99,0", NMediaBackend::AudioType{1, 1, 8000, 16}, capture), 0);
	EXPECT_FALSE(capture);
}

}
