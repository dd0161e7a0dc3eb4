// A paused reader of a file closed by bytes that hold no packet: a
// recorder's zero tail of 4 GiB (sparse) after an MP3 without a header and
// after FLV (4 s and 8 s), Matroska and AVI written to a pipe, an MPEG-TS
// and an MPEG-PS, or some tens of MB of random bytes after an FLV written to a pipe.  Each
// row reads the file's real content (to its end, or 25 pictures of 100),
// leaves the reader running unread for two seconds as a paused player does,
// then stops it (and frees it), frees it running, cleans the media module up
// with it open (in a child process) or reads on to the end: each ends within
// a bound far below what looking through the whole tail costs (tens of
// seconds to minutes), with success, and reading on through the tail keeps
// memory to about what a small file costs.

#include <KitTest.h>
#include <NCore.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

namespace MediaReaderTailStopApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

#define FOUR_SECONDS "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
#define H264 FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2 "

constexpr uintmax_t zeroTail = uintmax_t(4) << 30;
constexpr uintmax_t randomTail = uintmax_t(48) << 20;
// What a stop, a free or a clean-up may take: the fault looked through the
// tail first, 20 s to minutes.
constexpr auto endBound = std::chrono::seconds(10);
// Reading on through the tail to its end: the fault gathered the whole tail
// (an MP3's parser), minutes and gigabytes.  The memory bound leaves room for
// AddressSanitizer's quarantine (256 MiB), which keeps what a parser's
// growing buffer let go.
constexpr auto readOnBound = std::chrono::seconds(30);
constexpr long long readOnMemoryKiB = 512 * 1024;

struct TailCase
{
	ClipCase clip;
	NMediaType mediaType;
	bool randomBytes = false;
};

const TailCase tailCases[] = {
	{{"tail-noheader.mp3", "-f lavfi -i sine=frequency=440:duration=1.5 -c:a libmp3lame -write_xing 0"}, nmtAudio},
	// One key picture: a seek reads on from it through the file.
	{{"tail-live.flv", H264 "-sc_threshold 0 -g 250", "", "-c copy -f flv - >"}, nmtVideo},
	// 8 s: the opening's look at the streams ends within the pictures, and
	// the stop's rewind reads on from the last key packet indexed.
	{{"tail-live-8s.flv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=8 -c:v libx264 -pix_fmt yuv420p", "",
		 "-c copy -f flv - >"},
		nmtVideo},
	{{"tail-live.mkv", H264, "", "-c copy -f matroska - >"}, nmtVideo},
	{{"tail-live.avi", FOUR_SECONDS "-c:v mpeg4 -bf 0", "", "-c copy -f avi - >"}, nmtVideo},
	{{"tail.ts", H264 "-f mpegts"}, nmtVideo},
	{{"tail.mpg", FOUR_SECONDS "-c:v mpeg2video -f vob"}, nmtVideo},
	{{"tail-live.flv", H264 "-sc_threshold 0 -g 250", "", "-c copy -f flv - >"}, nmtVideo, true},
};

enum class Ending
{
	Stop,   // then free
	Free,   // running
	CleanUp, // NCoreUninit with the reader open, in a child
	ReadOn, // to the end of the file
};

const char *const endingNames[] = {"Stop", "Free", "CleanUp", "ReadOn"};

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// A copy of the case's file with its tail: zeros (sparse), or random bytes.
std::string WithTail(const TailCase &tailCase)
{
	const std::string made = ClipPictures::MadeFile(tailCase.clip);
	if (made.empty()) return made;
	const std::string copy =
		Folder().Path(std::string(tailCase.randomBytes ? "random-" : "zeros-") + tailCase.clip.name);
	std::error_code error;
	if (std::filesystem::exists(copy, error)) return copy;
	std::filesystem::copy_file(made, copy, error);
	if (error) return ADD_FAILURE() << copy << ": " << error.message(), std::string();
	if (!tailCase.randomBytes)
	{
		std::filesystem::resize_file(copy, std::filesystem::file_size(copy) + zeroTail, error);
		if (error) return ADD_FAILURE() << copy << ": " << error.message(), std::string();
		return copy;
	}
	const std::string command =
		"head -c " + std::to_string(randomTail) + " /dev/urandom >> '" + copy + "'";
	if (std::system(command.c_str()) != 0) return ADD_FAILURE() << command, std::string();
	return copy;
}

long long ResidentKiB()
{
	std::ifstream status("/proc/self/status");
	for (std::string key; status >> key;)
	{
		long long value = 0;
		if (key == "VmRSS:" && status >> value) return value;
	}
	return 0;
}

