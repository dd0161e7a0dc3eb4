// The AVI writer of platform/vfw used directly, where the video writer
// never leads it: release orders, late formats and streams, short frames
// and folder separators.

#include <KitTest.h>
#include <NPlatformVfw.h>
#include <NVideoWriter.h>

#include "VideoWriterTestSupport.h"

#include <cstring>
#include <filesystem>

namespace AviFileCases
{

using namespace VideoTest;

namespace
{

constexpr LONG side = 8;
constexpr DWORD frameBytes = side * side * 3;

AVISTREAMINFOW VideoInfo()
{
	AVISTREAMINFOW info{};
	info.fccType = streamtypeVIDEO;
	info.dwScale = 1;
	info.dwRate = 10;
	info.rcFrame = RECT{0, 0, side, side};
	return info;
}

BITMAPINFOHEADER Format()
{
	BITMAPINFOHEADER header{};
	header.biSize = sizeof header;
	header.biWidth = side;
	header.biHeight = side;
	header.biPlanes = 1;
	header.biBitCount = 24;
	header.biSizeImage = frameBytes;
	return header;
}

PAVIFILE Create(const std::string &path)
{
	PAVIFILE pFile = nullptr;
	const std::u16string name(path.begin(), path.end());
	EXPECT_EQ(AVIFileOpenW(&pFile, name.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
	return pFile;
}

// Whoever lets go last completes the file: here the file goes first and
// the streams keep it open.
TEST(AviFile, TheLastReferenceCompletesTheFileInAnyReleaseOrder)
{
	ScratchFolder folder;
	const std::string path = folder.Path("order.avi");
	PAVIFILE pFile = Create(path);
	ASSERT_NE(pFile, nullptr);
	const AVISTREAMINFOW info = VideoInfo();
	PAVISTREAM pStream = nullptr, pCompressed = nullptr;
	ASSERT_EQ(AVIFileCreateStreamW(pFile, &pStream, &info), AVIERR_OK);
	AVICOMPRESSOPTIONS options{};
	options.fccType = streamtypeVIDEO;
	ASSERT_EQ(AVIMakeCompressedStream(&pCompressed, pStream, &options, nullptr), AVIERR_OK);
	BITMAPINFOHEADER format = Format();
	ASSERT_EQ(AVIStreamSetFormat(pCompressed, 0, &format, sizeof format), AVIERR_OK);
	EXPECT_EQ(AVIStreamSetFormat(pCompressed, 0, &format, sizeof format), AVIERR_UNSUPPORTED);
	std::vector<BYTE> frame(frameBytes, 0x80);
	for (LONG i = 0; i < 2; i++)
		ASSERT_EQ(AVIStreamWrite(pCompressed, i, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
			AVIERR_OK);
	// No stream joins a file whose frames have begun.
	PAVISTREAM pLate = nullptr;
	EXPECT_EQ(AVIFileCreateStreamW(pFile, &pLate, &info), AVIERR_UNSUPPORTED);
	EXPECT_EQ(pLate, nullptr);
	EXPECT_EQ(AVIFileRelease(pFile), 1u);
	EXPECT_EQ(AVIStreamRelease(pStream), 1u);
	EXPECT_EQ(AVIStreamRelease(pCompressed), 0u);
	EXPECT_EQ(ProbeVideoStream(path, "codec_name,pix_fmt,nb_frames,r_frame_rate"),
		"codec_name=rawvideo\npix_fmt=bgr24\nr_frame_rate=10/1\nnb_frames=2\n");
	EXPECT_EQ(MoviChunks(path).size(), 2u);
}

// A compressor reads a whole frame of the format set: a shorter buffer is
// refused before it gets there, and the stream goes on.
TEST(AviFile, ShortFramesNeverReachTheCompressor)
{
	HNVideoWriterOptions hOptions = nullptr;
	ASSERT_EQ(NVideoWriterOptionsCreate(nullptr, &hOptions), 0); // installs the kit's compressors
	Held options(hOptions);
	ScratchFolder folder;
	const std::string path = folder.Path("short.avi");
	PAVIFILE pFile = Create(path);
	const AVISTREAMINFOW info = VideoInfo();
	PAVISTREAM pStream = nullptr, pCompressed = nullptr;
	ASSERT_EQ(AVIFileCreateStreamW(pFile, &pStream, &info), AVIERR_OK);
	AVICOMPRESSOPTIONS choice{};
	choice.fccType = ICTYPE_VIDEO;
	choice.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
	ASSERT_EQ(AVIMakeCompressedStream(&pCompressed, pStream, &choice, nullptr), AVIERR_OK);
	BITMAPINFOHEADER format = Format();
	ASSERT_EQ(AVIStreamSetFormat(pCompressed, 0, &format, sizeof format), AVIERR_OK);
	std::vector<BYTE> frame(frameBytes, 0x40);
	EXPECT_EQ(AVIStreamWrite(pCompressed, 0, 1, frame.data(), LONG(frameBytes - 1), 0, nullptr, nullptr),
		AVIERR_BADSIZE);
	EXPECT_EQ(AVIStreamWrite(pCompressed, 0, 1, frame.data(), LONG(frameBytes), 0, nullptr, nullptr), AVIERR_OK);
	AVIStreamRelease(pCompressed);
	AVIStreamRelease(pStream);
	AVIFileRelease(pFile);
	EXPECT_EQ(ProbeVideoStream(path, "codec_name,nb_frames"), "codec_name=mjpeg\nnb_frames=1\n");
}

TEST(AviFile, BackslashesSeparateFolders)
{
	ScratchFolder folder;
	std::filesystem::create_directory(folder.Path("inner"));
	std::string windowsName = folder.Path("inner\\clip.avi");
	AVIFileRelease(Create(windowsName));
	EXPECT_TRUE(std::filesystem::exists(folder.Path("inner/clip.avi")));
	PAVIFILE pFile = reinterpret_cast<PAVIFILE>(&pFile);
	EXPECT_EQ(AVIFileOpenW(&pFile, u"x.avi", OF_READ, nullptr), AVIERR_UNSUPPORTED);
	EXPECT_EQ(pFile, nullptr);
}

}

} // namespace AviFileCases
