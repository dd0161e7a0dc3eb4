/*
 * Checks how a similarity transform moves an outline rectangle, including the angle's wrap into
 * one turn and the refusal of a null result.
 */
#include <KitClassTest.h>
#include <OutlineGeometry.hpp>
#include <cmath>
#include <numbers>

namespace OutlineGeometryCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr double Pi = std::numbers::pi;

}

TEST(OutlineGeometryTest, SimilarityPlacesCentreSidesAndAngle)
{
	const OutlineRect rect{60, 50, 10, 4, 1.5 * Pi + 0.1};
	OutlineRect placed{};
	// A quarter turn about (50, 50), doubled, shifted by (1, 2).
	TransformPointsSimilarity(Pi / 2, 50, 50, 2.0, 1, 2, rect, &placed);
	// The turn takes (60, 50) to (50, 60); doubling applies to the whole coordinate, giving (100,
	// 120), and the shift gives (101, 122).
	EXPECT_NEAR(placed.centreX, 101, 1e-4);
	EXPECT_NEAR(placed.centreY, 122, 1e-4);
	EXPECT_EQ(placed.width, 20);
	EXPECT_EQ(placed.height, 8);
	EXPECT_NEAR(placed.angle, 0.1, 1e-12); // past 2 pi, brought back

	TransformPointsSimilarity(-0.5, 0, 0, 1.0, 0, 0, {0, 0, 1, 1, 0.25}, &placed);
	// 0.25 - 0.5 is negative, so a full turn is added.
	EXPECT_NEAR(placed.angle, 2 * Pi - 0.25, 1e-12);
	EXPECT_THROW_N(TransformPointsSimilarity(0, 0, 0, 1, 0, 0, rect, nullptr), NArgumentNullException,
		N_E_ARGUMENT_NULL);
}

} // namespace OutlineGeometryCases
