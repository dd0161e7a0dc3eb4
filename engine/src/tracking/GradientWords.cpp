/*
 * Turns a grey image into packed gradient words by table lookup instead of computing an arctangent
 * and a root per pixel. Table() builds the table from MakeWord on first use, and both public
 * functions index it by row a + 256 and column i + 256. ComputeGradientWords keeps three integer
 * rows and rotates them, so that each image row is converted once.
 */
#include "tracking/GradientWords.h"

#include <opencv2/core/fast_math.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr int kSide = 512;

// For a = 3, i = 4 the angle 0.6435 gives 52.4 units, cut to 52, so the direction is 256 + 52 =
// 308; the magnitude is sqrt(16384 * 25) = 640. The largest magnitude, at a = i = -256, is 46340
// and fits the upper 16 bits.
std::uint32_t MakeWord(int a, int i) noexcept
{
	const float theta = static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(i)));
	const int direction = 256 - static_cast<int>(static_cast<double>(theta * 256.0f) / -3.14159265);
	const float squared = 16384.0f * static_cast<float>(i * i + a * a);
	const int magnitude = static_cast<int>(std::sqrt(squared));
	return static_cast<std::uint32_t>(direction) | (static_cast<std::uint32_t>(magnitude) << 16);
}

const std::uint32_t *Table()
{
	// A function-local static is initialised once, even when several threads make the first call
	// together.
	static const std::unique_ptr<std::uint32_t[]> table = [] {
		auto words = std::make_unique<std::uint32_t[]>(kSide * kSide);
		for (int a = -256; a < 256; ++a)
			for (int i = -256; i < 256; ++i) words[(a + 256) * kSide + (i + 256)] = MakeWord(a, i);
		return words;
	}();
	return table.get();
}

}

// The arguments are not checked; values outside [-256, 255] would index a wrong word or leave the
// table.
std::uint32_t GradientWord(int a, int i) noexcept
{
	return Table()[(a + 256) * kSide + (i + 256)];
}

void ComputeGradientWords(const cv::Mat &image, cv::Mat &words)
{
	CV_Assert(image.type() == CV_32FC1);
	const int rows = image.rows, cols = image.cols;
	words.create(rows, cols, CV_32SC1);
	if (rows < 3 || cols < 3)
	{
		words.setTo(0);
		return;
	}
	words.row(0).setTo(0);
	words.row(rows - 1).setTo(0);
	const std::uint32_t *table = Table();
	// With 37 columns the first 32 are rounded and the last 5 truncated, so 2.7 becomes 3 in
	// column 31 but 2 in column 32.
	const int rounded = cols / 16 * 16;
	// Three integer rows at a time: above, this one, below.
	std::vector<int> buffer(3 * static_cast<std::size_t>(cols));
	const auto load = [&](int y, int *out) {
		const float *in = image.ptr<float>(y);
		for (int x = 0; x < rounded; ++x) out[x] = cvRound(in[x]); // ties to even
		for (int x = rounded; x < cols; ++x) out[x] = static_cast<int>(in[x]);
	};
	int *above = buffer.data(), *row = above + cols, *below = row + cols;
	load(0, above);
	load(1, row);
	for (int y = 1; y < rows - 1; ++y)
	{
		load(y + 1, below);
		std::int32_t *out = words.ptr<std::int32_t>(y);
		out[0] = out[cols - 1] = 0;
		for (int x = 1; x < cols - 1; ++x)
		{
			// Values outside [0, 255] would leave the table; clamp the index.
			const int a = std::clamp(below[x] - above[x], -256, 255);
			const int i = std::clamp(row[x - 1] - row[x + 1], -256, 255);
			out[x] = static_cast<std::int32_t>(table[(a + 256) * kSide + (i + 256)]);
		}
		// The two swaps move the rows up by one and leave the oldest buffer as below, which the
		// next load overwrites.
		std::swap(above, row);
		std::swap(row, below);
	}
}

}
