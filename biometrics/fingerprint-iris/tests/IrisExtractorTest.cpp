// The iris extractor object: its parameters, the reduction of large images,
// the quality scale, and extraction of generated eyes with eyelids next to
// the generator's circles and OpenCV's Hough circles.

#include "IrisTestSupport.h"

#include <KitPython.h>
#include <KitTest.h>
#include <NEExtractor.h>
#include <NESegmenter.h>
#include <NParameters.h>

#include "features/NERecordData.h"
#include "iris/IrisExtraction.h"
#include "face/FaceInterlace.h"
#include "iris/IrisResultImages.h"
#include "iris/IrisSegmentation.h"
#include "iris/IrisSegmenterQuality.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace IrisExtractorCases
{

using IrisTest::MakeImage;

namespace
{

// Uses EXPECT and not ASSERT because ASSERT cannot leave a function that returns a value. The
// returned handle owns the extractor and frees it with the test's scope.
KitTest::OwnedHandle NewExtractor()
{
	KitTest::OwnedHandle extractor;
	EXPECT_EQ(NEExtractorCreate(extractor.out()), N_OK);
	return extractor;
}

NInt32 GetInt(HNObject hObject, NUInt32 id)
{
	NInt32 value = 0;
	// A successful read returns the number of bytes stored, here 4, and not N_OK.
	EXPECT_EQ(NObjectGetParameterA(hObject, id, nptInt32, &value, sizeof value), 4) << id;
	return value;
}

NResult SetInt(HNObject hObject, NUInt32 id, NInt32 value)
{
	// The result is passed on unchecked, since the tests below also expect refusals.
	return NObjectSetParameterA(hObject, id, nptInt32, &value, sizeof value);
}

struct Circle
{
	double x, y, r;
};

// The mean of the points and their mean distance from it.
Circle CircleOf(const NEPoint (&points)[32])
{
	// The array's size is part of the parameter type, so the divisor 32 always matches the number
	// of points.
	Circle c = {0, 0, 0};
	for (const NEPoint &p : points)
	{
		c.x += p.X / 32.0;
		c.y += p.Y / 32.0;
	}
	// Needs the finished centre, hence a second pass over the points.
	for (const NEPoint &p : points) c.r += std::hypot(p.X - c.x, p.Y - c.y) / 32;
	return c;
}

// The centre within 3 pixels, the radius within 5 %.
bool Near(const Circle &a, double x, double y, double r)
{
	// The radius limit scales with the expected r: at 100 pixels it allows 5.
	return std::hypot(a.x - x, a.y - y) <= 3 && std::fabs(a.r - r) <= 0.05 * r;
}

std::vector<uint8_t> Noise(int width, int height, uint32_t seed)
{
	std::mt19937 random(seed);
	std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
	// The cast keeps the low 8 bits of each draw. The generator's sequence is fixed by the C++
	// standard, so a seed gives the same picture on every platform.
	for (uint8_t &v : pixels) v = static_cast<uint8_t>(random());
	return pixels;
}

std::string Hex(const uint8_t *data, size_t size)
{
	std::string hex;
	// Two digits and the terminating zero.
	char two[3];
	for (size_t i = 0; i < size; ++i)
	{
		// Lower-case digits match what Python's hex() prints, so the two strings can be compared
		// directly.
		snprintf(two, sizeof two, "%02x", data[i]);
		hex += two;
	}
	return hex;
}

std::vector<uint8_t> Bytes(HNImage hImage)
{
	const Biometrics::IrisPixels p = IrisTest::PixelsOf(hImage);
	std::vector<uint8_t> bytes;
	// Copies row by row, because the stride may exceed the width and any padding must stay out of
	// the comparison.
	for (NInt32 y = 0; y < p.height; ++y) bytes.insert(bytes.end(), p.Row(y), p.Row(y) + p.width);
	return bytes;
}

} // namespace

TEST(IrisExtractor, Parameters)
{
	EXPECT_EQ(NEExtractorCreate(nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "phExtractor is invalid", "phExtractor");
	KitTest::OwnedHandle extractor = NewExtractor();
	struct Default
	{
		NUInt32 id;
		NInt32 value;
	};
	for (const Default &d : {Default{10002, 20}, {10003, 80}, {10004, 70}, {10005, 170}, {10007, -1}, {10101, 256},
			 {10102, 32}})
		EXPECT_EQ(GetInt(extractor, d.id), d.value) << d.id;
	// The value 90 would pass parameter 10003, which is 80, so it is refused and the old 20 stays.
	EXPECT_EQ(SetInt(extractor, 10002, 90), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(GetInt(extractor, 10002), 20);
	EXPECT_LT(SetInt(extractor, 10002, 9), 0);
	// The same rule from the other end: 60 would fall below parameter 10004, which is 70.
	EXPECT_EQ(SetInt(extractor, 10005, 60), N_E_ARGUMENT_OUT_OF_RANGE);
	// Lowering 10003 to 30 moves the ceiling of 10002: 30 is then still accepted, as the two may
	// be equal, and 31 is not.
	EXPECT_EQ(SetInt(extractor, 10003, 30), N_OK);
	EXPECT_EQ(SetInt(extractor, 10002, 30), N_OK);
	EXPECT_EQ(SetInt(extractor, 10002, 31), N_E_ARGUMENT_OUT_OF_RANGE);
	// The default height lies below its own minimum.
	EXPECT_LT(SetInt(extractor, 10102, 32), 0);
	// Once 64 is set, SetInt cannot bring 32 back. The reset further down can.
	EXPECT_EQ(SetInt(extractor, 10102, 64), N_OK);
	KitTest::OwnedHandle other = NewExtractor();
	// The destination comes first and the source second.
	ASSERT_EQ(NObjectCopyParameters(other, extractor), N_OK);
	EXPECT_EQ(GetInt(other, 10003), 30);
	EXPECT_EQ(GetInt(other, 10002), 30);
	EXPECT_EQ(GetInt(other, 10102), 64);
	ASSERT_EQ(NObjectResetParameters(extractor), N_OK);
	EXPECT_EQ(GetInt(extractor, 10003), 80);
	EXPECT_EQ(GetInt(extractor, 10102), 32);
	// Resetting nothing counts as success, while an object of another type is refused.
	EXPECT_EQ(Biometrics::NEExtractorResetParameters(nullptr), N_OK);
	EXPECT_EQ(Biometrics::NEExtractorResetParameters(MakeImage(4, 4, std::vector<uint8_t>(16)).get()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hObject type is not the one that is expected", "hObject");
}

TEST(IrisExtractor, ReductionAndQuality)
{
	struct Case
	{
		int height, factor, reducedHeight;
	};
	// Heights 359 and 360 lie on either side of the first reduction. The last case shows the
	// rounding: 841 / 4 = 210.25 becomes 210 rows.
	for (const Case &c : {Case{480, 2, 240}, {359, 1, 359}, {360, 2, 180}, {841, 4, 210}})
	{
		std::vector<uint8_t> pixels(static_cast<size_t>(c.height) * 9);
		// Steps of 7 that wrap at 256 make neighbouring pixels differ, so averaging the wrong ones
		// would show.
		for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
		KitTest::OwnedHandle image = MakeImage(9, c.height, pixels);
		HNImage hReduced = nullptr;
		NInt32 factor = 0;
		ASSERT_EQ(Biometrics::NEExtractorReduceImage(image, &hReduced, &factor), N_OK);
		// With factor 1 the call may hand back the input handle itself. Owning that too would free
		// the image twice, so only a different handle is taken over.
		KitTest::OwnedHandle owned(hReduced != image.get() ? hReduced : nullptr);
		EXPECT_EQ(factor, c.factor);
		NUInt32 width = 0, height = 0;
		ASSERT_EQ(NImageGetWidth(hReduced, &width), N_OK);
		ASSERT_EQ(NImageGetHeight(hReduced, &height), N_OK);
		EXPECT_EQ(height, static_cast<NUInt32>(c.reducedHeight));
		// Columns that do not fill a block are dropped: 9 / 2 gives 4 and 9 / 4 gives 2.
		EXPECT_EQ(width, static_cast<NUInt32>(9 / c.factor));
		if (c.factor == 2)
		{
			const Biometrics::IrisPixels p = IrisTest::PixelsOf(hReduced);
			const int sum = pixels[0] + pixels[1] + pixels[9] + pixels[10];
			// The rounded mean of the first 2 x 2 block. The pixels 0, 7, 63 and 70 add up to 140,
			// and (4 + 280) / 8 is 35 in whole numbers.
			EXPECT_EQ(p.At(0, 0), (4 + 2 * sum) / 8);
		}
	}
	// With the defaults and a reduction by 2 the search looks for 10..40
	// and 35..85.
	Biometrics::IrisSegmentParameters segment = IrisTest::DefaultSegment();
	// Divides the limits in place, so that they match distances in the reduced image.
	Biometrics::IrisReduceSegmentLimits(segment, 2);
	EXPECT_EQ(segment.InnerBoundaryFrom, 10);
	EXPECT_EQ(segment.InnerBoundaryTo, 40);
	EXPECT_EQ(segment.OuterBoundaryFrom, 35);
	EXPECT_EQ(segment.OuterBoundaryTo, 85);

	std::vector<NByte> mask(256 * 32, 0);
	// A mask without marked bytes gives the top of the scale, 254. With every second byte set the
	// result is half of that, 127.
	EXPECT_EQ(Biometrics::IrisQualityOf(mask.data(), mask.size()), 254);
	for (size_t i = 0; i < mask.size(); i += 2) mask[i] = 255;
	EXPECT_EQ(Biometrics::IrisQualityOf(mask.data(), mask.size()), 127);
}

TEST(IrisExtractor, GeneratedEyes)
{
	KitTest::OwnedHandle extractor = NewExtractor();
	int ours = 0, hough = 0;
	double worstCentre = 0, worstRadius = 0;
	constexpr int eyes = 8;
	for (uint64_t seed = 1; seed <= eyes; ++seed)
	{
		const EyeSynth::Scene scene = EyeSynth::RandomScene(seed, true);
		const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(seed), scene);
		KitTest::OwnedHandle image = MakeImage(scene.width, scene.height, pixels), record;
		NESegmentationDetails details;
		// Starts as a failure, so a call that leaves it untouched is not counted as a success.
		NEExtractionStatus status = neesSegmentationFailed;
		ASSERT_EQ(NEExtractorExtract(extractor, image, nullptr, nepUnknown, &details, &status, record.out()), N_OK);
		// The limits are back after the reduced search.
		EXPECT_EQ(GetInt(extractor, 10002), 20);
		EXPECT_EQ(GetInt(extractor, 10005), 170);
		// A missed eye is not an error in itself. It is left out of both counts, and the check on
		// ours after the loop allows one miss.
		if (status != neesRecordCreated) continue;
		ASSERT_NE(record.get(), nullptr);
		EXPECT_EQ(details.OuterFound, 1);
		const Circle outer = CircleOf(details.OuterPoints);
		ours += Near(outer, scene.irisX, scene.irisY, scene.irisRadius);
		// The worst values are only printed, as a measure of how much room the limits leave.
		worstCentre = std::fmax(worstCentre, std::hypot(outer.x - scene.irisX, outer.y - scene.irisY));
		worstRadius = std::fmax(worstRadius, std::fabs(outer.r - scene.irisRadius) / scene.irisRadius);
		const Biometrics::NERecordData &data = Biometrics::IrisRecordOf(record);
		EXPECT_EQ(data.subrecords.count, 2);
		EXPECT_EQ(data.cbeffProductType, 0x0501);
		EXPECT_GT(data.quality, 100);
		NSizeType size = 0;
		// With a null buffer the call writes no record and only reports the size it needs.
		EXPECT_EQ(NERecordSaveToMemory(record, nullptr, 0, 0, &size), N_OK);
		EXPECT_EQ(size, 2328u);

		const Biometrics::IrisPixels p = IrisTest::PixelsOf(image);
		// The matrix uses the image's own pixels and stride without copying, so image must outlive
		// it. The blur writes to a separate matrix and leaves the image unchanged.
		cv::Mat view(p.height, p.width, CV_8UC1, p.pixels, p.stride), smoothed;
		cv::medianBlur(view, smoothed, 5);
		std::vector<cv::Vec3f> circles;
		// The radius range 70 to 170 equals the extractor's defaults for parameters 10004 and
		// 10005, so both methods look for the same sizes.
		cv::HoughCircles(smoothed, circles, cv::HOUGH_GRADIENT, 1, 10, 60, 20, 70, 170);
		// Where OpenCV finds the iris, ours agrees with it.
		const bool houghFound = !circles.empty() &&
			Near({circles[0][0], circles[0][1], circles[0][2]}, scene.irisX, scene.irisY, scene.irisRadius);
		// Both lie within 3 pixels of the generator's centre, so within 6 of
		// each other; in practice within 4.
		EXPECT_TRUE(!houghFound ||
			(std::hypot(outer.x - circles[0][0], outer.y - circles[0][1]) <= 4 &&
				std::fabs(outer.r - circles[0][2]) <= 0.05 * circles[0][2]))
			<< seed;
		// Counted only for eyes where the extractor made a record, because the loop skips the
		// others before reaching this point.
		hough += houghFound;
	}
	RecordProperty("extractor", ours);
	RecordProperty("hough", hough);
	std::printf("outer boundary within 3 px and 5 %%: %d of %d; OpenCV Hough circles: %d\n", ours, eyes, hough);
	std::printf("worst centre %.2f px, worst radius %.1f %%\n", worstCentre, 100 * worstRadius);
	// At least 7 of the 8 eyes must be within the limits, and the Hough circles must not do
	// better.
	EXPECT_GE(ours, eyes - 1);
	EXPECT_GE(ours, hough);
}

TEST(IrisExtractor, FailuresAndRefusals)
{
	KitTest::OwnedHandle extractor = NewExtractor(), record;
	NESegmentationDetails details;
	// Starts as a success, so the failure expected below has to be written by the call.
	NEExtractionStatus status = neesRecordCreated;
	// A blank image has no boundaries.
	KitTest::OwnedHandle blank = MakeImage(320, 240, std::vector<uint8_t>(320 * 240, 128));
	// Finding no iris is a normal outcome: the call returns N_OK, and the status and the empty
	// record tell the caller.
	ASSERT_EQ(NEExtractorExtract(extractor, blank, nullptr, nepUnknown, &details, &status, record.out()), N_OK);
	EXPECT_EQ(status, neesSegmentationFailed);
	EXPECT_EQ(record.get(), nullptr);
	EXPECT_EQ(details.InnerFound, 0);

	EXPECT_EQ(NEExtractorExtract(nullptr, blank, nullptr, nepUnknown, &details, &status, record.out()),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hExtractor is NULL", "hExtractor");
	EXPECT_EQ(NEExtractorExtract(extractor, blank, nullptr, nepUnknown, nullptr, &status, record.out()),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pDetails is NULL", "pDetails");
	EXPECT_EQ(NEExtractorExtract(extractor, blank, nullptr, nepUnknown, &details, &status, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phRecord is NULL", "phRecord");

	// The record holds only a 256 x 32 unwrapped iris.
	ASSERT_EQ(SetInt(extractor, 10102, 64), N_OK);
	const EyeSynth::Scene scene = EyeSynth::RandomScene(3, false);
	KitTest::OwnedHandle eye = MakeImage(scene.width, scene.height, EyeSynth::Render(EyeSynth::MakeEye(3), scene));
	// The height of 64 set above is accepted as a parameter and fails only here, where the record
	// would have to store it. No record is handed out.
	EXPECT_EQ(NEExtractorExtract(extractor, eye, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_EQ(record.get(), nullptr);

	// Images the extractor refuses.
	KitTest::OwnedHandle rgb;
	ASSERT_EQ(NImageCreate(npfRgb, 10, 10, 0, 0, rgb.out()), N_OK);
	EXPECT_EQ(NEExtractorExtract(extractor, rgb, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage has non-default min or max value", nullptr);
	KitTest::OwnedHandle wide;
	// A width of 70000 exceeds 65535, the largest unsigned 16-bit value.
	ASSERT_EQ(NImageCreate(npfGrayscale, 70000, 10, 0, 0, wide.out()), N_OK);
	EXPECT_EQ(NEExtractorExtract(extractor, wide, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX", nullptr);
}

}

namespace IrisExtractorCases
{

TEST(IrisResultImages, Canvas)
{
	struct Case
	{
		// The source corner, the target corner and the size of the block that is copied from image
		// to canvas.
		int width, height, sourceX, sourceY, targetX, targetY, columns, rows;
	};
	// A small image is centred, (640 - 320) / 2 = 160, and a large one loses its margins, (1000 -
	// 640) / 2 = 180. With 5 x 5 the offsets 317.5 and 237.5 round up to 318 and 238.
	for (const Case &c : {Case{320, 240, 0, 0, 160, 120, 320, 240}, {1000, 800, 180, 160, 0, 0, 640, 480},
			 {5, 5, 0, 0, 318, 238, 5, 5}})
	{
		const std::vector<uint8_t> pixels = Noise(c.width, c.height, 3);
		KitTest::OwnedHandle image = MakeImage(c.width, c.height, pixels), canvas;
		ASSERT_EQ(Biometrics::IrisCanvasImage(image, canvas.out()), N_OK);
		const Biometrics::IrisPixels p = IrisTest::PixelsOf(canvas);
		ASSERT_EQ(p.width, 640);
		ASSERT_EQ(p.height, 480);
		EXPECT_EQ(p.stride, 640u);
		for (int y = 0; y < 480; ++y)
			for (int x = 0; x < 640; ++x)
			{
				// Maps a canvas position back to the source. Outside the copied block the result
				// may be out of range, so it is used as an index only when inside holds.
				const int sx = x - c.targetX + c.sourceX, sy = y - c.targetY + c.sourceY;
				const bool inside = x >= c.targetX && x < c.targetX + c.columns && y >= c.targetY && y < c.targetY + c.rows;
				// ASSERT stops at the first wrong pixel, where EXPECT could report each of the
				// 307200.
				ASSERT_EQ(p.At(x, y), inside ? pixels[sy * c.width + sx] : 0) << c.width << " " << x << " " << y;
			}
	}
}

TEST(IrisResultImages, CropAndEyelids)
{
	const std::vector<uint8_t> pixels = Noise(300, 200, 5);
	KitTest::OwnedHandle image = MakeImage(300, 200, pixels), crop;
	// No margins, R 40: 81 x 81 around the rounded centre.
	ASSERT_EQ(Biometrics::IrisCropImage(image, 150.5, 99.4, 40, 0, 0, crop.out()), N_OK);
	Biometrics::IrisPixels p = IrisTest::PixelsOf(crop);
	ASSERT_EQ(p.width, 81);
	ASSERT_EQ(p.height, 81);
	// The centre 150.5, 99.4 rounds to column 151 and row 99, and lies 40 pixels in from each side
	// of the crop.
	EXPECT_EQ(p.At(40, 40), pixels[99 * 300 + 151]);
	// The first pixel is 40 up and left of that centre: column 111, row 59.
	EXPECT_EQ(p.At(0, 0), pixels[59 * 300 + 111]);
	// Near the corner the crop leaves the image: 0 there.
	ASSERT_EQ(Biometrics::IrisCropImage(image, 10, 5, 30, 0.6, 0.2, crop.out()), N_OK);
	p = IrisTest::PixelsOf(crop);
	// The margins add to the radius: 30 * 1.6 = 48 to each side gives 97 columns, and 30 * 1.2 =
	// 36 gives 73 rows.
	ASSERT_EQ(p.width, 97);
	ASSERT_EQ(p.height, 73);
	// This corner maps to column -38 and row -31, outside the image.
	EXPECT_EQ(p.At(0, 0), 0);
	EXPECT_EQ(p.At(48, 36), pixels[5 * 300 + 10]);
	// The opposite corner is column 10 + 48 = 58 and row 5 + 36 = 41, which is inside.
	EXPECT_EQ(p.At(96, 72), pixels[41 * 300 + 58]);

	// The eyelid fill against the same steps in Python.
	for (const auto &values : {std::pair<int, int>{128, 90}, {0, 128}})
	{
		KitTest::OwnedHandle masked;
		ASSERT_EQ(Biometrics::IrisMaskEyelids(crop, 30, static_cast<NByte>(values.first),
					  static_cast<NByte>(values.second), masked.out()),
			N_OK);
		const std::vector<uint8_t> in = Bytes(crop), out = Bytes(masked);
		// Each eyelid is a parabola: in the middle column the upper one reaches row 36 - 30 = 6,
		// at the sides row 21, and the lower one mirrors it. Pixels around the curves that are
		// still 0 form a ring, which a 7 x 7 binomial filter smooths in place. Later ring pixels
		// therefore read already smoothed ones, and the order of the ring matters. As 0 also marks
		// an unfilled pixel, a fill value of 0 leaves the crop visible there. The sizes 97, 73 and
		// 30 must match the crop above.
		const KitTest::PythonOutput reference = KitTest::RunPython(R"(
import numpy as np
cw, ch, R = 97, 73, 30.0
up, lo = map(int, input().split())
crop = np.frombuffer(bytes.fromhex(input()), dtype=np.uint8).reshape(ch, cw).astype(np.int64)
def rnd(v):
    return int(v - 0.5) if v < 0 else int(v + 0.5)
M = np.zeros((ch, cw), dtype=np.int64)
upper, lower = [], []
for x in range(cw):
    p = int((x - cw // 2) ** 2 * (R / 2) / (cw // 2) ** 2 + 0.5)
    yu = rnd(p + ch // 2 - R)
    upper.append((x, yu)); lower.append((x, ch - yu))
for x, y in upper:
    for yy in range(min(y, ch - 1), -1, -1): M[yy, x] = up
for x, y in lower:
    for yy in range(max(y, 0), ch): M[yy, x] = lo
ring = []
for x0, y0 in upper + lower:
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dx == 0 and dy == 0: continue
            x, y = x0 + dx, y0 + dy
            if 0 <= x < cw and 0 <= y < ch and M[y, x] == 0:
                ring.append((x, y)); M[y, x] = 1
for x, y in ring: M[y, x] = 0
M = np.where(M == 0, crop, M)
w = [1, 6, 15, 20, 15, 6, 1]
for x, y in ring:
    S = s = 0
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            xx, yy = x + dx, y + dy
            if 0 <= xx < cw and 0 <= yy < ch:
                S += w[dx + 3] * w[dy + 3]; s += w[dx + 3] * w[dy + 3] * M[yy, xx]
    M[y, x] = (S // 2 + s) // S
print(bytes(M.astype(np.uint8).ravel()).hex())
)",
			{std::to_string(values.first) + " " + std::to_string(values.second), Hex(in.data(), in.size())});
		// Must come before the lines are read, as a failed script may have printed none.
		ASSERT_TRUE(reference.succeeded);
		ASSERT_EQ(reference.lines.size(), 1u);
		EXPECT_EQ(Hex(out.data(), out.size()), reference.lines[0]) << values.first;
	}

	// A crop one pixel wide gets flat curves.
	KitTest::OwnedHandle thin = MakeImage(1, 20, std::vector<uint8_t>(20, 77)), masked;
	// Half of a width of 1 is 0 in whole numbers, and the parabola formula divides by its square,
	// so this width needs a case of its own.
	ASSERT_EQ(Biometrics::IrisMaskEyelids(thin, 5, 128, 128, masked.out()), N_OK);
	p = IrisTest::PixelsOf(masked);
	EXPECT_EQ(p.At(0, 0), 128);
	// With flat curves the fill still reaches both ends of the only column.
	EXPECT_EQ(p.At(0, 19), 128);
}

TEST(IrisResultImages, NoiseMeasure)
{
	// The second size is not a multiple of the block size: only 36 x 24 of its 37 x 29 pixels
	// enter the sums.
	for (const auto &size : {std::pair<int, int>{64, 48}, {37, 29}})
	{
		std::vector<uint8_t> pixels = Noise(size.first, size.second, 9);
		// Noise of at most 63 supplies fine detail and the ramp a coarse slope. The largest sum,
		// 63 + 126 = 189, still fits a byte.
		for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(pixels[i] / 4 + (i % size.first) * 2);
		const float measure = Biometrics::IrisNoiseMeasure(size.first, size.second, pixels.data());
		// F sums the spread within groups of four pixels, and C does the same one level up, on the
		// sums of such groups. Each group pairs rows two apart, so it stays within rows of equal
		// parity. The result is sqrt(C) / sqrt(F) - 1. Sums are kept in 32-bit floats in a fixed
		// order, because rounding depends on both.
		const KitTest::PythonOutput reference = KitTest::RunPython(R"(
import numpy as np
w, h = map(int, input().split())
p = np.frombuffer(bytes.fromhex(input()), dtype=np.uint8).reshape(h, w).astype(np.float32)
Hr, Wr = h // 8 * 8, w // 4 * 4
F = np.float32(0)
for k in range(0, Hr, 4):
    for t in (0, 1):
        for c in range(0, Wr, 2):
            a, b, d, e = p[k + t, c], p[k + t, c + 1], p[k + t + 2, c], p[k + t + 2, c + 1]
            F = np.float32(F + (np.float32(4) * (a * a + b * b + d * d + e * e) - (a + b + d + e) ** 2))
C = np.float32(0)
for g in range(0, Hr, 8):
    for t in (0, 1):
        for c in range(0, Wr, 4):
            blk = lambda cc, r: p[r, cc] + p[r, cc + 1] + p[r + 2, cc] + p[r + 2, cc + 1]
            hh, l, m, o = blk(c, g + t), blk(c + 2, g + t), blk(c, g + 4 + t), blk(c + 2, g + 4 + t)
            C = np.float32(C + (np.float32(4) * (hh * hh + l * l + m * m + o * o) - (hh + l + m + o) ** 2))
print(repr(float(np.sqrt(C) / np.sqrt(F) - np.float32(1))))
)",
			{std::to_string(size.first) + " " + std::to_string(size.second), Hex(pixels.data(), pixels.size())});
		ASSERT_TRUE(reference.succeeded);
		ASSERT_EQ(reference.lines.size(), 1u);
		// The relative part of the tolerance covers rounding in the float sums, and the absolute
		// part keeps it above 0 when the measure is near 0.
		EXPECT_NEAR(measure, std::stod(reference.lines[0]), 1e-5 * std::fabs(measure) + 1e-6);
	}
	// A uniform image has no fine energy: 0, not 0 / 0.
	const std::vector<uint8_t> flat(64 * 48, 90);
	EXPECT_EQ(Biometrics::IrisNoiseMeasure(64, 48, flat.data()), 0.0f);
}

}

namespace IrisExtractorCases
{

namespace
{

using Getter = NResult (*)(HNESegmenterAttributes, NByte *);
// One shared signature lets the tests run the same checks on all twelve. The size is written out,
// so a removed entry would leave a null pointer that the loops would call.
constexpr Getter getters[12] = {NESegmenterAttributesGetGrayLevelSpread, NESegmenterAttributesGetIrisSize,
	NESegmenterAttributesGetPupilIrisRatio, NESegmenterAttributesGetUsableIrisArea,
	NESegmenterAttributesGetIrisScleraContrast, NESegmenterAttributesGetIrisPupilContrast,
	NESegmenterAttributesGetIrisScleraBoundaryShape, NESegmenterAttributesGetIrisPupilBoundaryShape,
	NESegmenterAttributesGetMargin, NESegmenterAttributesGetSharpness, NESegmenterAttributesGetSignalToNoiseRatio,
	NESegmenterAttributesGetInterlace};

// The caller owns the segmenter through the returned handle. A failed creation is reported here,
// and the test goes on.
KitTest::OwnedHandle NewSegmenter()
{
	KitTest::OwnedHandle segmenter;
	EXPECT_EQ(NESegmenterCreate(segmenter.out()), N_OK);
	return segmenter;
}

} // namespace

TEST(IrisSegmenter, ArgumentsAndAttributes)
{
	// A null output pointer gives N_E_ARGUMENT_NULL here, while the extractor's create call
	// answers N_E_ARGUMENT.
	EXPECT_EQ(NESegmenterCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phSegmenter is NULL", "phSegmenter");
	KitTest::OwnedHandle segmenter = NewSegmenter(), attributes, result;
	double margin = 0;
	// The return value is the size of the stored type: 8 bytes for a double, and 1 for the byte
	// parameters below.
	EXPECT_EQ(NObjectGetParameterA(segmenter, 10001, nptDouble, &margin, sizeof margin), 8);
	EXPECT_EQ(margin, 0.6);
	NByte threshold = 0;
	EXPECT_EQ(NObjectGetParameterA(segmenter, 20001, nptUInt8, &threshold, 1), 1);
	EXPECT_EQ(threshold, 5);
	EXPECT_EQ(NObjectGetParameterA(segmenter, 10012, nptUInt8, &threshold, 1), 1);
	EXPECT_EQ(threshold, 200);
	margin = 1.5;
	EXPECT_LT(NObjectSetParameterA(segmenter, 10002, nptDouble, &margin, sizeof margin), 0);
	EXPECT_EQ(Biometrics::NESegmenterParameterReset(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSegmenter is NULL", "hSegmenter");
	KitTest::OwnedHandle image = MakeImage(64, 48, std::vector<uint8_t>(64 * 48, 100));
	EXPECT_EQ(Biometrics::NESegmenterParameterReset(image), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSegmenter type is not the one that is expected", "hSegmenter");
	EXPECT_EQ(Biometrics::NESegmenterParameterReset(segmenter), N_OK);

	NByte quality = 0;
	NInt32 status = 0;
	// These lie just outside the accepted kinds 2, 3 and 4. The kind is refused before anything is
	// created, so attributes stays null.
	for (NInt32 kind : {1, 5})
	{
		EXPECT_EQ(NESegmenterSegment(segmenter, image, kind, attributes.out(), &quality, &status, nullptr), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "resultImageKind is invalid", "resultImageKind");
		EXPECT_EQ(attributes.get(), nullptr);
	}
	// The status pointer is required. The attribute and result pointers may be null, as the last
	// calls of the next test show.
	EXPECT_EQ(NESegmenterSegment(segmenter, image, 2, attributes.out(), &quality, nullptr, result.out()),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pStatus is NULL", "pStatus");
	KitTest::OwnedHandle wide;
	ASSERT_EQ(NImageCreate(npfGrayscale, 70000, 10, 0, 0, wide.out()), N_OK);
	EXPECT_EQ(NESegmenterSegment(segmenter, wide, 2, attributes.out(), &quality, &status, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX", nullptr);
	// Nothing to find: status 2 and nothing handed out.
	status = 0;
	// An image without an iris is not an error: the call returns N_OK, and callers must check the
	// status before using the handles.
	ASSERT_EQ(NESegmenterSegment(segmenter, image, 2, attributes.out(), &quality, &status, result.out()), N_OK);
	EXPECT_EQ(status, 2);
	EXPECT_EQ(attributes.get(), nullptr);
	EXPECT_EQ(result.get(), nullptr);

	ASSERT_EQ(NESegmenterAttributesCreate(attributes.out()), N_OK);
	for (Getter get : getters)
	{
		NByte value = 0;
		EXPECT_EQ(get(attributes, &value), N_OK);
		// In new attributes 255 marks a value not yet measured. Measured values end at 254, so the
		// two cannot be confused.
		EXPECT_EQ(value, 255);
	}
	NByte value = 0;
	// An image is a valid object of the wrong type, so the type check answers and not the null
	// check.
	EXPECT_EQ(NESegmenterAttributesGetMargin(image, &value), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hAttributes type is not the one that is expected", "hAttributes");
	EXPECT_EQ(NESegmenterAttributesGetMargin(attributes, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

TEST(IrisSegmenter, GeneratedEyes)
{
	KitTest::OwnedHandle segmenter = NewSegmenter();
	const EyeSynth::Scene scene = EyeSynth::RandomScene(4, true);
	KitTest::OwnedHandle image = MakeImage(scene.width, scene.height, EyeSynth::Render(EyeSynth::MakeEye(4), scene));
	// Starts above the highest allowed quality of 100, so an unwritten value fails.
	NByte quality = 255;
	NInt32 status = 0;
	for (NInt32 kind : {2, 3, 4})
	{
		KitTest::OwnedHandle attributes, result;
		ASSERT_EQ(NESegmenterSegment(segmenter, image, kind, attributes.out(), &quality, &status, result.out()), N_OK);
		ASSERT_EQ(status, 1);
		EXPECT_LE(quality, 100);
		for (Getter get : getters)
		{
			// Starts at the unmeasured mark, so a getter that wrote nothing would fail the limit
			// of 254.
			NByte value = 255;
			EXPECT_EQ(get(attributes, &value), N_OK);
			EXPECT_LE(value, 254);
		}
		NByte size = 0, ratio = 0, margin = 0;
		NESegmenterAttributesGetIrisSize(attributes, &size);
		NESegmenterAttributesGetPupilIrisRatio(attributes, &ratio);
		NESegmenterAttributesGetMargin(attributes, &margin);
		// The iris size is measured on the image reduced by 2.
		EXPECT_NEAR(size, scene.irisRadius / 2, 4);
		// The ratio is stored on a scale of 0 to 254: a pupil 0.4 times as wide as the iris gives
		// about 102.
		EXPECT_NEAR(ratio / 254.0, scene.pupilRadius / scene.irisRadius, 0.06);
		// The margin runs from the iris rim to the nearest side of the 640 x 480 image. With the
		// centre at 300, 230 and radius 100 it is 230 - 100 = 130.
		EXPECT_NEAR(margin, std::fmin(std::fmin(scene.irisX, 640 - scene.irisX), std::fmin(scene.irisY, 480 - scene.irisY)) - scene.irisRadius, 5);
		NUInt32 width = 0, height = 0;
		ASSERT_EQ(NImageGetWidth(result, &width), N_OK);
		ASSERT_EQ(NImageGetHeight(result, &height), N_OK);
		if (kind == 2)
		{
			// Kind 2 is the fixed canvas, whose size does not depend on the iris.
			EXPECT_EQ(width, 640u);
			EXPECT_EQ(height, 480u);
		}
		else
		{
			// The other kinds are cropped to the iris with margins of 0.6 and 0.2 radii: a radius
			// of 100 gives about 321 x 241. The tolerance of 8 allows for error in the measured
			// radius, which counts more than twice here.
			EXPECT_NEAR(width, 2 * (1.6 * scene.irisRadius) + 1, 8);
			EXPECT_NEAR(height, 2 * (1.2 * scene.irisRadius) + 1, 8);
		}
	}
	// A threshold above the quality reports 0.
	const NByte above = static_cast<NByte>(quality + 1);
	ASSERT_EQ(NObjectSetParameterA(segmenter, 20001, nptUInt8, &above, 1), N_OK);
	NByte reported = 255;
	// Attributes and result are not wanted here, so both pointers are null. The status stays 1, as
	// a low quality does not make the segmentation fail.
	ASSERT_EQ(NESegmenterSegment(segmenter, image, 2, nullptr, &reported, &status, nullptr), N_OK);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(reported, 0);
	const NByte none = 0;
	// Threshold 0 lets every quality through, which shows that the 0 above came from the threshold
	// and not from the measurement.
	ASSERT_EQ(NObjectSetParameterA(segmenter, 20001, nptUInt8, &none, 1), N_OK);
	ASSERT_EQ(NESegmenterSegment(segmenter, image, 2, nullptr, &reported, &status, nullptr), N_OK);
	EXPECT_EQ(reported, quality);
}

TEST(IrisSegmenter, QualityAndInterlace)
{
	std::mt19937 random(11);
	std::uniform_real_distribution<float> values(-2, 2);
	std::string lines;
	std::vector<int> ours;
	for (int row = 0; row < 20; ++row)
	{
		float x[12];
		// Rows alternate between small and full-size inputs, so the weighted sum is tested at very
		// different magnitudes.
		for (int i = 0; i < 11; ++i) x[i] = values(random) * (row % 2 ? 1 : 0.05f);
		// The last input is the constant 1. Products with it supply the linear terms, and its own
		// square supplies the constant term.
		x[11] = 1;
		ours.push_back(Biometrics::IrisSegmenterQuality(x));
		for (float v : x)
		{
			char text[32];
			// Nine significant digits are enough to restore a 32-bit float exactly, so both sides
			// start from the same inputs.
			snprintf(text, sizeof text, "%.9g ", v);
			lines += text;
		}
		lines += "\n";
	}
	// A quadratic form over the 12 inputs: each pair with i <= j has one weight, 12 * 13 / 2 = 78
	// in all, taken in loop order. The sum is scaled so that 429 gives 50 and 644 gives 75, then
	// cut to a whole number and limited to 0..100. Adding in 32-bit floats in this order matters,
	// since a rounding difference could change the whole number.
	const KitTest::PythonOutput reference = KitTest::RunPython(R"(
import math, sys
import numpy as np
c = np.array([-1005.78571, 201.26828, 1735.56702, -2028.72864, 727.177307, -743.833557, 1.81421697, -4.1094532,
 -3.06275892, 22.6782227, 165.580551, 253.418457, -533.257874, -433.573914, 476.104919, 229.069153, 469.875793,
 1.77806306, 8.61616898, 30.7132053, -171.873795, -145.491058, 1521.42334, -34904.1289, 5841.36768, 27254.2715,
 -8119.43408, 8.54344177, 13.3462687, 1435.62109, 1380.7168, 515.832092, -5471.15479, -6015.12695, 9130.8457,
 -2148.69824, 0.953455985, 0.930033982, -241.617096, 176.755508, 750.864868, -4639.54639, -10843.668, 3486.92896,
 -0.715888977, -6.46633387, -223.267563, -530.369019, -675.142822, 5313.13086, -1815.2417, -1.07990098, 1.96208799,
 -52.9845848, 139.391647, 170.860947, 192.301666, -0.0475470014, -0.0165030006, 0.111353002, 1.41115999,
 -0.209313005, 6.76412296, -0.0128610004, 0.740438998, 0.302314997, 0.385031015, -3.51601696, 10.0753202, 30.382988,
 -30.5007381, 60.2326546, -21.9510002, -0.772482991, -11.0147228, -27.5339088, 266.760742, -1141.23083],
 dtype=np.float32)
for line in sys.stdin.read().split("\n"):
    if not line.strip(): continue
    x = np.array([float(v) for v in line.split()], dtype=np.float32)
    Q, n = np.float32(0), 0
    for i in range(12):
        for j in range(i, 12):
            Q = np.float32(Q + c[n] * x[i] * x[j]); n += 1
    q = math.trunc((float(Q) - 429) * 25 / 215 + 50)
    print(min(max(q, 0), 100))
)",
		{lines});
	ASSERT_TRUE(reference.succeeded);
	ASSERT_EQ(reference.lines.size(), ours.size());
	// Compared as text and without tolerance, since both sides are whole numbers.
	for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(std::to_string(ours[i]), reference.lines[i]) << i;

	EXPECT_EQ(Biometrics::IrisMeasureByte(-3), 0);
	// NaN fails every ordered comparison, so a plain range limit could let it through to the
	// conversion.
	EXPECT_EQ(Biometrics::IrisMeasureByte(std::nan("")), 0);
	// The fraction is cut off, not rounded, and 255 is never reached.
	EXPECT_EQ(Biometrics::IrisMeasureByte(254.9), 254);
	// The limit has to apply before the conversion, because converting a floating value too large
	// for the integer type is undefined in C++.
	EXPECT_EQ(Biometrics::IrisMeasureByte(1e30), 254);

	// A progressive eye against the same eye in two fields.
	EyeSynth::Scene scene = EyeSynth::RandomScene(6, false);
	// One eye serves both renderings, so the two images differ only in the interlace settings of
	// the scene.
	const EyeSynth::Eye eye = EyeSynth::MakeEye(6);
	KitTest::OwnedHandle progressive = MakeImage(scene.width, scene.height, EyeSynth::Render(eye, scene));
	// Set only after the progressive image is rendered, because the same scene object is used for
	// both.
	scene.interlaced = true;
	scene.fieldShift = 4;
	KitTest::OwnedHandle interlaced = MakeImage(scene.width, scene.height, EyeSynth::Render(eye, scene));
	NSingle calm = 0, comb = 0, small = 0;
	ASSERT_EQ(Biometrics::FaceImageInterlaceMeasure(progressive, 0, 0, 640, 480, &calm, NFalse), N_OK);
	ASSERT_EQ(Biometrics::FaceImageInterlaceMeasure(interlaced, 0, 0, 640, 480, &comb, NFalse), N_OK);
	// The same interlaced image, but only 29 rows of it: the measure is then exactly 1.
	ASSERT_EQ(Biometrics::FaceImageInterlaceMeasure(interlaced, 0, 0, 640, 29, &small, NFalse), N_OK);
	EXPECT_LT(calm, 0.5f);
	// Measured against the progressive image, so that detail present in both does not count as
	// interlace.
	EXPECT_GT(comb, calm + 0.3f);
	EXPECT_EQ(small, 1.0f);
}

}
