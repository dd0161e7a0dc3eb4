// The memory of pictures a caller held and freed goes back to the system
// while the reader lives, through both frameworks, whatever the host
// program's allocator settings: the resident size falls back near where it
// stood before the pictures were taken.

#include "MediaSourceTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace PictureMemoryCases
{

namespace
{

using KitTest::OwnedHandle;

constexpr size_t width = 1280, height = 720, held = 50;
// A picture's pixels: rows of 24-bit pixels, each a multiple of 4 bytes.
constexpr size_t pictureBytes = (width * 3 + 3) / 4 * 4 * height;

// The process's resident size in bytes.
size_t Resident()
{
	FILE *file = std::fopen("/proc/self/statm", "r");
	if (!file) return 0;
	unsigned long size = 0, resident = 0;
	const int read = std::fscanf(file, "%lu %lu", &size, &resident);
	std::fclose(file);
	return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

class PictureMemory
{
public:
	virtual ~PictureMemory() = default;
	virtual std::unique_ptr<IMediaReader> OpenReader(const std::string &file) = 0;

	void ExpectFreedPicturesLeaveTheProcess()
	{
		const std::string clip = MediaSourceTest::Clip("memory-720p.mp4",
			"-f lavfi -i color=c=0x336699:size=1280x720:rate=25 -frames:v 75 -pix_fmt yuv420p -c:v libx264");
		ASSERT_FALSE(clip.empty());
		auto reader = OpenReader(clip);
		ASSERT_TRUE(reader);
		ASSERT_EQ(reader->Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		auto next = [&] {
			HNImage hImage = nullptr;
			EXPECT_EQ(reader->ReadImage(&hImage, nullptr, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
			return OwnedHandle(hImage);
		};
		// The reader under way and back to the start once, as a program
		// that seeks has it (the reader's decoding lets its buffers go and
		// makes them again, so the heap has seen blocks of about a
		// picture's size freed), then pictures taken and freed one at a
		// time, so that the buffers the decoding goes round have been used.
		ASSERT_TRUE(next());
		ASSERT_EQ(reader->SetPosition(0), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		for (int i = 0; i < 10; ++i) ASSERT_TRUE(next());
		const size_t before = Resident();
		std::vector<OwnedHandle> pictures;
		for (size_t i = 0; i < held; ++i)
		{
			pictures.push_back(next());
			ASSERT_TRUE(pictures.back());
		}
		const size_t holding = Resident();
		pictures.clear();
		const size_t after = Resident();
		ASSERT_GT(before, 0u);
		// Every picture held is resident, and once freed, no more than the
		// few blocks the reader keeps for its next pictures are (with what
		// a sanitizer's allocator holds back of the memory freed meanwhile).
		EXPECT_GT(holding, before + (held - 10) * pictureBytes);
		EXPECT_LT(after, before + 15 * pictureBytes)
			<< "before " << before / 1000000 << " MB, holding " << holding / 1000000 << " MB, after "
			<< after / 1000000 << " MB";
		// The reader still reads.
		EXPECT_TRUE(next());
	}
};

class PictureMemoryThroughGraph : public MediaSourceTest::DirectShowFixture, public PictureMemory
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file) override { return Open(file, nmtVideo); }
};

class PictureMemoryThroughSession : public MediaSourceTest::MediaFoundationFixture, public PictureMemory
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file) override { return Open(file, nmtVideo); }
};

TEST_F(PictureMemoryThroughGraph, FreedPicturesLeaveTheProcess)
{
	ExpectFreedPicturesLeaveTheProcess();
}

TEST_F(PictureMemoryThroughSession, FreedPicturesLeaveTheProcess)
{
	ExpectFreedPicturesLeaveTheProcess();
}

}

}
