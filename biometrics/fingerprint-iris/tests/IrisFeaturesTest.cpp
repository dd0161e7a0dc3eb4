// Iris contour refinement, unwrapping and the iris code on made eyes:
// rings of known grey levels, generator eyes with known circles, and the
// bits of the code under turns, masks and repeated encodings.

#include "IrisRecordMaker.h"
#include "IrisTestSupport.h"

#include <KitTest.h>

#include "features/NERecordData.h"
#include "iris/IrisCode.h"
#include "iris/IrisContour.h"
#include "iris/IrisUnwrap.h"

#include <cmath>
#include <cstring>

namespace IrisFeaturesCases
{

using namespace Biometrics;
using IrisTest::MakeImage;
using IrisTest::SquareOf;

namespace
{

constexpr NInt32 W = 256, H = 32;

// Grey pupil inside radius pupilTo, grey iris up to irisTo, sclera beyond,
// centred in a 320 x 240 image.
std::vector<uint8_t> Rings(double pupilTo, double irisTo, int pupil, int iris, int sclera)
{
	std::vector<uint8_t> pixels(320 * 240);
	for (int y = 0; y < 240; ++y)
		for (int x = 0; x < 320; ++x)
		{
			const double d = std::hypot(x - 160.0, y - 120.0);
			pixels[y * 320 + x] = static_cast<uint8_t>(d < pupilTo ? pupil : d < irisTo ? iris : sclera);
		}
	return pixels;
}

IrisContourModel CircleModel(double x, double y, double pupil, double iris)
{
	IrisContourModel model = {};
	model.values[irisCentreX] = static_cast<float>(x);
	model.values[irisCentreY] = static_cast<float>(y);
	model.values[irisInner] = static_cast<float>(pupil);
	model.values[irisOuter] = static_cast<float>(iris);
	return model;
}

struct Unwrapped
{
	std::vector<NByte> image = std::vector<NByte>(W * H);
	std::vector<NByte> mask = std::vector<NByte>(W * H);
};

// The full code's bit at cell (x, y), bit 0 odd and 1 even.
bool CodeBit(const NESubrecord &block, NInt32 x, NInt32 y, NInt32 which)
{
	const NInt32 bit = 2 * x + which;
	return (block.block.pData[y * block.width + bit / 8] & (0x80 >> (bit % 8))) != 0;
}

// Periodic in the columns, smooth enough that no filter response is an
// outlier.
std::vector<NByte> Waves(NInt32 turn = 0)
{
	std::vector<NByte> image(W * H);
	for (NInt32 y = 0; y < H; ++y)
		for (NInt32 x = 0; x < W; ++x)
		{
			const double a = 2 * M_PI * (x - turn) / W;
			image[y * W + x] = static_cast<NByte>(128 + 30 * std::sin(13 * a + y * 0.4) + 25 * std::sin(29 * a - y * 0.3) +
				20 * std::cos(7 * a + y * 0.2));
		}
	return image;
}

KitTest::OwnedHandle Encoded(std::vector<NByte> image, std::vector<NByte> mask)
{
	KitTest::OwnedHandle record;
	EXPECT_EQ(NERecordCreate(W, H, 0, record.out()), N_OK);
	EXPECT_EQ(IrisEncode(image.data(), mask.data(), W, H, record), N_OK);
	return record;
}

const NESubrecord &Block(HNERecord hRecord, NInt i)
{
	return SubrecordsOf(IrisRecordOf(hRecord))[i];
}

} // namespace

TEST(IrisUnwrap, ConstantRingFillsEveryUnmaskedCell)
{
	KitTest::OwnedHandle image = MakeImage(320, 240, Rings(25, 85, 20, 100, 200));
	const NEBoundarySquare pupil = SquareOf(160, 120, 30), iris = SquareOf(160, 120, 80);
	Unwrapped circles, contours;
	ASSERT_EQ(IrisUnwrapCircles(image, nullptr, pupil, iris, W, H, circles.image.data(), circles.mask.data()), N_OK);
	NInt32 masked = -1;
	ASSERT_EQ(IrisUnwrapContours(image, nullptr, nullptr, CircleModel(160, 120, 30, 80), W, H, contours.image.data(),
				  contours.mask.data(), nullptr, nullptr, nullptr, &masked),
		N_OK);
	EXPECT_EQ(masked, 0);
	for (const Unwrapped *u : {&circles, &contours})
		for (NInt32 i = 0; i < W * H; ++i)
		{
			EXPECT_EQ(u->mask[i], 0) << i;
			EXPECT_EQ(u->image[i], 100) << i;
		}
}

TEST(IrisUnwrap, OutsideAndMaskedSamplesAreMasked)
{
	// The iris reaches past the left edge; a mask image covers the top.
	std::vector<uint8_t> pixels = Rings(25, 200, 20, 100, 200);
	std::vector<uint8_t> cover(320 * 240, 0);
	for (int y = 0; y < 60; ++y)
		for (int x = 0; x < 320; ++x) cover[y * 320 + x] = 255;
	KitTest::OwnedHandle image = MakeImage(320, 240, pixels), mask = MakeImage(320, 240, cover);
	Unwrapped circles, contours;
	ASSERT_EQ(IrisUnwrapCircles(image, mask, SquareOf(160, 120, 30), SquareOf(160, 120, 180), W, H,
				  circles.image.data(), circles.mask.data()),
		N_OK);
	NInt32 masked = 0;
	ASSERT_EQ(IrisUnwrapContours(image, nullptr, mask, CircleModel(160, 120, 30, 180), W, H, contours.image.data(),
				  contours.mask.data(), nullptr, nullptr, nullptr, &masked),
		N_OK);
	for (const Unwrapped *u : {&circles, &contours})
	{
		NInt32 count = 0;
		for (NInt32 i = 0; i < W * H; ++i)
		{
			count += u->mask[i] == 255;
			EXPECT_EQ(u->mask[i] == 255 ? 100 : u->image[i], 100) << i;
		}
		EXPECT_GT(count, W * H / 8);
		EXPECT_LT(count, W * H * 3 / 4);
	}
	NInt32 count = 0;
	for (NByte m : contours.mask) count += m == 255;
	EXPECT_EQ(masked, count);
	// The contour columns look counter-clockwise from +x with y up: column 64
	// (straight up) is masked by the cover, column 0 (right) is clear, and
	// column 128 (left) leaves the image in its outer rows.
	EXPECT_EQ(contours.mask[20 * W + 64], 255);
	EXPECT_EQ(contours.mask[20 * W + 0], 0);
	EXPECT_EQ(contours.mask[10 * W + 128], 0);
	EXPECT_EQ(contours.mask[31 * W + 128], 255);
}

TEST(IrisUnwrap, ContrastsAndLevels)
{
	KitTest::OwnedHandle image = MakeImage(320, 240, Rings(30, 80, 20, 100, 200));
	Unwrapped u;
	NInt32 irisPupil = 0, scleraIris = 0, levels = 0, masked = 0;
	ASSERT_EQ(IrisUnwrapContours(image, image, nullptr, CircleModel(160, 120, 30, 80), W, H, u.image.data(),
				  u.mask.data(), &irisPupil, &scleraIris, &levels, &masked),
		N_OK);
	EXPECT_EQ(irisPupil, 80);
	EXPECT_EQ(scleraIris, 100);
	EXPECT_EQ(levels, 1);
}

TEST(IrisUnwrap, RefusedWidths)
{
	KitTest::OwnedHandle image = MakeImage(320, 240, Rings(25, 85, 20, 100, 200));
	std::vector<NByte> out(8 * H), mask(8 * H);
	// W = 6 has a vertical ray; an odd width would leave a column unfilled.
	EXPECT_EQ(IrisUnwrapCircles(image, nullptr, SquareOf(160, 120, 30), SquareOf(160, 120, 80), 6, H, out.data(),
				  mask.data()),
		N_E_FAILED);
	EXPECT_EQ(IrisUnwrapCircles(image, nullptr, SquareOf(160, 120, 30), SquareOf(160, 120, 80), 7, H, out.data(),
				  mask.data()),
		N_E_ARGUMENT);
	EXPECT_EQ(IrisUnwrapCircles(image, nullptr, SquareOf(160, 120, 30), SquareOf(160, 120, 80), 8, H, out.data(),
				  mask.data()),
		N_OK);
}

TEST(IrisUnwrap, StretchEnlargesTheBox)
{
	// A stretched model reaches pixels a circle of its radius would not: the
	// ring of grey 100 lies at 1.5 times the radii horizontally.
	std::vector<uint8_t> pixels(320 * 240);
	for (int y = 0; y < 240; ++y)
		for (int x = 0; x < 320; ++x)
		{
			const double d = std::hypot((x - 160.0) / 1.5, y - 120.0);
			pixels[y * 320 + x] = static_cast<uint8_t>(d < 25 ? 20 : d < 75 ? 100 : 200);
		}
	KitTest::OwnedHandle image = MakeImage(320, 240, pixels);
	IrisContourModel model = CircleModel(160, 120, 30, 70);
	model.values[irisStretchFactor] = 0.5f;
	Unwrapped u;
	NInt32 masked = 0;
	ASSERT_EQ(IrisUnwrapContours(image, nullptr, nullptr, model, W, H, u.image.data(), u.mask.data(), nullptr, nullptr,
				  nullptr, &masked),
		N_OK);
	EXPECT_EQ(masked, 0);
	NInt32 off = 0;
	for (NInt32 i = 0; i < W * H; ++i) off += u.image[i] != 100;
	// Only cells sampled directly (no pixel of their own) ignore the stretch.
	EXPECT_LT(off, W * H / 50);
}

TEST(IrisCode, ConstantEncodingsAndRecord)
{
	std::vector<NByte> flat(W * H, 90), none(W * H, 0);
	KitTest::OwnedHandle record = Encoded(flat, none);
	ASSERT_EQ(IrisRecordOf(record).subrecords.count, 2);
	const NESubrecord &full = Block(record, 0), &half = Block(record, 1);
	EXPECT_EQ(full.width, 64);
	EXPECT_EQ(full.height, 32);
	EXPECT_EQ(half.width, 16);
	EXPECT_EQ(half.height, 16);
	for (NInt32 i = 0; i < 64 * 32; ++i) EXPECT_EQ(full.block.pData[i], 0);
	for (NInt32 i = 0; i < 16 * 16; ++i) EXPECT_EQ(half.block.pData[i], 0);

	// The record's stored form holds the two blocks and reads back.
	NSizeType size = 0;
	ASSERT_EQ(NERecordSaveToMemory(record, nullptr, 0, 0, &size), N_OK);
	EXPECT_EQ(size, 2328u);
	std::vector<NByte> stored(size);
	ASSERT_EQ(NERecordSaveToMemory(record, stored.data(), size, 0, &size), N_OK);
	KitTest::OwnedHandle back;
	ASSERT_EQ(NERecordCreateFromMemory(stored.data(), size, 0, nullptr, back.out()), N_OK);
	KitTest::OwnedHandle textured = Encoded(Waves(), none);
	ASSERT_EQ(NERecordSaveToMemory(textured, stored.data(), size, 0, &size), N_OK);
	ASSERT_EQ(NERecordCreateFromMemory(stored.data(), size, 0, nullptr, back.out()), N_OK);
	for (NInt i = 0; i < 2; ++i)
	{
		const NESubrecord &a = Block(textured, i), &b = Block(back, i);
		ASSERT_EQ(a.width, b.width);
		EXPECT_EQ(memcmp(a.block.pData, b.block.pData, a.width * a.height), 0);
	}

	// Shapes the record cannot hold are refused.
	KitTest::OwnedHandle other;
	ASSERT_EQ(NERecordCreate(W, H, 0, other.out()), N_OK);
	std::vector<NByte> wide(512 * 64), wideMask(512 * 64);
	EXPECT_EQ(IrisEncode(wide.data(), wideMask.data(), 512, 32, other), N_E_ARGUMENT);
	EXPECT_EQ(IrisEncode(wide.data(), wideMask.data(), 256, 64, other), N_E_ARGUMENT);
	EXPECT_EQ(IrisRecordOf(other).subrecords.count, 0);
}

TEST(IrisCode, RepeatedAndTurnedImages)
{
	std::vector<NByte> none(W * H, 0);
	KitTest::OwnedHandle a = Encoded(Waves(), none), b = Encoded(Waves(), none);
	for (NInt i = 0; i < 2; ++i)
		EXPECT_EQ(memcmp(Block(a, i).block.pData, Block(b, i).block.pData, Block(a, i).width * Block(a, i).height), 0);

	// No outliers in this image: its mask stays clear through the filters.
	std::vector<NByte> code(2 * W * H), half(W * H / 4), mask(W * H, 0), image = Waves();
	ASSERT_EQ(IrisEncodeFilters(code.data(), W, mask.data(), H, image.data(), half.data()), N_OK);
	for (NByte m : mask) ASSERT_EQ(m, 0);
	bool some = false;
	for (NByte bit : code) some |= bit != 0;
	EXPECT_TRUE(some);

	for (NInt32 k : {1, 5, 100})
	{
		KitTest::OwnedHandle turned = Encoded(Waves(k), none);
		for (NInt32 y = 0; y < H; ++y)
			for (NInt32 x = 0; x < W; ++x)
				for (NInt32 which = 0; which < 2; ++which)
					ASSERT_EQ(CodeBit(Block(turned, 0), (x + k) % W, y, which), CodeBit(Block(a, 0), x, y, which))
						<< k << " " << x << " " << y;
	}
}

TEST(IrisCode, MaskedCellsCarryGeneratorBits)
{
	// Every cell masked: the bits are the generator's alone, seeded by the sum
	// of the row means.
	std::vector<NByte> image = Waves(), all(W * H, 255);
	NUInt32 state = 0;
	for (NInt32 y = 0; y < H; ++y)
	{
		NUInt32 sum = 0;
		for (NInt32 x = 0; x < W; ++x) sum += image[y * W + x];
		state += sum / W;
	}
	KitTest::OwnedHandle record = Encoded(image, all);
	std::vector<bool> full(2 * W * H), half(W * H / 4);
	auto draw = [&state] {
		state = state * 214013u + 2531011u;
		return ((state >> 16) & 0x7FFF) > 0x3FFF;
	};
	for (NInt32 y = 0; y < H; ++y)
		for (NInt32 x = 0; x < W; ++x)
		{
			full[2 * (y * W + x)] = draw();
			full[2 * (y * W + x) + 1] = draw();
			half[(y / 2) * (W / 2) + x / 2] = draw();
		}
	for (NInt32 y = 0; y < H; ++y)
		for (NInt32 x = 0; x < W; ++x)
		{
			ASSERT_EQ(CodeBit(Block(record, 0), x, y, 0), full[2 * (y * W + x)]);
			ASSERT_EQ(CodeBit(Block(record, 0), x, y, 1), full[2 * (y * W + x) + 1]);
		}
	const NESubrecord &small = Block(record, 1);
	for (NInt32 i = 0; i < W * H / 4; ++i)
		ASSERT_EQ((small.block.pData[i / 8] & (0x80 >> (i % 8))) != 0, half[i]) << i;
}

// Contour refinement

struct Refined
{
	NResult result;
	bool present;
	IrisContourModel model;
	NEExtractionDetails details;
};

Refined Refine(const std::vector<uint8_t> &pixels, int width, int height, const NEBoundarySquare &pupil,
	const NEBoundarySquare &iris)
{
	KitTest::OwnedHandle image = MakeImage(width, height, pixels), record;
	EXPECT_EQ(NERecordCreate(static_cast<NUInt16>(width), static_cast<NUInt16>(height), 0, record.out()), N_OK);
	NERecordData &data = IrisRecordOf(record);
	data.pupilBoundary = pupil;
	data.irisBoundary = iris;
	data.boundaryModel.present = 1;
	Refined r = {};
	r.result = IrisRefineContours(image, nullptr, &r.details, record);
	r.present = data.boundaryModel.present != 0;
	memcpy(r.model.values, data.boundaryModel.values, sizeof r.model.values);
	return r;
}

double LargestHarmonic(const IrisContourModel &model)
{
	double largest = 0;
	for (NInt32 c : {static_cast<NInt32>(irisInner), static_cast<NInt32>(irisOuter)})
		for (NInt32 k = 1; k <= 2 * irisHarmonics; ++k) largest = std::fmax(largest, std::fabs(model.values[c + k]));
	return largest;
}

TEST(IrisContour, CircularEyeStaysCircular)
{
	EyeSynth::Scene scene;
	scene.pupilRadius = 35;
	scene.irisRadius = 100;
	scene.noiseSigma = 3;
	const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(7), scene);
	// Started two pixels off.
	Refined r = Refine(pixels, 640, 480, SquareOf(322, 239, 33), SquareOf(321, 241, 102));
	ASSERT_EQ(r.result, N_OK);
	ASSERT_TRUE(r.present);
	EXPECT_LT(LargestHarmonic(r.model), 0.5);
	EXPECT_LT(std::fabs(r.model.values[irisStretchFactor]), 0.02);
	EXPECT_NEAR(r.model.values[irisCentreX], 320, 1.5);
	EXPECT_NEAR(r.model.values[irisCentreY], 240, 1.5);
	EXPECT_NEAR(r.model.values[irisInner], 35, 1.5);
	EXPECT_NEAR(r.model.values[irisOuter], 100, 2);
	EXPECT_FLOAT_EQ(r.details.radiusRatio, r.model.values[irisInner] / r.model.values[irisOuter]);
	EXPECT_FLOAT_EQ(r.details.outerMeanRadius, r.model.values[irisOuter]);
	EXPECT_EQ(r.model.values[irisCarried + 2], 480.0f);
}

