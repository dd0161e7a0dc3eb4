/*
 * Grows a ridge pattern out of noise and resamples it into distorted, partly touching prints.
 * MakeFinger passes one generator through placing the singular points, filling the orientation
 * field and growing the master, each step reading what the one before stored; the minutiae are
 * then read off the finished master. MakeImpression leaves the finger unchanged. It maps each
 * pixel back to the finger to fetch its grey, and maps the features forward with the inverse, so
 * pixels and features agree only while the two mappings match.
 */
#include "FingerSynth.h"
#include "Skeleton.h"
#include "SynthRandom.h"

#include <algorithm>
#include <cmath>

namespace FingerSynth
{

namespace
{

// Gabor kernels by orientation and period steps, (2 * radius + 1) squared.
constexpr int kernelRadius = 6;
constexpr int kernelSide = 2 * kernelRadius + 1;
// The half turn of possible orientations in steps of about 2.8 degrees.
constexpr int orientationSteps = 64;
constexpr double periodLow = 8, periodHigh = 11, periodStep = 0.25;
// Must stay (periodHigh - periodLow) / periodStep + 1, here 3 / 0.25 + 1 = 13, or GrowMaster would
// index past a period row.
constexpr int periodSteps = 13;

// Kernels lie with orientation as the outer index and period as the inner one, 169 values each.
// GrowMaster computes its offsets from the same layout.
std::vector<float> KernelBank()
{
	std::vector<float> bank(static_cast<size_t>(orientationSteps) * periodSteps * kernelSide * kernelSide);
	float *kernel = bank.data();
	for (int o = 0; o < orientationSteps; ++o)
	{
		const double theta = o * M_PI / orientationSteps;
		for (int p = 0; p < periodSteps; ++p, kernel += kernelSide * kernelSide)
		{
			const double period = periodLow + p * periodStep, sigma = 0.45 * period;
			double sum = 0;
			for (int v = -kernelRadius; v <= kernelRadius; ++v)
			{
				for (int u = -kernelRadius; u <= kernelRadius; ++u)
				{
					// The wave runs across the ridges, along the normal.
					const double across = -u * std::sin(theta) + v * std::cos(theta);
					const double value = std::exp(-(u * u + v * v) / (2 * sigma * sigma)) * std::cos(2 * M_PI * across / period);
					kernel[(v + kernelRadius) * kernelSide + u + kernelRadius] = static_cast<float>(value);
					sum += value;
				}
			}
			// Taking off the mean makes the weights add up to zero, so an even area gives no
			// response and the pattern cannot drift towards all ridge or all valley.
			const float mean = static_cast<float>(sum / (kernelSide * kernelSide));
			for (int i = 0; i < kernelSide * kernelSide; ++i) kernel[i] -= mean;
		}
	}
	return bank;
}

// Orientations have no sense of direction, so they repeat after pi: -0.5 becomes about 2.64.
double Wrap(double angle)
{
	angle = std::fmod(angle, M_PI);
	return angle < 0 ? angle + M_PI : angle;
}

// A smooth field of a few long waves, amplitude at most the sum of theirs.
struct Waves
{
	double amplitude[3], fx[3], fy[3], phase[3];
	Waves(Random &random, double total, double longest)
	{
		for (int k = 0; k < 3; ++k)
		{
			// Each amplitude is at most a third of the total, so the three waves together never
			// exceed it. Callers rely on this bound for the period and the distortion.
			amplitude[k] = total / 3 * random.Uniform(0.5, 1.0);
			const double angle = random.Uniform(0, 2 * M_PI), length = random.Uniform(0.5, 1.0) * longest;
			fx[k] = std::cos(angle) / length;
			fy[k] = std::sin(angle) / length;
			phase[k] = random.Uniform(0, 2 * M_PI);
		}
	}
	double At(double x, double y) const
	{
		double value = 0;
		for (int k = 0; k < 3; ++k) value += amplitude[k] * std::sin(2 * M_PI * (fx[k] * x + fy[k] * y) + phase[k]);
		return value;
	}
};

void PlaceSingularPoints(Finger &finger, Random &random)
{
	// The positions below are in units of the ellipse radii from its centre, y downwards, so -0.25
	// lies above the centre.
	const double w = finger.radiusX, h = finger.radiusY, cx = finger.centerX, cy = finger.centerY;
	auto add = [&](double x, double y, bool core)
	{
		// The braces evaluate from left to right, so the x jitter is drawn before the y jitter
		// whatever the compiler.
		finger.singularPoints.push_back(
			{cx + (x + random.Uniform(-0.06, 0.06)) * w, cy + (y + random.Uniform(-0.06, 0.06)) * h, core});
	};
	switch (finger.pattern)
	{
	// The empty list is what makes FillOrientation take its bowed field. The other patterns have
	// as many deltas as cores.
	case PatternClass::Arch: break;
	case PatternClass::TentedArch:
		add(0, -0.05, true);
		add(0, 0.3, false);
		break;
	case PatternClass::LeftLoop:
		add(0.1, -0.25, true);
		add(-0.45, 0.4, false);
		break;
	case PatternClass::RightLoop:
		add(-0.1, -0.25, true);
		add(0.45, 0.4, false);
		break;
	case PatternClass::Whorl:
		add(-0.12, -0.2, true);
		add(0.12, -0.05, true);
		add(-0.55, 0.45, false);
		add(0.55, 0.45, false);
		break;
	}
}

// Ridge orientations: half the winding angle around each core, less half
// around each delta; an arch bows its ridges over the middle.
void FillOrientation(Finger &finger, Random &random)
{
	const Waves perturbation(random, 0.2, 2.5 * finger.width);
	finger.orientation.resize(static_cast<size_t>(finger.width) * finger.height);
	for (int y = 0; y < finger.height; ++y)
	{
		for (int x = 0; x < finger.width; ++x)
		{
			double theta = 0;
			if (finger.singularPoints.empty())
			{
				const double u = (x - finger.centerX) / (0.6 * finger.radiusX);
				// Level at the centre line, steepest at u = 0.71 with about 27 degrees, and fading
				// to level again further out.
				theta = -std::atan(1.2 * u * std::exp(-u * u));
			}
			for (const SingularPoint &point : finger.singularPoints)
			{
				// One trip round a core turns the angle by 2 pi and the orientation by pi, which
				// is the same orientation again. The jump of atan2 therefore vanishes in Wrap, and
				// the field breaks only at the point itself.
				const double winding = std::atan2(y - point.y, x - point.x);
				theta += point.core ? winding / 2 : -winding / 2;
			}
			finger.orientation[static_cast<size_t>(y) * finger.width + x] =
				static_cast<float>(Wrap(theta + perturbation.At(x, y)));
		}
	}
}

// 1 on the contact ellipse, less inside and more outside.
double EllipseRadius(const Finger &finger, double x, double y)
{
	const double u = (x - finger.centerX) / finger.radiusX, v = (y - finger.centerY) / finger.radiusY;
	return std::sqrt(u * u + v * v);
}

// Grows ridges from noise: filtering along the field again and again
// amplifies the waves of the local period and orientation.
void GrowMaster(Finger &finger, Random &random)
{
	// Built on the first call and only read after that, as it depends on constants alone.
	static const std::vector<float> bank = KernelBank();
	const int width = finger.width, height = finger.height;
	const size_t size = static_cast<size_t>(width) * height;
	const Waves periodWaves(random, 1.0, 1.5 * width);
	std::vector<const float *> kernels(size, nullptr);
	std::vector<float> current(size, 0.0f), next(size, 0.0f);
	// Ridges grow 12 pixels past the ellipse, measured on its shorter radius, so that points at
	// its edge have filtered neighbours. The surplus is cut off at the end.
	const double reach = 1 + 2.0 * kernelRadius / std::min(finger.radiusX, finger.radiusY);
	for (int y = 0; y < height; ++y)
	{
		for (int x = 0; x < width; ++x)
		{
			const size_t i = static_cast<size_t>(y) * width + x;
			// A null kernel marks a point outside for all passes below; its value stays 0.
			if (EllipseRadius(finger, x, y) > reach) continue;
			// The waves add at most half a pixel, and MakeFinger draws 8.5 to 10.5, so the sum
			// stays within the 8 to 11 that the bank covers. The clamp keeps the index p in range.
			const double period = std::clamp(finger.period + periodWaves.At(x, y) / 2, periodLow, periodHigh);
			// An orientation just below pi rounds up to step 64, which is step 0 again: 3.13 gives
			// 63.8, then 64, then 0.
			const int o = static_cast<int>(std::lround(finger.orientation[i] * orientationSteps / M_PI)) % orientationSteps;
			const int p = static_cast<int>(std::lround((period - periodLow) / periodStep));
			kernels[i] = bank.data() + (static_cast<size_t>(o) * periodSteps + p) * kernelSide * kernelSide;
			current[i] = static_cast<float>(random.Uniform(-1, 1));
		}
	}
	// The last pass is not clipped, so the ridges come out with smooth
	// edges.
	constexpr int iterations = 9;
	for (int iteration = 0; iteration < iterations; ++iteration)
	{
		double squares = 0;
		size_t count = 0;
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				const size_t i = static_cast<size_t>(y) * width + x;
				if (!kernels[i]) continue;
				const float *kernel = kernels[i];
				float sum = 0;
				for (int v = -kernelRadius; v <= kernelRadius; ++v)
				{
					const int row = y + v;
					if (row < 0 || row >= height) continue;
					const float *source = &current[static_cast<size_t>(row) * width];
					// Points at the middle of the kernel row, so u may run from -6 to 6; the loop
					// bounds cut it at the image's sides.
					const float *weights = kernel + (v + kernelRadius) * kernelSide + kernelRadius;
					for (int u = std::max(-kernelRadius, -x); u <= std::min(kernelRadius, width - 1 - x); ++u)
						sum += weights[u] * source[x + u];
				}
				// Results go to a second buffer, so that each point of a pass sees the values of
				// the previous pass only.
				next[i] = sum;
				squares += static_cast<double>(sum) * sum;
				++count;
			}
		}
		const bool last = iteration == iterations - 1;
		// Scales the root mean square to 2 before clipping at 1, which flattens strong waves and
		// lets weak areas catch up. The last pass scales it to 1. With no points or no signal the
		// gain is 1, avoiding a division by zero.
		const float gain = static_cast<float>(count && squares > 0 ? (last ? 1.0 : 2.0) / std::sqrt(squares / count) : 1.0);
		for (size_t i = 0; i < size; ++i)
			current[i] = kernels[i] ? (last ? next[i] * gain : std::clamp(next[i] * gain, -1.0f, 1.0f)) : 0.0f;
	}
	for (int y = 0; y < height; ++y)
	{
		for (int x = 0; x < width; ++x)
		{
			if (EllipseRadius(finger, x, y) > 1) current[static_cast<size_t>(y) * width + x] = 0;
		}
	}
	finger.master = std::move(current);
}

