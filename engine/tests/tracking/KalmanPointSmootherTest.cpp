/*
 * Checks a Kalman filter that smooths a group of points together. Its state holds the positions x,
 * y of the points first and their velocities after them in the same order, so n points need 4n
 * state entries and 2n measurements. The tests start it with positions and then alternate Predict
 * and Correct. A different number of points sets the filter up anew in Correct but is ignored by
 * SetState.
 */
#include "tracking/KalmanPointSmoother.h"

#include <gtest/gtest.h>

#include <vector>

namespace KalmanPointSmootherCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

// Flattens a float matrix row by row. Reshaping to a single row needs continuous data.
std::vector<float> Values(const cv::Mat &m)
{
	cv::Mat f = m.reshape(1, 1);
	return std::vector<float>(f.begin<float>(), f.end<float>());
}

TEST(KalmanPointSmoother, OnePointIsAConstantVelocityModel)
{
	KalmanPointSmoother smoother;
	smoother.Init(1);
	const cv::KalmanFilter &k = smoother.Filter();
	EXPECT_EQ(Values(k.transitionMatrix), (std::vector<float>{1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}));
	EXPECT_EQ(Values(k.measurementMatrix), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
	EXPECT_EQ(Values(k.processNoiseCov), (std::vector<float>{0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f}));
	EXPECT_EQ(Values(k.measurementNoiseCov), (std::vector<float>{0.001f, 0, 0, 0.001f}));
	EXPECT_EQ(Values(k.errorCovPost), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
	EXPECT_TRUE(k.controlMatrix.empty());
}

TEST(KalmanPointSmoother, VelocityEntriesOfEveryPoint)
{
	KalmanPointSmoother smoother;
	smoother.Init(3);
	const cv::Mat &t = smoother.Filter().transitionMatrix;
	ASSERT_EQ(t.rows, 12);
	for (int r = 0; r < 12; ++r)
		for (int c = 0; c < 12; ++c)
		{
			// Three points have six position entries, and the matching velocity lies six columns
			// further: row 0 has ones in columns 0 and 6.
			const float expected = (r == c || (r < 6 && c == r + 6)) ? 1.0f : 0.0f;
			EXPECT_EQ(t.at<float>(r, c), expected) << r << ", " << c;
		}
}

TEST(KalmanPointSmoother, InitWithoutPointsKeepsTheSetUp)
{
	KalmanPointSmoother smoother;
	smoother.Init(5);
	const std::vector<float> before = Values(smoother.Filter().transitionMatrix);
	smoother.Init(0);
	smoother.Init(-2);
	EXPECT_EQ(smoother.PointCount(), 5);
	EXPECT_EQ(Values(smoother.Filter().transitionMatrix), before);
}

TEST(KalmanPointSmoother, StartThenPredictStaysWithoutVelocity)
{
	KalmanPointSmoother smoother;
	const std::vector<cv::Point2f> points{{10, 20}, {30, 40}, {50, 60}};
	smoother.Start(points);
	// The seven entries are deliberately too many: Predict has to cut the list to the three points
	// of the filter.
	std::vector<cv::Point2f> predicted(7);
	smoother.Predict(predicted);
	EXPECT_EQ(predicted, points);
}

TEST(KalmanPointSmoother, SetStateNeedsTheSetUpNumberOfPoints)
{
	KalmanPointSmoother smoother;
	smoother.Start({{1, 2}, {3, 4}});
	// One point and then three against a filter set up for two: both calls must leave the state
	// alone.
	smoother.SetState({{100, 100}});
	smoother.SetState({{5, 6}, {7, 8}, {9, 10}});
	std::vector<cv::Point2f> predicted;
	smoother.Predict(predicted);
	EXPECT_EQ(predicted, (std::vector<cv::Point2f>{{1, 2}, {3, 4}}));
}

TEST(KalmanPointSmoother, CorrectWithAnotherCountStartsOver)
{
	KalmanPointSmoother smoother;
	smoother.Start({{1, 2}, {3, 4}});
	const cv::Mat &state = smoother.Correct({{5, 6}, {7, 8}, {9, 10}});
	EXPECT_EQ(smoother.PointCount(), 3);
	ASSERT_EQ(state.rows, 12);
	// A fresh filter has no prior covariance, so the first correction keeps
	// the zero state.
	EXPECT_EQ(cv::countNonZero(state), 0);
}

TEST(KalmanPointSmoother, LearnsAConstantVelocity)
{
	KalmanPointSmoother smoother;
	// The points move by (3, -2) and (-1, 0.5) per frame. Start knows no velocity, so the filter
	// has to learn it from the corrections.
	auto at = [](int frame) {
		return std::vector<cv::Point2f>{{100.0f + 3 * frame, 50.0f - 2 * frame}, {20.0f - frame, 80.0f + 0.5f * frame}};
	};
	smoother.Start(at(0));
	std::vector<cv::Point2f> predicted;
	for (int frame = 1; frame <= 30; ++frame)
	{
		// Predict comes before Correct because the correction weighs the measurement with the
		// predicted covariance.
		smoother.Predict(predicted);
		smoother.Correct(at(frame));
	}
	smoother.Predict(predicted);
	// Frame 31 was never measured; the points should be at (193, -12) and (-11, 95.5).
	const std::vector<cv::Point2f> next = at(31);
	for (size_t i = 0; i < next.size(); ++i) EXPECT_LT(cv::norm(predicted[i] - next[i]), 0.05) << i;
}

}

} // namespace KalmanPointSmootherCases
