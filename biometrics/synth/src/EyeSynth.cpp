/*
 * Draws grey eye images by computing the shade of each pixel from the scene's geometry, then
 * blurring the picture and adding noise. MakeEye supplies grey levels and a normalised texture,
 * RandomScene and Impression fill in geometry only, and Render brings the two together through
 * Shade. Each of the four seeds its own generator, so a result depends on nothing but the
 * arguments. The order of the random draws is part of the output: an added or moved draw changes
 * every value drawn after it.
 */
#include "EyeSynth.h"

#include "SynthRandom.h"

#include <algorithm>
#include <cmath>

namespace EyeSynth
{

namespace
{

using FingerSynth::Random;

// Box blur of a ring of n values (wrapping) or a line (clamped), repeated.
void BoxBlur(std::vector<float> &values, int count, int stride, int radius, bool wrap)
{
	// The values are copied out first, so the sums read the old ones while the results are written
	// in place.
	std::vector<float> line(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i) line[i] = values[static_cast<size_t>(i) * stride];
	for (int i = 0; i < count; ++i)
	{
		float sum = 0;
		for (int k = -radius; k <= radius; ++k)
		{
			int j = i + k;
			// The remainder of a negative index is negative, hence the second one: -2 in a ring of
			// 360 gives 358. Clamping repeats the end value instead, so the divisor 2 * radius + 1
			// holds in both cases.
			j = wrap ? (j % count + count) % count : std::clamp(j, 0, count - 1);
			sum += line[j];
		}
		values[static_cast<size_t>(i) * stride] = sum / static_cast<float>(2 * radius + 1);
	}
}

double Clamp01(double v)
{
	return v < 0 ? 0 : v > 1 ? 1 : v;
}

double TextureAt(const Eye &eye, double angleDegrees, double rho)
{
	const int A = eye.textureAngles, R = eye.textureRadii;
	// Angles of any size are folded into one turn; -90 degrees becomes column 270 of 360.
	double a = std::fmod(angleDegrees / 360.0 * A, A);
	if (a < 0) a += A;
	const double r = Clamp01(rho) * (R - 1);
	// A tiny negative remainder plus A can round to A itself, which the remainder here turns into
	// column 0.
	const int a0 = static_cast<int>(a) % A, a1 = (a0 + 1) % A;
	// Stopping at R - 2 keeps r1 inside the texture. At rho = 1 with 48 rows, r is 47, r0 is 46
	// and fr is 1, which reads the last row exactly.
	const int r0 = std::min(static_cast<int>(r), R - 2), r1 = r0 + 1;
	const double fa = a - std::floor(a), fr = r - r0;
	auto at = [&](int ri, int ai) { return static_cast<double>(eye.texture[static_cast<size_t>(ri) * A + ai]); };
	const double top = at(r0, a0) + (at(r0, a1) - at(r0, a0)) * fa;
	const double bottom = at(r1, a0) + (at(r1, a1) - at(r1, a0)) * fa;
	return top + (bottom - top) * fr;
}

// The distance from the pupil centre to the iris boundary along the unit
// direction (ux, uy), in the eye's round coordinates.
double IrisReach(double ox, double oy, double radius, double ux, double uy)
{
	// |o + t u| = radius, o the pupil centre relative to the iris centre.
	const double b = ox * ux + oy * uy, c = ox * ox + oy * oy - radius * radius;
	// The larger root of t * t + 2 * b * t + c = 0. With the pupil centre inside the iris c is
	// negative, so this root is the positive one. A pupil 3 pixels right of the iris centre and a
	// radius of 80 give b = 3, c = -6391 and a reach of 77 to the right.
	return -b + std::sqrt(std::max(0.0, b * b - c));
}

struct Lash
{
	double x0, y0, x1, y1;
};

double SegmentDistance(double x, double y, const Lash &l)
{
	const double vx = l.x1 - l.x0, vy = l.y1 - l.y0;
	// Clamping t makes points beyond an end measure to that end. The segment must not have zero
	// length, or this divides by zero; Render's lashes are at least 12 long.
	const double t = Clamp01(((x - l.x0) * vx + (y - l.y0) * vy) / (vx * vx + vy * vy));
	return std::hypot(x - (l.x0 + t * vx), y - (l.y0 + t * vy));
}

double UpperLidY(const Scene &s, double x)
{
	const double dx = (x - s.irisX) / (s.irisRadius * 3);
	// A parabola with y downwards: highest at irisX, and two iris radii lower at three iris radii
	// to either side.
	return s.irisY - s.upperLid * s.irisRadius + dx * dx * s.irisRadius * 2;
}

double LowerLidY(const Scene &s, double x)
{
	const double dx = (x - s.irisX) / (s.irisRadius * 3);
	return s.irisY + s.lowerLid * s.irisRadius - dx * dx * s.irisRadius * 1.5;
}

// Paints from back to front: sclera, iris, pupil, highlights, lids, lashes. Each layer blends over
// the value so far by its cover, so the order decides what hides what.
double Shade(const Eye &eye, const Scene &s, const std::vector<Lash> &lashes, double x, double y)
{
	// Dividing by the aspect turns both ellipses into circles, so plain distances can be used
	// below.
	const double px = x - s.pupilX, py = (y - s.pupilY) / s.aspect;
	const double ix = x - s.irisX, iy = (y - s.irisY) / s.aspect;
	const double pupilDistance = std::hypot(px, py), irisDistance = std::hypot(ix, iy);
	double value = eye.scleraGrey;
	// The edge is one pixel wide: for a radius of 80 the cover is 1 at 79.5, 0.5 at 80 and 0 at
	// 80.5.
	const double irisCover = Clamp01(0.5 - (irisDistance - s.irisRadius));
	if (irisCover > 0)
	{
		const double d = pupilDistance > 1e-9 ? pupilDistance : 1e-9;
		const double ux = px / d, uy = py / d;
		const double reach = IrisReach(s.pupilX - s.irisX, (s.pupilY - s.irisY) / s.aspect, s.irisRadius, ux, uy);
		// 0 at the pupil's edge and 1 at the iris edge along this ray: with radius 30 and reach
		// 77, a distance of 53.5 gives 0.5.
		const double rho = (pupilDistance - s.pupilRadius) / std::max(1.0, reach - s.pupilRadius);
		// The sign of uy flips because image rows run downwards while texture angles run
		// counter-clockwise.
		const double angle = std::atan2(-uy, ux) * 180.0 / M_PI - s.rotationDegrees;
		// A darker collarette near the pupil and a darker limbus at the rim.
		const double shading = -10 * std::exp(-rho * 8) - 12 * Clamp01((rho - 0.85) / 0.15);
		const double iris = eye.irisGrey + eye.textureContrast * TextureAt(eye, angle, rho) + shading;
		value += (iris - value) * irisCover;
	}
	// Inside the pupil rho is negative and the collarette term grows large; full cover here
	// replaces it.
	value += (eye.pupilGrey - value) * Clamp01(0.5 - (pupilDistance - s.pupilRadius));
	for (const Highlight &h : s.highlights)
		value += (250 - value) * Clamp01(0.5 - (std::hypot(x - h.x, y - h.y) - h.size / 2));
	if (s.upperLid > 0) value += (eye.skinGrey - value) * Clamp01(0.5 + (UpperLidY(s, x) - y));
	if (s.lowerLid > 0) value += (eye.skinGrey - value) * Clamp01(0.5 + (y - LowerLidY(s, x)));
	for (const Lash &l : lashes) value += (35 - value) * Clamp01(1.2 - SegmentDistance(x, y, l));
	return value;
}

void GaussianBlur(std::vector<double> &image, int width, int height, double sigma)
{
	if (sigma <= 0) return;
	const int radius = static_cast<int>(std::ceil(3 * sigma));
	std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
	double total = 0;
	for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
	// Weights that add up to 1 keep flat areas at their grey level, also at the borders, where the
	// edge pixel is repeated.
	for (double &k : kernel) k /= total;
	std::vector<double> tmp(image.size());
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			double sum = 0;
			for (int k = -radius; k <= radius; ++k)
				sum += kernel[k + radius] * image[static_cast<size_t>(y) * width + std::clamp(x + k, 0, width - 1)];
			tmp[static_cast<size_t>(y) * width + x] = sum;
		}
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			double sum = 0;
			for (int k = -radius; k <= radius; ++k)
				sum += kernel[k + radius] * tmp[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * width + x];
			image[static_cast<size_t>(y) * width + x] = sum;
		}
}

} // namespace

