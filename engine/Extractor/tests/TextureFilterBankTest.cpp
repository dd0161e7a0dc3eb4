/*
 * Drives the texture filter bank through its required order of calls, Initialize, then Apply, then
 * GetResult, and checks geometry, refusals, numeric results and repeatability. RandomImage and
 * Grating supply the input, Responses copies the filtered output for bit comparison, and Measure
 * reads one result for a square window. A scale number stands for four times the octave plus a
 * sub-band, and images halve in width and height from one octave to the next. The recursive filter
 * is also tested directly through the plain and SSE kernel sets.
 */
#include <TextureFilterBank.hpp>
#include "TextureKernels.h"
#include <KitClassTest.h>
#include <LVMemory.hpp>
#include <SimdLevel.hpp>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace TextureFilterBankCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr double Pi = 3.14159265358979;

std::vector<NInt32> RandomImage(int width, int height, unsigned seed)
{
	std::mt19937 random(seed);
	std::vector<NInt32> image(static_cast<size_t>(width * height));
	for (NInt32 &v : image) v = static_cast<NInt32>(random() % 256);
	return image;
}

// A sinusoidal grating whose waves run along the direction angle (x right,
// y down), of the given wavelength in pixels, with three small bright
// squares: features that answer every orientation alike, so that only the
// grating's own orientation has windows of grating texture that stand out.
std::vector<NInt32> Grating(int side, double angle, double wavelength)
{
	// The cosine keeps pixels between 28 and 228, so the squares at 255 stand out. The last square
	// covers rows 80 to 83 and columns 79 to 82, so side must be at least 84.
	std::vector<NInt32> image(static_cast<size_t>(side * side));
	for (int y = 0; y < side; y++)
		for (int x = 0; x < side; x++)
			image[static_cast<size_t>(y * side + x)] = static_cast<NInt32>(
				std::lround(128 + 100 * std::cos(2 * Pi / wavelength * (x * std::cos(angle) + y * std::sin(angle)))));
	for (int d = 0; d < 3; d++)
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++) image[static_cast<size_t>((20 + 30 * d + y) * side + 25 + 27 * d + x)] = 255;
	return image;
}

// Copies the responses, so the result outlives a later Apply on the same bank. A pixel has four
// floats, and at octave 3 a 112-pixel side is 112 >> 3 = 14, giving 14 * 14 * 4 = 784 floats an
// orientation.
std::vector<float> Responses(const TextureFilterBank &bank)
{
	std::vector<float> all;
	for (NInt32 octave = 0; octave < bank.GetOctaveCount(); octave++)
		for (NInt32 o = 0; o < bank.GetOrientationCount(); o++)
		{
			const float *p = bank.GetResponse(o, octave);
			all.insert(all.end(), p, p + (bank.GetWidth() >> octave) * (bank.GetHeight() >> octave) * 4);
		}
	return all;
}

float Measure(const TextureFilterBank &bank, NInt32 orientation, NInt32 scale, NInt32 window)
{
	// Results are never negative, so -1 would show that GetResult had written nothing.
	float result = -1;
	bank.GetResult(orientation, scale, window, window, &result);
	return result;
}

}

TEST(TextureFilterBank, GeometryOfTheDefaultBank)
{
	TextureFilterBank bank;
	EXPECT_FALSE(bank.IsInitialised());
	bank.Initialize(6, 16, 112, 112);
	EXPECT_TRUE(bank.IsInitialised());
	EXPECT_FALSE(bank.IsApplied());
	// The side is the next power of two above the image diagonal.
	EXPECT_EQ(bank.GetSide(), 256); // the diagonal is 158.39
	EXPECT_EQ(bank.GetOctaveCount(), 4);
	EXPECT_EQ(bank.GetGroupCount(), 2);
	const NInt32 halfWidths[4] = {8, 10, 12, 14};
	// After the first, the values are the gaps between successive terms of 4 * 2^(k/4): 4, 4.7568,
	// 5.6569 and 6.7272.
	const float steps[4] = {4.0f, 0.7568283f, 0.9000258f, 1.0703177f};
	for (NInt32 k = 0; k < 4; k++)
	{
		EXPECT_EQ(bank.GetHalfWidth(k), halfWidths[k]);
		EXPECT_NEAR(bank.GetWavelengthStep(k), steps[k], 2e-6f);
		// B = 1 - a1 - a2 - a3.
		const float *c = bank.GetRecursiveCoefficients(k);
		EXPECT_NEAR(c[3], 1.0f - c[2] - c[1] - c[0], 1e-6f);
		// The seven coefficients mirror around c[3], which holds B; c[2], c[1] and c[0] are a1, a2
		// and a3.
		EXPECT_EQ(c[0], c[6]);
		EXPECT_EQ(c[2], c[4]);
	}
}

