#include "MediaSourceTestSupport.h"
#include "DirectShowFramework.h"
#include "MediaFoundationFramework.h"

#include <KitTest.h>
#include <NMediaBackend.h>
#include <NPlatformUser32.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <unistd.h>

namespace MediaSourceTest
{

namespace
{

struct Scratch
{
	std::filesystem::path path;
	Scratch()
	{
		path = std::filesystem::temp_directory_path() / ("media-sources-" + std::to_string(getpid()));
		std::filesystem::create_directories(path / "dev");
	}
	~Scratch()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

}

const std::filesystem::path &ScratchDirectory()
{
	static Scratch scratch;
	return scratch.path;
}

std::string Clip(const std::string &name, const std::string &arguments)
{
	std::filesystem::path file = ScratchDirectory() / name;
	if (!std::filesystem::exists(file))
	{
		std::string command = "ffmpeg -v error -nostdin -y " + arguments + " '" + file.string() + "' >/dev/null 2>&1";
		if (std::system(command.c_str()) != 0) return {};
	}
	return file.string();
}

std::string ProbeDuration(const std::string &file)
{
	std::string command = "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "'";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return {};
	char buffer[128] = {};
	std::string text = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
	pclose(pipe);
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
	return text;
}

std::string CallSite()
{
	std::string text;
	for (HNError error = NErrorGetLast(); error && text.empty(); error = NErrorInnerError(error))
		text = KitTest::ErrorCallStack(error);
	return text;
}

void ExpectJpegPicture(const std::vector<unsigned char> &picture, unsigned width, unsigned height)
{
	jpeg_decompress_struct d{};
	jpeg_error_mgr error{};
	d.err = jpeg_std_error(&error);
	jpeg_create_decompress(&d);
	jpeg_mem_src(&d, picture.data(), picture.size());
	if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK)
	{
		ADD_FAILURE() << "not a JPEG picture";
		jpeg_destroy_decompress(&d);
		return;
	}
	jpeg_start_decompress(&d);
	EXPECT_EQ(d.output_width, width);
	EXPECT_EQ(d.output_height, height);
	std::vector<unsigned char> row(d.output_width * d.output_components);
	while (d.output_scanline < d.output_height)
	{
		JSAMPROW rows[1] = {row.data()};
		jpeg_read_scanlines(&d, rows, 1);
	}
	EXPECT_EQ(error.num_warnings, 0);
	jpeg_finish_decompress(&d);
	jpeg_destroy_decompress(&d);
}

void QuietDevices()
{
	std::string dev = (ScratchDirectory() / "dev").string();
	NMediaBackendSetDeviceDirectoryForTesting(dev.c_str());
	NUser32SetDeviceDirectoryForTesting(dev.c_str());
}

void MediaFoundationFixture::SetUp()
{
	QuietDevices();
	IMediaFramework *framework = nullptr;
	ASSERT_EQ(MediaFoundationFramework::Create(nullptr, &framework), N_OK);
	ASSERT_NE(framework, nullptr);
	framework_.reset(framework);
}

void MediaFoundationFixture::TearDown()
{
	framework_.reset();
	NMediaBackendRemoveSimulatedDevices();
}

std::vector<std::unique_ptr<IMediaSource>> MediaFoundationFixture::Devices(NMediaType mediaType)
{
	IMediaSource **sources = nullptr;
	NInt count = -1;
	EXPECT_EQ(framework_->GetDevices(mediaType, 0, &sources, &count), N_OK);
	std::vector<std::unique_ptr<IMediaSource>> result;
	for (NInt i = 0; i < count; ++i) result.emplace_back(sources[i]);
	NFree(sources);
	return result;
}

IMediaFramework *DirectShowFixture::framework = nullptr;

void DirectShowFixture::SetUpTestSuite()
{
	QuietDevices();
	ASSERT_EQ(DirectShowFrameworkCreate(&framework), N_OK);
}

void DirectShowFixture::TearDownTestSuite()
{
	delete framework;
	framework = nullptr;
}

void DirectShowFixture::TearDown()
{
	NMediaBackendRemoveSimulatedDevices();
}

std::unique_ptr<IMediaReader> DirectShowFixture::Open(const std::string &file, NMediaTypes types, NUInt32 flags)
{
	IMediaSource *source = nullptr;
	EXPECT_EQ(framework->CreateSourceFromFileA(file.c_str(), 0, &source), N_OK);
	std::unique_ptr<IMediaSource> owned(source);
	IMediaReader *reader = nullptr;
	EXPECT_EQ(framework->CreateReader(source, types, flags, &reader), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast()) << CallSite();
	return std::unique_ptr<IMediaReader>(reader);
}

std::unique_ptr<IMediaSource> DirectShowFixture::OnlyDevice(NMediaType mediaType)
{
	IMediaSource **sources = nullptr;
	NInt count = 0;
	EXPECT_EQ(framework->GetDevices(mediaType, 0, &sources, &count), N_OK);
	EXPECT_EQ(count, 1);
	std::unique_ptr<IMediaSource> only(count == 1 ? sources[0] : nullptr);
	for (NInt i = 1; i < count; ++i) delete sources[i];
	if (count > 1) delete sources[0];
	NFree(sources);
	return only;
}

}