// Minutiae of the master away from the finger's edge and from each other
// (two close together, or two endings facing across a short gap, are a
// broken or bridged ridge, not two features, and so are two bifurcations
// joined by a short bridge; an ending that nearly touches another ridge may
// as well be a bifurcation).
void FindMinutiae(Finger &finger)
{
	std::vector<uint8_t> ridge(finger.master.size());
	for (size_t i = 0; i < ridge.size(); ++i) ridge[i] = finger.master[i] > 0 ? 1 : 0;
	const std::vector<SkeletonMinutia> skeleton = SkeletonMinutiae(ridge, finger.width, finger.height, 20, 10, 4);
	std::vector<Minutia> found;
	for (const SkeletonMinutia &entry : skeleton) found.push_back(entry.minutia);
	// The margin is 16 pixels on the shorter radius: with a radius of 160, points beyond 0.9 count
	// as outside.
	const double margin = 1 - 16.0 / std::min(finger.radiusX, finger.radiusY);
	// Flags are collected over all pairs before anything is sorted out, since a later entry can
	// still drop an earlier one. Points outside the margin take part too, so one of them can make
	// a neighbour inside uncertain.
	std::vector<bool> dropped(found.size(), false), outside(found.size(), false);
	for (size_t i = 0; i < found.size(); ++i)
	{
		dropped[i] = dropped[i] || skeleton[i].crowded;
		outside[i] = EllipseRadius(finger, found[i].x, found[i].y) > margin;
		for (size_t j = i + 1; j < found.size(); ++j)
		{
			const double distance = std::hypot(found[i].x - found[j].x, found[i].y - found[j].y);
			// Two endings facing each other across a short gap are one broken
			// ridge.
			const int turn = std::abs(found[i].direction - found[j].direction) % 256;
			// Facing means at least 96 of 256 steps apart, or 135 degrees, taken the short way
			// round: directions 250 and 10 differ by 16, not by 240.
			const bool facing = found[i].type == 1 && found[j].type == 1 && std::min(turn, 256 - turn) >= 96;
			// Two bifurcations close together are a short bridge between two
			// ridges or a small loop.
			const bool bridge = found[i].type == 2 && found[j].type == 2;
			if (distance < 8 || (facing && distance < 16) || (bridge && distance < 20)) dropped[i] = dropped[j] = true;
		}
	}
	for (size_t i = 0; i < found.size(); ++i)
	{
		// Points near the edge go into neither list.
		if (outside[i]) continue;
		(dropped[i] ? finger.uncertainMinutiae : finger.minutiae).push_back(found[i]);
	}
}

