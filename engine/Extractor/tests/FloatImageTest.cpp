/*
 * Checks the float image buffer: its padding, alignment and zero filling, then copying and halving
 * between two images.
 */
#include "FeatureTestSupport.h"
#include <KitClassTest.h>
#include <cstdint>

namespace FloatImageCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using FeatureTest::MakeFloatImage;

namespace
{

TEST(FloatImageTest, RowsArePaddedAlignedAndZero)
{
	const struct
	{
		// Both sides round up to a multiple of four: 5 x 13 becomes 8 x 16, while 480 x 640 and an
		// empty image stay as they are.
		int rows, cols, paddedRows, paddedCols;
	} cases[] = {{0, 0, 0, 0}, {1, 1, 4, 4}, {5, 13, 8, 16}, {480, 640, 480, 640}};
	for (const auto &c : cases)
	{
		auto image = MakeFloatImage(c.rows, c.cols);
		EXPECT_EQ(image->paddedRows, c.paddedRows);
		EXPECT_EQ(image->paddedCols, c.paddedCols);
		// On a cache line: bands of columns cut on line boundaries.
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->block) % 64, 0u);
		for (int y = 0; y < image->paddedRows; y++)
		{
			EXPECT_EQ(image->rowPointers[y], image->block + y * image->paddedCols);
			// The padding is checked too, as it must be zero along with the visible values.
			for (int x = 0; x < image->paddedCols; x++) ASSERT_EQ(image->At(y, x), 0.0f);
		}
	}
	EXPECT_THROW_N(CreateFloatImage(-1, 4), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(FloatImageTest, DecimationKeepsEvenRowsAndColumns)
{
	auto source = FeatureTest::RandomFloatImage(7, 9, 0.0f, 1.0f, 3);
	// Halves round down, so the source's last row 6 and last column 8 are left out.
	auto half = MakeFloatImage(3, 4);
	DecimateFloatImage(source.get(), half.get());
	for (int j = 0; j < 3; j++)
		for (int k = 0; k < 4; k++) EXPECT_EQ(half->At(j, k), source->At(2 * j, 2 * k));

	auto copy = MakeFloatImage(7, 9);
	CopyFloatImage(source.get(), copy.get());
	EXPECT_TRUE(FeatureTest::BitEqual(*source, *copy));
	// Copying between different sizes is refused, not cropped.
	EXPECT_THROW_N(CopyFloatImage(source.get(), half.get()), NArgumentException, N_E_ARGUMENT);
}

}

} // namespace FloatImageCases
