/*
 * Checks the transform kinds and the 3 x 3 matrix they are composed onto, mostly by computing the
 * same result in two ways. Kinds() supplies one example of each kind with its parameters, and the
 * shared points and centre are run through MapPoints, Jacobian, InitParameters and ToMatrix3x3.
 * Derivatives are compared with finite differences, and composed matrices with mapping step by
 * step. The remaining tests pin down conventions by small worked cases: parameter order, matrix
 * layout, the order of composition and the role of the centre.
 */
#include "tracking/Transforms.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <vector>

namespace TransformsCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

struct KindCase
{
	const char *name;
	// Shared ownership keeps KindCase copyable, which building the vector from a braced list
	// needs.
	std::shared_ptr<Transform> kind;
	std::vector<float> params; // a non-trivial parameter vector
};

// The order matters: the table of identity parameters further down is matched to this list by
// index, so a new kind needs a row in both.
std::vector<KindCase> Kinds()
{
	return {
		{"affine", std::make_shared<TransformAffine>(), {1.1f, 0.2f, -0.15f, 0.9f, 3.0f, -2.0f}},
		{"perspective", std::make_shared<TransformPerspective>(), {1.05f, 0.1f, 0.0008f, -0.12f, 0.95f, -0.0005f, 4.0f, 1.5f}},
		{"translation", std::make_shared<TransformTranslation>(), {2.5f, -1.25f}},
		{"rotation", std::make_shared<TransformRotation>(), {0.3f}},
		{"uniform scale", std::make_shared<TransformUniformScale>(), {1.2f}},
	};
}

// The centre is away from the origin, so a kind that should turn or scale about it but uses the
// origin gives visibly different points.
const cv::Point2f kCentre(40, 30);
const std::vector<cv::Point2f> kPoints = {{0, 0}, {10, 5}, {-7, 22}, {63.5f, 48.25f}, {120, -30}};

TEST(Transforms, JacobianMatchesFiniteDifferences)
{
	for (const KindCase &c : Kinds())
	{
		SCOPED_TRACE(c.name);
		const int n = c.kind->ParameterCount();
		// The parameters are passed as a bare pointer without a length, so a count that differs
		// would read past the vector.
		ASSERT_EQ(static_cast<size_t>(n), c.params.size());
		for (const cv::Point2f &p : kPoints)
		{
			// The first n entries are the derivatives of x', the next n those of y'. For the
			// affine kind n is 6, so y' by parameter 2 is entry 8.
			std::vector<float> jacobian(2 * n);
			c.kind->Jacobian(p, kCentre, c.params.data(), jacobian.data());
			for (int k = 0; k < n; ++k)
			{
				// Central differences with a step relative to the parameter; the
				// small projective terms need a small absolute step.
				const float h = std::fabs(c.params[k]) >= 0.01f ? std::fabs(c.params[k]) * 1e-3f : 1e-5f;
				// Both vectors start afresh from the case's parameters, so a single parameter
				// differs in each comparison.
				std::vector<float> plus = c.params, minus = c.params;
				plus[k] += h;
				minus[k] -= h;
				cv::Point2f up, down;
				c.kind->MapPoints(&p, &up, 1, kCentre, plus.data());
				c.kind->MapPoints(&p, &down, 1, kCentre, minus.data());
				// The step is measured from the stored floats, because adding and subtracting h
				// rounds and the real distance is not exactly 2h.
				const double step = static_cast<double>(plus[k]) - minus[k];
				const double dx = (static_cast<double>(up.x) - down.x) / step;
				const double dy = (static_cast<double>(up.y) - down.y) / step;
				// Rounding in the float results is magnified by dividing by a small step. The
				// fixed part covers slopes near zero and the relative part large ones: a slope of
				// 120 allows 0.02 + 1.2 = 1.22.
				const double tolerance = 0.02 + 0.01 * std::max(std::fabs(dx), std::fabs(dy));
				EXPECT_NEAR(jacobian[k], dx, tolerance) << "x' by parameter " << k << " at " << p;
				EXPECT_NEAR(jacobian[n + k], dy, tolerance) << "y' by parameter " << k << " at " << p;
			}
		}
	}
}

