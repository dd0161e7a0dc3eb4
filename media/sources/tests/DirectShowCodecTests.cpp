// Pictures of the video codecs libavcodec decodes, through the filter graph:
// clips ffmpeg makes, read whole and compared with ffmpeg's own decode; and
// the kit's own uncompressed AVI files, read back exactly.

#include "MediaSourceTestSupport.h"
#include "VideoWriterTestSupport.h"

#include <KitTest.h>
#include <NVideoWriter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace DirectShowCodecCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

// Every picture of the reader, as tight RGB rows.
std::vector<Bytes> ReadPictures(IMediaReader &reader, NUInt32 &width, NUInt32 &height)
{
	std::vector<Bytes> pictures;
	for (;;)
	{
		HNImage hImage = nullptr;
		EXPECT_EQ(reader.ReadImage(&hImage, nullptr, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		EXPECT_EQ(NImageGetWidth(hImage, &width), N_OK);
		EXPECT_EQ(NImageGetHeight(hImage, &height), N_OK);
		pictures.push_back(VideoTest::PackedRgb(hImage));
	}
	return pictures;
}

// The mean difference of two pictures' samples.
double MeanDifference(const Bytes &a, const Bytes &b)
{
	if (a.size() != b.size() || a.empty()) return 255;
	double sum = 0;
	for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
	return sum / double(a.size());
}

struct CodecCase
{
	const char *name;
	const char *encoder;
};

void PrintTo(const CodecCase &c, std::ostream *os)
{
	*os << c.name;
}

class DirectShowCodecTest : public MediaSourceTest::DirectShowFixture, public ::testing::WithParamInterface<CodecCase>
{
};

// Ten 128x96 pictures at 25/1: all come out at their size, the first as
// ffmpeg decodes it but for the colour conversions in between.
TEST_P(DirectShowCodecTest, PicturesAreWhatFfmpegDecodes)
{
	const CodecCase &c = GetParam();
	const std::string file =
		MediaSourceTest::Clip(c.name, std::string("-f lavfi -i testsrc=size=128x96:rate=25:duration=0.4 ") + c.encoder);
	ASSERT_FALSE(file.empty());
	auto reader = Open(file, nmtVideo);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	NUInt32 width = 0, height = 0;
	std::vector<Bytes> pictures = ReadPictures(*reader, width, height);
	ASSERT_EQ(pictures.size(), 10u);
	EXPECT_EQ(width, 128u);
	EXPECT_EQ(height, 96u);
	VideoTest::ToolOutput first =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
	ASSERT_EQ(first.status, 0);
	EXPECT_LT(MeanDifference(pictures[0], first.out), 12.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DirectShowCodecTest,
	::testing::Values(CodecCase{"dsc-mpeg1.mpg", "-c:v mpeg1video"}, CodecCase{"dsc-mpeg2.mpg", "-c:v mpeg2video"},
		CodecCase{"dsc-mpeg4.avi", "-c:v mpeg4"}, CodecCase{"dsc-msmpeg4v2.avi", "-c:v msmpeg4v2"},
		CodecCase{"dsc-msmpeg4v3.avi", "-c:v msmpeg4"}, CodecCase{"dsc-wmv1.avi", "-c:v wmv1"},
		CodecCase{"dsc-wmv2.wmv", "-c:v wmv2"}, CodecCase{"dsc-h263.avi", "-c:v h263"},
		CodecCase{"dsc-flv1.flv", "-c:v flv"}, CodecCase{"dsc-h264.mp4", "-c:v libx264 -pix_fmt yuv420p"},
		CodecCase{"dsc-hevc.mkv", "-c:v libx265 -preset ultrafast"}, CodecCase{"dsc-vp8.webm", "-c:v libvpx"},
		CodecCase{"dsc-vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8"},
		CodecCase{"dsc-av1.mkv", "-c:v libaom-av1 -cpu-used 8"}, CodecCase{"dsc-theora.ogv", "-c:v libtheora"},
		CodecCase{"dsc-mjpeg.avi", "-c:v mjpeg"}, CodecCase{"dsc-huffyuv.avi", "-c:v huffyuv"},
		CodecCase{"dsc-ffvhuff.avi", "-c:v ffvhuff"}, CodecCase{"dsc-ffv1.mkv", "-c:v ffv1"},
		CodecCase{"dsc-cinepak.avi", "-c:v cinepak"}, CodecCase{"dsc-prores.mov", "-c:v prores"},
		CodecCase{"dsc-bgr24.avi", "-c:v rawvideo -pix_fmt bgr24"}),
	[](const ::testing::TestParamInfo<CodecCase> &info) {
		std::string name = info.param.name + 4;
		for (char &ch : name)
			if (ch == '.' || ch == '-') ch = '_';
		return name;
	});

class DirectShowKitAviTest : public MediaSourceTest::DirectShowFixture
{
};

// The video writer's uncompressed files (bottom-up rows padded to 4 bytes)
// give back exactly the pictures written.
TEST_F(DirectShowKitAviTest, UncompressedFramesReadBackExactly)
{
	const std::string path = (MediaSourceTest::ScratchDirectory() / "dsc-kit-raw.avi").string();
	constexpr uint32_t width = 30, height = 20;
	std::vector<Bytes> written;
	{
		HNVideoWriter hWriter = nullptr;
		const std::u16string name(path.begin(), path.end());
		ASSERT_EQ(NVideoWriterCreate(name.c_str(), 0, 0, 10.0, nullptr, &hWriter), N_OK);
		Held writer(hWriter);
		for (int i = 0; i < 10; i++)
		{
			Held frame(VideoTest::GradientImage(width, height, i));
			ASSERT_EQ(NVideoWriterAddFrame(hWriter, frame.get()), N_OK) << i;
			written.push_back(VideoTest::PackedRgb(frame.get()));
		}
	}
	auto reader = Open(path, nmtVideo);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	NUInt32 readWidth = 0, readHeight = 0;
	std::vector<Bytes> pictures = ReadPictures(*reader, readWidth, readHeight);
	EXPECT_EQ(readWidth, width);
	EXPECT_EQ(readHeight, height);
	EXPECT_TRUE(pictures == written);
}

} // namespace

} // namespace DirectShowCodecCases
