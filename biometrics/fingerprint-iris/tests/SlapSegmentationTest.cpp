// Slap segmentation on slaps that ImageMagick draws (dark ellipses on
// white), the finger extent inside a strip, and the argument checks.

#include <KitOwned.h>
#include <KitScratchFolder.h>
#include <KitTest.h>
#include <NFSegment.h>
#include <NMemory.h>
#include <NTypedImages.h>

#include "finger/SlapSegment.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace SlapSegmentationCases
{

using KitTest::OwnedHandle;

namespace
{

// The drawing helpers take tilts in degrees, while AngleOf and SlapSegment::angle are in radians;
// the conversions between them use this value.
constexpr double pi = 3.14159265358979323846;

// One ellipse to draw, in pixels. It describes the finger before tilting: rx is the half width
// across it, ry the half length along it.
struct DrawnFinger
{
	double cx, cy, rx, ry;
};

// A slap of fingers tilted by `tilt` degrees (positive: the lower ends lie
// further right), drawn by ImageMagick into an 8-bit grayscale image.
OwnedHandle DrawSlap(NInt32 width, NInt32 height, double tilt, const std::vector<DrawnFinger> &fingers)
{
	KitTest::ScratchFolder folder;
	const std::string raw = folder.Path("slap.gray");
	std::ostringstream command;
	command << "convert -size " << width << "x" << height << " xc:white -fill black";
	// The translation puts the origin at the finger's centre, so the rotation turns each ellipse
	// about itself and leaves its centre in place. The minus sign is there because a positive
	// rotation turns clockwise on the screen, which would move the lower end to the left.
	for (const DrawnFinger &f : fingers)
		command << " -draw \"translate " << f.cx << "," << f.cy << " rotate " << -tilt << " ellipse 0,0 " << f.rx << ","
				<< f.ry << " 0,360\"";
	// The raw gray format has no header, so the file holds one byte per pixel and can be read
	// straight into a buffer of width * height bytes.
	command << " -depth 8 gray:" << raw << " >/dev/null 2>&1";
	EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
	std::vector<char> pixels(static_cast<std::size_t>(width) * height);
	std::ifstream file(raw, std::ios::binary);
	EXPECT_TRUE(file.read(pixels.data(), static_cast<std::streamsize>(pixels.size())));
	OwnedHandle image;
	EXPECT_EQ(NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0,
				  image.out()),
		N_OK);
	// The first test expects this resolution to come back on the cut-out finger image.
	EXPECT_EQ(NImageSetHorzResolution(image, 500), N_OK);
	EXPECT_EQ(NImageSetVertResolution(image, 500), N_OK);
	return image;
}

// Four fingers across the hand; `skip` leaves one out, `narrow` draws one
// too thin to use.
std::vector<DrawnFinger> FourFingers(double tilt, int skip = -1, int narrow = -1)
{
	const double t = tilt * pi / 180;
	std::vector<DrawnFinger> fingers;
	for (int k = 0; k < 4; ++k)
	{
		if (k == skip) continue;
		// The centres lie 220 pixels apart on a line through (550, 400), the middle of the 1100 x
		// 800 slaps, at right angles to the fingers. The offsets are -330, -110, 110 and 330; with
		// a tilt of 10 degrees the first centre lands near (225, 457). A skipped finger leaves its
		// gap, the others do not move up.
		const double along = (k - 1.5) * 220;
		fingers.push_back({550 + along * std::cos(t), 400 - along * std::sin(t), k == narrow ? 28.0 : 75.0, 250});
	}
	return fingers;
}

struct Segment
{
	// The order is top left, top right, bottom left, bottom right, so corners 0 and 3 are
	// diagonal; AngleOf and ExpectFingers depend on it.
	NFSegmentPoint corners[4];
	NFPosition position;
	NBiometricStatus status;
};

// Copies the values out of borrowed handles, so the result stays valid after the handles are
// released.
std::vector<Segment> Segments(HNObject *arhSegments, NInt count)
{
	std::vector<Segment> segments;
	for (NInt i = 0; i < count; ++i)
	{
		// Zeroed first, so that a getter that fails without writing leaves zeros and not random
		// values in the later messages.
		Segment s{};
		EXPECT_EQ(NFSegmentGetTopLeft(arhSegments[i], &s.corners[0]), N_OK);
		EXPECT_EQ(NFSegmentGetTopRight(arhSegments[i], &s.corners[1]), N_OK);
		EXPECT_EQ(NFSegmentGetBottomLeft(arhSegments[i], &s.corners[2]), N_OK);
		EXPECT_EQ(NFSegmentGetBottomRight(arhSegments[i], &s.corners[3]), N_OK);
		EXPECT_EQ(NFSegmentGetPosition(arhSegments[i], &s.position), N_OK);
		EXPECT_EQ(NFSegmentGetStatus(arhSegments[i], &s.status), N_OK);
		segments.push_back(s);
	}
	return segments;
}

// The segments of an image, owned by the caller's vector of handles.
std::vector<OwnedHandle> SegmentImage(HNObject hImage, NFPosition position, const std::vector<NFPosition> &missing = {})
{
	HNObject *arhSegments = nullptr;
	// If the call fails without setting the count, -1 makes the loop below run zero times and an
	// empty vector is returned.
	NInt count = -1;
	EXPECT_EQ(NFSegmentCreateFromImageEx(hImage, position, missing.data(), static_cast<NInt>(missing.size()),
				  &arhSegments, &count),
		N_OK);
	std::vector<OwnedHandle> owned;
	for (NInt i = 0; i < count; ++i) owned.emplace_back(arhSegments[i]);
	// Only the array is freed here. The handles in it were moved into the owners above, which has
	// to happen before the array goes away.
	NFree(arhSegments);
	return owned;
}

std::vector<Segment> SegmentsOf(const std::vector<OwnedHandle> &owned)
{
	std::vector<HNObject> handles;
	for (const OwnedHandle &h : owned) handles.push_back(h.get());
	return Segments(handles.data(), static_cast<NInt>(handles.size()));
}

// The tilt of the top edge (the corners are rounded one by one, so the
// side edges may lean a pixel more or less).
double AngleOf(const Segment &s)
{
	// Y grows downwards, so a positive tilt raises the right end of the top edge and the sign must
	// be turned. From (0, 0) to (148, -26), atan2 gives about -0.174, and the result is +0.174
	// radians, about 10 degrees.
	return -std::atan2(s.corners[1].Y - s.corners[0].Y, s.corners[1].X - s.corners[0].X);
}

// Turns the offset from the centre back into the finger's own axes, undoing the rotation of
// DrawSlap, and applies the ellipse equation. With a tilt of 10 degrees, the offset (43.4, 246.2)
// becomes across 0 and along 250, which is just the lower tip of a finger with ry = 250.
bool Inside(const DrawnFinger &f, double tilt, double x, double y)
{
	const double t = tilt * pi / 180, dx = x - f.cx, dy = y - f.cy;
	const double across = dx * std::cos(t) - dy * std::sin(t), along = dx * std::sin(t) + dy * std::cos(t);
	return std::pow(across / f.rx, 2) + std::pow(along / f.ry, 2) <= 1;
}

// Compares by index: segment k must belong to fingers[k] and positions[k], so the segments have to
// come in the order drawn, left to right. A failed ASSERT leaves only this helper and the calling
// test goes on.
void ExpectFingers(const std::vector<Segment> &segments, const std::vector<DrawnFinger> &fingers, double tilt,
	const std::vector<NFPosition> &positions)
{
	ASSERT_EQ(segments.size(), positions.size());
	for (std::size_t k = 0; k < segments.size(); ++k)
	{
		SCOPED_TRACE(testing::Message() << "finger " << k << " corners " << segments[k].corners[0].X << "," << segments[k].corners[0].Y << " " << segments[k].corners[1].X << "," << segments[k].corners[1].Y << " " << segments[k].corners[2].X << "," << segments[k].corners[2].Y << " " << segments[k].corners[3].X << "," << segments[k].corners[3].Y);
		const Segment &s = segments[k];
		EXPECT_EQ(s.position, positions[k]);
		EXPECT_EQ(s.status, 1);
		// On a top edge about 150 pixels long, a difference of 8 pixels between its two ends
		// already turns it by about 3 degrees.
		EXPECT_NEAR(AngleOf(s) * 180 / pi, tilt, 3.0);
		// The middle of the diagonal is the centre of the rectangle, whatever its tilt.
		const double cx = (s.corners[0].X + s.corners[3].X) / 2.0, cy = (s.corners[0].Y + s.corners[3].Y) / 2.0;
		EXPECT_TRUE(Inside(fingers[k], tilt, cx, cy)) << cx << "," << cy;
		for (const NFSegmentPoint &p : s.corners)
		{
			// Corners are expected on a grid of 8 pixels, which is why angles and sizes are
			// compared with wide tolerances.
			EXPECT_EQ(p.X % 8, 0);
			EXPECT_EQ(p.Y % 8, 0);
		}
	}
}

} // namespace

