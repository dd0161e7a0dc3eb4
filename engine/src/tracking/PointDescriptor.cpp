/*
 * Turns the packed gradient words around a point into a 32-byte histogram descriptor, and compares
 * two such descriptors. ComputePointDescriptor walks the window's pixels in fixed point, spreads
 * each gradient over neighbouring cells and direction bins, then weights, normalises, clips and
 * quantises the sums. MeanSquaredDifference tells how far two results lie apart. Nothing is kept
 * between calls except the constant cell weight table.
 */
#include "tracking/PointDescriptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr int kCells = 2;
constexpr int kBins = 8;
constexpr int kWindowFactor = 3;
constexpr float kClip = 0.2f;
constexpr int kOne = 16384; // 14 fractional bits

// Row 0 of the default 4 x 4 table: centre cell 2, sigma 2.
const std::array<float, 4> &CellWeights()
{
	static const std::array<float, 4> weights = [] {
		std::array<float, 4> w{};
		// sigma is 2 and dy is -2, so each weight is exp(-(dx * dx + 4) / 8): about 0.37, 0.54,
		// 0.61 and 0.54 for b = 0 to 3.
		const float sigma = 1.0f * 0.5f * 4;
		for (int b = 0; b < 4; ++b)
		{
			const int dx = b - 2, dy = 0 - 2;
			w[b] = std::exp(-static_cast<float>(dx * dx + dy * dy) / (2 * sigma * sigma));
		}
		return w;
	}();
	return weights;
}

}

void ComputePointDescriptor(const cv::Mat &words, float scale, float x, float y, float angle, NByte *out) noexcept
{
	float histogram[kCells][kCells][kBins] = {};
	// Cell width in pixels. The radius below is half the diagonal of a square three cells wide, so
	// it covers the window at any angle; scale 4 gives a width of 12 and a radius of 25.
	const float hw = kWindowFactor * scale;
	// Saturated, so that an absurd scale cannot overflow; the loops below
	// visit only the part of the window inside the image, which is all that
	// can contribute.
	const float radiusValue = static_cast<float>(hw * 1.414 * (kCells + 1) * 0.5) + 0.5f;
	const int radius = radiusValue < 1073741824.0f ? static_cast<int>(radiusValue) : 1 << 30;
	const int centreY = static_cast<int>(y + 0.5f);
	const int centreX = static_cast<int>(x + 0.5f);
	const float dy = y - centreY;
	const float dx = x - centreX;
	const float c = std::cos(angle);
	const float s = std::sin(angle);
	const int units = static_cast<int>(angle * 256 / 3.1415927f);
	// One column to the right moves both cell coordinates by a constant amount, so the inner loop
	// needs only integer additions.
	const int stepRow = static_cast<int>(static_cast<float>(s / hw) * kOne);
	const int stepCol = static_cast<int>(static_cast<float>(c / hw) * kOne);
	const int limit = kCells * kOne;
	const int firstRow = std::max(-radius, -centreY), lastRow = std::min(radius, words.rows - 1 - centreY);
	const int firstCol = std::max(-radius, -centreX), lastCol = std::min(radius, words.cols - 1 - centreX);
	// Adding whole steps from the window's edge yields the same integers as walking every column,
	// so cutting the window to the image does not alter the result.
	const std::int64_t skipped = static_cast<std::int64_t>(firstCol) + radius;
	for (int i = firstRow; i <= lastRow; ++i)
	{
		const std::int32_t *wordsRow = words.ptr<std::int32_t>(centreY + i);
		// The bin coordinates at the window's first column, advanced by one
		// step per column up to the first column inside the image.
		int rho = static_cast<int>(
			static_cast<float>((i * c - dy) / hw - radius * s / hw + 0.5f * kCells - 0.5f) * kOne);
		// The offset 0.5 * kCells - 0.5 puts the cell centres at 0 and 1 and the point itself
		// midway, at 0.5.
		int kappa = static_cast<int>(
			static_cast<float>((-i * s - dx) / hw - radius * c / hw + 0.5f * kCells - 0.5f) * kOne);
		rho = static_cast<int>(rho + skipped * stepRow);
		kappa = static_cast<int>(kappa + skipped * stepCol);
		for (int j = firstCol; j <= lastCol; ++j, rho += stepRow, kappa += stepCol)
		{
			if (rho < 0 || rho >= limit || kappa < 0 || kappa >= limit) continue;
			const int col = centreX + j;
			const std::uint32_t e = static_cast<std::uint32_t>(wordsRow[col]);
			const int m = static_cast<int>((e >> 16) & 0xFFFF);
			// A full turn is 512 units, and the mask wraps negative differences. Direction 300
			// with units 20 gives 24, so bin 0 gets 40/64 of the length and bin 1 gets 24/64.
			const int o = static_cast<int>((e - static_cast<std::uint32_t>(units) - 256u) & 511u);
			const int r0 = rho >> 14, c0 = kappa >> 14;
			const int fr = (rho >> 6) & 255, fc = (kappa >> 6) & 255;
			const int o0 = o >> 6, o1 = (o0 + 1) & 7, fo = o & 63;
			const int q = (fc * fr) >> 8;
			// The four shares sum to 256: fr = 128 and fc = 64 give 96, 32, 96 and 32.
			const int weights[2][2] = {{256 - fc - fr + q, fc - q}, {fr - q, q}};
			for (int a = 0; a < 2; ++a)
			{
				if (r0 + a >= kCells) continue;
				for (int b = 0; b < 2; ++b)
				{
					if (c0 + b >= kCells) continue;
					const int w = weights[a][b];
					// 256 * 64 is 2^14, so an undivided share returns the full length m. The
					// largest product, 2^14 * 65535, still fits in an int.
					histogram[r0 + a][c0 + b][o0] += static_cast<float>((w * (64 - fo) * m) >> 14);
					histogram[r0 + a][c0 + b][o1] += static_cast<float>((w * fo * m) >> 14);
				}
			}
		}
	}

	const std::array<float, 4> &cellWeights = CellWeights();
	float values[kPointDescriptorLength];
	for (int a = 0; a < kCells; ++a)
		for (int b = 0; b < kCells; ++b)
			for (int k = 0; k < kBins; ++k)
				values[(a * kCells + b) * kBins + k] = histogram[a][b][k] * cellWeights[a * kCells + b];

	const auto normalise = [&values] {
		float sum = 0;
		for (float v : values) sum += v * v;
		if (sum <= 0) return;
		const float inverse = 1.0f / std::sqrt(sum);
		for (float &v : values) v *= inverse;
	};
	normalise();
	bool clipped = false;
	for (float &v : values)
		if (v > kClip)
		{
			v = kClip;
			clipped = true;
		}
	// Clipping shortens the vector, so only then is a second pass needed. It may lift values above
	// 0.2 again, and the byte conversion saturates from about 0.498 upward.
	if (clipped) normalise();
	for (int k = 0; k < kPointDescriptorLength; ++k)
		out[k] = static_cast<NByte>(std::min(255, static_cast<int>(values[k] * 512)));
}

float MeanSquaredDifference(const NByte *a, const NByte *b, int length) noexcept
{
	// Length 20 with differences of 10 sums 16 bytes and gives 1600 / 20 = 80.
	const int n = length / 16 * 16;
	std::int32_t sum = 0;
	for (int i = 0; i < n; ++i)
	{
		const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
		sum += d * d;
	}
	return static_cast<float>(sum) / static_cast<float>(length);
}

}