TEST(TextureFilterBank, InitializeKeepsResizesOrRebuilds)
{
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	const std::vector<NInt32> image = RandomImage(112, 112, 1);
	bank.Apply(image.data(), 112, 112);
	ASSERT_TRUE(bank.IsApplied());
	const float *pResponse = bank.GetResponse(5, 3);

	bank.Initialize(6, 16, 112, 112);
	// Initialize with unchanged geometry keeps the response memory but withdraws the applied
	// state, so Apply has to run again before results can be read.
	EXPECT_FALSE(bank.IsApplied());
	EXPECT_EQ(bank.GetResponse(5, 3), pResponse);

	bank.Initialize(6, 16, 100, 60); // diagonal 116.6: side 128
	EXPECT_EQ(bank.GetWidth(), 100);
	EXPECT_EQ(bank.GetSide(), 128);
	// A smaller image reuses the same memory, as the unchanged pointer shows.
	EXPECT_EQ(bank.GetResponse(5, 3), pResponse);
	const std::vector<NInt32> smaller = RandomImage(100, 60, 2);
	bank.Apply(smaller.data(), 100, 60);
	float result = -1;
	// Scale 9 is octave 2, sub-band 1. The 50 by 30 window is half the image in both directions,
	// the largest size that is accepted.
	bank.GetResult(2, 9, 50, 30, &result);
	EXPECT_GE(result, 0.0f);

	bank.Initialize(6, 16, 120, 112);
	EXPECT_EQ(bank.GetWidth(), 120);
	EXPECT_EQ(bank.GetSide(), 256);
	bank.Initialize(4, 16, 120, 112);
	EXPECT_EQ(bank.GetGroupCount(), 1);
}

