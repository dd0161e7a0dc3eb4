#ifndef MEDIA_PROC_TEST_IMAGES_H_INCLUDED
#define MEDIA_PROC_TEST_IMAGES_H_INCLUDED

// Grayscale and RGB test images made from and read back to plain pixel
// vectors.

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <NObject.h>
#include <NTypedImages.h>

#include <cstdint>
#include <random>
#include <vector>

namespace ProcTest
{

using Pixels = std::vector<uint8_t>;

using Image = KitTest::OwnedHandle;

// An image of width * height * channels bytes, with a stride wider than the
// row (the padding filled with 0xEE) so that stride handling is exercised.
inline HNImage MakeImage(NPixelFormat pixelFormat, NUInt32 channels, const void *pMinValue, const void *pMaxValue,
	uint32_t width, uint32_t height, const Pixels &pixels)
{
	HNImage h = nullptr;
	const NSizeType rowBytes = static_cast<NSizeType>(channels) * width, stride = rowBytes + 5;
	EXPECT_EQ(NImageCreateEx(pixelFormat, pMinValue, channels, pMaxValue, channels, nullptr, 0, 0, width, height, stride,
				  0, &h),
		0);
	void *p = nullptr;
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < stride; ++x)
			static_cast<uint8_t *>(p)[y * stride + x] = x < rowBytes ? pixels[y * rowBytes + x] : 0xEE;
	return h;
}

// The rows of an image of channels bytes a pixel, without their padding.
inline Pixels ReadPixels(HNImage h, NUInt32 channels)
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *p = nullptr;
	EXPECT_EQ(NImageGetWidth(h, &width), 0);
	EXPECT_EQ(NImageGetHeight(h, &height), 0);
	EXPECT_EQ(NImageGetStride(h, &stride), 0);
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	const NSizeType rowBytes = static_cast<NSizeType>(channels) * width;
	Pixels pixels(rowBytes * height);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < rowBytes; ++x) pixels[y * rowBytes + x] = static_cast<uint8_t *>(p)[y * stride + x];
	return pixels;
}

inline HNImage MakeGray(uint32_t width, uint32_t height, const Pixels &pixels, uint8_t minValue = 0,
	uint8_t maxValue = 255)
{
	return MakeImage(0x301001, 1, &minValue, &maxValue, width, height, pixels);
}

inline Pixels ReadGray(HNImage h)
{
	return ReadPixels(h, 1);
}

inline HNImage MakeRgb(uint32_t width, uint32_t height, const Pixels &bytes, NRgb minValue = {0, 0, 0},
	NRgb maxValue = {255, 255, 255})
{
	return MakeImage(0x303003, 3, &minValue, &maxValue, width, height, bytes);
}

inline Pixels ReadRgb(HNImage h)
{
	return ReadPixels(h, 3);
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
