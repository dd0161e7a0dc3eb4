// Each control of a file reader made once and twice in a row, on a reader
// that is fresh, running, stopped or ended, through the handle API on the
// media session and on the filter graph: a control repeated changes
// nothing, so the next picture is the one the first call left the reader
// at, as ffmpeg decodes the file.  A pause pressed twice must not skip
// pictures, and a stop made to be safe around a seek must not lose it.

#include <KitTest.h>
#include <NMediaReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>

namespace MediaReaderControlsApiCases
{

namespace
{

using ClipPictures::Clip;
using ClipPictures::ClipCase;
using ClipPictures::MadeClip;
using ClipPictures::Path;
using VideoTest::Held;

// 1 s each (25 pictures): H.264 in Matroska with a key picture every ten,
// H.264 in MP4 with one key picture every 250 (a seek decodes from the
// first picture), MJPEG in AVI.
const ClipCase controlClips[] = {
	{"controls.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p -g 10"},
	{"controls-gop250.mp4",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p "
		"-g 250 -keyint_min 250 -sc_threshold 0"},
	{"controls-mjpeg.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v mjpeg -pix_fmt yuvj420p -q:v 3"},
};

enum class State
{
	Fresh, // made, never started
	Running, // started, three pictures read
	Stopped, // three pictures read, then stopped
	Ended // read to its end
};

enum class Control
{
	Stop,
	Start,
	SetPosition,
	StopSeekStop // Stop, SetPosition, Stop
};

const char *NameOf(State state)
{
	switch (state)
	{
	case State::Fresh: return "Fresh";
	case State::Running: return "Running";
	case State::Stopped: return "Stopped";
	case State::Ended: return "Ended";
	}
	return "";
}

const char *NameOf(Control control)
{
	switch (control)
	{
	case Control::Stop: return "Stop";
	case Control::Start: return "Start";
	case Control::SetPosition: return "SetPosition";
	case Control::StopSeekStop: return "StopSeekStop";
	}
	return "";
}

void PrintTo(State state, std::ostream *os)
{
	*os << NameOf(state);
}

void PrintTo(Control control, std::ostream *os)
{
	*os << NameOf(control);
}

constexpr size_t readFirst = 3;
// The seek goes just before this picture, within a group of pictures.
constexpr size_t seekTo = 17;
constexpr size_t noPicture = SIZE_MAX;

bool IsSession(const Path &path)
{
	return std::string(path.name) == "session";
}

// What the reader should do, followed through the controls: where a start
// goes on from and where a stopped reader says it stands (-2: not asked).
struct Model
{
	bool running = false;
	size_t next = 0;
	NLong position = -2;
};

Model Prepared(const Path &path, State state, const Clip &clip)
{
	switch (state)
	{
	case State::Fresh: return {false, 0, -2};
	case State::Running: return {true, readFirst, -2};
	// The filter graph's stop goes back to the start of the file; the
	// session's goes on from the picture after the last one handed out.
	case State::Stopped:
		return IsSession(path) ? Model{false, readFirst, clip.times[readFirst]} : Model{false, 0, 0};
	case State::Ended: return {false, noPicture, -2};
	}
	return {};
}

void ModelStop(const Path &path, const Clip &clip, Model &model)
{
	if (model.running && !IsSession(path)) model = {false, 0, 0};
	else if (model.running) model = {false, model.next, clip.times[model.next]};
}

// Reads the next picture and checks it is picture index of the clip, or
// that none comes when index is noPicture.
void ExpectPicture(HNMediaReader hReader, const Clip &clip, size_t index)
{
	HNImage hImage = nullptr;
	NLong time = -1;
	ASSERT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held image(hImage);
	if (index == noPicture)
	{
		EXPECT_FALSE(image) << "a picture at " << time << " after the end";
		return;
	}
	ASSERT_TRUE(image) << "no picture where picture " << index << " was due";
	EXPECT_EQ(time, clip.times[index]) << "picture " << ClipPictures::PictureAt(clip, time) << " came for " << index;
	EXPECT_TRUE(ClipPictures::HoldsPicture(clip, index, hImage)) << "picture " << index;
}

void Prepare(HNMediaReader hReader, const Clip &clip, State state)
{
	if (state == State::Fresh) return;
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const size_t reads = state == State::Ended ? clip.times.size() : readFirst;
	for (size_t i = 0; i < reads && !::testing::Test::HasFatalFailure(); ++i) ExpectPicture(hReader, clip, i);
	if (state == State::Ended) ExpectPicture(hReader, clip, noPicture);
	if (state == State::Stopped)
	{
		ASSERT_EQ(NMediaReaderStop(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
}

// Makes the control once on the reader and on the model.
void Apply(HNMediaReader hReader, const Path &path, const Clip &clip, Control control, Model &model)
{
	const NLong seekTime = clip.times[seekTo] - 1;
	auto stop = [&] {
		EXPECT_EQ(NMediaReaderStop(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		ModelStop(path, clip, model);
	};
	auto seek = [&] {
		EXPECT_EQ(NMediaReaderSetPosition(hReader, seekTime), 0) << KitTest::ErrorMessage(NErrorGetLast());
		model.next = seekTo;
		model.position = model.running ? -2 : seekTime;
	};
	switch (control)
	{
	case Control::Stop: stop(); break;
	case Control::Start:
		// The session refuses a start of a running reader, as it always has;
		// the graph is already where the start would put it.
		if (model.running && IsSession(path))
		{
			EXPECT_EQ(NMediaReaderStart(hReader), -7);
			EXPECT_LAST_ERROR(-7, "Already capturing", nullptr);
		}
		else
		{
			EXPECT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		}
		model.running = true;
		model.position = -2;
		break;
	case Control::SetPosition: seek(); break;
	case Control::StopSeekStop:
		stop();
		seek();
		stop();
		break;
	}
}

using Case = std::tuple<Path, ClipCase, State, Control>;

class ReaderControlsApiTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReaderControlsApiTest, ARepeatedControlChangesNothing)
{
	const auto &[path, clipCase, state, control] = GetParam();
	const Clip &clip = MadeClip(clipCase);
	ASSERT_EQ(clip.times.size(), 25u);
	for (int times : {1, 2})
	{
		SCOPED_TRACE(std::to_string(times) + " in a row");
		Held reader = ClipPictures::OpenVideo(clip.path, path.sourceFlags);
		ASSERT_TRUE(reader);
		Prepare(reader.get(), clip, state);
		ASSERT_FALSE(HasFatalFailure());
		Model model = Prepared(path, state, clip);
		for (int i = 0; i < times; ++i) Apply(reader.get(), path, clip, control, model);
		if (!model.running && model.position != -2)
		{
			NLong position = -1;
			ASSERT_EQ(NMediaReaderGetPosition(reader.get(), &position), 0);
			EXPECT_EQ(position, model.position);
		}
		if (!model.running)
		{
			ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		}
		// The next picture, and the one after it: none skipped, none again.
		ExpectPicture(reader.get(), clip, model.next);
		if (model.next != noPicture) ExpectPicture(reader.get(), clip, model.next + 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Controls, ReaderControlsApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(controlClips),
		::testing::Values(State::Fresh, State::Running, State::Stopped, State::Ended),
		::testing::Values(Control::Stop, Control::Start, Control::SetPosition, Control::StopSeekStop)),
	[](const auto &info)
	{
		// (No structured binding: its commas would split the macro's arguments.)
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
			NameOf(std::get<2>(info.param)) + "_" + NameOf(std::get<3>(info.param));
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
		return name;
	});

// Short clips read, stopped after their first picture, half of them or
// all but the last, then started again: the media session hands out the
// rest, every picture once with ffprobe's time and ffmpeg's pixels, the
// filter graph every picture again from the first.  Each clip is 2 s (50
// pictures), so the two runs read the whole of it: H.264 in MPEG-TS with a
// key picture each second, and with one at its start only (where a resume
// cannot land on a key picture), MPEG-2 with B-frames in MPEG-TS, and
// H.264 in MP4 and in Matroska beside them.
const ClipCase resumeClips[] = {
	{"resume-g25.ts", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -g 25"},
	{"resume.ts", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p"},
	{"resume-mpeg2.ts", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg2video -bf 2 -g 15"},
	{"resume.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -g 25"},
	{"resume.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -g 25"},
};

enum class StopAfter
{
	First,
	Half,
	AllButLast
};

const char *NameOf(StopAfter stopAfter)
{
	switch (stopAfter)
	{
	case StopAfter::First: return "first";
	case StopAfter::Half: return "half";
	case StopAfter::AllButLast: return "all_but_last";
	}
	return "";
}

void PrintTo(StopAfter stopAfter, std::ostream *os)
{
	*os << NameOf(stopAfter);
}

class ReaderResumeApiTest : public ::testing::TestWithParam<std::tuple<Path, ClipCase, StopAfter>>
{
};

TEST_P(ReaderResumeApiTest, HandsOutEveryPictureOnce)
{
	const auto &[path, clipCase, stopAfter] = GetParam();
	const Clip &clip = MadeClip(clipCase);
	ASSERT_EQ(clip.times.size(), 50u);
	const size_t count = clip.times.size();
	const size_t read = stopAfter == StopAfter::First ? 1 : stopAfter == StopAfter::Half ? count / 2 : count - 1;
	Held reader = ClipPictures::OpenVideo(clip.path, path.sourceFlags);
	ASSERT_TRUE(reader);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	for (size_t i = 0; i < read && !HasFatalFailure(); ++i) ExpectPicture(reader.get(), clip, i);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Model model{true, read, -2};
	ModelStop(path, clip, model);
	NLong position = -1;
	ASSERT_EQ(NMediaReaderGetPosition(reader.get(), &position), 0);
	EXPECT_EQ(position, model.position);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	for (size_t i = model.next; i < count && !HasFatalFailure(); ++i) ExpectPicture(reader.get(), clip, i);
	ExpectPicture(reader.get(), clip, noPicture);
}

INSTANTIATE_TEST_SUITE_P(Clips, ReaderResumeApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(resumeClips),
		::testing::Values(StopAfter::First, StopAfter::Half, StopAfter::AllButLast)),
	[](const auto &info)
	{
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
			NameOf(std::get<2>(info.param));
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
		return name;
	});

}

}
