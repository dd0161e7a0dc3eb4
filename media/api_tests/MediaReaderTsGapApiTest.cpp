// A constant-rate MPEG transport stream with a gap in its pictures: the
// multiplexer fills the gap with its own packets that hold no picture (null
// packets, the clock's packets, the tables), seconds of them, more bytes
// than a read looks through for a packet in bytes that hold none.  They are
// the file's packets, not a recorder's zeros: on both paths the media
// reader hands out every picture ffmpeg decodes, at ffprobe's times, then
// ends with success; the video reader counts the frames to the last
// picture's end and gives each the picture the rule names (the one before
// the gap through the gap), read forward and then backward from the end.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NVideoReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace MediaReaderTsGapApiCases
{

namespace
{

using ClipPictures::Clip;
using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// 2 s of pictures, the gap, 2 s more, at 25 Mbit/s (3 MiB a second).
#define GAP_TS(to)                                                                                            \
	"-f lavfi -i testsrc2=size=160x120:rate=25:duration=" to " -vf \"select='not(between(t,2," to "-2))'\" "         \
	"-fps_mode vfr -c:v libx264 -pix_fmt yuv420p -g 25 -f mpegts -muxrate 25M"

struct GapCase
{
	ClipCase clip;
};

const GapCase gapCases[] = {
	{{"gap-1s.ts", GAP_TS("5")}},
	{{"gap-3s.ts", GAP_TS("7")}},
	{{"gap-4s.ts", GAP_TS("8")}},
	{{"gap-10s.ts", GAP_TS("14")}},
};

#undef GAP_TS

using Row = std::tuple<Path, GapCase>;

void PrintTo(const Row &row, std::ostream *os)
{
	*os << std::get<1>(row).clip.name << " through the " << std::get<0>(row).name;
}

class MediaReaderTsGapApiTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(MediaReaderTsGapApiTest, EveryPictureOnBothReaders)
{
	const auto &[path, gapCase] = GetParam();
	const Clip &clip = ClipPictures::MadeClip(gapCase.clip);
	ASSERT_FALSE(clip.times.empty()) << gapCase.clip.name;
	// Two seconds of pictures on each side of the gap, less the one at
	// its end: ffprobe's count is the oracle, this only checks the clip.
	ASSERT_EQ(clip.times.size(), 99u);
	{
		HNMediaReader hReader = nullptr;
		ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtVideo, 0, path.sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held reader(hReader);
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		size_t read = 0;
		for (;; ++read)
		{
			HNImage hImage = nullptr;
			NLong time = -1;
			ASSERT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0)
				<< "after " << read << " pictures: " << KitTest::ErrorMessage(NErrorGetLast());
			Held image(hImage);
			if (!image) break;
			ASSERT_LT(read, clip.times.size());
			EXPECT_EQ(time, clip.times[read]) << read;
			EXPECT_TRUE(ClipPictures::HoldsPicture(clip, read, hImage)) << read;
		}
		EXPECT_EQ(read, clip.times.size()) << "ffprobe's count";
	}
	Held videoReader = ClipPictures::OpenVideoReader(clip.path, path.sourceFlags);
	ASSERT_TRUE(videoReader);
	const HNVideoReader hVideoReader = videoReader.get();
	NDouble rate = 0;
	NInt count = 0;
	ASSERT_EQ(NVideoReaderGetFrameRate(hVideoReader, &rate), 0);
	ASSERT_EQ(NVideoReaderGetFrameCount(hVideoReader, &count), 0);
	const ClipPictures::RuleFrames rule = ClipPictures::ByRule(clip, ClipPictures::FrameDurationOf(rate));
	ASSERT_EQ(count, rule.count) << "ffprobe's pictures: " << clip.times.size();
	// Forward (under the sanitizers, whose seeks cost several times more,
	// from a second before the gap on), then backward from the end, a seek
	// for each: past the gap, into it and before it.
	std::vector<NInt> frames;
	for (NInt i = KitTest::RoundsForBuild(25, 0); i < count; ++i) frames.push_back(i);
	for (NInt i = count; i-- > std::max(count - KitTest::RoundsForBuild(8, 30), 0);) frames.push_back(i);
	for (NInt i : {count / 2, 25, 0}) frames.push_back(i);
	size_t differing = 0;
	std::ostringstream wrong;
	for (NInt index : frames)
	{
		HNImage hFrame = nullptr;
		ASSERT_EQ(NVideoReaderReadFrame(hVideoReader, index, &hFrame), 0)
			<< index << ": " << KitTest::ErrorMessage(NErrorGetLast());
		Held frame(hFrame);
		if (frame && ClipPictures::HoldsPicture(clip, rule.pictures[size_t(index)], hFrame)) continue;
		if (++differing <= 5) wrong << " " << index << (frame ? "" : " (none)");
	}
	EXPECT_EQ(differing, 0u) << differing << " of " << frames.size() << " frames differ from the rule; the first:"
							 << wrong.str();
}

INSTANTIATE_TEST_SUITE_P(Gaps, MediaReaderTsGapApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(gapCases)),
	[](const auto &info) {
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).clip.name;
		for (char &c : name)
			if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
		return name;
	});

}

}
