// The AVI files of the video writer, read back by ffprobe, ffmpeg and a walk
// over their chunks.

#include <KitTest.h>
#include <NJpegFormat.h>
#include <NPixelFormat.h>
#include <NPlatformVfwTest.h>
#include <NVideoWriter.h>

#include "VideoWriterTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace VideoWriterCases
{

using namespace VideoTest;

namespace
{

std::u16string Wide(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

// Registers a chooser that answers handler (or cancels, for 0) for the test.
class ChooserAnswer
{
public:
	explicit ChooserAnswer(DWORD handler) : handler_(handler) { NICSetCompressorChooser(Choose, this); }
	~ChooserAnswer() { NICSetCompressorChooser(nullptr, nullptr); }
	int asked = 0;
	DWORD preselected = 0;
	LONG quality = 0;
	UINT flags = 0;

private:
	static BOOL Choose(void *pContext, HWND, UINT uiFlags, PCOMPVARS pc, const char *)
	{
		ChooserAnswer &self = *static_cast<ChooserAnswer *>(pContext);
		self.asked++;
		self.preselected = pc->fccHandler;
		self.quality = pc->lQ;
		self.flags = uiFlags;
		if (!self.handler_) return FALSE;
		pc->fccHandler = self.handler_;
		return TRUE;
	}
	DWORD handler_;
};

HNVideoWriterOptions OptionsChoosing(DWORD handler)
{
	ChooserAnswer answer(handler);
	HNVideoWriterOptions hOptions = nullptr;
	EXPECT_EQ(NVideoWriterOptionsCreate(nullptr, &hOptions), 0);
	return hOptions;
}

HNVideoWriter Writer(const std::string &path, double rate, HNVideoWriterOptions hOptions = nullptr)
{
	HNVideoWriter hWriter = nullptr;
	EXPECT_EQ(NVideoWriterCreate(Wide(path).c_str(), 0, 0, rate, hOptions, &hWriter), 0);
	return hWriter;
}

class VideoWriter : public ::testing::Test
{
protected:
	ScratchFolder folder_;
};

TEST_F(VideoWriter, FrameRatesOutsideOneTo65535AreRefused)
{
	const std::string path = folder_.Path("rate.avi");
	for (double rate : {0.5, 0.0, -25.0, 65535.5, 70000.0, 1e9, std::numeric_limits<double>::quiet_NaN()})
	{
		HNVideoWriter hWriter = reinterpret_cast<HNVideoWriter>(&hWriter);
		EXPECT_EQ(NVideoWriterCreate(Wide(path).c_str(), 0, 0, rate, nullptr, &hWriter), -10) << rate;
		EXPECT_LAST_ERROR(-10, "Invalid Frame Rate", nullptr);
		EXPECT_EQ(hWriter, nullptr) << rate;
		hWriter = reinterpret_cast<HNVideoWriter>(&hWriter);
		EXPECT_EQ(NVideoWriterCreateA(path.c_str(), 0, 0, rate, nullptr, &hWriter), -10) << rate;
		EXPECT_EQ(hWriter, nullptr) << rate;
	}
	for (double rate : {1.0, 65535.0})
	{
		Held writer(Writer(path, rate));
		EXPECT_NE(writer.get(), nullptr) << rate;
	}
	EXPECT_EQ(NVideoWriterCreateA(path.c_str(), 0, 0, 25.0, nullptr, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phWriter is NULL", "phWriter");
	HNVideoWriter hWriter = nullptr;
	// The file and the system's reason are named, for every caller.
	const std::string missing = folder_.Path("no/such/folder.avi");
	EXPECT_EQ(NVideoWriterCreateA(missing.c_str(), 0, 0, 25.0, nullptr, &hWriter), -1);
	EXPECT_LAST_ERROR(-1, ("Failed to create AVI file \"" + missing + "\": No such file or directory").c_str(), nullptr);
	EXPECT_EQ(hWriter, nullptr);
	HNImage hImage = GradientImage(2, 2, 0);
	Held image(hImage);
	EXPECT_EQ(NVideoWriterCreate(Wide(path).c_str(), 0, 0, 25.0, hImage, &hWriter), -10);
	EXPECT_LAST_ERROR(-10, "hOptions type is not the one that is expected", "hOptions");
	EXPECT_EQ(hWriter, nullptr);
}

// 25 frames a second is stored as 65535 / 2621; rows are padded to 4 bytes
// (30 pixels: 90 bytes and 2 of padding), bottom-up, blue first.
TEST_F(VideoWriter, UncompressedFramesReadBackAsTheImages)
{
	const std::string path = folder_.Path("raw.avi");
	constexpr uint32_t width = 30, height = 20;
	Bytes expected;
	{
		Held writer(Writer(path, 25.0));
		for (int i = 0; i < 25; i++)
		{
			Held frame(GradientImage(width, height, i));
			ASSERT_EQ(NVideoWriterAddFrame(writer.get(), frame.get()), 0) << i;
			const Bytes packed = PackedRgb(frame.get());
			expected.insert(expected.end(), packed.begin(), packed.end());
		}
	}
	EXPECT_EQ(ProbeVideoStream(path, "codec_name,pix_fmt,width,height,nb_frames,r_frame_rate"),
		"codec_name=rawvideo\nwidth=30\nheight=20\npix_fmt=bgr24\nr_frame_rate=65535/2621\nnb_frames=25\n");
	EXPECT_TRUE(DecodeFrames(path) == expected) << "decoded frames differ from the images";
	const std::vector<AviChunk> chunks = MoviChunks(path);
	ASSERT_EQ(chunks.size(), 25u);
	for (const AviChunk &chunk : chunks)
	{
		EXPECT_EQ(chunk.id, "00db");
		EXPECT_EQ(chunk.data.size(), 92u * height);
	}
}

TEST_F(VideoWriter, RefusedFramesLeaveTheWriterUsable)
{
	const std::string path = folder_.Path("refused.avi");
	{
		Held writer(Writer(path, 10.0));
		HNImage hGray = nullptr;
		ASSERT_EQ(NImageCreate(npfGrayscale, 8, 8, 0, 0, &hGray), 0);
		Held gray(hGray);
		EXPECT_EQ(NVideoWriterAddFrame(writer.get(), hGray), -10);
		EXPECT_LAST_ERROR(-10, "Wrong image pixel format, supported formats are npfRgb", nullptr);
		Held first(GradientImage(8, 6, 1)), larger(GradientImage(10, 6, 2)), second(GradientImage(8, 6, 3));
		ASSERT_EQ(NVideoWriterAddFrame(writer.get(), first.get()), 0);
		EXPECT_EQ(NVideoWriterAddFrame(writer.get(), larger.get()), -10);
		EXPECT_LAST_ERROR(-10, "Frame size differs from the size of the first frame", "hFrame");
		ASSERT_EQ(NVideoWriterAddFrame(writer.get(), second.get()), 0);
		EXPECT_EQ(NVideoWriterAddFrame(writer.get(), nullptr), -11);
		EXPECT_LAST_ERROR(-11, "hFrame is NULL", "hFrame");
		EXPECT_EQ(NVideoWriterAddFrame(gray.get(), first.get()), -10);
		EXPECT_LAST_ERROR(-10, "hWriter type is not the one that is expected", "hWriter");
	}
	EXPECT_EQ(ProbeVideoStream(path, "width,height,nb_frames"), "width=8\nheight=6\nnb_frames=2\n");
	EXPECT_EQ(DecodeFrames(path).size(), 2u * 8 * 6 * 3);
}

TEST_F(VideoWriter, WriterWithoutFramesLeavesAFileWithoutAStream)
{
	const std::string path = folder_.Path("empty.avi");
	Held(Writer(path, 30.0)).reset();
	const ToolOutput run = RunTool("ffprobe -v error -show_entries stream=index -of csv=p=0 '" + path + "'");
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.Text(), "");
	EXPECT_TRUE(MoviChunks(path).empty());
}

// The file stays within its size limit (lowered here from 2 GiB): the frame
// that would pass it fails, later ones are refused, and the file closes
// valid with the frames before.
TEST_F(VideoWriter, FrameBeyondTheSizeLimitFailsAndTheFileStaysValid)
{
	const std::string path = folder_.Path("limit.avi");
	constexpr uint32_t side = 16;
	// A frame takes its chunk and index entry; the headers a few hundred
	// bytes: room for three and a half frames.
	constexpr uint64_t frameBytes = side * side * 3 + 8 + 16;
	NVfwTestSetFileSizeLimit(300 + 3 * frameBytes + frameBytes / 2);
	HNVideoWriter hWriter = Writer(path, 25.0);
	NVfwTestSetFileSizeLimit(0);
	Held writer(hWriter);
	Bytes expected;
	for (int i = 0; i < 3; i++)
	{
		Held frame(GradientImage(side, side, i));
		ASSERT_EQ(NVideoWriterAddFrame(hWriter, frame.get()), 0) << i;
		const Bytes packed = PackedRgb(frame.get());
		expected.insert(expected.end(), packed.begin(), packed.end());
	}
	Held frame(GradientImage(side, side, 9));
	for (int i = 0; i < 2; i++)
	{
		EXPECT_EQ(NVideoWriterAddFrame(hWriter, frame.get()), -1);
		EXPECT_LAST_ERROR(-1, "Could not add a frame", nullptr);
	}
	writer.reset();
	EXPECT_EQ(ProbeVideoStream(path, "nb_frames"), "nb_frames=3\n");
	EXPECT_TRUE(DecodeFrames(path) == expected);
	EXPECT_EQ(MoviChunks(path).size(), 3u);
}

TEST(VideoWriterOptions, WithoutAChooserTheChoiceIsCancelledAndFramesAreUncompressed)
{
	ScratchFolder folder;
	HNVideoWriterOptions hOptions = nullptr;
	ASSERT_EQ(NVideoWriterOptionsCreate(nullptr, &hOptions), 0);
	Held options(hOptions);
	ASSERT_NE(hOptions, nullptr);
	const std::string path = folder.Path("cancelled.avi");
	{
		Held writer(Writer(path, 15.0, hOptions));
		Held frame(GradientImage(4, 4, 0));
		ASSERT_EQ(NVideoWriterAddFrame(writer.get(), frame.get()), 0);
	}
	EXPECT_EQ(ProbeVideoStream(path, "codec_name,r_frame_rate"), "codec_name=rawvideo\nr_frame_rate=15/1\n");
	EXPECT_EQ(NVideoWriterOptionsCreate(nullptr, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phOptions is NULL", "phOptions");
}

// The chooser is offered "CVID" and the default quality; "xvid" is refused
// and the compressor it opened is closed again.
TEST(VideoWriterOptions, XvidIsRefusedAndItsCompressorReleased)
{
	static int opened, closed;
	opened = closed = 0;
	const DRIVERPROC counting = [](DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM) -> LRESULT
	{
		if (message == DRV_OPEN) opened++;
		if (message == DRV_CLOSE) closed++;
		return message == DRV_OPEN ? 1 : ICERR_OK;
	};
	const DWORD xvid = mmioFOURCC('x', 'v', 'i', 'd');
	ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, xvid, reinterpret_cast<LPARAM>(counting), "test", ICINSTALL_FUNCTION));
	{
		ChooserAnswer answer(xvid);
		HNVideoWriterOptions hOptions = reinterpret_cast<HNVideoWriterOptions>(&hOptions);
		EXPECT_EQ(NVideoWriterOptionsCreate(nullptr, &hOptions), -1);
		EXPECT_LAST_ERROR(-1, "Could not acquire compression settings", nullptr);
		EXPECT_EQ(hOptions, nullptr);
		EXPECT_EQ(answer.asked, 1);
		EXPECT_EQ(answer.preselected, mmioFOURCC('C', 'V', 'I', 'D'));
		EXPECT_EQ(answer.quality, -1);
		EXPECT_EQ(answer.flags, ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_KEYFRAME);
	}
	EXPECT_EQ(opened, 1);
	EXPECT_EQ(closed, 1);
	ICRemove(ICTYPE_VIDEO, xvid, 0);
}

// A chosen compressor that is not installed fails the first frame.
TEST(VideoWriterOptions, CompressorNotInstalledFailsTheFirstFrame)
{
	ScratchFolder folder;
	Held options(OptionsChoosing(mmioFOURCC('n', 'o', 'n', 'e')));
	ASSERT_NE(options.get(), nullptr);
	const std::string path = folder.Path("none.avi");
	{
		Held writer(Writer(path, 25.0, options.get()));
		Held frame(GradientImage(4, 4, 0));
		EXPECT_EQ(NVideoWriterAddFrame(writer.get(), frame.get()), -1);
		EXPECT_LAST_ERROR(-1, "Could not add a frame", nullptr);
	}
	EXPECT_EQ(RunTool("ffprobe -v error '" + path + "'").status, 0);
}

// "MJPG" frames are the kit's JPEGs (30 frames a second: 65535 / 2184,
// which ffprobe reduces): ffmpeg decodes them as the kit's own JPEG reader
// does, give or take its rounding, at sizes of every kind (odd, 1 wide, not
// a multiple of 16 or of the rows' 4-byte padding).
TEST(VideoWriterOptions, MjpegFramesDecodeInFfmpegAsInTheKitsReader)
{
	struct Size
	{
		uint32_t width, height;
	};
	for (const Size size : {Size{48, 32}, Size{1, 1}, Size{33, 7}, Size{322, 18}})
	{
		const uint32_t width = size.width, height = size.height;
		SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
		ScratchFolder folder;
		Held options(OptionsChoosing(mmioFOURCC('M', 'J', 'P', 'G')));
		const std::string path = folder.Path("mjpeg.avi");
		{
			Held writer(Writer(path, 30.0, options.get()));
			for (int i = 0; i < 4; i++)
			{
				Held frame(GradientImage(width, height, 7 * i));
				ASSERT_EQ(NVideoWriterAddFrame(writer.get(), frame.get()), 0) << i;
			}
		}
		EXPECT_EQ(ProbeVideoStream(path, "codec_name,codec_tag_string,width,height,nb_frames,r_frame_rate"),
			"codec_name=mjpeg\ncodec_tag_string=MJPG\nwidth=" + std::to_string(width) + "\nheight=" +
				std::to_string(height) + "\nr_frame_rate=21845/728\nnb_frames=4\n");
		const Bytes decoded = DecodeFrames(path);
		const std::vector<AviChunk> chunks = MoviChunks(path);
		ASSERT_EQ(chunks.size(), 4u);
		ASSERT_EQ(decoded.size(), 4u * width * height * 3);
		for (size_t i = 0; i < chunks.size(); i++)
		{
			EXPECT_EQ(chunks[i].id, "00dc");
			HNImage hImage = nullptr;
			ASSERT_EQ(NImageCreateFromJpegMemory(chunks[i].data.data(), chunks[i].data.size(), &hImage), 0) << i;
			Held image(hImage);
			const Bytes kit = PackedRgb(hImage);
			ASSERT_EQ(kit.size(), size_t(width) * height * 3);
			// ffmpeg's chroma interpolation and colour conversion round apart
			// from libjpeg's now and then: a sample in a thousand may be off
			// by 3 inside a picture of whole 16x16 blocks; at the edges of
			// others the two interpolate apart further.
			int worst = 0;
			size_t beyondTwo = 0;
			for (size_t b = 0; b < kit.size(); b++)
			{
				const int difference = std::abs(int(kit[b]) - int(decoded[i * kit.size() + b]));
				worst = std::max(worst, difference);
				beyondTwo += difference > 2;
			}
			if (width % 16 == 0 && height % 16 == 0)
			{
				EXPECT_LE(worst, 3) << "frame " << i;
				EXPECT_LE(beyondTwo, kit.size() / 1000) << "frame " << i;
			}
			// And the JPEG holds the picture, not a mirrored, sheared or
			// colour-swapped one, for both decoders.
			Held original(GradientImage(width, height, 7 * static_cast<int>(i)));
			const Bytes source = PackedRgb(original.get());
			double error = 0, ffmpegError = 0;
			for (size_t b = 0; b < kit.size(); b++)
			{
				error += std::abs(int(kit[b]) - int(source[b]));
				ffmpegError += std::abs(int(decoded[i * kit.size() + b]) - int(source[b]));
			}
			EXPECT_LT(error / double(kit.size()), 3.0) << "frame " << i;
			EXPECT_LT(ffmpegError / double(kit.size()), 3.0) << "frame " << i;
		}
	}
}

}

} // namespace VideoWriterCases
