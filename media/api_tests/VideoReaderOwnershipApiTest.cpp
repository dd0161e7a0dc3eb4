// Who owns a media reader after a video reader's create failed: the caller,
// on every way the create can fail, whether the caller made the media reader
// or the create made it from a file.  The caller's handle still answers and
// is freed exactly once (the sanitizers tell a second free or a use after
// one), on both paths.  The failures: a file cut into its first picture (a
// recording that stopped at once: the first read fails), a reader of sound
// only (no video format) and a missing out handle.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NVideoReader.h>

#include "ClipPictures.h"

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

struct FailedCreate
{
	const char *name;
	std::string (*file)();
	NMediaType mediaTypes; // of the media reader the caller makes
	bool outHandle; // whether the create is given one
	NResult result;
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
	HNVideoReader hReader = nullptr;
	EXPECT_EQ(NVideoReaderCreateFromMediaReader(hMediaReader, c.outHandle ? &hReader : nullptr), c.result)
		<< KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(hReader, nullptr);
	HNObject hOwner = hMediaReader;
	EXPECT_EQ(NObjectGetOwner(hMediaReader, &hOwner), 0);
	EXPECT_EQ(hOwner, nullptr);
	NLong length = -1;
	EXPECT_EQ(NMediaReaderGetLength(hMediaReader, &length), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_GT(length, 0);
	NObjectFree(hMediaReader);
}

// The create made the media reader from the file: it frees it, once, and
// hands out nothing.
TEST(VideoReaderOwnershipApi, CreateFromFileFreesItsMediaReaderOnce)
{
	for (const FailedCreate &c : failedCreates)
	{
		if (c.mediaTypes != nmtVideo) continue;
		SCOPED_TRACE(c.name);
		const std::string file = c.file();
		ASSERT_FALSE(file.empty());
		HNVideoReader hReader = nullptr;
		EXPECT_EQ(NVideoReaderCreateFromFileA(file.c_str(), c.outHandle ? &hReader : nullptr), c.result)
			<< KitTest::ErrorMessage(NErrorGetLast());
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
