// NMediaReaderPause on a reader that is fresh, running or at its end, on
// both paths: it fails with -5 and changes nothing, so the next picture is
// the one that was due.

#include <KitTest.h>
#include <NMediaReader.h>

#include "ClipPictures.h"

#include <string>
#include <tuple>

namespace MediaReaderPauseApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// At 25 pictures a second, 0.4 s makes 10 pictures, and the test's count of 11 reads for the Ended
// case depends on that.
const ClipCase pauseClip{"pause.mkv",
	"-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -c:v libx264 -pix_fmt yuv420p -g 10"};

enum class State
{
	Fresh,
	Running, // two pictures read
	Ended
};

// GoogleTest finds this by argument lookup. The suite's name generator also uses its output, so
// the words must stay valid in a test name: letters and digits, no spaces.
void PrintTo(State state, std::ostream *os)
{
	*os << (state == State::Fresh ? "Fresh" : state == State::Running ? "Running" : "Ended");
}

using Case = std::tuple<Path, State>;

class PauseApiTest : public ::testing::TestWithParam<Case>
{
};

// The time of the next picture read, -2 for none.
NLong NextTime(HNMediaReader hReader)
{
	HNImage hImage = nullptr;
	// A picture that came without a time returns -1, which keeps it apart from the -2 of a stream
	// that has ended.
	NLong time = -1;
	EXPECT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held image(hImage);
	return hImage ? time : -2;
}

TEST_P(PauseApiTest, FailsAndChangesNothing)
{
	const auto &[path, state] = GetParam();
	Held reader = ClipPictures::OpenVideo(ClipPictures::MadeFile(pauseClip), path.sourceFlags);
	ASSERT_TRUE(reader);
	NLong expected = 0;
	if (state != State::Fresh)
	{
		ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		// The eleventh read finds no picture, so the reader has really met its end, not just
		// handed out its last picture.
		const int reads = state == State::Running ? 2 : 11;
		for (int i = 0; i < reads; ++i) expected = NextTime(reader.get());
		// Two reads end on the picture at 400000, so the one due is at 800000; at the end, a
		// further read must again give none.
		expected = state == State::Running ? expected + ClipPictures::pictureDuration : -2;
	}
	NInt before = -1, after = -1;
	ASSERT_EQ(NMediaReaderGetState(reader.get(), &before), 0);
	EXPECT_EQ(NMediaReaderPause(reader.get()), -5);
	EXPECT_LAST_ERROR(-5, "Operation is not implemented", nullptr);
	ASSERT_EQ(NMediaReaderGetState(reader.get(), &after), 0);
	EXPECT_EQ(after, before);
	// A fresh reader is started only now, so that the pause met one never started.
	if (state == State::Fresh)
	{
		ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
	EXPECT_EQ(NextTime(reader.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(States, PauseApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths),
		::testing::Values(State::Fresh, State::Running, State::Ended)),
	[](const auto &info)
	{
		return std::string(std::get<0>(info.param).name) + ::testing::PrintToString(std::get<1>(info.param));
	});

}

}
