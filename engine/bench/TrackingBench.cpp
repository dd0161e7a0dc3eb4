// Point and contour tracking through 640 x 480 frames: a textured box moving
// over a smooth background.  Next to it OpenCV's pyramidal Lucas-Kanade flow alone
// on the same points, the part of a tracking step that any tracker pays.

#include "tracking/ContourTracker.h"
#include "tracking/PointTracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

using namespace Tessivar::Lumivane::Internal;

// Must stay at least 2: FrameOfStep takes a remainder by 2 * (kFrames - 1), which is zero for a
// single frame.
constexpr int kFrames = 30;

// The outline holds the box's corners in frames[0] only, so a tracker must be initialised with
// that frame.
struct Sequence
{
	std::vector<cv::Mat> frames;
	std::vector<cv::Point2f> outline;
};

cv::Mat ReadGrey(const char *name)
{
	const cv::Mat image = cv::imread(std::string("/usr/share/doc/opencv-doc/examples/data/") + name, cv::IMREAD_GRAYSCALE);
	// imread reports a missing or unreadable file as an empty image rather than by throwing.
	if (image.empty()) std::abort();
	return image;
}

// Built on the first call and kept for the whole run, so references to its frames stay valid
// between benchmarks.
const Sequence &Frames()
{
	static const Sequence sequence = [] {
		Sequence s;
		const cv::Mat patch = ReadGrey("box.png");
		cv::Mat scene, background;
		cv::resize(ReadGrey("fruits.jpg"), scene, {640, 480});
		cv::GaussianBlur(scene, background, cv::Size(0, 0), 6);
		for (int k = 0; k < kFrames; ++k)
		{
			// From k = 0 to 29 the box turns by 0.29 rad, grows to 1.145 times its size and its
			// centre moves from (300, 250) to (387, 206.5).
			const float angle = 0.01f * k, scale = 1.0f + 0.005f * k;
			const cv::Point2f centre(300.0f + 3 * k, 250.0f - 1.5f * k);
			const float c = std::cos(angle) * scale, sn = std::sin(angle) * scale;
			const cv::Point2f half(patch.cols * 0.5f, patch.rows * 0.5f);
			// The last column is the centre minus the turned and scaled half size, so the patch's
			// midpoint lands on centre. At k = 0 that is a plain shift by centre - half.
			const cv::Matx23f m(c, -sn, centre.x - (c * half.x - sn * half.y), sn, c,
				centre.y - (sn * half.x + c * half.y));
			cv::Mat frame = background.clone(), warped, mask;
			cv::warpAffine(patch, warped, m, frame.size());
			// Nearest neighbour keeps the mask at 0 or 255. copyTo takes every nonzero mask pixel,
			// so interpolated edge values would widen the pasted area.
			cv::warpAffine(cv::Mat(patch.size(), CV_8UC1, cv::Scalar(255)), mask, m, frame.size(), cv::INTER_NEAREST);
			warped.copyTo(frame, mask);
			s.frames.push_back(frame);
			// The corners go through the same matrix as the pixels, in order around the box, which
			// keeps the outline on the drawn edges.
			if (k == 0)
				for (const cv::Point2f p : {cv::Point2f(0, 0), cv::Point2f(patch.cols - 1.0f, 0),
						 cv::Point2f(patch.cols - 1.0f, patch.rows - 1.0f), cv::Point2f(0, patch.rows - 1.0f)})
					s.outline.emplace_back(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
		}
		return s;
	}();
	return sequence;
}

// Frame k of a walk forwards and back through the sequence, so tracking
// can go on for any number of steps.
const cv::Mat &FrameOfStep(long step)
{
	// The end frames are not repeated at the turns. With a period of 58, step 29 gives frame 29,
	// step 30 gives 28, step 57 gives 1 and step 58 gives 0 again.
	const long period = 2 * (kFrames - 1);
	const long k = step % period;
	return Frames().frames[k < kFrames ? k : period - k];
}

void PointTrackerStart(benchmark::State &state)
{
	PointTracker tracker;
	for (auto _ : state)
	{
		tracker.Initialize(Frames().outline, Frames().frames[0]);
		benchmark::DoNotOptimize(tracker.PointCount());
	}
	state.counters["points"] = tracker.PointCount();
}
BENCHMARK(PointTrackerStart)->Unit(benchmark::kMillisecond);

void PointTrackerTrack(benchmark::State &state)
{
	PointTracker tracker;
	tracker.Initialize(Frames().outline, Frames().frames[0]);
	TransformMatrix transform;
	// Frame 0 went into Initialize, so tracking begins one step on; neighbouring steps are always
	// one frame apart, also at the turns.
	long step = 1;
	double scores = 0;
	for (auto _ : state)
	{
		scores += tracker.Track(FrameOfStep(step++), transform);
	}
	state.counters["points"] = tracker.PointCount();
	state.counters["mean score"] = scores / static_cast<double>(state.iterations());
}
BENCHMARK(PointTrackerTrack)->Unit(benchmark::kMillisecond);

void ContourTrackerStart(benchmark::State &state)
{
	ContourTracker tracker;
	for (auto _ : state)
	{
		tracker.Initialize(Frames().outline, Frames().frames[0]);
		benchmark::DoNotOptimize(tracker.SampleCount());
	}
	state.counters["samples"] = tracker.SampleCount();
	state.counters["points"] = static_cast<double>(tracker.FeaturePoints().size());
}
BENCHMARK(ContourTrackerStart)->Unit(benchmark::kMillisecond);

void ContourTrackerTrack(benchmark::State &state)
{
	ContourTracker tracker;
	tracker.Initialize(Frames().outline, Frames().frames[0]);
	TransformMatrix transform;
	long step = 1;
	double scores = 0;
	for (auto _ : state)
	{
		scores += tracker.Track(FrameOfStep(step++), transform);
	}
	state.counters["samples"] = tracker.SampleCount();
	state.counters["mean score"] = scores / static_cast<double>(state.iterations());
}
BENCHMARK(ContourTrackerTrack)->Unit(benchmark::kMillisecond);

// The flow alone on the tracker's points, with OpenCV building both pyramids
// per call as a plain caller would, and with the previous pyramid reused.
void OpenCvFlowOnSamePoints(benchmark::State &state)
{
	// The tracker only selects the points here; its own Track is not run.
	PointTracker tracker;
	tracker.Initialize(Frames().outline, Frames().frames[0]);
	const std::vector<cv::Point2f> points = tracker.ReferencePoints();
	std::vector<cv::Point2f> next;
	std::vector<uchar> status;
	std::vector<float> errors;
	// Each point's search ends after 20 iterations or once a step moves it by less than 0.03
	// pixels.
	const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
	long step = 1;
	for (auto _ : state)
	{
		// The 3 is the highest pyramid level counted from zero, so up to four levels are searched.
		cv::calcOpticalFlowPyrLK(FrameOfStep(step - 1), FrameOfStep(step), points, next, status, errors,
			cv::Size(10, 10), 3, criteria);
		++step;
	}
	state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(OpenCvFlowOnSamePoints)->Unit(benchmark::kMillisecond);

}
