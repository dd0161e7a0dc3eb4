#ifndef LV_TRANSFORMS_H_INCLUDED
#define LV_TRANSFORMS_H_INCLUDED

// The transform kinds that the trackers estimate.  A kind is stateless apart
// from its parameter count and knows four things about a parameter vector:
// its starting values, how it maps points, the Jacobian of a mapped point
// with respect to the parameters, and how to compose itself onto a
// TransformMatrix.  The estimators drive every kind through these alone.
// The centre is a point in the coordinates of the points being mapped; the
// kinds that rotate or scale do so about it.  Single precision throughout.

#include "tracking/TransformMatrix.h"

namespace Tessivar::Lumivane::Internal
{

class Transform
{
public:
	virtual ~Transform() = default;
	Transform(const Transform &) = delete;
	Transform &operator=(const Transform &) = delete;

	NInt32 ParameterCount() const noexcept { return parameterCount_; }

	// The starting parameters for point: with (0, 0) the identity.
	virtual void InitParameters(float *params, cv::Point2f point) const noexcept = 0;
	// In place (source == destination) is allowed.
	virtual void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept = 0;
	// 2 x ParameterCount() floats, row-major: derivatives of x', then of y'.
	virtual void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept = 0;
	// Afterwards matrix applies its transform on entry first, then this one.
	virtual void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept = 0;

protected:
	explicit Transform(NInt32 parameterCount) noexcept : parameterCount_(parameterCount) {}

private:
	NInt32 parameterCount_;
};

// x' = a0 x + a2 y + a4, y' = a1 x + a3 y + a5.
class TransformAffine final : public Transform
{
public:
	TransformAffine() noexcept : Transform(6) {}
	void InitParameters(float *params, cv::Point2f point) const noexcept override;
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept override;
	void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept override;
	void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept override;
};

// x' = (p0 x + p3 y + p6) / d, y' = (p1 x + p4 y + p7) / d, d = p2 x + p5 y + 1.
class TransformPerspective final : public Transform
{
public:
	TransformPerspective() noexcept : Transform(8) {}
	void InitParameters(float *params, cv::Point2f point) const noexcept override;
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept override;
	void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept override;
	void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept override;
};

// A shift by (tx, ty).
class TransformTranslation final : public Transform
{
public:
	TransformTranslation() noexcept : Transform(2) {}
	void InitParameters(float *params, cv::Point2f point) const noexcept override;
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept override;
	void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept override;
	void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept override;
};

// A rotation by the angle t (radians) about the centre.
class TransformRotation final : public Transform
{
public:
	TransformRotation() noexcept : Transform(1) {}
	void InitParameters(float *params, cv::Point2f point) const noexcept override;
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept override;
	void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept override;
	void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept override;
};

// A scaling by s about the centre.
class TransformUniformScale final : public Transform
{
public:
	TransformUniformScale() noexcept : Transform(1) {}
	void InitParameters(float *params, cv::Point2f point) const noexcept override;
	void MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
		const float *params) const noexcept override;
	void Jacobian(cv::Point2f point, cv::Point2f centre, const float *params, float *out) const noexcept override;
	void ToMatrix3x3(TransformMatrix &matrix, const float *params, cv::Point2f centre) const noexcept override;
};

}

#endif