Eye MakeEye(uint64_t seed)
{
	Random random(seed * 0x2545F4914F6CDD1Dull + 17);
	Eye eye;
	eye.pupilGrey = random.Uniform(18, 35);
	eye.irisGrey = random.Uniform(95, 125);
	eye.scleraGrey = random.Uniform(180, 200);
	eye.skinGrey = random.Uniform(140, 165);
	const int A = eye.textureAngles, R = eye.textureRadii;
	eye.texture.resize(static_cast<size_t>(A) * R);
	for (float &v : eye.texture) v = static_cast<float>(random.Gauss());
	for (int pass = 0; pass < 3; ++pass)
	{
		for (int r = 0; r < R; ++r) BoxBlur(eye.texture, A, 1, 2, true);
		for (int a = 0; a < A; ++a) BoxBlur(eye.texture, R, A, 1, false);
	}
	double sum = 0, squares = 0;
	for (float v : eye.texture) sum += v, squares += static_cast<double>(v) * v;
	const double mean = sum / eye.texture.size();
	// Dividing by the deviation lets textureContrast count in grey levels; the lower bound avoids
	// a division by zero for a flat texture.
	const double deviation = std::sqrt(std::max(1e-12, squares / eye.texture.size() - mean * mean));
	for (float &v : eye.texture) v = static_cast<float>((v - mean) / deviation);
	return eye;
}

