// Who owns a media reader after a video reader's create failed: the caller,
// on every way the create can fail, whether the caller made the media reader
// or the create made it from a file.  The caller's handle still answers and
// is freed exactly once (the sanitizers tell a second free or a use after
// one), on both paths.  The failures: a file cut into its first picture (a
// recording that stopped at once: the first read fails), a reader of sound
// only (no video format), a file whose length lies beyond what is looked
// through for it, a media reader already started and a missing out handle.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NVideoReader.h>

#include "ClipPictures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace VideoReaderOwnershipApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// Ten Motion JPEG pictures, and two seconds of sound.
const ClipCase pictureClip{"ownership-mjpeg.avi",
	"-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 10 -c:v mjpeg"};
const ClipCase soundClip{"ownership-sound.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"};
// The pictures in a Matroska written to a pipe, which states no length.
const ClipCase liveClip{"ownership-live.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 10 -c:v mjpeg", "",
	"-c copy -f matroska - >"};

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// A copy of the AVI that ends 10 bytes into its first picture's chunk.
std::string CutIntoFirstPicture()
{
	const std::string cut = Folder().Path("cut-into-first-picture.avi");
	std::ifstream in(ClipPictures::MadeFile(pictureClip), std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const size_t movi = bytes.find("movi");
	const size_t picture = movi == std::string::npos ? movi : bytes.find("00dc", movi);
	EXPECT_NE(picture, std::string::npos);
	if (picture == std::string::npos) return {};
	bytes.resize(picture + 8 + 10);
	std::ofstream(cut, std::ios::binary) << bytes;
	return cut;
}

// A copy of the live Matroska closed by one byte more of zeros than the
// 64 MiB passed over to find a file's end; sparse.
std::string LengthUnknown()
{
	const std::string file = Folder().Path("length-unknown.mkv");
	const std::string made = ClipPictures::MadeFile(liveClip);
	if (made.empty()) return {};
	std::filesystem::copy_file(made, file, std::filesystem::copy_options::overwrite_existing);
	std::filesystem::resize_file(file, std::filesystem::file_size(made) + (uintmax_t(64) << 20) + 1);
	return file;
}

const char lengthUnknown[] = "Cannot retrieve file length: the source is live, or the file's end lies beyond the part "
	"of it looked through for it (zeros closing it past 64 MiB, or a large stream that states no length). Read its "
	"pictures in order through a media reader, or make the file whole (without the zeros, or in a container that "
	"states its length).";

struct FailedCreate
{
	const char *name;
	std::string (*file)();
	NMediaType mediaTypes; // of the media reader the caller makes
	bool outHandle; // whether the create is given one
	NResult result;
	const char *message = nullptr; // the error's, where the case is about it
	bool started = false; // the caller started its media reader first
	bool hasLength = true;
};

std::string PictureFile()
{
	return ClipPictures::MadeFile(pictureClip);
}

std::string SoundFile()
{
	return ClipPictures::MadeFile(soundClip);
}

const FailedCreate failedCreates[] = {
	{"CutIntoFirstPicture", CutIntoFirstPicture, nmtVideo, true, N_E_COM},
	{"SoundOnly", SoundFile, nmtAudio, true, N_E_ARGUMENT},
	{"NoOutHandle", PictureFile, nmtVideo, false, N_E_ARGUMENT_NULL},
	{"LengthUnknown", LengthUnknown, nmtVideo, true, N_E_FAILED, lengthUnknown, false, false},
	{"AlreadyStarted", PictureFile, nmtVideo, true, N_E_INVALID_OPERATION, "Already capturing", true},
};

using Case = std::tuple<Path, FailedCreate>;

class VideoReaderOwnershipTest : public ::testing::TestWithParam<Case>
{
};

// The caller made the media reader: after the failure it is the caller's,
// unowned and alive, and the caller frees it once.
TEST_P(VideoReaderOwnershipTest, CallerKeepsItsMediaReader)
{
	const auto &[path, c] = GetParam();
	const std::string file = c.file();
	ASSERT_FALSE(file.empty());
	HNMediaReader hMediaReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), c.mediaTypes, 0, path.sourceFlags, &hMediaReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	if (c.started)
	{
		EXPECT_EQ(NMediaReaderStart(hMediaReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
	HNVideoReader hReader = nullptr;
	EXPECT_EQ(NVideoReaderCreateFromMediaReader(hMediaReader, c.outHandle ? &hReader : nullptr), c.result)
		<< KitTest::ErrorMessage(NErrorGetLast());
	if (c.message)
	{
		EXPECT_LAST_ERROR(c.result, c.message, nullptr);
	}
	EXPECT_EQ(hReader, nullptr);
	HNObject hOwner = hMediaReader;
	EXPECT_EQ(NObjectGetOwner(hMediaReader, &hOwner), 0);
	EXPECT_EQ(hOwner, nullptr);
	NLong length = 0;
	EXPECT_EQ(NMediaReaderGetLength(hMediaReader, &length), 0) << KitTest::ErrorMessage(NErrorGetLast());
	if (c.hasLength)
	{
		EXPECT_GT(length, 0);
	}
	else
	{
		EXPECT_EQ(length, -1);
	}
	NObjectFree(hMediaReader);
}

// The create made the media reader from the file: it frees it, once, and
// hands out nothing.
TEST(VideoReaderOwnershipApi, CreateFromFileFreesItsMediaReaderOnce)
{
	for (const FailedCreate &c : failedCreates)
	{
		if (c.mediaTypes != nmtVideo || c.started) continue;
		SCOPED_TRACE(c.name);
		const std::string file = c.file();
		ASSERT_FALSE(file.empty());
		HNVideoReader hReader = nullptr;
		EXPECT_EQ(NVideoReaderCreateFromFileA(file.c_str(), c.outHandle ? &hReader : nullptr), c.result)
			<< KitTest::ErrorMessage(NErrorGetLast());
		if (c.message)
		{
			EXPECT_LAST_ERROR(c.result, c.message, nullptr);
		}
		EXPECT_EQ(hReader, nullptr);
	}
}

void PrintTo(const FailedCreate &c, std::ostream *os)
{
	*os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Failures, VideoReaderOwnershipTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(failedCreates)),
	[](const auto &info) {
		return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
	});

}

}
