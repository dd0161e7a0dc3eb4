// Damaged files opened and read through every way in: each failure comes
// back as a result, and libav prints nothing of its own on the standard
// error stream, which belongs to the programs.

#include <KitScratchFolder.h>
#include <NMediaBackend.h>
#include <NMediaBackendDecoding.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LibavLogCases
{

namespace
{

// An H.264 clip of 180 frames at a steady rate, its index before or after
// its data, cut after 370,000 of its some 750,000 bytes.
std::string CutClip(const KitTest::ScratchFolder &folder, const char *name, bool indexFirst)
{
	const std::string whole = folder.Path("whole.mp4"), cut = folder.Path(name);
	const std::string command = std::string("ffmpeg -v quiet -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 180 ") +
		"-c:v libx264 -pix_fmt yuv420p -b:v 1M -minrate 1M -maxrate 1M -bufsize 500k -x264-params nal-hrd=cbr " +
		(indexFirst ? "-movflags +faststart " : "") + whole + " && head -c 370000 " + whole + " > " + cut;
	EXPECT_EQ(std::system(command.c_str()), 0);
	return cut;
}

// Every picture of the clip's video through the media session's decoder,
// then a seek past its data and a read there.
void DecodeAll(const std::string &fileName)
{
	std::unique_ptr<NMediaBackend::Decoder> decoder;
	ASSERT_EQ(NMediaBackend::Decoder::Open(fileName, false, decoder), 0);
	ASSERT_EQ(decoder->AddVideo(0), 0);
	uint32_t width = 0, height = 0;
	decoder->VideoSize(0, width, height);
	ASSERT_EQ(width, 640u);
	std::vector<uint8_t> rows(size_t(width) * height * 3);
	int64_t time = 0, duration = 0;
	int pictures = 0;
	while (decoder->ReadVideo(0, rows.data(), ptrdiff_t(width) * 3, time, duration) == 0) ++pictures;
	EXPECT_GT(pictures, 60);
	EXPECT_LT(pictures, 120);
	decoder->Seek(50000000);
	decoder->ReadVideo(0, rows.data(), ptrdiff_t(width) * 3, time, duration);
}

}

TEST(LibavLogTest, DamagedFilesPrintNothing)
{
	const KitTest::ScratchFolder folder;
	const std::string noIndex = CutClip(folder, "no-index.mp4", false), dataCut = CutClip(folder, "data-cut.mp4", true);
	struct Case
	{
		const char *what;
		std::function<void()> run;
	};
	const Case cases[] = {
		{"probing a file without its index (moov atom not found)",
			[&] {
				NMediaBackend::FileInfo info;
				// Cut short before its index: refused as cut short.
				EXPECT_EQ(NMediaBackend::ProbeFile(noIndex, info), EPIPE);
			}},
		{"demuxing it",
			[&] {
				std::unique_ptr<NMediaBackend::Demuxer> demuxer;
				EXPECT_EQ(NMediaBackend::Demuxer::Open(noIndex, demuxer), EPIPE);
			}},
		{"decoding one whose data is cut (invalid NAL unit size)", [&] { DecodeAll(dataCut); }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		testing::internal::CaptureStderr();
		c.run();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	}
}

}