TEST(IrisContour, StretchedEyeIsFound)
{
	// The generator's aspect scales both boundaries vertically: a stretch of
	// f = 0.2 along the vertical, or of 1 / 1.2 - 1 along the horizontal with
	// larger radii; the fitted shape is the same either way.
	EyeSynth::Scene scene;
	scene.pupilRadius = 35;
	scene.irisRadius = 90;
	scene.aspect = 1.2;
	scene.noiseSigma = 2;
	const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(9), scene);
	Refined r = Refine(pixels, 640, 480, SquareOf(320, 240, 38), SquareOf(320, 240, 98));
	ASSERT_EQ(r.result, N_OK);
	ASSERT_TRUE(r.present);
	// The fitted inner contour's vertical over horizontal reach.
	auto reach = [&](double t) {
		const double radius = IrisContourRadius(r.model.values + irisInner, t);
		double x, y;
		IrisStretchPoint(r.model, radius * std::cos(t), -radius * std::sin(t), &x, &y);
		return std::hypot(x, y);
	};
	const double aspect = (reach(M_PI / 2) + reach(3 * M_PI / 2)) / (reach(0) + reach(M_PI));
	EXPECT_NEAR(aspect, 1.2, 0.05);
}

TEST(IrisContour, InvalidStartsAndImages)
{
	const std::vector<uint8_t> pixels = IrisTest::PlainEye(320, 240, 30, 80);
	// 1.125 times the inner c0 reaches the outer c0: no model, no failure.
	Refined r = Refine(pixels, 320, 240, SquareOf(160, 120, 40), SquareOf(160, 120, 45));
	EXPECT_EQ(r.result, N_OK);
	EXPECT_FALSE(r.present);

	const std::vector<uint8_t> narrow(31 * 100, 100);
	r = Refine(narrow, 31, 100, SquareOf(15, 50, 5), SquareOf(15, 50, 12));
	EXPECT_EQ(r.result, N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImage is invalid", "hImage");
	EXPECT_FALSE(r.present);

	KitTest::OwnedHandle image = MakeImage(320, 240, pixels), record;
	ASSERT_EQ(NERecordCreate(320, 240, 0, record.out()), N_OK);
	EXPECT_EQ(IrisRefineContours(image, nullptr, nullptr, record), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pDetails is NULL", "pDetails");

	// A uniform image has no edge threshold.
	const std::vector<uint8_t> flat(320 * 240, 100);
	r = Refine(flat, 320, 240, SquareOf(160, 120, 30), SquareOf(160, 120, 80));
	EXPECT_EQ(r.result, N_E_FAILED);
	EXPECT_FALSE(r.present);
}

TEST(IrisContour, EyeAtTheBorderLosesItsAngles)
{
	// The eye's right side lies outside the image: those angles are disabled
	// and the rest still fit.
	EyeSynth::Scene scene;
	scene.width = 400;
	scene.height = 300;
	scene.pupilX = scene.irisX = 330;
	scene.pupilY = scene.irisY = 150;
	scene.pupilRadius = 30;
	scene.irisRadius = 85;
	const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(5), scene);
	Refined r = Refine(pixels, 400, 300, SquareOf(330, 150, 30), SquareOf(330, 150, 85));
	ASSERT_EQ(r.result, N_OK);
	ASSERT_TRUE(r.present);
	EXPECT_NEAR(r.model.values[irisInner], 30, 2);
	// Every angle of the outer contour off the image: no fit.
	scene.pupilX = scene.irisX = 385;
	const std::vector<uint8_t> off = EyeSynth::Render(EyeSynth::MakeEye(5), scene);
	r = Refine(off, 400, 300, SquareOf(385, 150, 30), SquareOf(385, 150, 500));
	EXPECT_EQ(r.result, N_OK);
	EXPECT_FALSE(r.present);
}

}
