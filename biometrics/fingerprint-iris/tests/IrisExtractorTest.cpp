// The iris extractor object: its parameters, the reduction of large images,
// the quality scale, and extraction of generated eyes with eyelids next to
// the generator's circles and OpenCV's Hough circles.

#include "IrisTestSupport.h"

#include <KitTest.h>
#include <NEExtractor.h>

#include "features/NERecordData.h"
#include "iris/IrisExtraction.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace IrisExtractorCases
{

using IrisTest::MakeImage;

namespace
{

KitTest::OwnedHandle NewExtractor()
{
	KitTest::OwnedHandle extractor;
	EXPECT_EQ(NEExtractorCreate(extractor.out()), N_OK);
	return extractor;
}

NInt32 GetInt(HNObject hObject, NUInt32 id)
{
	NInt32 value = 0;
	EXPECT_EQ(NObjectGetParameterA(hObject, id, nptInt32, &value, sizeof value), 4) << id;
	return value;
}

NResult SetInt(HNObject hObject, NUInt32 id, NInt32 value)
{
	return NObjectSetParameterA(hObject, id, nptInt32, &value, sizeof value);
}

struct Circle
{
	double x, y, r;
};

// The mean of the points and their mean distance from it.
Circle CircleOf(const NEPoint (&points)[32])
{
	Circle c = {0, 0, 0};
	for (const NEPoint &p : points)
	{
		c.x += p.X / 32.0;
		c.y += p.Y / 32.0;
	}
	for (const NEPoint &p : points) c.r += std::hypot(p.X - c.x, p.Y - c.y) / 32;
	return c;
}

bool Near(const Circle &a, double x, double y, double r)
{
	const double tolerance = std::fmin(3, 0.05 * r);
	return std::hypot(a.x - x, a.y - y) <= tolerance + 1 && std::fabs(a.r - r) <= std::fmax(3, 0.05 * r);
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
	EXPECT_EQ(SetInt(extractor, 10002, 90), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(GetInt(extractor, 10002), 20);
	EXPECT_LT(SetInt(extractor, 10002, 9), 0);
	EXPECT_EQ(SetInt(extractor, 10005, 60), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(SetInt(extractor, 10003, 30), N_OK);
	EXPECT_EQ(SetInt(extractor, 10002, 30), N_OK);
	EXPECT_EQ(SetInt(extractor, 10002, 31), N_E_ARGUMENT_OUT_OF_RANGE);
	// The default height lies below its own minimum.
	EXPECT_LT(SetInt(extractor, 10102, 32), 0);
	EXPECT_EQ(SetInt(extractor, 10102, 64), N_OK);
	KitTest::OwnedHandle other = NewExtractor();
	ASSERT_EQ(NObjectCopyParameters(other, extractor), N_OK);
	EXPECT_EQ(GetInt(other, 10003), 30);
	EXPECT_EQ(GetInt(other, 10002), 30);
	EXPECT_EQ(GetInt(other, 10102), 64);
	ASSERT_EQ(NObjectResetParameters(extractor), N_OK);
	EXPECT_EQ(GetInt(extractor, 10003), 80);
	EXPECT_EQ(GetInt(extractor, 10102), 32);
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
	for (const Case &c : {Case{480, 2, 240}, {359, 1, 359}, {360, 2, 180}, {841, 4, 210}})
	{
		std::vector<uint8_t> pixels(static_cast<size_t>(c.height) * 9);
		for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
		KitTest::OwnedHandle image = MakeImage(9, c.height, pixels);
		HNImage hReduced = nullptr;
		NInt32 factor = 0;
		ASSERT_EQ(Biometrics::NEExtractorReduceImage(image, &hReduced, &factor), N_OK);
		KitTest::OwnedHandle owned(hReduced != image.get() ? hReduced : nullptr);
		EXPECT_EQ(factor, c.factor);
		NUInt32 width = 0, height = 0;
		ASSERT_EQ(NImageGetWidth(hReduced, &width), N_OK);
		ASSERT_EQ(NImageGetHeight(hReduced, &height), N_OK);
		EXPECT_EQ(height, static_cast<NUInt32>(c.reducedHeight));
		EXPECT_EQ(width, static_cast<NUInt32>(9 / c.factor));
		if (c.factor == 2)
		{
			const Biometrics::IrisPixels p = IrisTest::PixelsOf(hReduced);
			const int sum = pixels[0] + pixels[1] + pixels[9] + pixels[10];
			EXPECT_EQ(p.At(0, 0), (4 + 2 * sum) / 8);
		}
	}
	// With the defaults and a reduction by 2 the search looks for 10..40
	// and 35..85.
	Biometrics::IrisSegmentParameters segment = IrisTest::DefaultSegment();
	Biometrics::IrisReduceSegmentLimits(segment, 2);
	EXPECT_EQ(segment.InnerBoundaryFrom, 10);
	EXPECT_EQ(segment.InnerBoundaryTo, 40);
	EXPECT_EQ(segment.OuterBoundaryFrom, 35);
	EXPECT_EQ(segment.OuterBoundaryTo, 85);

	std::vector<NByte> mask(256 * 32, 0);
	EXPECT_EQ(Biometrics::IrisQualityOf(mask.data(), mask.size()), 254);
	for (size_t i = 0; i < mask.size(); i += 2) mask[i] = 255;
	EXPECT_EQ(Biometrics::IrisQualityOf(mask.data(), mask.size()), 127);
}

TEST(IrisExtractor, GeneratedEyes)
{
	KitTest::OwnedHandle extractor = NewExtractor();
	int ours = 0, hough = 0;
	constexpr int eyes = 8;
	for (uint64_t seed = 1; seed <= eyes; ++seed)
	{
		const EyeSynth::Scene scene = EyeSynth::RandomScene(seed, true);
		const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(seed), scene);
		KitTest::OwnedHandle image = MakeImage(scene.width, scene.height, pixels), record;
		NESegmentationDetails details;
		NEExtractionStatus status = neesSegmentationFailed;
		ASSERT_EQ(NEExtractorExtract(extractor, image, nullptr, nepUnknown, &details, &status, record.out()), N_OK);
		// The limits are back after the reduced search.
		EXPECT_EQ(GetInt(extractor, 10002), 20);
		EXPECT_EQ(GetInt(extractor, 10005), 170);
		if (status != neesRecordCreated) continue;
		ASSERT_NE(record.get(), nullptr);
		EXPECT_EQ(details.OuterFound, 1);
		const Circle outer = CircleOf(details.OuterPoints);
		ours += Near(outer, scene.irisX, scene.irisY, scene.irisRadius);
		const Biometrics::NERecordData &data = Biometrics::IrisRecordOf(record);
		EXPECT_EQ(data.subrecords.count, 2);
		EXPECT_EQ(data.cbeffProductType, 0x0501);
		EXPECT_GT(data.quality, 100);
		NSizeType size = 0;
		EXPECT_EQ(NERecordSaveToMemory(record, nullptr, 0, 0, &size), N_OK);
		EXPECT_EQ(size, 2328u);

		const Biometrics::IrisPixels p = IrisTest::PixelsOf(image);
		cv::Mat view(p.height, p.width, CV_8UC1, p.pixels, p.stride), smoothed;
		cv::medianBlur(view, smoothed, 5);
		std::vector<cv::Vec3f> circles;
		cv::HoughCircles(smoothed, circles, cv::HOUGH_GRADIENT, 1, 10, 60, 20, 70, 170);
		// Where OpenCV finds the iris, so do we.
		const bool houghFound = !circles.empty() &&
			Near({circles[0][0], circles[0][1], circles[0][2]}, scene.irisX, scene.irisY, scene.irisRadius);
		EXPECT_TRUE(!houghFound || Near(outer, circles[0][0], circles[0][1], circles[0][2])) << seed;
		hough += houghFound;
	}
	RecordProperty("extractor", ours);
	RecordProperty("hough", hough);
	std::printf("outer boundary within 3 px and 5 %%: %d of %d; OpenCV Hough circles: %d\n", ours, eyes, hough);
	EXPECT_GE(ours, eyes - 1);
	EXPECT_GE(ours, hough);
}

TEST(IrisExtractor, FailuresAndRefusals)
{
	KitTest::OwnedHandle extractor = NewExtractor(), record;
	NESegmentationDetails details;
	NEExtractionStatus status = neesRecordCreated;
	// A blank image has no boundaries.
	KitTest::OwnedHandle blank = MakeImage(320, 240, std::vector<uint8_t>(320 * 240, 128));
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
	EXPECT_EQ(NEExtractorExtract(extractor, eye, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_EQ(record.get(), nullptr);

	// Images the extractor refuses.
	KitTest::OwnedHandle rgb;
	ASSERT_EQ(NImageCreate(npfRgb, 10, 10, 0, 0, rgb.out()), N_OK);
	EXPECT_EQ(NEExtractorExtract(extractor, rgb, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage has non-default min or max value", nullptr);
	KitTest::OwnedHandle wide;
	ASSERT_EQ(NImageCreate(npfGrayscale, 70000, 10, 0, 0, wide.out()), N_OK);
	EXPECT_EQ(NEExtractorExtract(extractor, wide, nullptr, nepUnknown, &details, &status, record.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX", nullptr);
}

}