TEST(TextureFilterBank, RefusesBadCalls)
{
	TextureFilterBank bank;
	const std::vector<NInt32> image = RandomImage(112, 112, 3);
	float result = 5;
	// Gives an empty text when nothing was thrown, so a missing exception fails the comparison
	// instead of dereferencing null.
	auto message = [](const NExceptionPtr &p) { return p ? KitClassTest::Text(p->GetMessage()) : std::u16string(); };

	NExceptionPtr p = KitClassTest::Catch([&] { bank.Apply(image.data(), 112, 112); });
	EXPECT_TRUE(KitClassTest::IsException(p.get(), NInvalidOperationException::ClassInfo, N_E_INVALID_OPERATION));
	EXPECT_EQ(message(p), u"Initialize have not been called first");
	bank.Initialize(6, 16, 112, 112);
	EXPECT_THROW_N(bank.Apply(nullptr, 112, 112), NArgumentNullException, N_E_ARGUMENT_NULL);
	p = KitClassTest::Catch([&] { bank.Apply(image.data(), 111, 112); });
	EXPECT_EQ(message(p), u"width is different from initialized value");
	p = KitClassTest::Catch([&] { bank.Apply(image.data(), 112, 113); });
	EXPECT_EQ(message(p), u"height is different from initialized value");

	// The bank has not been applied yet, so this also shows that the null check comes before the
	// state check.
	EXPECT_THROW_N(bank.GetResult(0, 0, 4, 4, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	p = KitClassTest::Catch([&] { bank.GetResult(0, 0, 4, 4, &result); });
	EXPECT_TRUE(KitClassTest::IsException(p.get(), NInvalidOperationException::ClassInfo, N_E_INVALID_OPERATION));
	EXPECT_EQ(message(p), u"Apply have not been called first");
	EXPECT_EQ(result, 0.0f);

	bank.Apply(image.data(), 112, 112);
	// The first and third rows break several rules at once and so fix the order of the checks:
	// orientation, then scale, then window. A window may be at most half the image, so 57 fails
	// where 56 passes for a 112-pixel side.
	const struct
	{
		NInt32 orientation, scale, windowWidth, windowHeight;
		const char16_t *message;
	} refused[] = {
		{6, 16, 200, 4, u"orientation"},
		{-1, 0, 4, 4, u"orientation"},
		{0, 16, 200, 4, u"scale"},
		{0, 0, 57, 4, u"window"},
		{0, 0, 4, -1, u"window"},
		// 4 pixels are no pixel at octave 3.
		{0, 15, 4, 53, u"window"},
		{0, 0, 0, 4, u"window"},
	};
	for (const auto &c : refused)
	{
		// Resetting to 5 proves that the refused call itself sets the result to 0.
		result = 5;
		p = KitClassTest::Catch([&] { bank.GetResult(c.orientation, c.scale, c.windowWidth, c.windowHeight, &result); });
		EXPECT_TRUE(KitClassTest::IsException(p.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
		EXPECT_EQ(message(p), c.message);
		EXPECT_EQ(result, 0.0f);
	}
	bank.GetResult(5, 15, 56, 56, &result);
	EXPECT_THROW_N(bank.Initialize(0, 16, 112, 112), NArgumentException, N_E_ARGUMENT);
	EXPECT_THROW_N(bank.Initialize(6, 16, 2, 2), NArgumentException, N_E_ARGUMENT);
}

TEST(TextureFilterBank, VectorPathEqualsPlainPathBitForBit)
{
	ASSERT_GE(ProcessorSimdLevel(), SimdLevelSse2);
	const struct
	{
		// The later geometries use orientation and scale counts that are not multiples of four,
		// and sides that do not halve evenly.
		NInt32 orientations, scales, width, height;
	} geometries[] = {{6, 16, 112, 112}, {5, 10, 50, 70}, {9, 4, 33, 20}};
	for (const auto &g : geometries)
	{
		const std::vector<NInt32> image = RandomImage(g.width, g.height, static_cast<unsigned>(g.width));
		TextureFilterBank plain, vector;
		plain.Initialize(g.orientations, g.scales, g.width, g.height);
		vector.Initialize(g.orientations, g.scales, g.width, g.height);
		plain.SetSimdLevel(SimdLevelPlain);
		vector.SetSimdLevel(SimdLevelSse2);
		EXPECT_EQ(vector.GetSimdLevel(), SimdLevelSse2);
		plain.Apply(image.data(), g.width, g.height);
		vector.Apply(image.data(), g.width, g.height);
		const std::vector<float> a = Responses(plain), b = Responses(vector);
		ASSERT_EQ(a.size(), b.size());
		// Comparing bytes is stricter than comparing floats: it tells -0 from 0, so the vector
		// code must do its arithmetic in an equivalent order.
		EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << g.width << " x " << g.height;
	}
}

TEST(TextureFilterBank, CoarsestWindowsGiveQuarters)
{
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	const std::vector<NInt32> image = RandomImage(112, 112, 9);
	bank.Apply(image.data(), 112, 112);
	for (NInt32 o = 0; o < 6; o++)
	{
		const float result = Measure(bank, o, 15, 53); // 2 x 2 windows of 6 x 6 at octave 3
		// The octave is 14 pixels wide and a window is 53 >> 3 = 6, so two fit along a side and
		// four in all. The result is a share of these times 10000, hence steps of 2500.
		EXPECT_TRUE(result == 0 || result == 2500 || result == 5000 || result == 7500 || result == 10000) << result;
	}
	for (NInt32 s = 0; s < 16; s++)
	{
		const float result = Measure(bank, 0, s, 32);
		EXPECT_GE(result, 0.0f);
		EXPECT_LE(result, 10000.0f);
	}
}

TEST(TextureFilterBank, GratingsAnswerAtTheirOwnOrientation)
{
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	// Wavelength 8 is scale 4's (octave 1, sub-band 0), whose window is 8.
	for (NInt32 o = 0; o < 6; o++)
	{
		// Orientation o stands for o * 30 degrees, so the gratings match the bank's six directions
		// exactly.
		const std::vector<NInt32> image = Grating(112, o * Pi / 6, 8.0);
		bank.Apply(image.data(), 112, 112);
		const float own = Measure(bank, o, 4, 8);
		for (NInt32 j = 0; j < 6; j++)
		{
			if (j == o) continue;
			EXPECT_GT(own, Measure(bank, j, 4, 8)) << "grating " << o << ", orientation " << j;
		}
	}
}

TEST(TextureFilterBank, RecursiveGaussianKeepsLevelsAndSpreadsImpulses)
{
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	const NInt32 side = 64;
	const NSizeType count = side * side * 4;
	float *pIn = LVAllocateAlignedArray<float>(count), *pOut = LVAllocateAlignedArray<float>(count);
	// The kernels need scratch room of five rows of side pixels, with four floats a pixel.
	float *pScratch = LVAllocateAlignedArray<float>(5 * side * 4);
	const double sigmas[4] = {2.0, 0.7568283, 0.9000258, 1.0703177};
	for (NInt32 k = 0; k < 4; k++)
	{
		const float *c = bank.GetRecursiveCoefficients(k);
		// The order here is a1, a2, a3, B, whereas the coefficient array holds a3 first; swapping
		// them would give a different filter.
		const TextureRecursiveFilter filter{c[2], c[1], c[0], c[3], bank.GetBoundaryMatrix(k)};
		for (const TextureKernelSet *pKernels : {&TextureKernelsPlain(), &TextureKernelsSse()})
		{
			// A level stays a level, to the last row (the boundary matrix).
			std::fill(pIn, pIn + count, 5.0f);
			pKernels->recursiveColumns(pIn, side, filter, pScratch, pOut);
			for (NSizeType i = 0; i < count; i++) ASSERT_NEAR(pOut[i], 5.0f, 2e-4f) << "sub-band " << k << " at " << i;
			// An impulse in the middle of column 3 spreads to unit mass, about
			// the sub-band's sigma (the recursive approximation runs wide for
			// sigmas near 1).
			std::fill(pIn, pIn + count, 0.0f);
			// The index means row 32, column 3, channel 1 of the four interleaved channels.
			pIn[(32 * side + 3) * 4 + 1] = 1.0f;
			pKernels->recursiveColumns(pIn, side, filter, pScratch, pOut);
			double mass = 0, mean = 0, variance = 0;
			for (NInt32 row = 0; row < side; row++)
			{
				// The filter runs down the columns, so the response is read along the rows of
				// column 3 and weighted by row number to find its centre.
				const double v = pOut[(row * side + 3) * 4 + 1];
				mass += v;
				mean += v * row;
			}
			mean /= mass;
			for (NInt32 row = 0; row < side; row++)
				variance += pOut[(row * side + 3) * 4 + 1] * (row - mean) * (row - mean);
			variance /= mass;
			EXPECT_NEAR(mass, 1.0, 1e-4) << k;
			EXPECT_NEAR(mean, 32.0, 1e-3) << k;
			// The measured spread may differ from the nominal sigma by 20 percent, for example by
			// 0.4 at sigma 2.
			EXPECT_NEAR(std::sqrt(variance), sigmas[k], 0.2 * sigmas[k]) << k;
			// The neighbouring channel had no input, so exactly zero shows that the channels do
			// not mix.
			EXPECT_EQ(pOut[(32 * side + 3) * 4 + 2], 0.0f);
		}
	}
	LVFreeAligned(pIn);
	LVFreeAligned(pOut);
	LVFreeAligned(pScratch);
}

TEST(TextureFilterBank, RepeatedApplyGivesTheSameResponses)
{
	TextureFilterBank bank;
	bank.Initialize(6, 16, 112, 112);
	const std::vector<NInt32> first = RandomImage(112, 112, 31), second = RandomImage(112, 112, 32);
	bank.Apply(first.data(), 112, 112);
	const std::vector<float> before = Responses(bank);
	// A different image in between would expose anything the bank carried over from one Apply to
	// the next.
	bank.Apply(second.data(), 112, 112);
	bank.Apply(first.data(), 112, 112);
	const std::vector<float> after = Responses(bank);
	ASSERT_EQ(before.size(), after.size());
	size_t differ = 0, firstDiff = 0;
	// differ++ is evaluated only for values whose bytes differ, so firstDiff records the first
	// such index while the count goes on.
	for (size_t i = 0; i < before.size(); i++)
		if (std::memcmp(&before[i], &after[i], sizeof(float)) != 0 && differ++ == 0) firstDiff = i;
	EXPECT_EQ(differ, 0u) << "first at " << firstDiff;
}

} // namespace TextureFilterBankCases
