#ifndef LV_KALMAN_POINT_SMOOTHER_H_INCLUDED
#define LV_KALMAN_POINT_SMOOTHER_H_INCLUDED

// A constant-velocity Kalman filter over N image points taken together, so
// that a tracker can predict where its points go next and correct that
// prediction with measured positions.  State: x0, y0, .., x(N-1), y(N-1),
// then the velocities in the same order; the positions are measured.
// Process noise 0.1, measurement noise 0.001, single precision.

#include <NTypes.h>

#include <opencv2/core/types.hpp>
#include <opencv2/video/tracking.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

class KalmanPointSmoother
{
public:
	// Sets the filter up for n points from the zero state; n <= 0 keeps the
	// previous set-up.
	void Init(NInt32 n);
	// Init for the points, then start at their positions with no velocity.
	void Start(const std::vector<cv::Point2f> &points);
	// Only with exactly N points; otherwise nothing changes.
	void SetState(const std::vector<cv::Point2f> &points);
	void ResetState();
	// out becomes N points.
	void Predict(std::vector<cv::Point2f> &out);
	// Another number of points than N restarts the filter for that number
	// first.  The corrected state (4N values) is the filter's own, valid until
	// the next call.
	const cv::Mat &Correct(const std::vector<cv::Point2f> &points);

	NInt32 PointCount() const noexcept { return n_; }
	const cv::KalmanFilter &Filter() const noexcept { return filter_; }

	static constexpr float kProcessNoise = 0.1f;
	static constexpr float kMeasurementNoise = 0.001f;

private:
	cv::KalmanFilter filter_;
	cv::Mat measurement_;
	NInt32 n_ = 0;
};

}

#endif
