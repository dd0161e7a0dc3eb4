#ifndef MEDIA_PROC_TEST_IMAGES_H_INCLUDED
#define MEDIA_PROC_TEST_IMAGES_H_INCLUDED

// Grayscale test images made from and read back to plain pixel vectors.

#include <KitTest.h>
#include <NImage.h>
#include <NObject.h>

#include <cstdint>
#include <random>
#include <vector>

namespace ProcTest
{

using Pixels = std::vector<uint8_t>;

// Owns an image handle for the length of a test.
class Image
{
public:
	explicit Image(HNImage h = nullptr) : h_(h) {}
	Image(const Image &) = delete;
	Image &operator=(const Image &) = delete;
	~Image() { NObjectFree(h_); }
	HNImage get() const { return h_; }
	HNImage *out() { NObjectFree(h_); h_ = nullptr; return &h_; }

private:
	HNImage h_;
};

// A grayscale image of the given pixels, with a stride wider than the row
// so that stride handling is exercised.
inline HNImage MakeGray(uint32_t width, uint32_t height, const Pixels &pixels, uint8_t minValue = 0,
	uint8_t maxValue = 255)
{
	HNImage h = nullptr;
	const NSizeType stride = width + 5;
	EXPECT_EQ(NImageCreateEx(0x301001, &minValue, 1, &maxValue, 1, nullptr, 0, 0, width, height, stride, 0, &h), 0);
	void *p = nullptr;
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < stride; ++x)
			static_cast<uint8_t *>(p)[y * stride + x] = x < width ? pixels[y * width + x] : 0xEE;
	return h;
}

inline Pixels ReadGray(HNImage h)
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *p = nullptr;
	EXPECT_EQ(NImageGetWidth(h, &width), 0);
	EXPECT_EQ(NImageGetHeight(h, &height), 0);
	EXPECT_EQ(NImageGetStride(h, &stride), 0);
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	Pixels pixels(static_cast<size_t>(width) * height);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x) pixels[y * width + x] = static_cast<uint8_t *>(p)[y * stride + x];
	return pixels;
}

inline Pixels RandomPixels(size_t count, uint32_t seed, int lo = 0, int hi = 255)
{
	std::mt19937 random(seed);
	std::uniform_int_distribution<int> value(lo, hi);
	Pixels pixels(count);
	for (auto &p : pixels) p = static_cast<uint8_t>(value(random));
	return pixels;
}

// A smooth picture with edges, closer to a photograph than noise.
inline Pixels ScenePixels(uint32_t width, uint32_t height, uint32_t seed)
{
	Pixels pixels = RandomPixels(static_cast<size_t>(width) * height, seed, 0, 40);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x)
		{
			int v = pixels[y * width + x] + static_cast<int>((x * 3 + y * 2) % 160);
			if ((x / 7 + y / 5) % 3 == 0) v += 50;
			pixels[y * width + x] = static_cast<uint8_t>(v > 255 ? 255 : v);
		}
	return pixels;
}

} // namespace ProcTest

#endif
