/*
 * Holds an outline's points and heading, lets callers read and edit them, and measures the polygon
 * through OpenCV. The edits go through CheckUnlocked, so a shape with an owner refuses them, while
 * Reset, Assign and Copy write straight to the same two fields. The OpenCV measurements work on a
 * single-precision copy from ToPointMatrix; the centre and the edits stay in double precision.
 */
#include "shapes/LVShape.h"

#include <NExceptions.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "shapes/MinAreaRect.h"
#include "shapes/PolygonSimplicity.h"

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

const NDouble LVShape::InitialHeading = 3.0 * std::numbers::pi / 2.0;

namespace
{

constexpr NDouble fullTurn = 2.0 * std::numbers::pi;

[[noreturn]] void ThrowIndexOutOfRange()
{
	ThrowArgumentOutOfRangeException(u"index", u"index is out of range");
}

}

LVShape::LVShape() : NNativeObject(LVShapeTypeOf()), LVObject(&Tag), heading_(InitialHeading)
{
}

LVShape::~LVShape() = default;

void LVShape::GetPointCount(NInt32 *pCount) const
{
	if (!pCount) ThrowArgumentNullException(u"pCount");
	*pCount = static_cast<NInt32>(points_.size());
}

void LVShape::GetPoint(NInt32 index, NPointD *pPoint) const
{
	if (!pPoint) ThrowArgumentNullException(u"pPoint");
	CheckIndex(index);
	*pPoint = points_[static_cast<size_t>(index)];
}

// A null array asks just for the count. Otherwise the array has to take every point: with 4 points
// a valueLength of 3 is refused and nothing is copied.
NInt32 LVShape::GetPoints(NPointD *arPoints, NInt32 valueLength) const
{
	const auto count = static_cast<NInt32>(points_.size());
	if (!arPoints) return count;
	if (valueLength < count) ThrowArgumentException(u"valueLength is insufficient", u"valueLength");
	std::copy(points_.begin(), points_.end(), arPoints);
	return count;
}

void LVShape::GetHeading(NDouble *pHeading) const
{
	if (!pHeading) ThrowArgumentNullException(u"pHeading");
	*pHeading = heading_;
}

// The average of the vertices, not the centroid of the area, so closely spaced points pull it
// towards them. Without points it is (0, 0), which avoids dividing by zero.
NPointD LVShape::Mean() const noexcept
{
	if (points_.empty()) return {0.0, 0.0};
	NDouble sumX = 0.0, sumY = 0.0;
	for (const NPointD &point : points_)
	{
		sumX += point.X;
		sumY += point.Y;
	}
	const auto count = static_cast<NDouble>(points_.size());
	return {sumX / count, sumY / count};
}

void LVShape::GetCenter(NPointD *pCenter) const
{
	if (!pCenter) ThrowArgumentNullException(u"pCenter");
	*pCenter = Mean();
}

NBool LVShape::IsValid() const
{
	return IsSimplePolygon(points_.data(), points_.size()) ? NTrue : NFalse;
}

cv::Mat LVShape::ToPointMatrix() const
{
	cv::Mat matrix;
	try
	{
		matrix.create(1, static_cast<int>(points_.size()), CV_32FC2);
	}
	catch (const cv::Exception &)
	{
		throw new NOutOfMemoryException();
	}
	auto *pOut = matrix.ptr<cv::Point2f>(0);
	for (const NPointD &point : points_) *pOut++ = {static_cast<float>(point.X), static_cast<float>(point.Y)};
	return matrix;
}

void LVShape::GetPointDistance(const NPointD *pPoint, NBool measureDistance, NDouble *pDistance) const
{
	if (!pPoint) ThrowArgumentNullException(u"pPoint");
	if (!pDistance) ThrowArgumentNullException(u"pDistance");
	if (points_.empty()) throw new NInvalidOperationException();
	const cv::Point2f query(static_cast<float>(pPoint->X), static_cast<float>(pPoint->Y));
	*pDistance = cv::pointPolygonTest(ToPointMatrix(), query, measureDistance != NFalse);
}

MinAreaRect LVShape::GetMinAreaRect() const
{
	if (points_.empty()) throw new NInvalidOperationException();
	const cv::RotatedRect box = MinAreaRectLegacy(ToPointMatrix());
	// The box angle lies in [-90, 0) degrees. An upright box has -90: 360 + 90 = 450, less 180 is
	// 270, returned as 3 * pi / 2.
	float degrees = 360.0f - box.angle;
	if (degrees >= 180.0f) degrees -= 180.0f;
	return {box.center.x, box.center.y, box.size.width, box.size.height,
		static_cast<NDouble>(degrees) * std::numbers::pi / 180.0};
}

