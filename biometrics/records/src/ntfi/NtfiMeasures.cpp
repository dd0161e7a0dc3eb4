/*
 * Does the arithmetic of token face images on plain pixel planes and two eye points, keeping no
 * state between calls. The lightness stretch reads the planes once for the range and again to
 * rewrite them in place through hue, saturation and lightness. Sharpness and density look at the
 * same central window, background uniformity at strips along the left, right and top edges. Each
 * measure gives a raw number; a separate step maps a raw value to a score with the caller's
 * parameters.
 */
#include "ntfi/NtfiInternal.h"

#include <cmath>

namespace Biometrics
{

namespace
{

// Rounds to the nearest for sizes that are not negative, in double so that the product cannot
// overflow: Scaled(100, 5, 24) is 20.83 and gives 21.
NInt32 Scaled(NInt32 size, NInt32 numerator, NInt32 denominator) noexcept
{
	return static_cast<NInt32>(static_cast<double>(size) * numerator / denominator + 0.5);
}

struct Window
{
	NInt32 x0, x1, y0, y1; // ends excluded
};

// The central window of the sharpness and density measures.
Window CentralWindow(NInt32 width, NInt32 height) noexcept
{
	return {Scaled(width, 5, 24), Scaled(width, 19, 24), Scaled(height, 7, 32), Scaled(height, 25, 32)};
}

double Clamp01(double value) noexcept
{
	// NaN fails the first comparison and so comes out as 0.
	return value > 0 ? (value < 1 ? value : 1) : 0;
}

struct Hsl
{
	double h, s, l;
};

Hsl ToHsl(NByte red, NByte green, NByte blue) noexcept
{
	const double R = red / 255.0, G = green / 255.0, B = blue / 255.0;
	const int which = (G < R && R > B) ? 0 : (G >= R && G > B) ? 1 : 2;
	const double max = which == 0 ? R : which == 1 ? G : B;
	const double min = std::fmin(R, std::fmin(G, B));
	Hsl hsl = {0, 0, (max + min) / 2};
	if (max == min) return hsl;
	const double spread = max - min;
	hsl.s = hsl.l <= 0.5 ? spread / (max + min) : spread / (2 - max - min);
	// Hue is cut to whole degrees and may be negative here; Channel brings it back by one turn.
	if (which == 0) hsl.h = std::fmod(std::trunc(60 * (G - B) / spread + 0.5), 360.0);
	else if (which == 1) hsl.h = std::trunc(60 * (B - R) / spread + 0.5) + 120;
	else hsl.h = std::trunc(60 * (R - G) / spread + 0.5) + 240;
	return hsl;
}

double Channel(double p, double q, double t) noexcept
{
	if (t < 0) t += 1;
	else if (t > 1) t -= 1;
	if (t < 1.0 / 6) return p + (q - p) * 6 * t;
	if (t < 0.5) return q;
	if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
	return p;
}

NByte ToByte(double value) noexcept
{
	const double scaled = 255 * Clamp01(value) + 0.5;
	return static_cast<NByte>(scaled >= 255 ? 255 : scaled);
}

} // namespace

NtfiGeometry NtfiTokenGeometry(NPoint leftEye, NPoint rightEye) noexcept
{
	const NInt32 dx = rightEye.X - leftEye.X, dy = rightEye.Y - leftEye.Y;
	NtfiGeometry g;
	g.eyeDistance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
	g.angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
	g.centreX = leftEye.X + (dx - dy + 1) / 2;
	g.centreY = leftEye.Y + (dx + dy + 2) / 4;
	// Two eye distances by eight thirds make a 3:4 box: eyes 60 pixels apart take a 120 x 160
	// source.
	g.sourceWidth = static_cast<NInt32>(2 * g.eyeDistance + 0.5);
	g.sourceHeight = static_cast<NInt32>(8 * g.eyeDistance / 3 + 0.5);
	return g;
}

void NtfiNormalizeLightness(NByte *red, NByte *green, NByte *blue, NUInt32 width, NUInt32 height,
	NSizeType stride) noexcept
{
	// With no pixels these starting values fail the comparison below, so nothing is written.
	double smallest = 2, largest = 0;
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width; ++x)
		{
			const NSizeType at = y * stride + x;
			const double l = ToHsl(red[at], green[at], blue[at]).l;
			smallest = std::fmin(smallest, l);
			largest = std::fmax(largest, l);
		}
	// One lightness has nothing to stretch.
	if (!(largest > smallest)) return;
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width; ++x)
		{
			const NSizeType at = y * stride + x;
			const Hsl hsl = ToHsl(red[at], green[at], blue[at]);
			const double l = (hsl.l - smallest) / (largest - smallest);
			const double q = l < 0.5 ? l * (1 + hsl.s) : l + hsl.s - l * hsl.s, p = 2 * l - q, h = hsl.h / 360;
			red[at] = ToByte(Channel(p, q, h + 1.0 / 3));
			green[at] = ToByte(Channel(p, q, h));
			blue[at] = ToByte(Channel(p, q, h - 1.0 / 3));
		}
}

