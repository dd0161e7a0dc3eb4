// Where a reader stands right after a read, on both paths: the end of the
// sample the read just handed out, from the moment the read returned,
// whatever the reader's own threads still do (on a loaded machine they may
// be held back for a long while between two steps), after a start from the
// beginning, a seek before the start or while running, and a stop and
// start, for pictures and for sound.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace MediaReaderPositionAfterReadApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using ClipPictures::paths;
using VideoTest::Held;

// Pictures and sound, with B-frames (the AVI stores decode times only).
const ClipCase clip{"position-after-read.avi",
	"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i sine=frequency=440:sample_rate=16000:duration=4 "
	"-c:v mpeg4 -bf 2 -g 25 -c:a pcm_s16le"};

// What a reader does between its reads.
enum class Course
{
	ReadWhole,
	SeekBeforeTheStart,
	SeekWhileRunning,
	StopAndStart,
};

struct Row
{
	const char *name;
	NMediaType mediaType;
	Course course;
};

void PrintTo(const Row &row, std::ostream *os)
{
	*os << row.name;
}

const Row rows[] = {
	{"pictures_read_whole", nmtVideo, Course::ReadWhole},
	{"pictures_from_a_seek_before_the_start", nmtVideo, Course::SeekBeforeTheStart},
	{"pictures_after_a_seek", nmtVideo, Course::SeekWhileRunning},
	{"pictures_after_a_stop", nmtVideo, Course::StopAndStart},
	{"sound_read_whole", nmtAudio, Course::ReadWhole},
	{"sound_from_a_seek_before_the_start", nmtAudio, Course::SeekBeforeTheStart},
	{"sound_after_a_seek", nmtAudio, Course::SeekWhileRunning},
};

// Reads the file along the row's course (start tenths of the length is
// where its seek goes); after each sample with a time, the position must be
// its end (never past the length).  What went wrong, else empty.
std::string ReadAlong(const std::string &file, const Path &path, const Row &row, int start)
{
	HNMediaReader hReader = nullptr;
	if (NMediaReaderCreateFromFileA(file.c_str(), row.mediaType, 0, path.sourceFlags, &hReader) != 0)
		return "open: " + KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	NLong length = -1;
	if (NMediaReaderGetLength(hReader, &length) != 0 || length <= 0) return "no length";
	const NLong startAt = length / 10 * start;
	const bool seeksFirst = row.course == Course::SeekBeforeTheStart || row.course == Course::StopAndStart;
	if (seeksFirst && NMediaReaderSetPosition(hReader, startAt) != 0)
		return "seek: " + KitTest::ErrorMessage(NErrorGetLast());
	if (NMediaReaderStart(hReader) != 0) return "start: " + KitTest::ErrorMessage(NErrorGetLast());
	const bool whole = row.course == Course::ReadWhole;
	for (int read = 0; whole || read < 6; ++read)
	{
		if (read == 3 && row.course == Course::SeekWhileRunning &&
			NMediaReaderSetPosition(hReader, startAt) != 0)
			return "seek: " + KitTest::ErrorMessage(NErrorGetLast());
		if (read == 3 && row.course == Course::StopAndStart &&
			(NMediaReaderStop(hReader) != 0 || NMediaReaderStart(hReader) != 0))
			return "stop and start: " + KitTest::ErrorMessage(NErrorGetLast());
		HNObject hSample = nullptr;
		NLong time = -1, duration = -1;
		const NResult result = row.mediaType == nmtVideo
			? NMediaReaderReadImage(hReader, &time, &duration, reinterpret_cast<HNImage *>(&hSample))
			: NMediaReaderReadSound(hReader, &time, &duration, reinterpret_cast<HNSoundBuffer *>(&hSample));
		Held sample(hSample);
		if (result != 0) return "read " + std::to_string(read) + ": " + KitTest::ErrorMessage(NErrorGetLast());
		if (!sample) return whole && read > 0 ? "" : "the file ended after " + std::to_string(read) + " reads";
		if (time == -1) continue;
		NLong position = -1;
		if (NMediaReaderGetPosition(hReader, &position) != 0) return "position: " + KitTest::ErrorMessage(NErrorGetLast());
		const NLong end = std::min(time + duration, length);
		if (position != end)
			return "after read " + std::to_string(read) + " of the sample at " + std::to_string(time) + " (" +
				std::to_string(duration) + " long) the position is " + std::to_string(position) + ", not " +
				std::to_string(end);
	}
	return "";
}

class PositionApiTest : public ::testing::TestWithParam<std::tuple<Path, Row>>
{
};

TEST_P(PositionApiTest, IsTheEndOfTheSampleJustHandedOut)
{
	const auto &[path, row] = GetParam();
	const std::string file = ClipPictures::MadeFile(clip);
	ASSERT_FALSE(file.empty());
	const int starts = row.course == Course::ReadWhole ? 1 : 8;
	for (int start = 0; start < starts; ++start) EXPECT_EQ(ReadAlong(file, path, row, start), "") << "start " << start;
}

INSTANTIATE_TEST_SUITE_P(Readers, PositionApiTest, ::testing::Combine(::testing::ValuesIn(paths), ::testing::ValuesIn(rows)),
	[](const auto &info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

}

}