bool LVShape::IsLocked()
{
	HNObject hOwner = nullptr;
	Check(NObjectGetOwner(GetHandle(), &hOwner));
	return hOwner != nullptr;
}

void LVShape::CheckUnlocked()
{
	if (IsLocked()) ThrowInvalidOperationException(u"Shape is locked");
}

void LVShape::CheckIndex(NInt32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= points_.size()) ThrowIndexOutOfRange();
}

void LVShape::Clear()
{
	CheckUnlocked();
	points_.clear();
}

void LVShape::SetPoint(NInt32 index, const NPointD *pPoint)
{
	if (!pPoint) ThrowArgumentNullException(u"pPoint");
	CheckUnlocked();
	CheckIndex(index);
	points_[static_cast<size_t>(index)] = *pPoint;
}

void LVShape::AddPoint(const NPointD *pPoint)
{
	if (!pPoint) ThrowArgumentNullException(u"pPoint");
	CheckUnlocked();
	points_.push_back(*pPoint);
}

// The new point goes before the one at index. An index equal to the count is refused, so appending
// is left to AddPoint.
void LVShape::InsertPoint(NInt32 index, const NPointD *pPoint)
{
	if (!pPoint) ThrowArgumentNullException(u"pPoint");
	CheckUnlocked();
	CheckIndex(index);
	points_.insert(points_.begin() + index, *pPoint);
}

void LVShape::RemovePointAt(NInt32 index)
{
	CheckUnlocked();
	CheckIndex(index);
	points_.erase(points_.begin() + index);
}

// The vector is taken by value and moved in, so a copy, which can throw, is made at the caller and
// not inside this noexcept method.
void LVShape::Assign(std::vector<NPointD> points, NDouble heading) noexcept
{
	points_ = std::move(points);
	heading_ = heading;
}

void LVShape::SetHeading(NDouble value)
{
	CheckUnlocked();
	heading_ = value;
}

void LVShape::Rotate(NDouble angle)
{
	CheckUnlocked();
	if (points_.empty()) return;
	const NDouble c = std::cos(angle), s = std::sin(angle);
	const NPointD center = Mean();
	for (NPointD &point : points_)
	{
		const NDouble dx = point.X - center.X, dy = point.Y - center.Y;
		point = {center.X + dx * c - dy * s, center.Y + dx * s + dy * c};
	}
	heading_ += angle;
	// One correction is enough if the heading starts in [0, 2 * pi) and the angle is at most one
	// turn either way: 3 * pi / 2 plus pi ends as pi / 2. The second test is no else, as a tiny
	// negative sum can round up to a full turn, which then becomes 0.
	if (heading_ < 0.0) heading_ += fullTurn;
	if (heading_ >= fullTurn) heading_ -= fullTurn;
}

void LVShape::Translate(const NPointD *pOffset)
{
	// A NULL offset is refused like every other pointer argument.
	if (!pOffset) ThrowArgumentNullException(u"pOffset");
	CheckUnlocked();
	for (NPointD &point : points_)
	{
		point.X += pOffset->X;
		point.Y += pOffset->Y;
	}
}

// Scales about the origin, not the shape's centre, so the outline can also move: factor 2 takes
// (2, 3) to (4, 6). The heading is unchanged.
void LVShape::Scale(NDouble factor)
{
	CheckUnlocked();
	for (NPointD &point : points_)
	{
		point.X *= factor;
		point.Y *= factor;
	}
}

void LVShape::Reset() noexcept
{
	points_.clear();
	heading_ = InitialHeading;
}

void LVShape::Copy(const LVShape *pSrc, LVShape *pDst)
{
	if (!pSrc) ThrowArgumentNullException(u"src");
	if (!pDst) ThrowArgumentNullException(u"dst");
	if (pSrc == pDst) return;
	pDst->points_ = pSrc->points_;
	pDst->heading_ = pSrc->heading_;
}

Tessivar::NObject *LVShape::Clone()
{
	// Frees the new shape if Copy throws; on success the caller takes it over.
	std::unique_ptr<LVShape> clone(new LVShape());
	Copy(this, clone.get());
	return clone.release();
}

}