NDouble NtfiRawSharpness(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept
{
	Window w = CentralWindow(width, height);
	// The 3x3 mean needs a neighbour on each side, so the window stays one pixel inside the image.
	w.x0 = w.x0 < 1 ? 1 : w.x0;
	w.y0 = w.y0 < 1 ? 1 : w.y0;
	w.x1 = w.x1 > width - 1 ? width - 1 : w.x1;
	w.y1 = w.y1 > height - 1 ? height - 1 : w.y1;
	double sum = 0;
	NInt64 count = 0;
	for (NInt32 y = w.y0; y < w.y1; ++y)
		for (NInt32 x = w.x0; x < w.x1; ++x)
		{
			NInt32 m = 0;
			for (NInt32 j = -1; j <= 1; ++j)
				for (NInt32 i = -1; i <= 1; ++i) m += pixels[static_cast<NSizeType>(y + j) * stride + (x + i)];
			// Adds the pixel's distance from its 3x3 mean: 90 among zeros has a mean of 10 and
			// adds 80.
			sum += std::fabs(pixels[static_cast<NSizeType>(y) * stride + x] - m / 9.0);
			++count;
		}
	return count > 0 ? sum / static_cast<double>(count) : 0;
}

NDouble NtfiRawBackgroundUniformity(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept
{
	const NInt32 x0 = Scaled(width, 23, 240), x1 = Scaled(width, 215, 240);
	const NInt32 y0 = Scaled(height, 23, 320), y1 = Scaled(height, 263, 320);
	static constexpr NInt32 gx[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
	static constexpr NInt32 gy[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
	const NInt64 s = static_cast<NInt64>(stride), last = s * height - 1;
	const NInt64 offsets[9] = {-s - 1, -s, -s + 1, -1, 0, 1, s - 1, s, s + 1};
	double sum = 0;
	NInt64 count = 0;
	for (NInt32 y = 0; y < y1 && y < height; ++y)
		for (NInt32 x = 0; x < width; ++x)
		{
			// On a 240 x 320 image this keeps columns 0 to 23 and from 215 on, and rows 0 to 23,
			// all above row 263.
			if (!(x <= x0 || x >= x1 || y <= y0)) continue;
			const NInt64 i = y * s + x;
			NInt32 sx = 0, sy = 0, n = 0;
			for (NInt32 k = 0; k < 9; ++k)
			{
				const NInt64 at = i + offsets[k];
				if (at < 0 || at > last) continue;
				sx += gx[k] * pixels[at];
				sy += gy[k] * pixels[at];
				// The pixel itself is always counted, so n is at least 1 when it divides the sums.
				++n;
			}
			sum += (std::fabs(static_cast<double>(sy) / n) + std::fabs(static_cast<double>(sx) / n)) / 2;
			++count;
		}
	if (count == 0) return 0;
	// A flat background gives the full 6, a mean gradient of 2.5 gives 3.5, and 6 or more gives 0.
	const double raw = 6 - sum / static_cast<double>(count);
	return raw < 0 ? 0 : raw;
}

NInt32 NtfiRawGrayscaleDensity(const NByte *pixels, NInt32 width, NInt32 height, NSizeType stride) noexcept
{
	const Window w = CentralWindow(width, height);
	bool seen[256] = {};
	NInt32 levels = 0;
	for (NInt32 y = w.y0; y < w.y1 && y < height; ++y)
		for (NInt32 x = w.x0; x < w.x1 && x < width; ++x)
		{
			const NByte v = pixels[static_cast<NSizeType>(y) * stride + x];
			// Counts a level at its first appearance only, so the flag must be set after this.
			levels += !seen[v];
			seen[v] = true;
		}
	return levels;
}

NDouble NtfiScore(NDouble value, NDouble lambda, NDouble mu, NDouble sigma) noexcept
{
	// A transformed value equal to mu gives 0.5, and 2 sigma either way reaches 0 or 1; lambda and
	// sigma both divide and must not be 0. With lambda 1, mu 3 and sigma 1, the value 5 becomes 4
	// and scores 0.75.
	return Clamp01(((std::pow(value, lambda) - 1) / lambda - mu) / (4 * sigma) + 0.5);
}

}
