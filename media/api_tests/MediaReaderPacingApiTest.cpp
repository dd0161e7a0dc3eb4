// Reading paced in real time (reader flags nonzero) on both paths: a small
// clip whose pictures decode far faster than they are shown loses none of
// them, and none comes before its time.  On a loaded machine the filter
// graph drops pictures that are ready only after their end, as pacing
// means there: the case counts the first of a few runs that kept pace.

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

TEST_P(PacingApiTest, AQuickClipLosesNoPicture)
{
	const std::string file = ClipPictures::MadeFile(pacedClip);
	const NUInt32 realTime = 1;
	constexpr int runs = 3;
	int pictures = 0;
	for (int run = 0; run < runs && pictures != 25; ++run)
	{
		HNMediaReader hReader = nullptr;
		ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtVideo, realTime, GetParam().sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held reader(hReader);
		// The clock starts within the call.
		const auto started = std::chrono::steady_clock::now();
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		pictures = 0;
		for (;;)
		{
			HNImage hImage = nullptr;
			NLong time = -1;
			ASSERT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0)
				<< KitTest::ErrorMessage(NErrorGetLast());
			if (!hImage) break;
			Held image(hImage);
			const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
				std::chrono::steady_clock::now() - started);
			// Paced from the start: never ahead of its time (a millisecond
			// of the clock's grain allowed).
			EXPECT_GE(since.count() * 10 + 10000, time) << "picture " << pictures;
			++pictures;
		}
	}
	EXPECT_EQ(pictures, 25) << "every one of " << runs << " runs lost pictures";
}

INSTANTIATE_TEST_SUITE_P(Paths, PacingApiTest, ::testing::ValuesIn(ClipPictures::paths),
	[](const auto &info) { return std::string(info.param.name); });

}

}
