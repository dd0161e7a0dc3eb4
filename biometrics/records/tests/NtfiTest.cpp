// Token face images: the parameters, the geometry of the cut, where the
// eyes land in the token, the lightness stretch, and the three measures of
// a test next to a numpy reference.

#include <KitOwned.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NBiometrics.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <Ntfi.h>

#include "ntfi/NtfiInternal.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace NtfiCases
{

using KitTest::OwnedHandle;

namespace
{

// Checks with EXPECT rather than ASSERT, since GoogleTest's fatal checks can only leave a function
// returning void. After a failed creation the caller goes on with an empty handle.
OwnedHandle NewNtfi()
{
	OwnedHandle ntfi;
	EXPECT_EQ(NtfiCreate(ntfi.out()), N_OK);
	return ntfi;
}

// The getter reports the number of bytes it wrote rather than N_OK, so the expected result is
// sizeof value. T has to match typeId, because only a raw pointer and a size are passed on. A read
// that fails without writing returns zero.
template <typename T>
T Get(HNObject hObject, NUInt32 id, NInt32 typeId)
{
	T value{};
	EXPECT_EQ(NObjectGetParameterA(hObject, id, typeId, &value, sizeof value), static_cast<NInt>(sizeof value)) << id;
	return value;
}

// Hands back the raw result so that callers can check refusals as well as successes. Callers name
// T explicitly, which fixes the size sent along: a plain literal would otherwise choose its own
// type.
template <typename T>
NResult Set(HNObject hObject, NUInt32 id, NInt32 typeId, T value)
{
	return NObjectSetParameterA(hObject, id, typeId, &value, sizeof value);
}

// One byte per pixel and no padding between rows, so the width serves as the row length too. The
// vector must hold width * height bytes.
OwnedHandle GreyImage(NUInt32 width, NUInt32 height, const std::vector<NByte> &pixels)
{
	OwnedHandle image;
	EXPECT_EQ(NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0,
				  image.out()),
		N_OK);
	return image;
}

// A view that owns nothing: data is the pointer the image handed out. Take a new view whenever the
// handle receives another image, as LightnessNormalization does after its second token.
struct Pixels
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	const NByte *data = nullptr;
	// Steps by stride because rows may be longer than width. It holds only for one-byte pixels, so
	// it suits the grey tokens and not the RGB one, and it checks no bounds.
	NByte At(NUInt32 x, NUInt32 y) const { return data[y * stride + x]; }
};

Pixels PixelsOf(HNImage hImage)
{
	Pixels p;
	void *pixels = nullptr;
	EXPECT_EQ(NImageGetWidth(hImage, &p.width), N_OK);
	EXPECT_EQ(NImageGetHeight(hImage, &p.height), N_OK);
	EXPECT_EQ(NImageGetStride(hImage, &p.stride), N_OK);
	EXPECT_EQ(NImageGetPixels(hImage, &pixels), N_OK);
	p.data = static_cast<const NByte *>(pixels);
	return p;
}

// A grey face of 400 x 400 with dark discs of radius 6 at the two eyes.
std::vector<NByte> EyesImage(NPoint left, NPoint right)
{
	// The gap between 180 and 20 leaves room for resampling: the token test takes anything below
	// 60 as eye and anything above 160 as face.
	std::vector<NByte> pixels(400 * 400, 180);
	for (int y = 0; y < 400; ++y)
		for (int x = 0; x < 400; ++x)
			for (NPoint eye : {left, right})
				if (std::hypot(x - eye.X, y - eye.Y) <= 6) pixels[y * 400 + x] = 20;
	return pixels;
}

// If the test call failed, only result means something and the four measures stay 0.
struct Tested
{
	NResult result;
	double score, sharpness, background, density;
};

