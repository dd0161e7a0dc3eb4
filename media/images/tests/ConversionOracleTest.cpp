// The conversion checked against independent implementations: OpenCV's
// cvtColor and ImageMagick on the same pixels.

#include <KitTest.h>

#include "ConversionTestSupport.h"

#include <NImage.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace ConversionOracleCases
{

using namespace ConversionTest;
using Bytes8 = std::vector<NByte>;

namespace
{

// Converts a whole image of packed rows with one prepared conversion.
Bytes8 ConvertImage(NPixelFormat dstFormat, size_t dstRowSize, NPixelFormat srcFormat, const Bytes8 &src,
	size_t srcRowSize, NInt width, NInt height)
{
	// Filled with 0xCD rather than 0, so that a byte the conversion never wrote does not pass for
	// black.
	Bytes8 dst(dstRowSize * static_cast<size_t>(height), 0xCD);
	void *const dstPlanes[1] = {dst.data()};
	const void *const srcPlanes[1] = {src.data()};
	HNPixelFormatConversion hConversion = nullptr;
	EXPECT_EQ(NPixelFormatConversionCreate(dstFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstPlanes, 1,
		static_cast<NSSizeType>(dstRowSize), NFalse, NFalse, srcFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0,
		srcPlanes, 1, static_cast<NSSizeType>(srcRowSize), NFalse, NFalse, width, NFalse, &hConversion), 0);
	// One call converts one row and moves on by the strides, so exactly height calls cover the
	// image; a further call would run past the buffers.
	for (NInt y = 0; y < height; y++) EXPECT_EQ(NPixelFormatConversionConvert(hConversion), 0);
	NObjectFree(hConversion);
	return dst;
}

TEST(ConversionOracle, RgbToGrayIsTheWeightedFormulaForEveryColour)
{
	// Every 24-bit colour once: 4096 rows of 4096 pixels.
	const NInt side = 4096;
	Bytes8 rgb(static_cast<size_t>(side) * side * 3);
	for (size_t i = 0; i < rgb.size() / 3; i++)
	{
		// The index itself is the colour: i = 0x010203 gives red 1, green 2, blue 3. The 4096 x
		// 4096 pixels are 2^24, one for each colour.
		rgb[3 * i] = static_cast<NByte>(i >> 16);
		rgb[3 * i + 1] = static_cast<NByte>(i >> 8);
		rgb[3 * i + 2] = static_cast<NByte>(i);
	}
	const Bytes8 gray = ConvertImage(npfGrayscale, side, npfRgb, rgb, side * 3, side, side);
	size_t mismatches = 0;
	for (size_t i = 0; i < gray.size(); i++)
	{
		// Adding 500 before the division rounds to the nearest level: pure green gives 587 * 255 =
		// 149685, then 150185 / 1000 = 150.
		const unsigned expected = (299u * rgb[3 * i] + 587u * rgb[3 * i + 1] + 114u * rgb[3 * i + 2] + 500) / 1000;
		// Counted instead of expected one by one, so a wrong formula gives one failure and not
		// millions.
		if (gray[i] != expected) mismatches++;
	}
	EXPECT_EQ(mismatches, 0u);
}

// Blue-first rows taken into an RGB image, the reader's every picture, at
// widths around the vector steps and the last pixels after them.
TEST(ConversionOracle, BgrRowsIntoRgbAgreeWithOpenCv)
{
	const NInt height = 3;
	for (NInt width : {1, 2, 5, 6, 7, 10, 11, 12, 16, 17, 641})
	{
		SCOPED_TRACE(width);
		// Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16, width 1
		// needs 3 and gets 4.
		const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
		cv::Mat bgr(height, width, CV_8UC3);
		// The upper bound of randu is exclusive, so 256 lets 255 occur.
		cv::randu(bgr, 0, 256);
		Bytes8 rows(stride * height);
		// Copied row by row because the padded stride can be longer than the row of the OpenCV
		// matrix.
		for (NInt y = 0; y < height; y++) std::copy_n(bgr.ptr<NByte>(y), width * 3, rows.data() + stride * y);
		cv::Mat rgb;
		cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
		HNImage hImage = nullptr;
		// The image is asked for as RGB while the flag declares the rows reversed, so the exchange
		// of red and blue happens during creation.
		ASSERT_EQ(NImageCreateFromDataEx(npfRgb, width, height, 0, stride, rows.data(), rows.size(), nifSrcReverseChannels,
			&hImage), 0);
		void *pixels = nullptr;
		NSizeType imageStride = 0;
		ASSERT_EQ(NImageGetPixels(hImage, &pixels), 0);
		// The image may lay out its rows with another stride than the input, so its own is used to
		// find them. Just the width * 3 pixel bytes are compared, never padding.
		ASSERT_EQ(NImageGetStride(hImage, &imageStride), 0);
		for (NInt y = 0; y < height; y++)
			EXPECT_EQ(Bytes8(static_cast<NByte *>(pixels) + imageStride * y,
						  static_cast<NByte *>(pixels) + imageStride * y + width * 3),
				Bytes8(rgb.ptr<NByte>(y), rgb.ptr<NByte>(y) + width * 3))
				<< "row " << y;
		NObjectFree(hImage);
	}
}

TEST(ConversionOracle, RgbToGrayAgreesWithOpenCv)
{
	const NInt width = 641, height = 480;
	cv::Mat rgb(height, width, CV_8UC3);
	cv::randu(rgb, cv::Scalar::all(0), cv::Scalar::all(256));
	// One white pixel makes sure the top of the range is tested whatever the random values are.
	rgb.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 255, 255);
	cv::Mat expected;
	cv::cvtColor(rgb, expected, cv::COLOR_RGB2GRAY);
	// A matrix that has just been allocated whole is continuous, so its data can be taken as
	// packed rows.
	const Bytes8 rgbBytes(rgb.data, rgb.data + rgb.total() * 3);
	const Bytes8 gray = ConvertImage(npfGrayscale, width, npfRgb, rgbBytes, width * 3, width, height);
	int worst = 0;
	for (size_t i = 0; i < gray.size(); i++) worst = std::max(worst, std::abs(gray[i] - expected.data[i]));
	// OpenCV computes the weights in fixed point, so a rounding may fall one level away from the
	// exact formula.
	EXPECT_LE(worst, 1);

	// And back: every gray level into the three channels, as OpenCV does.
	cv::Mat back;
	// Starts from OpenCV's gray, not the kit's, so the tolerance above does not carry over and the
	// result must match exactly.
	cv::cvtColor(expected, back, cv::COLOR_GRAY2RGB);
	const Bytes8 rgbAgain = ConvertImage(npfRgb, width * 3, npfGrayscale, Bytes8(expected.data, expected.data + gray.size()),
		width, width, height);
	EXPECT_TRUE(std::equal(rgbAgain.begin(), rgbAgain.end(), back.data));
}

// Runs ImageMagick's convert on raw files in a fresh directory; the oracle
// failing fails the test.
class ImageMagick
{
public:
	// The process id keeps test processes running side by side apart. Two objects alive at once in
	// one process would share the directory, and the first destroyed would remove it for both.
	ImageMagick() : dir_(std::filesystem::temp_directory_path() / ("kit-im-" + std::to_string(getpid())))
	{
		std::filesystem::create_directories(dir_);
	}
	~ImageMagick()
	{
		// The overload with an error code reports failure without throwing, which a destructor
		// must not do.
		std::error_code ignored;
		std::filesystem::remove_all(dir_, ignored);
	}

	std::string Path(const char *name) const
	{
		return (dir_ / name).string();
	}

	void Write(const char *name, const Bytes8 &bytes) const
	{
		// The temporary stream closes at the end of this statement, so the file is complete before
		// a command reads it.
		std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
			static_cast<std::streamsize>(bytes.size()));
	}

	Bytes8 Read(const char *name) const
	{
		std::ifstream in(Path(name), std::ios::binary);
		// A file that cannot be opened gives an empty result, which the size checks in the tests
		// catch.
		return Bytes8(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	static bool Run(const std::string &arguments)
	{
		// A convert program that is absent also gives a non-zero status, so the test fails instead
		// of passing unchecked.
		return std::system(("convert " + arguments + " 2>&1").c_str()) == 0;
	}

private:
	std::filesystem::path dir_;
};

TEST(ConversionOracle, SixteenToEightBitsAgreesWithImageMagick)
{
	// Every 16-bit level once, little-endian, in rows of 256.
	Bytes8 levels;
	for (unsigned v = 0; v < 65536; v++)
	{
		// Low byte first: level 0x1234 is stored as 0x34, 0x12. A row of 256 levels is therefore
		// 512 bytes, the source row size passed below.
		levels.push_back(static_cast<NByte>(v));
		levels.push_back(static_cast<NByte>(v >> 8));
	}
	ImageMagick im;
	im.Write("in.raw", levels);
	// The PNG writer scales 16 to 8 bits by rounding, as the kit's conversion does.
	ASSERT_TRUE(ImageMagick::Run("-size 256x256 -depth 16 -endian LSB gray:" + im.Path("in.raw")
		+ " -define png:bit-depth=8 " + im.Path("out.png")));
	// Unpacks the PNG into bare bytes, one per pixel, to compare with the kit's output directly.
	ASSERT_TRUE(ImageMagick::Run(im.Path("out.png") + " -depth 8 gray:" + im.Path("out.raw")));
	const Bytes8 expected = im.Read("out.raw");
	ASSERT_EQ(expected.size(), 65536u);
	EXPECT_EQ(ConvertImage(npfGrayscale, 256, npfGrayscale16U, levels, 512, 256, 256), expected);
}

TEST(ConversionOracle, GrayToOneBitAgreesWithImageMagick)
{
	// 13 pixels a row, so that every row ends in a partial byte.
	const NInt width = 13, height = 40;
	Bytes8 gray(static_cast<size_t>(width) * height);
	// 37 and 256 share no factor, so the values run through all 256 levels before repeating, and
	// 520 pixels are enough for that.
	for (size_t i = 0; i < gray.size(); i++) gray[i] = static_cast<NByte>(i * 37 % 256);
	// The two levels on either side of the middle, 127.5: 127 must become 0 and 128 must become 1.
	gray[0] = 127;
	gray[1] = 128;
	ImageMagick im;
	im.Write("in.raw", gray);
	ASSERT_TRUE(ImageMagick::Run("-size 13x40 -depth 8 gray:" + im.Path("in.raw") + " -threshold 50% -depth 1 gray:"
		+ im.Path("out.raw")));
	const Bytes8 expected = im.Read("out.raw");
	// 13 bits take 2 bytes, so 40 rows make 80. The comparison includes the 3 unused bits that end
	// each row, so both sides must fill them alike.
	ASSERT_EQ(expected.size(), 2u * height);
	EXPECT_EQ(ConvertImage(npfMonochrome, 2, npfGrayscale, gray, width, width, height), expected);
}

}

} // namespace ConversionOracleCases
