/*
 * Measures the level of short float signals and compares it with values worked out by hand, then
 * exercises the error paths of the same call. A table of cases flows through one helper, which
 * builds a buffer, asks for its level and returns it. Buffers sit in owning handles that release
 * them at scope end, while the image in the second test is freed by hand.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <NSoundLevel.h>

#include <cmath>
#include <vector>

namespace SoundLevelCases
{

namespace
{

constexpr NSoundFormat monoFloat = 0x521001;

// sampleCount counts frames, not floats: four stereo floats are two. The byte size passed on still
// covers all the floats.
double LevelOf(NSoundFormat format, const std::vector<float> &samples, NInt sampleCount)
{
	KitTest::OwnedHandle buffer;
	// An empty vector has no data to pass, so the buffer is created with length 0 instead.
	if (samples.empty())
		EXPECT_EQ(NSoundBufferCreate(format, 8000, 0, 0, buffer.out()), 0);
	else
		EXPECT_EQ(NSoundBufferCreateFromData(format, 8000, sampleCount, samples.data(), samples.size() * sizeof(float),
			0, buffer.out()), 0);
	// Expected levels are 0 or more, so a result left unwritten at -1 fails the comparison.
	NDouble level = -1;
	EXPECT_EQ(NSoundBufferGetLevel(buffer.get(), &level), 0);
	return level;
}

TEST(MediaProcSoundLevel, LevelsOfConstantAndMixedSignals)
{
	NSoundFormat stereoFloat = 0;
	ASSERT_EQ(NSoundFormatMake(nstStereo, 2, ncfFloatingPoint, 32, &stereoFloat), 0);
	struct Case
	{
		NSoundFormat format;
		std::vector<float> samples;
		double level;
	};
	// L = (2 A - S) / n with A the sum of magnitudes and S the sum.
	const Case cases[] = {
		{monoFloat, std::vector<float>(16, 0.0f), 0.0},
		{monoFloat, std::vector<float>(16, 1.0f), 1.0},
		{monoFloat, std::vector<float>(16, -1.0f), std::log10(28.0)},
		{monoFloat, {0.5f, -0.25f}, std::log10(9 * 0.625 + 1)},
		{monoFloat, {}, 0.0},
		// Stereo is averaged to mono first: (1, 0) is 0.5.
		{stereoFloat, {1.0f, 0.0f, 1.0f, 0.0f}, std::log10(9 * 0.5 + 1)},
	};
	for (const Case &c : cases)
	{
		const NInt count = static_cast<NInt>(c.samples.size() / (c.format == monoFloat ? 1 : 2));
		EXPECT_NEAR(LevelOf(c.format, c.samples, count), c.level, 1e-6) << c.samples.size();
	}
}

TEST(MediaProcSoundLevel, ChecksArgumentsAndKeepsZeroOnFailure)
{
	// Starting at 5 means the final 0 must have been written by a failing call.
	NDouble level = 5;
	EXPECT_EQ(NSoundBufferGetLevel(nullptr, &level), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSoundBuffer is NULL", "hSoundBuffer");
	KitTest::OwnedHandle buffer;
	const float sample = 0.5f;
	ASSERT_EQ(NSoundBufferCreateFromData(monoFloat, 8000, 1, &sample, sizeof(sample), 0, buffer.out()), 0);
	EXPECT_EQ(NSoundBufferGetLevel(buffer.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pSoundLevel is NULL", "pSoundLevel");
	HNImage hImage = nullptr;
	// A live object of the wrong type: the call must reject it by type, not by null.
	ASSERT_EQ(NImageCreate(0x301001, 2, 2, 0, 0, &hImage), 0);
	EXPECT_LT(NSoundBufferGetLevel(hImage, &level), 0);
	EXPECT_EQ(level, 0.0);
	NObjectFree(hImage);
}

} // namespace

} // namespace SoundLevelCases
