#ifndef FINGER_TEST_IMAGES_H_INCLUDED
#define FINGER_TEST_IMAGES_H_INCLUDED

// Row images for the fingerprint tests, made from rules or pixel vectors.

#include <gtest/gtest.h>

#include <NErrors.h>

#include "fingerprint/DoubleLanes.h"
#include "fingerprint/RowImage.h"

#include <cmath>
#include <functional>
#include <vector>

namespace FingerTest
{

class Image
{
public:
	Image(int width, int height, const std::function<int(int, int)> &pixel = [](int, int) { return 0; })
		: width_(width), height_(height)
	{
		EXPECT_EQ(Biometrics::FingerAllocImage(width, height, &rows_), N_OK);
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x) rows_[y][x] = static_cast<NByte>(pixel(x, y));
		}
	}
	Image(int width, int height, const std::vector<uint8_t> &pixels)
		: Image(width, height, [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; })
	{
	}
	Image(const Image &other) : Image(other.width_, other.height_, [&](int x, int y) { return other.rows_[y][x]; }) {}
	Image &operator=(const Image &) = delete;
	~Image() { Biometrics::FingerFreeImage(rows_); }

	Biometrics::FingerImage Rows() const { return rows_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	NByte At(int x, int y) const { return rows_[y][x]; }
	NByte &At(int x, int y) { return rows_[y][x]; }
	std::vector<uint8_t> Pixels() const
	{
		std::vector<uint8_t> pixels;
		for (int y = 0; y < height_; ++y) pixels.insert(pixels.end(), rows_[y], rows_[y] + width_);
		return pixels;
	}

private:
	int width_;
	int height_;
	Biometrics::FingerImage rows_ = nullptr;
};

// A sine grating of the given period whose ridges run at angle (radians,
// from +x toward +y); ridges dark.
inline std::function<int(int, int)> Grating(double period, double angle, double amplitude = 100)
{
	return [=](int x, int y)
	{
		const double across = -x * std::sin(angle) + y * std::cos(angle);
		return static_cast<int>(std::lround(128 + amplitude * std::cos(2 * M_PI * across / period)));
	};
}

// Runs check once with the passes on their widest lanes and, where the
// processor has AVX2, once more on the two-lane SSE2 form, with a trace
// naming the width; the setting is restored after.
inline void ForEachLaneWidth(const std::function<void()> &check)
{
	const bool wide = Biometrics::FingerAvx2Lanes();
	for (const bool allow : {true, false})
	{
		if (!allow && !wide) break;
		SCOPED_TRACE(allow && wide ? "AVX2 lanes" : "SSE2 lanes");
		const bool before = Biometrics::FingerAllowAvx2Lanes(allow);
		check();
		Biometrics::FingerAllowAvx2Lanes(before);
	}
}

}

#endif