TEST(Transforms, InitialParametersAreIdentityAtOriginAndMapNothing)
{
	const std::vector<std::vector<float>> identities = {
		{1, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0}, {0, 0}, {0}, {1}};
	const std::vector<KindCase> kinds = Kinds();
	for (size_t i = 0; i < kinds.size(); ++i)
	{
		SCOPED_TRACE(kinds[i].name);
		// The filler -99 appears in none of the identities, so an entry that InitParameters leaves
		// unwritten shows up.
		std::vector<float> params(kinds[i].kind->ParameterCount(), -99);
		kinds[i].kind->InitParameters(params.data(), {0, 0});
		EXPECT_EQ(params, identities[i]);
		std::vector<cv::Point2f> mapped(kPoints.size());
		// Identity parameters must leave points alone whatever the centre. The coordinates are
		// multiples of 0.25, so taking a centre off and adding it back loses nothing in float and
		// exact equality can hold.
		for (const cv::Point2f centre : {cv::Point2f(0, 0), cv::Point2f(-17, 250)})
		{
			kinds[i].kind->MapPoints(kPoints.data(), mapped.data(), kPoints.size(), centre, params.data());
			EXPECT_EQ(mapped, kPoints);
		}
	}
	// The translation parameters of a point are the point itself; affine and
	// perspective put it into their translation.
	float t[2], a[6], p[8];
	TransformTranslation().InitParameters(t, {3, 4});
	TransformAffine().InitParameters(a, {3, 4});
	TransformPerspective().InitParameters(p, {3, 4});
	EXPECT_EQ(std::vector<float>(t, t + 2), (std::vector<float>{3, 4}));
	// The translation sits at the end of both vectors: entries 4 and 5 for affine, 6 and 7 for
	// perspective.
	EXPECT_EQ(std::vector<float>(a + 4, a + 6), (std::vector<float>{3, 4}));
	EXPECT_EQ(std::vector<float>(p + 6, p + 8), (std::vector<float>{3, 4}));
}

TEST(Transforms, RotationAndScaleAboutCentre)
{
	const float quarter = 1.5707963f;
	cv::Point2f out;
	const cv::Point2f in(2, 1);
	// Relative to the centre (1, 1) the point is (1, 0); a quarter turn makes it (0, 1), which is
	// (1, 2) again in the plane. The float angle is not exactly a right angle, hence the
	// tolerance.
	TransformRotation().MapPoints(&in, &out, 1, {1, 1}, &quarter);
	EXPECT_NEAR(out.x, 1, 1e-6);
	EXPECT_NEAR(out.y, 2, 1e-6);
	const float two = 2;
	const cv::Point2f in2(2, 3);
	TransformUniformScale().MapPoints(&in2, &out, 1, {1, 1}, &two);
	// (2, 3) lies (1, 2) from the centre; doubled that is (2, 4), giving (3, 5) without any
	// rounding.
	EXPECT_EQ(out, cv::Point2f(3, 5));
	// Mapping in place gives the same.
	std::vector<cv::Point2f> points = kPoints, copy(kPoints.size());
	TransformRotation().MapPoints(points.data(), copy.data(), points.size(), kCentre, &quarter);
	// Source and target are the same array here, so both coordinates of a point must be read
	// before either is written.
	TransformRotation().MapPoints(points.data(), points.data(), points.size(), kCentre, &quarter);
	EXPECT_EQ(points, copy);
}

// Composing a kind onto a matrix M must map like M followed by the kind.
TEST(Transforms, ToMatrixAppliesMatrixFirstThenKind)
{
	TransformMatrix start;
	// Rotation, unequal scales and a shift together make the order of composition matter, so
	// composing the wrong way round gives other points.
	start.SetSimilarity(0.2f, 5, 7, 1.1f, 0.9f, 3, -4);
	for (const KindCase &c : Kinds())
	{
		SCOPED_TRACE(c.name);
		// ToMatrix3x3 changes the matrix it is given, so each kind begins with its own copy of
		// start.
		TransformMatrix composed = start;
		c.kind->ToMatrix3x3(composed, c.params.data(), kCentre);
		// Projective terms combined with a shift can move the last element away from 1, so the
		// result has to be scaled back.
		EXPECT_FLOAT_EQ(composed.m[8], 1.0f);
		for (const cv::Point2f &p : kPoints)
		{
			cv::Point2f expected = start.Map(p);
			c.kind->MapPoints(&expected, &expected, 1, kCentre, c.params.data());
			const cv::Point2f actual = composed.Map(p);
			EXPECT_NEAR(actual.x, expected.x, 1e-3 * (1 + std::fabs(expected.x)));
			EXPECT_NEAR(actual.y, expected.y, 1e-3 * (1 + std::fabs(expected.y)));
		}
	}
}

TEST(Transforms, TranslationToMatrixOnIdentity)
{
	TransformMatrix m;
	const float t[2] = {2, 3};
	// The centre (100, 100) must have no effect on a translation. The shift lands in elements 6
	// and 7, as the matrix is stored column by column.
	TransformTranslation().ToMatrix3x3(m, t, {100, 100});
	TransformMatrix expected;
	expected.m[6] = 2;
	expected.m[7] = 3;
	EXPECT_EQ(std::vector<float>(m.m, m.m + 9), std::vector<float>(expected.m, expected.m + 9));
}