// Runs the same four fingers upright and tilted both ways, first through the public segment
// functions, then through SlapSegmentFingers directly, and finally cuts out the second finger to
// check its size, resolution and grey values.
TEST(SlapSegmentation, FourFingerSlapsAtThreeTilts)
{
	for (const double tilt : {0.0, 10.0, -10.0})
	{
		SCOPED_TRACE(testing::Message() << "tilt " << tilt);
		const std::vector<DrawnFinger> fingers = FourFingers(tilt);
		OwnedHandle image = DrawSlap(1100, 800, tilt, fingers);
		const std::vector<OwnedHandle> owned = SegmentImage(image, nfpPlainRightFourFingers);
		const std::vector<Segment> segments = SegmentsOf(owned);
		ExpectFingers(segments, fingers, tilt, {nfpRightIndex, nfpRightMiddle, nfpRightRing, nfpRightLittle});
		if (tilt == 0)
		{
			// Without tilt no tolerance is needed: both top corners must have the same Y, and the
			// minus zero that AngleOf then returns compares equal to 0.
			for (const Segment &s : segments) EXPECT_EQ(AngleOf(s), 0);
		}
		// Every finger carries the slant that separated them best.
		std::vector<Biometrics::SlapSegment> found;
		ASSERT_EQ(Biometrics::SlapSegmentFingers(image, 4, -45, 160, found), N_OK);
		ASSERT_EQ(found.size(), 4u);
		for (const Biometrics::SlapSegment &f : found) EXPECT_NEAR(f.angle * 180 / pi, tilt, 3.0);
		if (owned.empty()) continue;
		// The finger image is upright and dark in its middle.
		OwnedHandle finger;
		ASSERT_EQ(NFSegmentGetImage(image, owned[1], finger.out()), N_OK);
		NUInt32 width, height;
		NByte middle;
		NFloat resolution;
		ASSERT_EQ(NImageGetWidth(finger, &width), N_OK);
		ASSERT_EQ(NImageGetHeight(finger, &height), N_OK);
		ASSERT_EQ(NImageGetHorzResolution(finger, &resolution), N_OK);
		const Segment &s = segments[1];
		// The cut-out is upright, so its width is compared with the length of the tilted top edge
		// and its height with that of the left side. The tolerance is two steps of the corner
		// grid.
		EXPECT_NEAR(width, std::hypot(s.corners[1].X - s.corners[0].X, s.corners[1].Y - s.corners[0].Y), 16);
		EXPECT_NEAR(height, std::hypot(s.corners[2].X - s.corners[0].X, s.corners[2].Y - s.corners[0].Y), 16);
		EXPECT_EQ(resolution, 500);
		ASSERT_EQ(NGrayscaleImageGetPixel(finger, static_cast<NInt>(width / 2), static_cast<NInt>(height / 2), &middle),
			N_OK);
		EXPECT_LT(middle, 64);
		// The rectangle's corners lie off the ellipse.
		NByte corner;
		ASSERT_EQ(NGrayscaleImageGetPixel(finger, 0, 0, &corner), N_OK);
		EXPECT_GT(corner, 192);
	}
}