std::vector<uint8_t> Render(const Eye &eye, const Scene &scene)
{
	const int width = scene.width, height = scene.height;
	// Lashes and pixel noise share this generator, lashes first, so another number of lashes also
	// changes the noise.
	Random random(scene.noiseSeed * 0x9E3779B97F4A7C15ull + 5);
	std::vector<Lash> lashes;
	for (int i = 0; i < scene.lashes && scene.upperLid > 0; ++i)
	{
		const double x0 = scene.irisX + random.Uniform(-1.6, 1.6) * scene.irisRadius;
		const double y0 = UpperLidY(scene, x0);
		const double length = random.Uniform(12, 30), lean = random.Uniform(-0.5, 0.5);
		lashes.push_back({x0, y0, x0 + lean * length, y0 + length * 0.8});
	}
	std::vector<double> image(static_cast<size_t>(width) * height);
	for (int y = 0; y < height; ++y)
	{
		Scene field = scene;
		// Sampling at x - shift moves the whole scene of the odd rows to the right, lids and
		// highlights included.
		const double shift = scene.interlaced && (y % 2 == 1) ? scene.fieldShift : 0;
		for (int x = 0; x < width; ++x)
			image[static_cast<size_t>(y) * width + x] = Shade(eye, field, lashes, x - shift, y);
	}
	// The blur comes before the noise, which therefore stays independent from pixel to pixel.
	GaussianBlur(image, width, height, scene.blurSigma);
	std::vector<uint8_t> pixels(image.size());
	for (size_t i = 0; i < image.size(); ++i)
	{
		const double v = image[i] + (scene.noiseSigma > 0 ? scene.noiseSigma * random.Gauss() : 0);
		pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
	}
	return pixels;
}

Scene RandomScene(uint64_t seed, bool clutter)
{
	Random random(seed * 0xD1B54A32D192ED03ull + 3);
	Scene s;
	s.irisRadius = random.Uniform(88, 118);
	s.pupilRadius = random.Uniform(24, 44);
	s.irisX = random.Uniform(250, 390);
	s.irisY = random.Uniform(200, 280);
	const double offset = random.Uniform(0, 4), direction = random.Uniform(0, 2 * M_PI);
	s.pupilX = s.irisX + offset * std::cos(direction);
	s.pupilY = s.irisY + offset * std::sin(direction);
	s.rotationDegrees = random.Uniform(0, 360);
	s.noiseSeed = seed;
	// Leaving before the clutter draws gives one seed the same eye position with and without
	// clutter.
	if (!clutter) return s;
	// Lids over the top and bottom of the iris, clear of the sides.
	s.upperLid = random.Uniform(0.92, 1.0);
	s.lowerLid = random.Uniform(0.92, 1.05);
	s.lashes = static_cast<int>(random.Uniform(5, 20));
	const int count = 1 + static_cast<int>(random.Uniform(0, 2));
	for (int i = 0; i < count; ++i)
	{
		const double size = random.Uniform(0, 1) < 0.5 ? 10 : 20;
		// Keeps a highlight 3 pixels clear of the pupil's edge: radius 24 and size 20 allow an
		// offset of up to 11.
		const double a = random.Uniform(0, 2 * M_PI), r = random.Uniform(0, std::max(0.0, s.pupilRadius - size / 2 - 3));
		s.highlights.push_back({s.pupilX + r * std::cos(a), s.pupilY + r * std::sin(a), size});
	}
	s.blurSigma = random.Uniform(0.5, 1.5);
	s.noiseSigma = random.Uniform(1, 5);
	return s;
}

Scene Impression(const Scene &base, uint64_t seed, double maxRotation)
{
	Random random(seed * 0x94D049BB133111EBull + 11);
	Scene s = base;
	s.rotationDegrees = base.rotationDegrees + random.Uniform(-maxRotation, maxRotation);
	s.pupilRadius = base.pupilRadius * random.Uniform(0.85, 1.15);
	// One shift for pupil, iris and highlights keeps them in place relative to each other. The
	// lids follow by themselves, being measured from the iris.
	const double dx = random.Uniform(-20, 20), dy = random.Uniform(-20, 20);
	s.pupilX += dx;
	s.pupilY += dy;
	s.irisX += dx;
	s.irisY += dy;
	for (Highlight &h : s.highlights)
	{
		h.x += dx;
		h.y += dy;
	}
	// The new seed also makes Render place the lashes afresh; only their number carries over.
	s.noiseSeed = seed;
	return s;
}

}
