// What a file reader does once its last picture was handed out, through
// both frameworks: a seek then hands out the picture at the time asked, and
// a reader stopped and started again at the end stays there, as ffprobe
// times the file's pictures.

#include "MediaSourceTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ReaderEndCases
{

namespace
{

using KitTest::OwnedHandle;

struct Clip
{
	std::string file;
	std::vector<NLong> times; // of each picture, in 100-ns units
};

// Two seconds of 25/1 pictures with a key frame every ten, in the
// container of the extension, and the pictures' times as ffprobe has them.
Clip MakeClip(const std::string &extension, const std::string &codec)
{
	Clip clip;
	clip.file = MediaSourceTest::Clip("end-" + codec + "." + extension,
		"-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -pix_fmt yuv420p -g 10 -c:v " + codec);
	const std::string command = "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
								"-of csv=p=0 '" + clip.file + "'";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return clip;
	char line[64];
	while (std::fgets(line, sizeof line, pipe))
		if (line[0] != '\n') clip.times.push_back(std::llround(std::strtod(line, nullptr) * 1e7));
	pclose(pipe);
	return clip;
}

const struct
{
	const char *extension, *codec;
} containers[] = {{"mp4", "libx264"}, {"mkv", "libx264"}, {"webm", "libvpx"}};

// The time of the next picture; -1 at the end of the stream.
NLong NextPicture(IMediaReader &reader)
{
	HNImage hImage = nullptr;
	NLong time = -2;
	EXPECT_EQ(reader.ReadImage(&hImage, &time, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	OwnedHandle image(hImage);
	return image ? time : -1;
}

class ReaderEnd
{
public:
	virtual ~ReaderEnd() = default;
	virtual std::unique_ptr<IMediaReader> OpenReader(const std::string &file) = 0;

	// Every picture is handed out, then a seek: the picture at the time
	// asked comes next, and the pictures after it.
	void ExpectSeekAfterTheLastPictureLandsOnTheTime()
	{
		for (const auto &container : containers)
		{
			SCOPED_TRACE(container.extension);
			const Clip clip = MakeClip(container.extension, container.codec);
			ASSERT_EQ(clip.times.size(), 50u);
			for (size_t asked : {size_t{23}, size_t{0}, size_t{49}})
			{
				SCOPED_TRACE("picture " + std::to_string(asked));
				auto reader = OpenReader(clip.file);
				ASSERT_TRUE(reader);
				ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
				for (NLong time : clip.times) ASSERT_EQ(NextPicture(*reader), time);
				ASSERT_EQ(reader->SetPosition(clip.times[asked] - (asked ? 1 : 0)), N_OK)
					<< KitTest::ErrorMessage(NErrorGetLast());
				for (size_t i = asked; i < clip.times.size(); ++i) ASSERT_EQ(NextPicture(*reader), clip.times[i]);
				EXPECT_EQ(NextPicture(*reader), -1);
			}
		}
	}

	// A reader that ended goes on from where it stands, the end, however
	// often it is started, until a seek takes it elsewhere.
	void ExpectStopAndStartAfterTheEndStayAtTheEnd()
	{
		for (const auto &container : containers)
		{
			SCOPED_TRACE(container.extension);
			const Clip clip = MakeClip(container.extension, container.codec);
			ASSERT_EQ(clip.times.size(), 50u);
			auto reader = OpenReader(clip.file);
			ASSERT_TRUE(reader);
			ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			for (NLong time : clip.times) ASSERT_EQ(NextPicture(*reader), time);
			EXPECT_EQ(NextPicture(*reader), -1);
			const NLong end = clip.times.back() + 400000;
			NLong position = -1;
			EXPECT_EQ(reader->GetPosition(&position), N_OK);
			EXPECT_EQ(position, end);
			ASSERT_EQ(reader->Stop(), N_OK);
			ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			EXPECT_EQ(NextPicture(*reader), -1);
			NBool running = -1;
			EXPECT_EQ(reader->IsRunning(&running), N_OK);
			EXPECT_EQ(running, NFalse);
			ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			EXPECT_EQ(NextPicture(*reader), -1);
			EXPECT_EQ(reader->GetPosition(&position), N_OK);
			EXPECT_EQ(position, end);
			ASSERT_EQ(reader->SetPosition(clip.times[31]), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			EXPECT_EQ(NextPicture(*reader), clip.times[31]);
		}
	}
};

class ReaderEndThroughGraph : public MediaSourceTest::DirectShowFixture, public ReaderEnd
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file) override { return Open(file, nmtVideo); }
};

class ReaderEndThroughSession : public MediaSourceTest::MediaFoundationFixture, public ReaderEnd
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file) override { return Open(file, nmtVideo); }
};

TEST_F(ReaderEndThroughGraph, SeekAfterTheLastPictureLandsOnTheTime)
{
	ExpectSeekAfterTheLastPictureLandsOnTheTime();
}

TEST_F(ReaderEndThroughSession, SeekAfterTheLastPictureLandsOnTheTime)
{
	ExpectSeekAfterTheLastPictureLandsOnTheTime();
}

TEST_F(ReaderEndThroughGraph, StopAndStartAfterTheEndStayAtTheEnd)
{
	ExpectStopAndStartAfterTheEndStayAtTheEnd();
}

TEST_F(ReaderEndThroughSession, StopAndStartAfterTheEndStayAtTheEnd)
{
	ExpectStopAndStartAfterTheEndStayAtTheEnd();
}

}

}
