/*
 * Wraps an OpenCV Kalman filter whose single state vector holds all points. Init builds the
 * matrices for a point count, SetState places the points, and a tracker then alternates Predict
 * and Correct. n_ and the matrix sizes change together in Init.
 */
#include "tracking/KalmanPointSmoother.h"

namespace Tessivar::Lumivane::Internal
{

void KalmanPointSmoother::Init(NInt32 n)
{
	if (n <= 0) return;
	n_ = n;
	const int positions = 2 * n;
	// Two points give 8 state values and 4 measured ones.
	filter_.init(2 * positions, positions, 0, CV_32F);
	cv::setIdentity(filter_.transitionMatrix, cv::Scalar(1));
	// Adds each velocity to its position, so one Predict call is one unit of time.
	for (int k = 0; k < positions; ++k) filter_.transitionMatrix.at<float>(k, positions + k) = 1;
	// The matrix is wider than tall; ones on its diagonal pick the positions and leave the
	// velocities unmeasured.
	cv::setIdentity(filter_.measurementMatrix, cv::Scalar(1));
	cv::setIdentity(filter_.processNoiseCov, cv::Scalar(kProcessNoise));
	cv::setIdentity(filter_.measurementNoiseCov, cv::Scalar(kMeasurementNoise));
	cv::setIdentity(filter_.errorCovPost, cv::Scalar(1));
	measurement_.create(positions, 1, CV_32F);
}

// An empty list changes nothing: Init keeps its set-up and SetState finds no matching size.
void KalmanPointSmoother::Start(const std::vector<cv::Point2f> &points)
{
	Init(static_cast<NInt32>(points.size()));
	SetState(points);
}

void KalmanPointSmoother::ResetState()
{
	filter_.statePre.setTo(0);
	filter_.statePost.setTo(0);
}

void KalmanPointSmoother::SetState(const std::vector<cv::Point2f> &points)
{
	if (static_cast<std::size_t>(filter_.statePre.rows) != 4 * points.size()) return;
	ResetState();
	for (std::size_t i = 0; i < points.size(); ++i)
	{
		const int k = static_cast<int>(2 * i);
		// Predict starts from statePost and Correct from statePre, so both receive the position.
		filter_.statePre.at<float>(k) = filter_.statePost.at<float>(k) = points[i].x;
		filter_.statePre.at<float>(k + 1) = filter_.statePost.at<float>(k + 1) = points[i].y;
	}
}

void KalmanPointSmoother::Predict(std::vector<cv::Point2f> &out)
{
	out.resize(static_cast<std::size_t>(n_));
	if (n_ <= 0) return;
	const cv::Mat &state = filter_.predict();
	for (int i = 0; i < n_; ++i) out[i] = {state.at<float>(2 * i), state.at<float>(2 * i + 1)};
}

const cv::Mat &KalmanPointSmoother::Correct(const std::vector<cv::Point2f> &points)
{
	if (points.size() != static_cast<std::size_t>(n_)) Init(static_cast<NInt32>(points.size()));
	// With no points at all there is no filter to correct.
	if (points.empty() || n_ <= 0) return filter_.statePost;
	for (int i = 0; i < n_; ++i)
	{
		measurement_.at<float>(2 * i) = points[i].x;
		measurement_.at<float>(2 * i + 1) = points[i].y;
	}
	return filter_.correct(measurement_);
}

}
