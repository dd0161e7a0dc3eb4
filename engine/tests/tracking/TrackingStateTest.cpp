/*
 * Checks how a tracking state is set up, refuses bad calls and follows a moving box. The working
 * sequence used here is SetImageSize, SetMode, Initialize, then Track for each frame; the tests
 * skip, repeat or spoil one of these steps to see the effect. Frames are drawn in code around one
 * fixed outline and the box is shifted by known amounts, so the expected corners are the start
 * corners plus the shift. The last test repeats start and track through image handles and shapes
 * instead of matrices.
 */
#include "tracking/ContourTracker.h"
#include "tracking/LVTrackingState.h"
#include "tracking/PointTracker.h"

#include <NObject.h>
#include <NPixelFormat.h>

#include <KitClassTest.h>
#include <KitOwned.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace TrackingStateCases
{

namespace
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

std::u16string MessageOf(const NExceptionPtr &exception)
{
	// A null exception becomes a readable text, so a missing throw shows up as a failed comparison
	// instead of a null dereference.
	return exception ? KitClassTest::Text(exception->GetMessage()) : u"(nothing thrown)";
}

// A colour frame (blue-green-red) with a dark, outlined box.
cv::Mat ColourFrame(cv::Size size, cv::Point offset = {0, 0})
{
	// The background is one flat colour, so a change of offset moves the box and its two discs and
	// nothing else.
	cv::Mat frame(size, CV_8UC3, cv::Scalar(90, 160, 200));
	cv::rectangle(frame, cv::Rect(cv::Point(60, 50) + offset, cv::Size(90, 70)), cv::Scalar(240, 240, 240), 3);
	cv::rectangle(frame, cv::Rect(cv::Point(63, 53) + offset, cv::Size(84, 64)), cv::Scalar(20, 30, 10), cv::FILLED);
	cv::circle(frame, cv::Point(90, 80) + offset, 6, cv::Scalar(220, 200, 180), cv::FILLED);
	cv::circle(frame, cv::Point(125, 100) + offset, 4, cv::Scalar(200, 220, 250), cv::FILLED);
	return frame;
}

// The corners lie a few pixels outside the drawn box, whose corner is at (60, 50). 52.3 has no
// exact float form (the nearest is about 52.2999992), which the single-precision test below relies
// on.
const std::vector<cv::Point2d> kOutline{{52.3, 42.1}, {158.7, 42.1}, {158.7, 127.9}, {52.3, 127.9}};

// Each case brings a fresh state to the point where one check refuses it, then compares code and
// message exactly, so rewording a message fails here.
TEST(TrackingState, FailuresInCheckOrder)
{
	const cv::Mat frame = ColourFrame({200, 160});
	struct Case
	{
		const char *name;
		std::function<void(LVTrackingState &)> setUp;
		bool track;
		NResult code;
		std::u16string message;
	};
	// SetMode alone is enough to get past "not Initialized": the size is then 0 x 0, the 200 x 160
	// frame differs from it, and the size message comes instead.
	const Case cases[] = {
		{"start without size or mode", [](LVTrackingState &) {}, false, N_E_INVALID_OPERATION,
			u"Tracker is not Initialized"},
		{"track without size or mode", [](LVTrackingState &) {}, true, N_E_INVALID_OPERATION,
			u"Tracker is not Initialized"},
		{"start with a size but no mode", [](LVTrackingState &s) { s.SetImageSize(200, 160); }, false,
			N_E_INVALID_OPERATION, u"Tracking mode not set"},
		{"track before a start", [](LVTrackingState &s) { s.SetImageSize(200, 160), s.SetMode(0); }, true,
			N_E_INVALID_OPERATION, u"Tracking oject is not set"},
		{"a mode sets the size 0 x 0 when none was set", [](LVTrackingState &s) { s.SetMode(0); }, false,
			N_E_ARGUMENT, u"Message size differs from set"},
		{"start with another size", [](LVTrackingState &s) { s.SetImageSize(201, 160), s.SetMode(1); }, false,
			N_E_ARGUMENT, u"Message size differs from set"},
		{"track with another size",
			[&](LVTrackingState &s) {
				// The start succeeds at 200 x 160 and the size then grows by one row, so it is
				// Track that refuses the frame, and it reports the size.
				s.SetImageSize(200, 160), s.SetMode(1), s.Initialize(kOutline, frame), s.SetImageSize(200, 161);
			},
			true, N_E_ARGUMENT, u"Message size differs from set"},
		{"a mode of no tracker", [](LVTrackingState &s) { s.SetImageSize(200, 160), s.SetMode(7); }, false,
			N_E_INVALID_OPERATION, u"Tracking mode not set"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		LVTrackingState state;
		c.setUp(state);
		// The cast gives both arms of the conditional the type void, because Track returns a value
		// and Initialize does not.
		const NExceptionPtr thrown =
			KitClassTest::Catch([&] { c.track ? (void)state.Track(frame) : state.Initialize(kOutline, frame); });
		// The next lines dereference the exception, so a case that throws nothing ends the whole
		// test and the later cases do not run.
		ASSERT_TRUE(thrown);
		EXPECT_EQ(thrown->GetCode(), c.code);
		EXPECT_EQ(MessageOf(thrown), c.message);
	}
}

TEST(TrackingState, ModesMakeTheirTrackers)
{
	LVTrackingState state;
	EXPECT_EQ(state.Tracker(), nullptr);
	state.SetMode(0);
	ITracker *first = state.Tracker();
	EXPECT_NE(dynamic_cast<PointTracker *>(first), nullptr);
	state.SetMode(0);
	// Setting the same mode again keeps the tracker object, so the pointer taken before is still
	// the current one.
	EXPECT_EQ(state.Tracker(), first);
	state.SetMode(1);
	EXPECT_NE(dynamic_cast<ContourTracker *>(state.Tracker()), nullptr);
	ITracker *contour = state.Tracker();
	state.SetMode(5);
	// An unknown mode is stored and reported by Mode, but the tracker made for the previous mode
	// stays in place.
	EXPECT_EQ(state.Tracker(), contour);
	EXPECT_EQ(state.Mode(), 5);
	// Back from an unknown mode to 1 makes a new contour tracker.
	state.SetMode(1);
	EXPECT_NE(dynamic_cast<ContourTracker *>(state.Tracker()), nullptr);
}

TEST(TrackingState, SameSizeKeepsTheGreyImage)
{
	LVTrackingState state;
	state.SetImageSize(64, 48);
	// The address of the pixels shows whether the buffer was allocated again; comparing sizes
	// could not tell.
	const uchar *pixels = state.GreyImage().data;
	state.SetImageSize(64, 48);
	// Choosing a mode after a size was set must not touch the image either; the 0 x 0 size applies
	// when none was set.
	state.SetMode(1);
	EXPECT_EQ(state.GreyImage().data, pixels);
	state.SetImageSize(65, 48);
	EXPECT_EQ(state.GreyImage().cols, 65);
}

TEST(TrackingState, ModeChangeNeedsANewStart)
{
	const cv::Mat frame = ColourFrame({200, 160});
	LVTrackingState state;
	state.SetImageSize(200, 160);
	state.SetMode(1);
	state.Initialize(kOutline, frame);
	EXPECT_TRUE(state.IsInitialised());
	state.Track(frame);
	// The mode is already 1, yet setting it again drops the start. Size and mode stay valid, so
	// the next Track gets as far as the check for a start.
	state.SetMode(1);
	EXPECT_FALSE(state.IsInitialised());
	EXPECT_EQ(MessageOf(KitClassTest::Catch([&] { state.Track(frame); })), u"Tracking oject is not set");
}

TEST(TrackingState, TracksColourAndGreyFramesInBothModes)
{
	for (NInt32 mode : {0, 1})
		for (bool grey : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << "mode " << mode << (grey ? ", grey" : ", colour"));
			LVTrackingState state;
			state.SetImageSize(200, 160);
			state.SetMode(mode);
			auto frameAt = [&](int k) {
				// The box moves by (2, 1) per frame and reaches (10, 5) at k = 5, which still lies
				// wholly inside the 200 x 160 frame.
				cv::Mat colour = ColourFrame({200, 160}, {2 * k, k});
				if (!grey) return colour;
				cv::Mat g;
				cv::cvtColor(colour, g, cv::COLOR_BGR2GRAY);
				return g;
			};
			state.Initialize(kOutline, frameAt(0));
			EXPECT_EQ(state.InitialPoints().size(), kOutline.size());
			for (int k = 1; k <= 5; ++k)
			{
				SCOPED_TRACE(k);
				EXPECT_GE(state.Track(frameAt(k)), 0.5f);
				const std::vector<cv::Point2d> &outline = state.TrackedOutline();
				// The loop below indexes both outlines together, so a different length has to stop
				// the test first.
				ASSERT_EQ(outline.size(), kOutline.size());
				// Distances are taken from the start outline plus the full shift, so small errors
				// may not add up over frames. An outline that never moved would pass at k = 1
				// (about 2.2 pixels off) and fail at k = 2 (about 4.5).
				for (size_t i = 0; i < outline.size(); ++i)
					EXPECT_LT(cv::norm(outline[i] - (kOutline[i] + cv::Point2d(2 * k, k))), 3.0);
			}
		}
}

TEST(TrackingState, OutlineIsTheStartOutlineInSinglePrecisionThroughTheTransform)
{
	const cv::Mat frame = ColourFrame({200, 160});
	LVTrackingState state;
	state.SetImageSize(200, 160);
	state.SetMode(1);
	state.Initialize(kOutline, frame);
	const TransformMatrix identity;
	// This reference is read again after the second Initialize at the end, so the state has to
	// update its matrix in place.
	const TransformMatrix &t = state.Transform();
	EXPECT_EQ(std::vector<float>(t.m, t.m + 9), std::vector<float>(identity.m, identity.m + 9));
	// Tracking the same frame repeatedly must leave InitialPoints untouched: the outline is the
	// start mapped by the current transform, not the previous outline moved on.
	for (int k = 0; k < 3; ++k)
	{
		state.Track(frame);
		ASSERT_EQ(state.TrackedOutline().size(), kOutline.size());
		for (size_t i = 0; i < kOutline.size(); ++i)
		{
			const cv::Point2f start(static_cast<float>(kOutline[i].x), static_cast<float>(kOutline[i].y));
			EXPECT_EQ(state.InitialPoints()[i], start);
			const cv::Point2f mapped = state.Transform().Map(start);
			// Equality is exact, so the state has to round the start to float, map it in float and
			// widen the result last. Mapping in double would give other digits.
			EXPECT_EQ(state.TrackedOutline()[i], cv::Point2d(mapped.x, mapped.y));
		}
	}
	// A new start goes back to the identity.
	state.Initialize(kOutline, frame);
	EXPECT_EQ(std::vector<float>(t.m, t.m + 9), std::vector<float>(identity.m, identity.m + 9));
}

TEST(TrackingState, UnsupportedFrameIsRefusedBeforeAnythingChanges)
{
	LVTrackingState state;
	state.SetImageSize(200, 160);
	state.SetMode(1);
	// Rows come first in this constructor, so the frame is 200 wide and 160 high and fits the set
	// size. That leaves the 16-bit depth as the reason for the refusal.
	const cv::Mat wide(160, 200, CV_16UC3, cv::Scalar(1000, 2000, 3000));
	const NExceptionPtr thrown = KitClassTest::Catch([&] { state.Initialize(kOutline, wide); });
	ASSERT_TRUE(thrown);
	EXPECT_EQ(thrown->GetCode(), N_E_ARGUMENT);
	EXPECT_FALSE(state.IsInitialised());
	EXPECT_TRUE(state.InitialPoints().empty());
}

}

