/*
 * Checks the lookup tables that turn a pair of pixel differences into a packed direction and
 * magnitude, and the routine that applies them to a whole image. Both tables are filled once and
 * shared by the suite, while Compute sets the processor level and allocates the work buffer anew
 * for each image. Expected values come from hand calculation, from the table itself, or from
 * comparing the plain with the vector routine.
 */
#include "FeatureTestSupport.h"
#include <GradientTables.hpp>
#include <KitClassTest.h>
#include <cmath>
#include <vector>

namespace GradientTablesCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using FeatureTest::MakeFloatImage;

namespace
{

class GradientTablesTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		pTables = new GradientTables();
		pTables->FillAngleTable();
		pTables->FillBinTable();
	}
	static void TearDownTestSuite()
	{
		delete pTables;
		pTables = nullptr;
	}

	std::vector<NUInt32> Compute(const FloatImage &image, NInt32 simdLevel)
	{
		pTables->simdLevel = simdLevel;
		pTables->AllocateAligned(image.cols, image.rows);
		// Every element starts with a pattern that no expected value equals, so a pixel left
		// unwritten shows up, also on the border where zero is expected.
		std::vector<NUInt32> out(static_cast<size_t>(image.rows) * image.cols, 0xDEADBEEF);
		pTables->Compute(&image, out.data());
		return out;
	}

	static GradientTables *pTables;
};

GradientTables *GradientTablesTest::pTables = nullptr;

TEST_F(GradientTablesTest, TableEntriesPackDirectionAndMagnitude)
{
	const struct
	{
		int a, i;
		// Units count 256 per half turn, offset by 256: -pi / 2 gives 256 - 128 = 128. The
		// magnitude is the length times 128, truncated: 255 * 128 = 32640, and 362.04 * 128 gives
		// 46340.
		NUInt32 units, magnitude;
	} cases[] = {
		{0, 0, 256, 0},          // atan2(0, 0) = 0
		{0, -255, 512, 32640},   // direction pi
		{0, 255, 256, 32640},    // direction 0
		{255, 0, 384, 32640},    // pi / 2
		{-255, 0, 128, 32640},   // -pi / 2
		{-256, -256, 64, 46340}, // the longest difference
		{3, 4, 256 + 52, 640},   // atan2(3, 4) = 0.6435 -> 52 units, length 5
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(::testing::Message() << c.a << ", " << c.i);
		const NUInt32 entry = pTables->BinEntry(c.a, c.i);
		EXPECT_EQ(entry & 0xFFFF, c.units);
		EXPECT_EQ(entry >> 16, c.magnitude);
		// Differences run from -256 to 255, so both are shifted by 256 to index rows of 512. The
		// pair (3, 4) is at 259 * 512 + 260 = 132868.
		EXPECT_EQ(pTables->GetAngleTable()[(c.a + 256) * 512 + c.i + 256], static_cast<float>(std::atan2(c.a, c.i)));
	}
}

TEST_F(GradientTablesTest, ConstantImageHasDirectionZeroInsideAndNothingOnTheBorder)
{
	auto image = MakeFloatImage(6, 21);
	for (int y = 0; y < 6; y++)
		for (int x = 0; x < 21; x++) image->At(y, x) = 77.0f;
	const std::vector<NUInt32> out = Compute(*image, ProcessorSimdLevel());
	for (int y = 0; y < 6; y++)
		for (int x = 0; x < 21; x++)
		{
			const bool inside = y > 0 && y < 5 && x > 0 && x < 20;
			// Direction 0 is stored as 256, so a flat inner pixel differs from the border, which
			// is plain zero.
			EXPECT_EQ(out[y * 21 + x], inside ? 256u : 0u) << y << ", " << x;
		}
}

TEST_F(GradientTablesTest, VerticalStepPointsAtPi)
{
	const int x0 = 9;
	auto image = MakeFloatImage(5, 20);
	for (int y = 0; y < 5; y++)
		for (int x = x0; x < 20; x++) image->At(y, x) = 255.0f;
	const std::vector<NUInt32> out = Compute(*image, ProcessorSimdLevel());
	for (int y = 1; y < 4; y++)
		for (int x = 1; x < 19; x++)
		{
			// The columns on both sides of the step see it. The difference is left minus right, 0
			// - 255, which is negative and so points at pi.
			const NUInt32 expected = (x == x0 - 1 || x == x0) ? (512u | 32640u << 16) : 256u;
			EXPECT_EQ(out[y * 20 + x], expected) << y << ", " << x;
		}
}

TEST_F(GradientTablesTest, WholeGroupsOfSixteenRoundAndTheRestTruncates)
{
	// Columns 0 .. 15 round 10.7 to 11, columns 16 .. 19 truncate it to 10:
	// the horizontal difference across column 16 is 11 - 10.
	for (NInt32 level : {SimdLevelPlain, SimdLevelSse2})
	{
		SCOPED_TRACE(level);
		auto image = MakeFloatImage(3, 20);
		for (int y = 0; y < 3; y++)
			for (int x = 0; x < 20; x++) image->At(y, x) = 10.7f;
		const std::vector<NUInt32> out = Compute(*image, level);
		// Columns 13 and 15 both round to 11 and cancel out. At column 17 the neighbours both
		// truncate to 10.
		EXPECT_EQ(out[20 + 14], 256u);
		EXPECT_EQ(out[20 + 15], pTables->BinEntry(0, 11 - 10));
		EXPECT_EQ(out[20 + 16], pTables->BinEntry(0, 11 - 10));
		EXPECT_EQ(out[20 + 17], 256u);
	}
}

TEST_F(GradientTablesTest, VectorAndPlainRoutinesAgreeOnRandomImages)
{
	// Widths with no whole group of sixteen (13), exactly one (16), two and a rest of 13 (45), and
	// four (64).
	for (int cols : {13, 16, 45, 64})
	{
		auto image = FeatureTest::RandomFloatImage(17, cols, -0.5f, 255.5f, static_cast<unsigned>(cols));
		image->At(3, 3) = 2.5f; // ties round to even
		image->At(3, 4) = 3.5f;
		EXPECT_EQ(Compute(*image, SimdLevelPlain), Compute(*image, SimdLevelSse2)) << cols;
	}
}

TEST_F(GradientTablesTest, ImagesLargerThanTheWorkBufferAreRefused)
{
	// Shrinks the shared work buffer on purpose. Other tests are not affected, because Compute in
	// the fixture allocates for its own image first.
	pTables->AllocateAligned(8, 8);
	auto image = MakeFloatImage(40, 40);
	std::vector<NUInt32> out(1600);
	EXPECT_THROW_N(pTables->Compute(image.get(), out.data()), NInvalidOperationException, N_E_INVALID_OPERATION);
}

TEST_F(GradientTablesTest, ValuesOutsideTheByteRangeReadTheTableEdge)
{
	auto image = MakeFloatImage(3, 3);
	image->At(1, 0) = 1000.0f;
	image->At(2, 1) = -700.0f;
	const std::vector<NUInt32> out = Compute(*image, SimdLevelPlain);
	// Index 4 is the centre of the 3 x 3 image. Left minus right is 1000 and is held at 255; below
	// minus above is -700 and is held at -256.
	EXPECT_EQ(out[4], pTables->BinEntry(-256, 255));
}

}

} // namespace GradientTablesCases
