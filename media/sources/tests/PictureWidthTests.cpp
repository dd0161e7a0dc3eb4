// Pictures of every width and of the common pixel formats, through both
// frameworks: each picture is, byte for byte, what ffmpeg itself decodes.
// Widths that are not a multiple of 16 (odd, 8 past a multiple of 16, 1 and
// 2) are where vector converters write past the end of a row or leave its
// last pixels unwritten.  Pictures that do not say their colour range and
// matrix are read in those their container declares, as ffmpeg reads them.

#include "MediaSourceTestSupport.h"
#include "VideoWriterTestSupport.h"

#include <KitTest.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PictureWidthCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

// Tags that differ from what a picture means when it says nothing: full
// range and the BT.709 matrix.  QuickTime's colour atom keeps the matrix only.
#define FULL709 " -color_range pc -colorspace bt709 -color_primaries bt709 -color_trc bt709"

struct Format
{
	const char *name;
	const char *encoder;
	const char *extension;
	std::vector<int> widths;
	int height = 18;
};

const Format formats[] = {
	{"h264", "-c:v libx264 -pix_fmt yuv420p", "mp4", {2, 30, 322, 326, 328, 330, 344, 360, 854}},
	{"h264-portrait", "-c:v libx264 -pix_fmt yuv420p", "mp4", {360}, 640},
	{"mjpeg420", "-c:v mjpeg -pix_fmt yuvj420p", "avi", {1, 2, 3, 17, 30, 322, 328, 330, 360}},
	{"mjpeg422", "-c:v mjpeg -pix_fmt yuvj422p", "avi", {1, 2, 3, 17, 328, 330}},
	{"mjpeg422-webcam", "-c:v mjpeg -pix_fmt yuvj422p", "avi", {200}, 150},
	{"i420", "-c:v rawvideo -pix_fmt yuv420p", "avi", {2, 30, 322, 328}},
	{"yuy2", "-c:v rawvideo -pix_fmt yuyv422", "avi", {2, 30, 322, 328}},
	{"bgr24", "-c:v rawvideo -pix_fmt bgr24", "avi", {1, 3, 30, 322}},
	{"bgr24", "-c:v rawvideo -pix_fmt bgr24", "nut", {1, 3, 30, 322}},
	{"bgr24", "-c:v rawvideo -pix_fmt bgr24", "mov", {1, 3, 30, 322}},
	{"cinepak", "-c:v cinepak", "avi", {64, 328}, 48},
	{"huffyuv422", "-c:v huffyuv -pix_fmt yuv422p", "avi", {64, 328}},
	{"prores422-10bit", "-c:v prores -pix_fmt yuv422p10le", "mov", {64, 328}},
	{"prores4444", "-c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le", "mov", {64, 330}},
	{"prores4444-alpha", "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", "mov", {64, 330}},
	{"rgb24", "-c:v rawvideo -pix_fmt rgb24", "mov", {1, 3, 30, 322}},
	{"rgb24", "-c:v rawvideo -pix_fmt rgb24", "nut", {1, 3, 30, 322}},
	// The container's colour range and matrix, for codecs whose pictures do
	// not carry them.
	{"ffv1-full709", "-c:v ffv1 -pix_fmt yuv420p" FULL709, "mkv", {64, 330}},
	{"huffyuv-full709", "-c:v huffyuv -pix_fmt yuv422p" FULL709, "mkv", {64, 330}},
	{"i420-full709", "-c:v rawvideo -pix_fmt yuv420p" FULL709, "mkv", {64, 330}},
	{"uyvy-709", "-c:v rawvideo -pix_fmt uyvy422" FULL709, "mov", {64, 330}},
	{"mpeg4-full709", "-c:v mpeg4 -movflags +write_colr" FULL709, "mp4", {64, 330}},
};

#undef FULL709

struct WidthCase
{
	const Format *format;
	int width;
};