// Runs the test and unpacks its attributes before their handle goes out of scope. A failed call
// returns early, because there are then no attributes to query.
Tested TestToken(HNObject hNtfi, HNImage hImage)
{
	OwnedHandle attributes;
	Tested t = {};
	t.result = NtfiTestTokenFaceImage(hNtfi, hImage, attributes.out(), &t.score);
	if (N_FAILED(t.result)) return t;
	EXPECT_EQ(NtfiAttributesGetSharpness(attributes, &t.sharpness), N_OK);
	EXPECT_EQ(NtfiAttributesGetBackgroundUniformity(attributes, &t.background), N_OK);
	EXPECT_EQ(NtfiAttributesGetGrayscaleDensity(attributes, &t.density), N_OK);
	return t;
}

} // namespace

// Walks the parameters through defaults, refused values, accepted limits and a reset, then feeds
// each entry point null handles and handles of the wrong type. The messages matter as much as the
// codes, since they name the offending argument.
TEST(Ntfi, ParametersAndHandles)
{
	OwnedHandle ntfi = NewNtfi();
	EXPECT_EQ(Get<NInt32>(ntfi, 10001, nptInt32), 480);
	EXPECT_EQ(Get<NBool>(ntfi, 10002, nptBoolean), NFalse);
	EXPECT_EQ(Get<NBool>(ntfi, 29999, nptBoolean), NTrue);
	for (NUInt32 id : {20001u, 20002u, 20003u, 20004u}) EXPECT_EQ(Get<NDouble>(ntfi, id, nptDouble), 0.5);
	// Errors are negative, and only the refusal is pinned here, not its code. 239 lies one below
	// the 240 accepted further down, and 1.5 is refused for a parameter whose sibling 20004
	// accepts 0.
	EXPECT_LT(Set<NInt32>(ntfi, 10001, nptInt32, 239), 0);
	EXPECT_LT(Set<NInt32>(ntfi, 10001, nptInt32, 24001), 0);
	EXPECT_LT(Set<NDouble>(ntfi, 20003, nptDouble, 1.5), 0);
	EXPECT_EQ(Set<NInt32>(ntfi, 10001, nptInt32, 240), N_OK);
	EXPECT_EQ(Set<NDouble>(ntfi, 20004, nptDouble, 0.0), N_OK);
	// Two parameters of different types were changed just above, so the reset has to bring back
	// both 480 and 0.5.
	EXPECT_EQ(NObjectResetParameters(ntfi), N_OK);
	EXPECT_EQ(Get<NInt32>(ntfi, 10001, nptInt32), 480);
	EXPECT_EQ(Get<NDouble>(ntfi, 20004, nptDouble), 0.5);

	HNObject clone = nullptr;
	EXPECT_EQ(NObjectClone(ntfi, &clone), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "The specified object does not support cloning", nullptr);
	EXPECT_EQ(NtfiCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phNtfi is NULL", "phNtfi");

	OwnedHandle image = GreyImage(400, 400, EyesImage({150, 200}, {250, 200})), token;
	EXPECT_EQ(NtfiCreateTokenFaceImage(nullptr, image, {150, 200}, {250, 200}, token.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hNtfi is NULL", "hNtfi");
	// An image is a valid handle of another type, so this must fail with the type message rather
	// than the null one.
	EXPECT_EQ(NtfiCreateTokenFaceImage(image, image, {150, 200}, {250, 200}, token.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hNtfi type is not the one that is expected", "hNtfi");
	double score = 0;
	EXPECT_EQ(NtfiTestTokenFaceImage(ntfi, image, nullptr, &score), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phNtfiAttributes is NULL", "phNtfiAttributes");
	OwnedHandle attributes;
	// With nowhere to put the score the call is refused as a whole: the attributes handle must
	// stay null, leaving the caller nothing to release.
	EXPECT_EQ(NtfiTestTokenFaceImage(ntfi, image, attributes.out(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pScore is NULL", "pScore");
	EXPECT_EQ(attributes.get(), nullptr);
	EXPECT_EQ(NtfiAttributesGetSharpness(ntfi, &score), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hAttributes type is not the one that is expected", "hAttributes");
	EXPECT_EQ(NtfiAttributesGetGrayscaleDensity(nullptr, &score), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hAttributes is NULL", "hAttributes");
}

// For level eyes at (100, 200) and (200, 200) the distance is 100. The cut is twice that wide,
// 200, and 4/3 of the width high, 266.7 rounded to 267. Its centre lies midway between the eyes, x
// = 150, and a quarter of the distance below them, y = 225. In the sloped case the distance is
// about 100.5, giving 201 by 268.
TEST(Ntfi, Geometry)
{
	struct Case
	{
		NPoint left, right;
		NInt32 x, y, width, height;
		double distance;
	};
	for (const Case &c : {Case{{100, 200}, {200, 200}, 150, 225, 200, 267, 100},
			 Case{{100, 200}, {200, 210}, 145, 228, 201, 268, std::sqrt(10100.0)}})
	{
		const Biometrics::NtfiGeometry g = Biometrics::NtfiTokenGeometry(c.left, c.right);
		EXPECT_EQ(g.centreX, c.x);
		EXPECT_EQ(g.centreY, c.y);
		EXPECT_EQ(g.sourceWidth, c.width);
		EXPECT_EQ(g.sourceHeight, c.height);
		// Distance and angle stay unrounded, unlike the four integers above. With y running
		// downwards the angle is positive when the right eye lies lower: atan2(10, 100), about 0.1
		// radian, in the second case.
		EXPECT_DOUBLE_EQ(g.eyeDistance, c.distance);
		EXPECT_DOUBLE_EQ(g.angle, std::atan2(c.right.Y - c.left.Y, c.right.X - c.left.X));
	}
}

// With level eyes 100 apart the cut is 200 wide, so a 480 wide token enlarges it 2.4 times. The
// eyes lie 25 above the centre of the cut, which becomes 60 rows above the middle row 320, hence
// row 260. They land 240 apart, in columns 120 and 360.
TEST(Ntfi, TokensPutTheEyesInPlace)
{
	OwnedHandle ntfi = NewNtfi();
	// Level eyes and eyes on a slope: both end on one row, half the token
	// width apart.
	for (const auto &eyes : {std::pair<NPoint, NPoint>{{150, 200}, {250, 200}}, {{150, 180}, {240, 230}}})
	{
		OwnedHandle image = GreyImage(400, 400, EyesImage(eyes.first, eyes.second)), token;
		// The two resolutions differ so that a token giving the horizontal value as its vertical
		// one would show up below.
		ASSERT_EQ(NImageSetHorzResolution(image, 300), N_OK);
		ASSERT_EQ(NImageSetVertResolution(image, 250), N_OK);
		ASSERT_EQ(NtfiCreateTokenFaceImage(ntfi, image, eyes.first, eyes.second, token.out()), N_OK);
		NPixelFormat format = 0;
		ASSERT_EQ(NImageGetPixelFormat(token, &format), N_OK);
		EXPECT_EQ(format, npfGrayscale);
		NFloat resolution = 0;
		ASSERT_EQ(NImageGetVertResolution(token, &resolution), N_OK);
		EXPECT_EQ(resolution, 250);
		const Pixels p = PixelsOf(token);
		ASSERT_EQ(p.width, 480u);
		ASSERT_EQ(p.height, 640u);
		// Level eyes lie W / 8 above the middle row; on a slope the centre
		// of the cut moves along the slope, and the eyes still share a row.
		const NInt32 row = eyes.first.Y == eyes.second.Y ? 260 : 271, left = eyes.first.Y == eyes.second.Y ? 120 : 160;
		// The discs of radius 6 grow to about 14 pixels in the token. Probes 40 rows away and
		// midway between the eyes therefore hit plain face, which pins the eyes to this row and
		// not merely near it.
		EXPECT_LT(p.At(left, row), 60);
		EXPECT_LT(p.At(left + 240, row), 60);
		EXPECT_GT(p.At(left + 120, row), 160);
		EXPECT_GT(p.At(left, row + 40), 160);
		EXPECT_GT(p.At(left, row - 40), 160);
	}

	// A colour photograph gives a colour token.
	OwnedHandle grey = GreyImage(400, 400, EyesImage({150, 200}, {250, 200})), colour, token;
	// Converted from the grey picture, so only the pixel format differs from the level case above.
	ASSERT_EQ(NImageCreateFromImage(npfRgb, 0, grey, 0, colour.out()), N_OK);
	// Only the width is set; the height follows at 4/3 of it, 320 here as 640 was for 480.
	ASSERT_EQ(Set<NInt32>(ntfi, 10001, nptInt32, 240), N_OK);
	ASSERT_EQ(NtfiCreateTokenFaceImage(ntfi, colour, {150, 200}, {250, 200}, token.out()), N_OK);
	NPixelFormat format = 0;
	ASSERT_EQ(NImageGetPixelFormat(token, &format), N_OK);
	EXPECT_EQ(format, npfRgb);
	NUInt32 width = 0, height = 0;
	ASSERT_EQ(NImageGetWidth(token, &width), N_OK);
	ASSERT_EQ(NImageGetHeight(token, &height), N_OK);
	EXPECT_EQ(width, 240u);
	EXPECT_EQ(height, 320u);
}

TEST(Ntfi, EyesOutOfRange)
{
	OwnedHandle ntfi = NewNtfi();
	OwnedHandle image = GreyImage(400, 300, std::vector<NByte>(400 * 300, 100)), token;
	struct Case
	{
		NPoint left, right;
		NResult code;
		const char *message, *param;
	};
	// The image is 400 by 300, so x = 400 and y = 300 are the first positions outside. In the
	// first case both eyes are outside and the message names the left one. The last case has both
	// eyes inside but coincident, which leaves no distance or angle to cut by, and gets a
	// different code.
	for (const Case &c : {Case{{400, 10}, {410, 10}, N_E_ARGUMENT_OUT_OF_RANGE, "leftEye is out of range", "leftEye"},
			 Case{{10, -1}, {20, 10}, N_E_ARGUMENT_OUT_OF_RANGE, "leftEye is out of range", "leftEye"},
			 Case{{10, 10}, {20, 300}, N_E_ARGUMENT_OUT_OF_RANGE, "rightEye is out of range", "rightEye"},
			 Case{{50, 60}, {50, 60}, N_E_ARGUMENT, "rightEye is the same point as leftEye", "rightEye"}})
	{
		EXPECT_EQ(NtfiCreateTokenFaceImage(ntfi, image, c.left, c.right, token.out()), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		// The same token handle serves every round, so a refused call must not leave an image in
		// it.
		EXPECT_EQ(token.get(), nullptr);
	}
	EXPECT_EQ(NtfiCreateTokenFaceImage(ntfi, image, {10, 10}, {20, 10}, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phTokenFaceImage is NULL", "phTokenFaceImage");
}

TEST(Ntfi, LightnessNormalization)
{
	OwnedHandle ntfi = NewNtfi();
	// Needed because this parameter is off by default, as ParametersAndHandles checks.
	ASSERT_EQ(Set<NBool>(ntfi, 10002, nptBoolean, NTrue), N_OK);
	// One lightness: nothing to stretch.
	OwnedHandle flat = GreyImage(400, 400, std::vector<NByte>(400 * 400, 90)), token;
	ASSERT_EQ(NtfiCreateTokenFaceImage(ntfi, flat, {150, 200}, {250, 200}, token.out()), N_OK);
	Pixels p = PixelsOf(token);
	// A sparse sample of 18 rows by 17 columns stands for the whole token. ASSERT stops at the
	// first wrong pixel instead of reporting hundreds.
	for (NUInt32 y = 0; y < p.height; y += 37)
		for (NUInt32 x = 0; x < p.width; x += 29) ASSERT_EQ(p.At(x, y), 90);
	// Two greys stretch to black and white.
	std::vector<NByte> pixels = EyesImage({150, 200}, {250, 200});
	// Moves the discs to 100 and the face to 150, so neither grey starts at an end of the range
	// and the 0 and 255 below can only come from the stretch.
	for (NByte &v : pixels) v = v == 20 ? 100 : 150;
	OwnedHandle two = GreyImage(400, 400, pixels);
	ASSERT_EQ(NtfiCreateTokenFaceImage(ntfi, two, {150, 200}, {250, 200}, token.out()), N_OK);
	// The token handle now holds another image, so the earlier view must not be used any more.
	p = PixelsOf(token);
	// (120, 260) is the centre of the left eye, as in TokensPutTheEyesInPlace; (240, 400) is face
	// well below both eyes.
	EXPECT_EQ(p.At(120, 260), 0);
	EXPECT_EQ(p.At(240, 400), 255);
}

// The same pixels go through the library and through a separate numpy computation. The size is
// written out again inside the script, so a change of width or height here must be made there too.
TEST(Ntfi, MeasuresAgainstNumpy)
{
	// Noise over a ramp, 60 x 80, measured raw.
	const NUInt32 width = 60, height = 80;
	std::vector<NByte> pixels(width * height);
	// The C++ standard fixes the output of mt19937 for a given seed, so a failure can be repeated
	// on any platform.
	std::mt19937 random(7);
	for (NUInt32 i = 0; i < pixels.size(); ++i)
		pixels[i] = static_cast<NByte>(std::min<NUInt32>(255, (i % width) * 2 + random() % 60));
	OwnedHandle ntfi = NewNtfi(), image = GreyImage(width, height, pixels);
	ASSERT_EQ(Set<NBool>(ntfi, 29999, nptBoolean, NFalse), N_OK);
	ASSERT_EQ(Set<NDouble>(ntfi, 20001, nptDouble, 0.0), N_OK);
	const Tested t = TestToken(ntfi, image);
	ASSERT_EQ(t.result, N_OK);
	// All pixels go into one line of hex digits, because the script takes its input with a single
	// input() call.
	std::string hex;
	char two[3];
	for (NByte v : pixels)
	{
		snprintf(two, sizeof two, "%02x", v);
		hex += two;
	}
	// The 60 by 80 size makes the window edges fall on halves, which tests the rounding: 5 * 60 /
	// 24 = 12.5 becomes 13, and 7 * 80 / 32 = 17.5 becomes 18. The background loop indexes the
	// flat buffer, so taps at a row's end run on into the neighbouring row, and only taps outside
	// the whole buffer are dropped from both sum and count.
	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import numpy as np
w, h = 60, 80
a = np.frombuffer(bytes.fromhex(input()), dtype=np.uint8).reshape(h, w).astype(np.float64)
r = lambda v: int(v + 0.5)
x0, x1, y0, y1 = r(5 * w / 24), r(19 * w / 24), r(7 * h / 32), r(25 * h / 32)
sx0, sx1, sy0, sy1 = max(x0, 1), min(x1, w - 1), max(y0, 1), min(y1, h - 1)
box = sum(a[sy0 + j:sy1 + j, sx0 + i:sx1 + i] for j in (-1, 0, 1) for i in (-1, 0, 1))
sharp = np.mean(np.abs(a[sy0:sy1, sx0:sx1] - box / 9))
flat = a.ravel()
gx = np.array([[1, 0, -1], [2, 0, -2], [1, 0, -1]])
gy = np.array([[1, 2, 1], [0, 0, 0], [-1, -2, -1]])
bx0, bx1, by0, by1 = r(23 * w / 240), r(215 * w / 240), r(23 * h / 320), r(263 * h / 320)
total, count = 0.0, 0
for y in range(min(by1, h)):
    for x in range(w):
        if not (x <= bx0 or x >= bx1 or y <= by0):
            continue
        sx = sy = n = 0
        for j in (-1, 0, 1):
            for i in (-1, 0, 1):
                k = y * w + x + j * w + i
                if 0 <= k < w * h:
                    sx += gx[j + 1][i + 1] * flat[k]
                    sy += gy[j + 1][i + 1] * flat[k]
                    n += 1
        total += (abs(sy / n) + abs(sx / n)) / 2
        count += 1
background = max(0.0, 6 - total / count)
density = len(np.unique(a[y0:y1, x0:x1]))
print(repr(sharp), repr(background), density)
)",
		{hex});
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 1u);
	double sharpness = 0, background = 0, density = 0;
	ASSERT_EQ(sscanf(output.lines[0].c_str(), "%lf %lf %lf", &sharpness, &background, &density), 3);
	// Sums of doubles may be added in another order, so sharpness and background get a tolerance.
	// Density counts distinct grey values and has to match exactly.
	EXPECT_NEAR(t.sharpness, sharpness, 1e-9);
	EXPECT_NEAR(t.background, background, 1e-9);
	EXPECT_EQ(t.density, density);
	// In raw mode the score is the plain mean of the three measures.
	EXPECT_NEAR(t.score, (sharpness + background + density) / 3, 1e-9);
}

TEST(Ntfi, ScoresAndFailedTests)
{
	OwnedHandle ntfi = NewNtfi();
	// One grey level: density score 0 fails the test, the attributes are
	// still handed out.
	OwnedHandle flat = GreyImage(120, 160, std::vector<NByte>(120 * 160, 128));
	Tested t = TestToken(ntfi, flat);
	ASSERT_EQ(t.result, N_OK);
	EXPECT_EQ(t.density, 0);
	EXPECT_EQ(t.score, 0);
	ASSERT_EQ(Set<NBool>(ntfi, 29999, nptBoolean, NFalse), N_OK);
	t = TestToken(ntfi, flat);
	// Raw measures now: a single grey counts as 1, and each pixel equals the mean of its box, so
	// sharpness is 0.
	EXPECT_EQ(t.density, 1);
	EXPECT_EQ(t.sharpness, 0);
	// Only the taps cut off at the buffer's ends see an edge.
	EXPECT_GT(t.background, 4);
	EXPECT_LT(t.background, 6);
	EXPECT_DOUBLE_EQ(t.score, (t.background + 1) / 3);

	// An image too small for any window measures 0.
	OwnedHandle tiny = GreyImage(1, 1, {50});
	t = TestToken(ntfi, tiny);
	ASSERT_EQ(t.result, N_OK);
	EXPECT_EQ(t.sharpness, 0);

	// The score curve: mu maps to one half, mu +- 2 sigma to 0 and 1.
	const double lambda = 0.3589, mu = 0.4394, sigma = 0.5553;
	// Inverse of the power transform (v^lambda - 1) / lambda: it yields the raw value whose
	// transformed value is z, so the expected scores can be stated in units of sigma.
	auto raw = [&](double z) { return std::pow(z * lambda + 1, 1 / lambda); };
	EXPECT_NEAR(Biometrics::NtfiScore(raw(mu), lambda, mu, sigma), 0.5, 1e-12);
	EXPECT_NEAR(Biometrics::NtfiScore(raw(mu + sigma), lambda, mu, sigma), 0.75, 1e-12);
	// The straight line would give 1.25 at three sigma, so this checks the cap at 1. A raw 0
	// transforms to -1 / lambda, about -2.79, far below mu - 2 sigma = -0.67, and is held at 0.
	// Both are exact because they are limits, not computed values.
	EXPECT_EQ(Biometrics::NtfiScore(raw(mu + 3 * sigma), lambda, mu, sigma), 1);
	EXPECT_EQ(Biometrics::NtfiScore(0, lambda, mu, sigma), 0);
}

}