namespace
{

// An image of the frame's pixels (a copy, rows as the image lays them out).
void MakeImage(const cv::Mat &frame, KitTest::OwnedHandle &image)
{
	// ASSERT returns from this helper alone, which is why it is void and hands the image back
	// through a parameter; the calling test carries on after a failure here.
	const NPixelFormat format = frame.channels() == 3 ? npfRgb : npfGrayscale;
	ASSERT_GE(NImageCreate(format, static_cast<NUInt32>(frame.cols), static_cast<NUInt32>(frame.rows), 0, 0, image.out()), 0);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	ASSERT_GE(NImageGetPixels(image.get(), &pPixels), 0);
	ASSERT_GE(NImageGetStride(image.get(), &stride), 0);
	// The temporary matrix is a header over the image's own memory. As its size and type already
	// match, copyTo writes there instead of allocating, and the stride skips any padding at the
	// row ends.
	frame.copyTo(cv::Mat(frame.rows, frame.cols, frame.type(), pPixels, stride));
}

TEST(TrackingState, TracksImagesIntoItsShape)
{
	LVTrackingState state;
	state.SetImageSize(200, 160);
	state.SetMode(1);
	LVShape outline;
	for (const cv::Point2d &p : kOutline)
	{
		const NPointD point{p.x, p.y};
		outline.AddPoint(&point);
	}
	KitTest::OwnedHandle first, second, wrong;
	MakeImage(ColourFrame({200, 160}), first);
	MakeImage(ColourFrame({200, 160}, {3, 2}), second);
	MakeImage(ColourFrame({199, 160}), wrong);
	// This refused start comes before the good one on the same state, so it also shows that a
	// refusal does not block a later start.
	EXPECT_EQ(MessageOf(KitClassTest::Catch([&] { state.Initialize(outline, wrong.get()); })),
		u"Message size differs from set");
	state.Initialize(outline, first.get());
	EXPECT_GE(state.Track(second.get()), 0.5f);
	const LVShape &tracked = state.TrackedShape();
	ASSERT_EQ(tracked.Points().size(), kOutline.size());
	NDouble heading = 0;
	tracked.GetHeading(&heading);
	// The outline was given no heading of its own, and tracking must leave the initial value
	// exactly as it was.
	EXPECT_EQ(heading, LVShape::InitialHeading);
	for (size_t i = 0; i < kOutline.size(); ++i)
	{
		EXPECT_EQ(tracked.Points()[i].X, state.TrackedOutline()[i].x);
		EXPECT_EQ(tracked.Points()[i].Y, state.TrackedOutline()[i].y);
		// The shift (3, 2) is about 3.6 pixels long, so an outline left at its start would miss
		// the limit of 3.
		EXPECT_LT(cv::norm(state.TrackedOutline()[i] - (kOutline[i] + cv::Point2d(3, 2))), 3.0);
	}
}

}

} // namespace TrackingStateCases