// Covers a finger named as missing, a finger too thin to use, and a single finger. A missing
// finger yields no segment, while a thin one keeps its place in the list with another status.
TEST(SlapSegmentation, MissingAndNarrowFingers)
{
	{
		const std::vector<DrawnFinger> fingers = FourFingers(0, 1);
		OwnedHandle image = DrawSlap(1100, 800, 0, fingers);
		// 7 is not a finger of the right hand: ignored.
		const std::vector<OwnedHandle> owned = SegmentImage(image, nfpPlainRightFourFingers, {nfpRightMiddle, nfpLeftIndex});
		// The fingers after the gap keep their own names: the second segment is the ring finger,
		// not the middle one.
		ExpectFingers(SegmentsOf(owned), fingers, 0, {nfpRightIndex, nfpRightRing, nfpRightLittle});
	}
	{
		// The third finger is 56 pixels wide instead of 150.
		OwnedHandle image = DrawSlap(1100, 800, 0, FourFingers(0, -1, 2));
		const std::vector<OwnedHandle> owned = SegmentImage(image, nfpPlainRightFourFingers);
		const std::vector<Segment> segments = SegmentsOf(owned);
		ASSERT_EQ(segments.size(), 4u);
		EXPECT_EQ(segments[0].status, 1);
		EXPECT_EQ(segments[2].status, 22);
		OwnedHandle blank;
		// Cutting out an unusable segment succeeds and gives a single white pixel, so callers must
		// look at the status or the size.
		ASSERT_EQ(NFSegmentGetImage(image, owned[2], blank.out()), N_OK);
		NUInt32 width, height;
		NByte value;
		ASSERT_EQ(NImageGetWidth(blank, &width), N_OK);
		ASSERT_EQ(NImageGetHeight(blank, &height), N_OK);
		ASSERT_EQ(NGrayscaleImageGetPixel(blank, 0, 0, &value), N_OK);
		EXPECT_EQ(width * height, 1u);
		EXPECT_EQ(value, 255);

		HNObject *arhImages = nullptr;
		// Mixes a usable and an unusable segment; the images are expected at the same indexes as
		// the handles.
		const HNObject handles[] = {owned[0].get(), owned[2].get()};
		ASSERT_EQ(NFSegmentGetImages(image, handles, 2, &arhImages), N_OK);
		ASSERT_EQ(NImageGetWidth(arhImages[1], &width), N_OK);
		EXPECT_EQ(width, 1u);
		EXPECT_EQ(NObjectFreeArray(arhImages, 2), N_OK);
	}
	{
		// A single finger gives one upright box around it.
		const std::vector<DrawnFinger> fingers = {{300, 380, 80, 260}};
		OwnedHandle image = DrawSlap(640, 800, 0, fingers);
		const std::vector<Segment> segments = SegmentsOf(SegmentImage(image, nfpRightIndex));
		ExpectFingers(segments, fingers, 0, {nfpRightIndex});
		ASSERT_EQ(segments.size(), 1u);
		EXPECT_EQ(segments[0].corners[0].Y, segments[0].corners[1].Y);
		EXPECT_EQ(segments[0].corners[0].X, segments[0].corners[2].X);
	}
}

