#ifndef MEDIA_SOURCE_TEST_SUPPORT_H_INCLUDED
#define MEDIA_SOURCE_TEST_SUPPORT_H_INCLUDED

// Clips made with ffmpeg's test sources and a quiet stand-in for /dev, shared
// by the media source tests.

#include "MediaFramework.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace MediaSourceTest
{

// A folder of this test process, removed at exit.
const std::filesystem::path &ScratchDirectory();

// Makes name in the scratch folder once with `ffmpeg <arguments> <file>`;
// the path, or empty when ffmpeg failed.
std::string Clip(const std::string &name, const std::string &arguments);

// The format duration ffprobe reports, in seconds as text.
std::string ProbeDuration(const std::string &file);

// The call-site text of the thread's current error: platform failures that
// map to a kit code keep it on an inner (external) record.
std::string CallSite();

// Decodes a whole JPEG picture with libjpeg: the size asked, no warnings.
void ExpectJpegPicture(const std::vector<unsigned char> &picture, unsigned width, unsigned height);

// What a reader gave of its sound: the samples of every buffer in a row,
// with the buffers' format, rate and times.
struct Sound
{
	std::vector<NByte> bytes;
	NSoundFormat format = 0;
	NInt rate = 0;
	size_t buffers = 0;
	std::vector<NLong> starts, durations;
};

// Reads sound until the stream ends, or until at least limit samples came.
Sound ReadSound(IMediaReader &reader, NInt limit = 0);

// 16-bit samples as libswresample makes them of what the reader gave.
std::vector<int16_t> AsShorts(const Sound &sound);

// ffmpeg's own decode of a file's first sound stream as 16-bit samples.
std::vector<int16_t> FfmpegSamples(const std::string &file);

// The next picture of a reader, counted; false at the end of its stream.
// pEnd gets the end time of the picture.
bool ReadPicture(IMediaReader &reader, size_t &pictures, NLong *pEnd = nullptr);

// The ways of reading a file's pictures and sound until both end.
using ReadWay = void (*)(IMediaReader &reader, size_t &pictures, Sound &sound);
// One thread reads a picture, then a sound buffer, in turn.
void ReadInTurn(IMediaReader &reader, size_t &pictures, Sound &sound);
// One thread takes whichever stream is behind: a picture, the sound up to
// its end, the next picture ...
void ReadInTimeOrder(IMediaReader &reader, size_t &pictures, Sound &sound);
// A thread each for pictures and sound.
void ReadOnTwoThreads(IMediaReader &reader, size_t &pictures, Sound &sound);
// One thread reads every picture, then all the sound.
void ReadPicturesFirst(IMediaReader &reader, size_t &pictures, Sound &sound);
// One thread reads all the sound, then every picture.
void ReadSoundFirst(IMediaReader &reader, size_t &pictures, Sound &sound);

// A read failed because the reader, reading one stream, left the other
// untaken past its bound; the reader stopped.
void ExpectStarved(IMediaReader &reader, NResult result);

// Starts reader and reads both its streams whole one way; the reader ends
// with them.
void ReadWhole(IMediaReader &reader, ReadWay read, size_t &pictures, Sound &sound);

// The frames ffmpeg itself decodes of a clip, as RGB24 rows of frameBytes
// in all.
std::vector<std::vector<unsigned char>> ReferenceFrames(const std::string &clip, size_t frameBytes);

// The largest difference of a picture's bytes from a reference frame.
int Difference(HNImage image, const std::vector<unsigned char> &reference, unsigned width, unsigned height);

// A reader of the file through framework (NULL, the failure recorded in the
// test, when there is none).
std::unique_ptr<IMediaReader> OpenFile(IMediaFramework &framework, const std::string &file, NMediaTypes types,
	NUInt32 flags = 0);

// An empty folder the device scans look at instead of /dev, so the tests
// see only their simulated devices.
void QuietDevices();

// A Media Foundation framework for each test, over the quiet device folder;
// the simulated devices a test added are removed after it.
class MediaFoundationFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;
	// The framework's devices of one media type.
	std::vector<std::unique_ptr<IMediaSource>> Devices(NMediaType mediaType);
	// A reader of the file through the framework (NULL, the failure
	// recorded in the test, when there is none).
	std::unique_ptr<IMediaReader> Open(const std::string &file, NMediaTypes types, NUInt32 flags = 0)
	{
		return OpenFile(*framework_, file, types, flags);
	}

	std::unique_ptr<IMediaFramework> framework_;
};

// One filter-graph framework for a whole suite (only one may exist at a
// time), over the quiet device folder; the simulated devices a test added
// are removed after it.
class DirectShowFixture : public ::testing::Test
{
protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void TearDown() override;
	// A reader of the file through the framework (NULL, the failure
	// recorded in the test, when there is none).
	static std::unique_ptr<IMediaReader> Open(const std::string &file, NMediaTypes types, NUInt32 flags = 0);
	// The framework's one device of the media type (NULL, the failure
	// recorded in the test, when it lists another count).
	static std::unique_ptr<IMediaSource> OnlyDevice(NMediaType mediaType);

	static IMediaFramework *framework;
};

}

#endif