float Bilinear(const std::vector<float> &values, int width, int height, double x, double y)
{
	if (x < 0 || y < 0 || x > width - 1 || y > height - 1) return 0;
	// Stopping at width - 2 keeps the right neighbour inside; at x = width - 1 the fraction is 1
	// and the last column is read.
	const int x0 = std::min(static_cast<int>(x), width - 2 < 0 ? 0 : width - 2);
	const int y0 = std::min(static_cast<int>(y), height - 2 < 0 ? 0 : height - 2);
	const double fx = x - x0, fy = y - y0;
	auto at = [&](int u, int v) { return values[static_cast<size_t>(std::min(v, height - 1)) * width + std::min(u, width - 1)]; };
	return static_cast<float>((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0))
		+ fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1)));
}

void BoxBlur(std::vector<double> &image, int width, int height, int radius)
{
	if (radius <= 0) return;
	std::vector<double> copy(image);
	for (int pass = 0; pass < 2; ++pass)
	{
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				double sum = 0;
				int count = 0;
				for (int k = -radius; k <= radius; ++k)
				{
					const int u = pass == 0 ? x + k : x, v = pass == 0 ? y : y + k;
					// The window is cut at the borders and the sum divided by what is left, so the
					// edges do not darken.
					if (u < 0 || v < 0 || u >= width || v >= height) continue;
					sum += copy[static_cast<size_t>(v) * width + u];
					++count;
				}
				image[static_cast<size_t>(y) * width + x] = sum / count;
			}
		}
		// The vertical pass has to read the result of the horizontal one.
		copy = image;
	}
}

}