// The next sample: 1 handed out, 0 the end, a negative result a failure.
NResult ReadNext(HNMediaReader hReader, NMediaType mediaType, NLong &end)
{
	HNObject hSample = nullptr;
	NLong time = -1, duration = 0;
	const NResult result = mediaType == nmtVideo ?
		NMediaReaderReadImage(hReader, &time, &duration, reinterpret_cast<HNImage *>(&hSample)) :
		NMediaReaderReadSound(hReader, &time, &duration, reinterpret_cast<HNSoundBuffer *>(&hSample));
	end = time + duration;
	Held sample(hSample);
	return result < 0 ? result : sample ? 1 : 0;
}

// A started reader that has handed out the file's real content: an MP3's
// 1.5 s (the session has decoded on into the tail), or 25 pictures of 100
// (the graph has read on into it).
Held StartedAndRead(const std::string &file, const TailCase &tailCase, const Path &path)
{
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), tailCase.mediaType, 0, path.sourceFlags, &hReader), 0)
		<< file << ": " << KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	if (!reader) return reader;
	EXPECT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	for (int i = 0; i < 25; ++i)
	{
		NLong end = -1;
		const NResult result = ReadNext(hReader, tailCase.mediaType, end);
		EXPECT_EQ(result, 1) << i << ": " << KitTest::ErrorMessage(NErrorGetLast());
		if (result != 1 || (tailCase.mediaType == nmtAudio && end >= 14500000)) break;
	}
	return reader;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string TestName(std::string name)
{
	for (char &c : name)
		if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
	return name;
}

using Row = std::tuple<Path, TailCase, Ending>;

class MediaReaderTailStopApiTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(MediaReaderTailStopApiTest, EndsWithinABound)
{
	const auto &[path, tailCase, ending] = GetParam();
	const std::string file = WithTail(tailCase);
	ASSERT_FALSE(file.empty());
	if (ending == Ending::CleanUp)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The child's exit code: 0 when the clean-up ended in time, 1 when it
		// did not, 2 when the reader could not be made.
		EXPECT_EXIT(
			{
				Held reader = StartedAndRead(file, tailCase, path);
				if (!reader) std::_Exit(2);
				std::this_thread::sleep_for(std::chrono::seconds(2));
				(void)reader.release();
				const auto start = std::chrono::steady_clock::now();
				NCoreUninit(NFalse);
				std::_Exit(std::chrono::steady_clock::now() - start <= endBound ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
		return;
	}
	Held reader = StartedAndRead(file, tailCase, path);
	ASSERT_TRUE(reader);
	ASSERT_FALSE(HasFailure());
	// A paused player: nobody reads.
	const long long before = ResidentKiB();
	std::this_thread::sleep_for(std::chrono::seconds(2));
	const auto start = std::chrono::steady_clock::now();
	switch (ending)
	{
	case Ending::Stop:
	{
		EXPECT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_LE(SecondsSince(start), endBound.count()) << "stopping";
		const auto freeing = std::chrono::steady_clock::now();
		reader.reset();
		EXPECT_LE(SecondsSince(freeing), endBound.count()) << "freeing after the stop";
		break;
	}
	case Ending::Free:
		reader.reset();
		EXPECT_LE(SecondsSince(start), endBound.count()) << "freeing a running reader";
		break;
	case Ending::ReadOn:
	{
		// What looks through the tail ends as the file's end, or as a cut.
		NResult result = 1;
		for (int read = 0; result == 1 && read < 200; ++read)
		{
			NLong end = -1;
			result = ReadNext(reader.get(), tailCase.mediaType, end);
		}
		EXPECT_TRUE(result == 0 || result == -92) << result << ": " << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_LE(SecondsSince(start), readOnBound.count()) << "reading on to the end";
		EXPECT_LE(ResidentKiB() - before, readOnMemoryKiB) << "KiB more than before the pause";
		break;
	}
	case Ending::CleanUp: break;
	}
}

INSTANTIATE_TEST_SUITE_P(Tails, MediaReaderTailStopApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(tailCases),
		::testing::Values(Ending::Stop, Ending::Free, Ending::CleanUp, Ending::ReadOn)),
	[](const auto &info)
	{
		const TailCase &tailCase = std::get<1>(info.param);
		return TestName(std::string(std::get<0>(info.param).name) + "_" + (tailCase.randomBytes ? "random_" : "") +
			tailCase.clip.name + "_" + endingNames[static_cast<int>(std::get<2>(info.param))]);
	});

}

}

#undef H264
#undef FOUR_SECONDS