void PrintTo(const WidthCase &c, std::ostream *os)
{
	*os << c.format->name << " " << c.width << "x" << c.format->height;
}

std::vector<WidthCase> Cases()
{
	std::vector<WidthCase> cases;
	for (const Format &format : formats)
		for (int width : format.widths) cases.push_back({&format, width});
	return cases;
}

std::string CaseName(const ::testing::TestParamInfo<WidthCase> &info)
{
	std::string name = std::string(info.param.format->name) + "_" + info.param.format->extension + "_" +
		std::to_string(info.param.width) + "x" + std::to_string(info.param.format->height);
	for (char &ch : name)
		if (ch == '-') ch = '_';
	return name;
}

// Three pictures of ffmpeg's test pattern at the case's size.
std::string ClipOf(const WidthCase &c)
{
	const std::string size = std::to_string(c.width) + "x" + std::to_string(c.format->height);
	return MediaSourceTest::Clip(std::string("width-") + c.format->name + "-" + size + "." + c.format->extension,
		"-f lavfi -i testsrc=size=" + size + ":rate=10:duration=0.3 " + c.format->encoder);
}

// Reads the clip whole and compares every picture with ffmpeg's decode
// (its default conversion into RGB).
void ExpectFfmpegPictures(IMediaFramework &framework, const WidthCase &c)
{
	const std::string clip = ClipOf(c);
	ASSERT_FALSE(clip.empty());
	VideoTest::ToolOutput decoded =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + clip + "' -f rawvideo -pix_fmt rgb24 -");
	ASSERT_EQ(decoded.status, 0);
	const size_t pictureBytes = size_t(c.width) * 3 * size_t(c.format->height);
	ASSERT_EQ(decoded.out.size(), 3 * pictureBytes);

	IMediaSource *source = nullptr;
	ASSERT_EQ(framework.CreateSourceFromFileA(clip.c_str(), 0, &source), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	std::unique_ptr<IMediaSource> ownedSource(source);
	IMediaReader *pReader = nullptr;
	ASSERT_EQ(framework.CreateReader(source, nmtVideo, 0, &pReader), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	std::unique_ptr<IMediaReader> reader(pReader);
	ASSERT_EQ(reader->Start(), N_OK);
	size_t count = 0;
	for (;; ++count)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(reader->ReadImage(&hImage, nullptr, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		NUInt32 width = 0, height = 0;
		NImageGetWidth(hImage, &width);
		NImageGetHeight(hImage, &height);
		ASSERT_EQ(width, NUInt32(c.width));
		ASSERT_EQ(height, NUInt32(c.format->height));
		ASSERT_LT(count, 3u);
		const Bytes picture = VideoTest::PackedRgb(hImage);
		const auto expected = decoded.out.begin() + static_cast<std::ptrdiff_t>(count * pictureBytes);
		// The first differing byte says where: a row's end, a row's start.
		for (size_t i = 0; i < pictureBytes; ++i)
			ASSERT_EQ(int(picture[i]), int(expected[static_cast<std::ptrdiff_t>(i)]))
				<< "picture " << count << ", row " << i / (size_t(c.width) * 3) << ", column "
				<< i % (size_t(c.width) * 3) / 3;
	}
	EXPECT_EQ(count, 3u);
}

class GraphPictureWidthTest : public MediaSourceTest::DirectShowFixture, public ::testing::WithParamInterface<WidthCase>
{
};

class SessionPictureWidthTest : public MediaSourceTest::MediaFoundationFixture,
								public ::testing::WithParamInterface<WidthCase>
{
};

TEST_P(GraphPictureWidthTest, PicturesAreFfmpegsByteForByte)
{
	ExpectFfmpegPictures(*framework, GetParam());
}

TEST_P(SessionPictureWidthTest, PicturesAreFfmpegsByteForByte)
{
	ExpectFfmpegPictures(*framework_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Widths, GraphPictureWidthTest, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Widths, SessionPictureWidthTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace

} // namespace PictureWidthCases