TEST(SlapSegmentation, NothingToFindAndBadArguments)
{
	OwnedHandle image = DrawSlap(1100, 800, 0, FourFingers(0));
	// A marker address that is never dereferenced; it shows whether the call writes to the output
	// pointer.
	HNObject *arhSegments = reinterpret_cast<HNObject *>(8);
	NInt count = -1;
	const NFPosition all[] = {nfpRightIndex, nfpRightMiddle, nfpRightRing, nfpRightLittle};
	ASSERT_EQ(NFSegmentCreateFromImageEx(image, nfpPlainRightFourFingers, all, 4, &arhSegments, &count), N_OK);
	EXPECT_EQ(count, 0);
	// With every finger missing the call succeeds and sets the count to 0 but leaves the array
	// pointer alone, so after a zero count the pointer must not be used or freed.
	EXPECT_EQ(arhSegments, reinterpret_cast<HNObject *>(8));

	// A blank scanner gives no usable finger.
	OwnedHandle white = DrawSlap(400, 300, 0, {});
	NByte black = 0;
	ASSERT_EQ(NGrayscaleImageSetPixel(white, 0, 0, black), N_OK);
	for (const NFPosition position : {nfpPlainLeftFourFingers, nfpLeftRightThumbs, nfpLeftThumb})
	{
		for (const Segment &s : SegmentsOf(SegmentImage(white, position))) EXPECT_EQ(s.status, 22);
	}

	struct Case
	{
		// Kept as a plain integer so that the table can hold values outside the enumeration; it is
		// cast at the call.
		NInt32 position;
		std::vector<NFPosition> missing;
		// Separate from the vector's size so that the two can disagree: an empty list with a count
		// of 2 reaches the function as a null pointer.
		NInt missingCount;
		NResult code;
		const char *message;
		const char *param;
	} cases[] = {{13, {nfpUnknown}, 1, N_E_ARGUMENT, "arMissingFingers is invalid", "arMissingFingers"},
		{13, {static_cast<NFPosition>(11)}, 1, N_E_ARGUMENT, "arMissingFingers is invalid", "arMissingFingers"},
		{13, {}, 2, N_E_ARGUMENT, "arMissingFingers is invalid", "arMissingFingers"},
		{13, {nfpRightIndex}, -1, N_E_ARGUMENT, "missingFingerCount is invalid", "missingFingerCount"},
		{16, {}, 0, N_E_ARGUMENT, "position is invalid", "position"},
		{-2, {}, 0, N_E_ARGUMENT, "position is invalid", "position"}};
	for (const Case &c : cases)
	{
		EXPECT_EQ(NFSegmentCreateFromImageEx(image, static_cast<NFPosition>(c.position),
					  c.missing.empty() ? nullptr : c.missing.data(), c.missingCount, &arhSegments, &count),
			c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
	EXPECT_EQ(NFSegmentCreateFromImage(image, nfpRightIndex, nullptr, &count), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "parhSegments is NULL", "parhSegments");
	EXPECT_EQ(NFSegmentCreateFromImage(image, nfpRightIndex, &arhSegments, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pSegmentCount is NULL", "pSegmentCount");

	// 63 x 100 pixels counts as too small, whereas the 64 x 64 image further down is refused for
	// its value range.
	OwnedHandle small = DrawSlap(63, 100, 0, {});
	ASSERT_EQ(NGrayscaleImageSetPixel(small, 0, 0, black), N_OK);
	EXPECT_EQ(NFSegmentCreateFromImage(small, nfpRightIndex, &arhSegments, &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Input image too small", "hSrcImage");

	// Images that do not span the full value range are refused.
	OwnedHandle narrowRange;
	const NByte gray[64 * 64] = {};
	const NByte minimum = 10;
	ASSERT_EQ(NImageCreateEx(npfGrayscale, &minimum, 1, nullptr, 0, nullptr, 0, 0, 64, 64, 0, 0, narrowRange.out()),
		N_OK);
	(void)gray;
	EXPECT_EQ(NFSegmentCreateFromImage(narrowRange, nfpRightIndex, &arhSegments, &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage has non-default min or max value", nullptr);

	const std::vector<OwnedHandle> owned = SegmentImage(image, nfpPlainRightFourFingers);
	ASSERT_FALSE(owned.empty());
	NFSegmentPoint point;
	NFPosition position;
	EXPECT_EQ(NFSegmentGetTopLeft(owned[0], nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	// A null output pointer gives N_E_ARGUMENT for position and status, but N_E_ARGUMENT_NULL for
	// the corner getters.
	EXPECT_EQ(NFSegmentGetPosition(owned[0], nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "pValue is invalid", "pValue");
	EXPECT_EQ(NFSegmentGetStatus(owned[0], nullptr), N_E_ARGUMENT);
	EXPECT_EQ(NFSegmentGetBottomRight(nullptr, &point), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSegment is NULL", "hSegment");
	// An image handle is a valid object of the wrong type, so this reaches the type check and not
	// the null check.
	EXPECT_EQ(NFSegmentGetPosition(image, &position), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSegment type is not the one that is expected", "hSegment");
	HNObject hImage = nullptr;
	EXPECT_EQ(NFSegmentGetImage(image, owned[0], nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phImage is NULL", "phImage");
	EXPECT_EQ(NFSegmentGetImage(image, nullptr, &hImage), N_E_ARGUMENT_NULL);
	HNObject *arhImages = nullptr;
	const HNObject handles[] = {owned[0].get()};
	EXPECT_EQ(NFSegmentGetImages(image, handles, -1, &arhImages), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "segmentCount is less than zero", "segmentCount");
	EXPECT_EQ(NFSegmentGetImages(image, nullptr, 1, &arhImages), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arhSegments is NULL", "arhSegments");
	EXPECT_EQ(NFSegmentGetImages(image, handles, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "parhImages is NULL", "parhImages");
}

// A 4000 x 4000 slap with four upright fingers, each 540 pixels wide and 800 apart. On a left hand
// the order from left to right starts with the little finger.
TEST(SlapSegmentation, LargeSlap)
{
	std::vector<DrawnFinger> fingers;
	for (int k = 0; k < 4; ++k) fingers.push_back({800.0 + k * 800, 1800, 270, 900});
	// Drawn here: ImageMagick takes seconds for an image this size.
	const NInt32 size = 4000;
	std::vector<NByte> pixels(static_cast<std::size_t>(size) * size, 255);
	for (const DrawnFinger &f : fingers)
	{
		for (NInt32 y = static_cast<NInt32>(f.cy - f.ry); y <= f.cy + f.ry; ++y)
		{
			// Half the width of the ellipse in row y; max keeps rounding at the tips from giving
			// the root a negative value. In row 1260 of the first finger, 540 / 900 = 0.6 gives
			// 0.8 * 270 = 216, so columns 584 to 1015 turn black.
			const double half = f.rx * std::sqrt(std::max(0.0, 1 - std::pow((y - f.cy) / f.ry, 2)));
			std::fill(&pixels[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(f.cx - half)],
				&pixels[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(f.cx + half)], 0);
		}
	}
	OwnedHandle image;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, size, size, size, size, pixels.data(), pixels.size(), 0, image.out()),
		N_OK);
	const std::vector<Segment> segments = SegmentsOf(SegmentImage(image, nfpPlainLeftFourFingers));
	ASSERT_EQ(segments.size(), 4u);
	EXPECT_EQ(segments[0].position, nfpLeftLittle);
	EXPECT_EQ(segments[3].position, nfpLeftIndex);
}

// Feeds noise to StripFindExtent for many strip sizes, including heights beyond the 120 rows of
// the image, and checks only that the extent stays inside the strip.
TEST(StripExtent, NarrowAndShortStripsStayInside)
{
	using namespace Biometrics;
	// The fixed seed gives the same noise on every run, so a failure can be repeated.
	std::mt19937 random(7);
	SlapReduced reduced;
	reduced.width = 40;
	reduced.height = 120;
	for (NInt32 i = 0; i < reduced.width * reduced.height; ++i) reduced.pixels.push_back(random() % 3 ? 0 : 255);
	for (NInt32 width = 1; width <= 12; ++width)
	{
		for (const NInt32 height : {1, 5, 26, 27, 40, 74, 75, 100, 160})
		{
			for (const double angle : {0.0, 0.2, -0.2})
			{
				for (const NInt32 fingerCount : {1, 4})
				{
					SlapSegment segment{};
					segment.width = width;
					segment.height = height;
					segment.angle = angle;
					segment.centre = {20, 60};
					StripFindExtent(reduced, segment, fingerCount);
					EXPECT_GE(segment.left, 0);
					EXPECT_LE(segment.left, segment.right);
					// left and right are both inclusive indexes, so a strip of width 1 only allows
					// left = right = 0.
					EXPECT_LT(segment.right, width);
					EXPECT_GE(segment.top, 0);
					EXPECT_LT(segment.bottom, std::max(height, 1));
				}
			}
		}
	}
}

// Checks StripToRectangle with and without a turn, then the limits at which StripSizeFlag changes
// its answer.
TEST(StripExtent, RectangleAndSizeFlag)
{
	using namespace Biometrics;
	SlapSegment segment{};
	segment.topLeft = {10, 20};
	segment.topRight = {50, 20};
	segment.width = 40;
	segment.height = 90;
	segment.top = 5;
	segment.bottom = 75;
	segment.left = 8;
	segment.right = 30;
	StripToRectangle(segment);
	// The rectangle reaches 2 pixels beyond the extent on each side: 30 - 8 + 4 = 26 wide and 75 -
	// 5 + 4 = 74 high. Its centre is (29, 60), so it runs from (16, 23) to (42, 97).
	EXPECT_EQ(segment.width, 26);
	EXPECT_EQ(segment.height, 74);
	EXPECT_EQ(segment.centre.X, 10 + 8 + 11);
	EXPECT_EQ(segment.centre.Y, 20 + 5 + 35);
	EXPECT_EQ(segment.topLeft.X, segment.centre.X - 13);
	EXPECT_EQ(segment.topLeft.Y, segment.centre.Y - 37);
	EXPECT_EQ(segment.bottomRight.X, segment.centre.X + 13);
	EXPECT_EQ(segment.bottomRight.Y, segment.centre.Y + 37);
	EXPECT_EQ(segment.topRight.Y, segment.topLeft.Y);
	EXPECT_EQ(segment.bottomLeft.X, segment.topLeft.X);

	// A turned rectangle keeps its size: opposite corners are as far apart
	// as width and height say.
	for (const double angle : {0.3, -0.3})
	{
		SlapSegment turned = segment;
		turned.angle = angle;
		// The copy has already been converted and is 26 wide, so the strip's width is put back.
		// The size expected below again follows from the extent, not from this value.
		turned.width = 40;
		StripToRectangle(turned);
		EXPECT_NEAR(std::hypot(turned.topRight.X - turned.topLeft.X, turned.topRight.Y - turned.topLeft.Y), 26, 1.5);
		EXPECT_NEAR(std::hypot(turned.bottomLeft.X - turned.topLeft.X, turned.bottomLeft.Y - turned.topLeft.Y), 74, 1.5);
		// With X as the first argument the angle is measured from the vertical, positive when the
		// lower end lies further right. A left side of (22, 71) gives about 0.30.
		EXPECT_NEAR(std::atan2(turned.bottomLeft.X - turned.topLeft.X, turned.bottomLeft.Y - turned.topLeft.Y), angle,
			0.05);
	}

	struct Case
	{
		NInt32 left, right, top, bottom, flag;
	} cases[] = {{0, 11, 0, 40, 1}, {0, 12, 0, 40, 0}, {0, 11, 0, 15, 2}, {0, 30, 10, 25, 2}, {0, 30, 10, 26, 0}};
	for (const Case &c : cases)
	{
		SlapSegment s{};
		s.left = c.left;
		s.right = c.right;
		s.top = c.top;
		s.bottom = c.bottom;
		StripSizeFlag(s);
		EXPECT_EQ(s.sizeFlag, c.flag);
	}
}

}
