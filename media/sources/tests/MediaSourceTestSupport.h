#ifndef MEDIA_SOURCE_TEST_SUPPORT_H_INCLUDED
#define MEDIA_SOURCE_TEST_SUPPORT_H_INCLUDED

// Clips made with ffmpeg's test sources and a quiet stand-in for /dev, shared
// by the media source tests.

#include "MediaFramework.h"

#include <gtest/gtest.h>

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