TEST(Transforms, RotationMatrixKeepsItsCentre)
{
	TransformMatrix m;
	const float t = 0.7f;
	TransformRotation().ToMatrix3x3(m, &t, kCentre);
	// A rotation about a point leaves that point where it is, so the matrix needs a shift that
	// cancels what turning about the origin does to the centre.
	const cv::Point2f mapped = m.Map(kCentre);
	EXPECT_NEAR(mapped.x, kCentre.x, 1e-4);
	EXPECT_NEAR(mapped.y, kCentre.y, 1e-4);
}

TEST(TransformMatrix, ComposeAppliesThisFirstThenOther)
{
	TransformMatrix a, b;
	a.SetSimilarity(0.5f, 0, 0, 2, 2, 10, 0); // rotate and scale, then shift
	b.SetSimilarity(0, 0, 0, 1, 3, 0, 5);     // stretch y, then shift
	// Compose changes the matrix it is called on, so a and b are copied and stay usable for the
	// step-by-step mapping below.
	TransformMatrix ab = a;
	ab.Compose(b);
	TransformMatrix ba = b;
	ba.Compose(a);
	for (const cv::Point2f &p : kPoints)
	{
		const cv::Point2f expected = b.Map(a.Map(p));
		EXPECT_NEAR(ab.Map(p).x, expected.x, 1e-3);
		EXPECT_NEAR(ab.Map(p).y, expected.y, 1e-3);
	}
	// Shows that the order is visible at all: (10, 10) goes to about (18.0, 86.4) one way and
	// about (-6.0, 71.0) the other.
	EXPECT_GT(cv::norm(ab.Map({10, 10}) - ba.Map({10, 10})), 1.0);
	// Matrices with third row (0, 0, 1) compose without normalising.
	EXPECT_EQ(ab.m[2], 0.0f);
	EXPECT_EQ(ab.m[5], 0.0f);
	EXPECT_EQ(ab.m[8], 1.0f);
}

TEST(TransformMatrix, PerspectiveWithoutProjectiveTermsMapsLikeAffine)
{
	// Entries 2 and 5 are the projective terms. With both zero the divisor is exactly 1, and the
	// other six entries are the affine parameters in the same order.
	const float params[8] = {1.3f, -0.2f, 0, 0.4f, 0.8f, 0, 7.5f, -3.25f};
	const float affine[6] = {1.3f, -0.2f, 0.4f, 0.8f, 7.5f, -3.25f};
	TransformMatrix viaPerspective, viaAffine;
	TransformPerspective().ToMatrix3x3(viaPerspective, params, {});
	TransformAffine().ToMatrix3x3(viaAffine, affine, {});
	std::vector<cv::Point2f> a(kPoints.size()), b(kPoints.size()), c(kPoints.size()), d(kPoints.size());
	viaPerspective.MapPoints(kPoints.data(), a.data(), kPoints.size());
	viaAffine.MapPoints(kPoints.data(), b.data(), kPoints.size());
	// Equality is exact, so regrouping the float sums in just one of the two kinds could break
	// this.
	EXPECT_EQ(a, b);
	TransformPerspective().MapPoints(kPoints.data(), c.data(), kPoints.size(), {}, params);
	TransformAffine().MapPoints(kPoints.data(), d.data(), kPoints.size(), {}, affine);
	EXPECT_EQ(c, d);
}

TEST(TransformMatrix, SimilarityAndScale)
{
	TransformMatrix m;
	m.SetSimilarity(0.25f, 10, 20, 1.5f, 0.5f, 3, 4);
	const cv::Point2f p(13, 27);
	const float c = std::cos(0.25f), s = std::sin(0.25f);
	// The point lies (3, 7) from the centre (10, 20). It is rotated first, then scaled separately
	// in x and y, then moved back and shifted by (3, 4).
	const cv::Point2f expected(10 + 1.5f * (c * 3 - s * 7) + 3, 20 + 0.5f * (s * 3 + c * 7) + 4);
	EXPECT_NEAR(m.Map(p).x, expected.x, 1e-4);
	EXPECT_NEAR(m.Map(p).y, expected.y, 1e-4);
	TransformMatrix uniform;
	uniform.SetSimilarity(1.0f, 0, 0, 2.5f, 2.5f, 0, 0);
	// The rotation by 1 radian makes the first matrix element about 1.35, so the scale cannot be
	// read from that element alone.
	EXPECT_NEAR(uniform.GetScale(), 2.5f, 1e-6);
}

}

} // namespace TransformsCases
