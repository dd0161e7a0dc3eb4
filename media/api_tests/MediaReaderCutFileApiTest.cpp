// A file cut short, as a download that stopped gives: its index lists every
// picture, its data ends among them.  Each path hands out every picture
// ffmpeg decodes before the cut, however many frame threads decode it (they
// tell of the damaged packets only when their pictures are due).

#include <KitTest.h>
#include <KitOwned.h>
#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <cstdlib>
#include <string>

namespace MediaReaderCutFileApiCases
{

namespace
{

using VideoTest::Held;

// 180 pictures of constant-rate H.264 with the index first, cut after
// 370,000 bytes; and how many pictures ffprobe decodes of it.
struct CutClip
{
	std::string path;
	int decoded = 0;
};

const CutClip &MadeCutClip()
{
	static VideoTest::ScratchFolder folder;
	static CutClip clip;
	if (!clip.path.empty()) return clip;
	const std::string whole = folder.Path("whole.mp4");
	clip.path = folder.Path("cut.mp4");
	const std::string make = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 180 "
							 "-c:v libx264 -pix_fmt yuv420p -b:v 1M -minrate 1M -maxrate 1M -bufsize 500k "
							 "-x264-params nal-hrd=cbr -movflags +faststart '" +
		whole + "' && head -c 370000 '" + whole + "' > '" + clip.path + "'";
	EXPECT_EQ(std::system(make.c_str()), 0) << make;
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v quiet -select_streams v -count_frames "
		"-show_entries stream=nb_read_frames -of csv=p=0 '" + clip.path + "'");
	EXPECT_EQ(probe.status, 0);
	clip.decoded = std::atoi(probe.Text().c_str());
	return clip;
}

TEST(MediaReaderCutFileApi, EveryPictureBeforeTheCutIsHandedOut)
{
	const CutClip &clip = MadeCutClip();
	ASSERT_GT(clip.decoded, 60);
	ASSERT_LT(clip.decoded, 110);
	for (const NUInt32 sourceFlags : {1u, 2u})
	{
		SCOPED_TRACE(sourceFlags == 1u ? "session" : "graph");
		HNMediaReader hReader = nullptr;
		ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtVideo, 0, sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held reader(hReader);
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		int pictures = 0;
		for (;;)
		{
			HNImage hImage = nullptr;
			// What follows the last picture (an end or a failure) is not
			// what this case is about: the pictures before it are.
			if (NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage) != 0 || !hImage) break;
			Held image(hImage);
			++pictures;
		}
		EXPECT_EQ(pictures, clip.decoded);
	}
}

}

}
