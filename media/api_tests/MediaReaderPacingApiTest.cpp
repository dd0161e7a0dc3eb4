// Reading paced in real time (reader flags nonzero) on both paths: no
// picture comes before its time, the session hands out every one however
// late, and the filter graph hands out those it does not drop in order.
// Whether the graph keeps pace depends on how busy the machine is, so
// here it may drop late pictures, as its pacing means.

#include <KitTest.h>
#include <NMediaReader.h>

#include "ClipPictures.h"

#include <chrono>
#include <string>

namespace MediaReaderPacingApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// One second of small H.264 pictures in Matroska.
const ClipCase pacedClip{"paced.mkv",
	"-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p -g 10"};

class PacingApiTest : public ::testing::TestWithParam<Path>
{
};

TEST_P(PacingApiTest, NoPictureComesEarlyAndOnlyTheGraphDropsLateOnes)
{
	const std::string file = ClipPictures::MadeFile(pacedClip);
	const NUInt32 realTime = 1;
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, realTime, GetParam().sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	// The clock starts within the call.
	const auto started = std::chrono::steady_clock::now();
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	int pictures = 0;
	NLong lastTime = -1;
	for (;;)
	{
		HNImage hImage = nullptr;
		NLong time = -1;
		ASSERT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		const auto since =
			std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
		// Never ahead of its time (a millisecond of the clock's grain allowed).
		EXPECT_GE(since.count() * 10 + 10000, time) << "picture " << pictures;
		EXPECT_GT(time, lastTime) << "picture " << pictures;
		lastTime = time;
		++pictures;
	}
	if (GetParam().sourceFlags == 1u)
		EXPECT_EQ(pictures, 25) << "the session delays late pictures, it never drops them";
	else
		EXPECT_GE(pictures, 1) << "a picture handed over in the second before keeps the next";
}

INSTANTIATE_TEST_SUITE_P(Paths, PacingApiTest, ::testing::ValuesIn(ClipPictures::paths),
	[](const auto &info) { return std::string(info.param.name); });

}

}
