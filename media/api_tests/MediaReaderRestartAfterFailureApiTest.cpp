// A reader whose stream failed (a file cut short at its index or in the
// middle of a packet, a file damaged past reading on, one without a
// length in its header whose pictures change size), on both paths: after the failure it
// stands at the start of the file (GetPosition 0), stopped or not, and a
// Stop and Start, or a Start alone, read the file again from its first
// picture to the same failure.

#include <KitTest.h>
#include <NMediaReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

namespace MediaReaderRestartAfterFailureApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

struct FailedFile
{
	const char *name;
	ClipCase whole;
	// A python3 program that makes the failing file (its second argument)
	// of the whole one (its first).
	const char *damage;
	NMediaType types;
};

void PrintTo(const FailedFile &file, std::ostream *os)
{
	*os << file.name;
}

const FailedFile failedFiles[] = {
	{"MjpegAviCutAt60",
		{"restart-mjpeg.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mjpeg -pix_fmt yuvj420p"},
		"import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:len(d) * 6 // 10])",
		nmtVideo},
	{"Mp4CutMidPacket",
		{"restart-h264.mp4",
			"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -g 10 "
			"-movflags +faststart"},
		"import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:len(d) * 55 // 100 + 7])",
		nmtVideo},
	// 70,000 bytes of nothing in the middle, more than an Ogg page may take.
	{"OggDamaged",
		{"restart-theora.ogv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libtheora"},
		"import sys; d = open(sys.argv[1], 'rb').read(); i = d.find(b'OggS', len(d) // 2); "
		"open(sys.argv[2], 'wb').write(d[:i] + bytes(70000) + d[i:])",
		nmtVideo},
	// Written to a pipe, so without a length in its header, its pictures
	// from the middle on declaring a quarter of the size: a picture of
	// another size fails the stream.
	{"LiveMatroskaResized",
		{"restart-live.mkv",
			"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mjpeg -pix_fmt yuvj420p", "",
			"-c copy -f matroska - >"},
		"import sys; d = open(sys.argv[1], 'rb').read(); h = len(d) // 2; "
		"s = b'\\xff\\xc0\\x00\\x11\\x08'; "
		"open(sys.argv[2], 'wb').write(d[:h] + d[h:].replace(s + b'\\x00\\x78\\x00\\xa0', s + b'\\x00\\x3c\\x00\\x50'))",
		nmtVideo},
};

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

std::string FileOf(const FailedFile &f)
{
	const std::string whole = ClipPictures::MadeFile(f.whole), file = Folder().Path(f.whole.name);
	if (std::filesystem::exists(file)) return file;
	const std::string command = "python3 -c \"" + std::string(f.damage) + "\" '" + whole + "' '" + file + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	return file;
}

// How a reading of the pictures up to the failure went.
struct Reading
{
	int pictures = 0;
	NLong firstTime = -2;
	NResult result = N_OK;
	std::string message; // of the failure
};

Reading ReadToTheFailure(HNMediaReader hReader)
{
	Reading reading;
	for (;;)
	{
		HNImage hImage = nullptr;
		NLong time = -1;
		reading.result = NMediaReaderReadImage(hReader, &time, nullptr, &hImage);
		if (reading.result != 0) reading.message = KitTest::ErrorMessage(NErrorGetLast());
		if (reading.result != 0 || !hImage) return reading;
		Held image(hImage);
		if (reading.pictures++ == 0) reading.firstTime = time;
	}
}

void ExpectPosition(HNMediaReader hReader, NLong expected, const char *when)
{
	NLong position = -2;
	ASSERT_EQ(NMediaReaderGetPosition(hReader, &position), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(position, expected) << when;
}

using Case = std::tuple<Path, FailedFile, bool>; // with a stop before the start

class RestartAfterFailureApiTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(RestartAfterFailureApiTest, ReadsAgainFromTheStart)
{
	const auto &[path, failed, stops] = GetParam();
	const std::string file = FileOf(failed);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), failed.types, 0, path.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Reading first = ReadToTheFailure(hReader);
	ASSERT_EQ(first.result, N_E_COM);
	ASSERT_GT(first.pictures, 3);
	ExpectPosition(hReader, 0, "after the failure");
	if (stops)
	{
		ASSERT_EQ(NMediaReaderStop(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		ExpectPosition(hReader, 0, "stopped");
	}
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Reading again = ReadToTheFailure(hReader);
	EXPECT_EQ(again.firstTime, first.firstTime);
	EXPECT_EQ(again.pictures, first.pictures) << again.message;
	EXPECT_EQ(again.result, N_E_COM);
	EXPECT_EQ(again.message, first.message);
}

INSTANTIATE_TEST_SUITE_P(Files, RestartAfterFailureApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(failedFiles), ::testing::Bool()),
	[](const auto &info)
	{
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
			(std::get<2>(info.param) ? "_StopStart" : "_Start");
		for (char &c : name)
			if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
		return name;
	});

}

}
