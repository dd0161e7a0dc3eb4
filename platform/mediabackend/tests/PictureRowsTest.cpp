// Pictures converted into bitmap rows write those rows and nothing else,
// whatever their width: the rows end right before an inaccessible page (a
// write past the last row faults at once, in any build), the source ends
// before one too, and the padding bytes between rows keep what they held.

#include <NMediaBackendDecoding.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace PictureRowsCases
{

namespace
{

constexpr uint8_t untouched = 0xA5;

// Bytes that end right before a page nobody may touch.
class Guarded
{
public:
	explicit Guarded(size_t size) : size_(size)
	{
		const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		mapped_ = (size + page - 1) / page * page + page;
		base_ = static_cast<uint8_t *>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
		if (base_ == MAP_FAILED) base_ = nullptr;
		if (base_) mprotect(base_ + mapped_ - page, page, PROT_NONE);
	}
	~Guarded()
	{
		if (base_) munmap(base_, mapped_);
	}
	Guarded(const Guarded &) = delete;
	Guarded &operator=(const Guarded &) = delete;
	uint8_t *Data() const
	{
		const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		return base_ ? base_ + mapped_ - page - size_ : nullptr;
	}

private:
	size_t size_;
	size_t mapped_ = 0;
	uint8_t *base_ = nullptr;
};

size_t Stride(uint32_t width)
{
	return (size_t(width) * 3 + 3) & ~size_t(3);
}

// The padding bytes after each row's pixels still hold what they held.
void ExpectPaddingUntouched(const uint8_t *rows, uint32_t width, uint32_t height)
{
	for (uint32_t y = 0; y < height; ++y)
		for (size_t i = size_t(width) * 3; i < Stride(width); ++i)
			ASSERT_EQ(rows[y * Stride(width) + i], untouched) << "row " << y << ", byte " << i;
}

struct RawCase
{
	const char *fourcc;
	bool evenWidthsOnly;
};

uint32_t FourCC(const char *code)
{
	return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
		uint32_t(uint8_t(code[3])) << 24;
}

const uint32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 33, 40, 322, 326, 328, 330, 344, 360};

TEST(RgbConverterRows, EveryWidthWritesItsRowsOnly)
{
	std::mt19937 random(7);
	for (const RawCase &c : {RawCase{"I420", false}, RawCase{"YUY2", true}, RawCase{"UYVY", true},
			 RawCase{"NV12", true}, RawCase{"Y800", false}})
	{
		for (uint32_t width : widths)
		{
			if (c.evenWidthsOnly && width % 2) continue;
			const uint32_t height = 7;
			SCOPED_TRACE(std::string(c.fourcc) + " " + std::to_string(width) + "x" + std::to_string(height));
			std::unique_ptr<NMediaBackend::RgbConverter> converter;
			ASSERT_EQ(NMediaBackend::RgbConverter::Open(FourCC(c.fourcc), width, height, {}, converter), 0);
			ASSERT_EQ(converter->OutputSize(), Stride(width) * height);
			const size_t sourceSize = NMediaBackend::RawSize(FourCC(c.fourcc), width, height);
			Guarded source(sourceSize), rows(converter->OutputSize());
			ASSERT_TRUE(source.Data() && rows.Data());
			for (size_t i = 0; i < sourceSize; ++i) source.Data()[i] = static_cast<uint8_t>(random());
			std::memset(rows.Data(), untouched, converter->OutputSize());
			ASSERT_EQ(converter->Convert(source.Data(), sourceSize, rows.Data(), converter->OutputSize()), 0);
			ExpectPaddingUntouched(rows.Data(), width, height);
		}
	}
}

// A whole JPEG picture of ffmpeg's test pattern at the size.
std::vector<uint8_t> JpegPicture(uint32_t width, uint32_t height, const char *pixelFormat)
{
	const std::string command = "ffmpeg -v error -nostdin -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
		std::to_string(height) + " -frames:v 1 -c:v mjpeg -pix_fmt " + pixelFormat + " -f mjpeg -";
	std::vector<uint8_t> bytes;
	if (FILE *pipe = popen(command.c_str(), "r"))
	{
		uint8_t buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
		EXPECT_EQ(pclose(pipe), 0) << command;
	}
	return bytes;
}

// One row per pixel layout and width: each picture costs an ffmpeg run and
// a decode, which under the sanitizers on a busy machine add up to minutes
// for the whole table.
class VideoDecoderRows : public ::testing::TestWithParam<std::tuple<const char *, uint32_t>>
{
};

TEST_P(VideoDecoderRows, EveryWidthWritesItsRowsOnly)
{
	const auto [pixelFormat, width] = GetParam();
	const uint32_t height = 9;
	const std::vector<uint8_t> jpeg = JpegPicture(width, height, pixelFormat);
	ASSERT_FALSE(jpeg.empty());
	NMediaBackend::VideoCodec codec;
	codec.fourcc = FourCC("MJPG");
	codec.width = width;
	codec.height = height;
	std::unique_ptr<NMediaBackend::VideoDecoder> decoder;
	ASSERT_EQ(NMediaBackend::VideoDecoder::Open(codec, decoder), 0);
	ASSERT_EQ(decoder->OutputSize(), Stride(width) * height);
	Guarded rows(decoder->OutputSize());
	ASSERT_TRUE(rows.Data());
	std::memset(rows.Data(), untouched, decoder->OutputSize());
	int pictures = 0;
	auto deliver = [&](int64_t, const std::function<int(uint8_t *)> &pack) {
		EXPECT_EQ(pack(rows.Data()), 0);
		++pictures;
		return 0;
	};
	ASSERT_EQ(decoder->Decode(jpeg.data(), jpeg.size(), 0, deliver), 0);
	ASSERT_EQ(decoder->Decode(nullptr, 0, -1, deliver), 0);
	ASSERT_EQ(pictures, 1);
	ExpectPaddingUntouched(rows.Data(), width, height);
}

INSTANTIATE_TEST_SUITE_P(Widths, VideoDecoderRows,
	::testing::Combine(::testing::Values("yuvj420p", "yuvj422p"), ::testing::ValuesIn(widths)),
	[](const ::testing::TestParamInfo<std::tuple<const char *, uint32_t>> &info) {
		return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
	});

}

}
