// A reader asked for a stream that its file does not have fails alike
// through both frameworks, with the code and message of the media session.

#include "MediaSourceTestSupport.h"

#include <KitTest.h>
#include <gtest/gtest.h>

#include <string>

namespace MissingStreamCases
{

namespace
{

// Holds one test body that two fixtures share: each subclass hands over its own framework through
// Framework(), and the TEST_F bodies only call the shared check. The check makes a sound-only and
// a silent clip, asks for the stream each lacks and then for the one it has. The failures come
// first, so the later success also shows that the clips themselves are readable.
class MissingStream
{
public:
	virtual ~MissingStream() = default;
	virtual IMediaFramework &Framework() = 0;

	void ExpectTheReaderFailsNamingTheStream()
	{
		const std::string sound = MediaSourceTest::Clip("missing-sound-only.m4a",
			"-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a aac");
		const std::string silent = MediaSourceTest::Clip("missing-silent.mp4",
			"-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -pix_fmt yuv420p -c:v libx264");
		ASSERT_FALSE(sound.empty());
		ASSERT_FALSE(silent.empty());
		// Asking for both types fails as well when only one is there, and the message names the
		// absent one: the sound clip asked for video and audio reports video.
		const struct
		{
			// A reference, so the two strings above must outlive the array.
			const std::string &file;
			NMediaTypes types;
			const char *message;
		} cases[] = {{sound, nmtVideo, "There is no video stream in the media source"},
			{sound, nmtVideo | nmtAudio, "There is no video stream in the media source"},
			{silent, nmtAudio, "There is no audio stream in the media source"},
			{silent, nmtVideo | nmtAudio, "There is no audio stream in the media source"}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.file + " for media types " + std::to_string(c.types));
			IMediaSource *source = nullptr;
			ASSERT_EQ(Framework().CreateSourceFromFileA(c.file.c_str(), 0, &source), N_OK);
			std::unique_ptr<IMediaSource> owned(source);
			// A non-null start value lets the null check below prove that the failed call cleared
			// the pointer.
			IMediaReader *reader = reinterpret_cast<IMediaReader *>(1);
			EXPECT_EQ(Framework().CreateReader(source, c.types, 0, &reader), N_E_FAILED);
			EXPECT_LAST_ERROR(N_E_FAILED, c.message, nullptr);
			EXPECT_EQ(reader, nullptr);
		}
		// The stream the file has is read.
		for (const auto &[file, types] : {std::pair{sound, nmtAudio}, std::pair{silent, nmtVideo}})
		{
			SCOPED_TRACE(file);
			IMediaSource *source = nullptr;
			ASSERT_EQ(Framework().CreateSourceFromFileA(file.c_str(), 0, &source), N_OK);
			std::unique_ptr<IMediaSource> owned(source);
			IMediaReader *reader = nullptr;
			// A failure here does not stop the test, and the delete below then takes a null reader
			// harmlessly.
			EXPECT_EQ(Framework().CreateReader(source, types, 0, &reader), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			delete reader;
		}
	}
};

class MissingStreamThroughGraph : public MediaSourceTest::DirectShowFixture, public MissingStream
{
public:
	IMediaFramework &Framework() override { return *framework; }
};

class MissingStreamThroughSession : public MediaSourceTest::MediaFoundationFixture, public MissingStream
{
public:
	IMediaFramework &Framework() override { return *framework_; }
};

TEST_F(MissingStreamThroughGraph, TheReaderFailsNamingTheStream)
{
	ExpectTheReaderFailsNamingTheStream();
}

TEST_F(MissingStreamThroughSession, TheReaderFailsNamingTheStream)
{
	ExpectTheReaderFailsNamingTheStream();
}

}

}
