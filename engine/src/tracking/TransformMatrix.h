#ifndef LV_TRANSFORM_MATRIX_H_INCLUDED
#define LV_TRANSFORM_MATRIX_H_INCLUDED

// The planar point transform in which the trackers accumulate an object's
// motion.  Nine floats m0..m8 read as the column-vector matrix with rows
// (m0, m3, m6), (m1, m4, m7), (m2, m5, m8): (x, y) maps to
// ((m0 x + m3 y + m6) / w, (m1 x + m4 y + m7) / w), w = m2 x + m5 y + 1.
// Every matrix made here keeps m8 = 1, and mapping uses 1 in its place.
// All arithmetic is single precision, each result stored as a float.

#include <NTypes.h>

#include <opencv2/core/types.hpp>

#include <cstddef>

namespace Tessivar::Lumivane::Internal
{

struct TransformMatrix
{
	NInt32 count = 9;
	float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

	static TransformMatrix Identity() noexcept { return {}; }
	void SetIdentity() noexcept { *this = TransformMatrix{}; }

	// Rotation by angle about (cx, cy) with x scaled by sx and y by sy about
	// that centre, then a shift by (tx, ty).
	void SetSimilarity(float angle, float cx, float cy, float sx, float sy, float tx, float ty) noexcept;

	// This matrix first, then other; normalised so that m8 = 1.
	void Compose(const TransformMatrix &other) noexcept;

	// In place (source == destination) is allowed.
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n) const noexcept;
	cv::Point2f Map(cv::Point2f point) const noexcept;

	// The mean of the two column lengths of the linear part.
	float GetScale() const noexcept;

	bool IsFinite() const noexcept;
};

}

#endif