Finger MakeFinger(uint64_t seed, int width, int height)
{
	Random random(seed);
	Finger finger;
	finger.width = width;
	finger.height = height;
	// The divisor must equal the number of PatternClass values.
	finger.pattern = static_cast<PatternClass>(random.Next() % 5);
	finger.period = random.Uniform(8.5, 10.5);
	finger.centerX = width * random.Uniform(0.47, 0.53);
	finger.centerY = height * random.Uniform(0.47, 0.53);
	finger.radiusX = width * random.Uniform(0.36, 0.42);
	finger.radiusY = height * random.Uniform(0.38, 0.44);
	// The order is fixed: the field needs the singular points, the growth needs the field, and the
	// minutiae need the master.
	PlaceSingularPoints(finger, random);
	FillOrientation(finger, random);
	GrowMaster(finger, random);
	FindMinutiae(finger);
	return finger;
}

std::vector<uint8_t> MasterImage(const Finger &finger)
{
	std::vector<uint8_t> image(finger.master.size());
	for (size_t i = 0; i < image.size(); ++i) image[i] = finger.master[i] > 0 ? 0 : 255;
	return image;
}

Impression MakeImpression(const Finger &finger, uint64_t seed, const ImpressionSettings &settings)
{
	Random random(seed ^ 0x5DEECE66Dull);
	Impression impression;
	const int width = finger.width, height = finger.height;
	impression.width = width;
	impression.height = height;
	impression.rotation = random.Uniform(-1, 1) * settings.maxRotationDegrees * M_PI / 180;
	impression.shiftX = random.Uniform(-1, 1) * settings.maxShift;
	impression.shiftY = random.Uniform(-1, 1) * settings.maxShift;
	// Each axis gets the limit over the square root of 2, so the combined displacement stays
	// within maxDistortion: 6 allows 4.24 per axis.
	const Waves distortionX(random, settings.maxDistortion / std::sqrt(2.0), 1.2 * width);
	const Waves distortionY(random, settings.maxDistortion / std::sqrt(2.0), 1.2 * width);
	// Partial contact: a cap of the finger cut off along a random line.
	const double cutAngle = random.Uniform(0, 2 * M_PI);
	// Measured in shorter radii. At the default size 2.0 puts the line at least 299 pixels from
	// the centre, beyond the longest radius of 246, so nothing is cut. Without partial contact
	// this draw is skipped, which changes the noise but not the motion or the distortion.
	const double cut = settings.partialContact ? random.Uniform(0.5, 0.9) : 2.0;
	const double cosine = std::cos(impression.rotation), sine = std::sin(impression.rotation);
	const double cx = width / 2.0, cy = height / 2.0;

	// How far inside the contact area a finger point lies, in pixels.
	auto contactDepth = [&](double x, double y)
	{
		// Exact along the shorter radius and less than the true distance along the longer one.
		const double edge = (1 - EllipseRadius(finger, x, y)) * std::min(finger.radiusX, finger.radiusY);
		const double along = ((x - finger.centerX) * std::cos(cutAngle) + (y - finger.centerY) * std::sin(cutAngle));
		return std::min(edge, cut * std::min(finger.radiusX, finger.radiusY) - along);
	};
	// Image point to finger point.
	auto toFinger = [&](double x, double y, double *pX, double *pY)
	{
		// Adds the distortion at the image point, then undoes the shift and the rotation; toImage
		// has to invert exactly this.
		const double u = x + distortionX.At(x, y) - cx - impression.shiftX;
		const double v = y + distortionY.At(x, y) - cy - impression.shiftY;
		*pX = cosine * u + sine * v + cx;
		*pY = -sine * u + cosine * v + cy;
	};

	const size_t size = static_cast<size_t>(width) * height;
	std::vector<double> gray(size);
	impression.contact.assign(size, 0);
	const double background = 235, depth = 215 * settings.contrast;
	for (int y = 0; y < height; ++y)
	{
		for (int x = 0; x < width; ++x)
		{
			double fx, fy;
			toFinger(x, y, &fx, &fy);
			const size_t i = static_cast<size_t>(y) * width + x;
			gray[i] = background;
			if (contactDepth(fx, fy) <= 0) continue;
			impression.contact[i] = 1;
			const double ridge = Bilinear(finger.master, width, height, fx, fy) + settings.ridgeWidth;
			// Full ink from a pattern value of 1/3 and none below -1/3, with a soft edge between.
			// At contrast 1 ridges come to 235 - 215 = 20, and ridgeWidth moves the point where
			// ink starts.
			gray[i] = background - depth * std::clamp(ridge * 1.5 + 0.5, 0.0, 1.0);
		}
	}
	BoxBlur(gray, width, height, static_cast<int>(std::lround(settings.blurRadius)));
	impression.pixels.resize(size);
	for (size_t i = 0; i < size; ++i)
	{
		// The draw happens even when noiseSigma is 0, so the sequence does not depend on that
		// setting.
		const double value = gray[i] + settings.noiseSigma * random.Gauss();
		impression.pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
	}

	// Finger point to image point: the rigid motion, then the distortion
	// undone by a few fixed-point steps.
	auto toImage = [&](double x, double y, double *pX, double *pY)
	{
		const double u = x - cx, v = y - cy;
		const double px = cosine * u - sine * v + cx + impression.shiftX;
		const double py = sine * u + cosine * v + cy + impression.shiftY;
		double ix = px, iy = py;
		for (int k = 0; k < 6; ++k)
		{
			// Solves q + distortion(q) = p by repeating q = p - distortion(q). The distortion
			// changes slowly over the image: at the default size and limit each step cuts the
			// error at least sixfold.
			const double nx = px - distortionX.At(ix, iy), ny = py - distortionY.At(ix, iy);
			ix = nx;
			iy = ny;
		}
		*pX = ix;
		*pY = iy;
	};
	auto inside = [&](double x, double y) { return x >= 8 && y >= 8 && x < width - 8 && y < height - 8; };
	// Radians to direction steps: 20 degrees is 14.2, so 14.
	const int turn = static_cast<int>(std::lround(impression.rotation * 128 / M_PI));
	for (const Minutia &minutia : finger.minutiae)
	{
		// Minutiae must lie 12 pixels inside the contact area, while singular points below need
		// only touch it.
		if (contactDepth(minutia.x, minutia.y) < 12) continue;
		Minutia moved = minutia;
		toImage(minutia.x, minutia.y, &moved.x, &moved.y);
		// The second remainder handles negative sums: direction 5 turned by -14 gives -9, stored
		// as 247.
		moved.direction = ((minutia.direction + turn) % 256 + 256) % 256;
		if (inside(moved.x, moved.y)) impression.minutiae.push_back(moved);
	}
	for (const SingularPoint &point : finger.singularPoints)
	{
		SingularPoint moved = point;
		toImage(point.x, point.y, &moved.x, &moved.y);
		if (contactDepth(point.x, point.y) > 0 && inside(moved.x, moved.y)) impression.singularPoints.push_back(moved);
	}
	return impression;
}

}
