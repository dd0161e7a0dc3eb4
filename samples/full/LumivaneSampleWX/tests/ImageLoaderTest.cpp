// The image-file frame sources: the file and directory dialogs, the formats'
// patterns, and directory trees with links.
#include "GuiTestSupport.h"
#include "ImageLoader.h"
#include <NImageLoadSave.h>
#include <wxNMedia.h>
#include <wxNVideoWriter.h>
#include <wxNImages.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <filesystem>
#include <fstream>
#include <array>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace ImageLoaderCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;
using Images::wxNImage;

namespace
{

const std::string Samples = "/usr/share/doc/opencv-doc/examples/data/";

const wxString Patterns = wxS("*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl;*.png;*.wsq;*.jp2;"
							  "*.bmp;*.dib;*.pct");

class ImageLoaderTest : public ::testing::Test
{
protected:
	void SetUp() override { Images::wxNImagesInit(); }
	void TearDown() override { Images::wxNImagesExit(); }

	// An empty file at path (below the scratch folder), with its folders.
	std::string Touch(const std::string &path) const
	{
		const std::filesystem::path full = std::filesystem::path(root_.Path()) / path;
		std::filesystem::create_directories(full.parent_path());
		std::ofstream(full.string()).put('x');
		return full.string();
	}

	TempDir root_;
};

// Answers the file or directory dialog, checking how it was made.  The
// toolkit's native dialogs keep neither their names nor a path set while
// they are not shown, so the tests give the loaders their choice directly.
template <typename TDialog>
class ExpectChoice : public wxExpectModalBase<TDialog, ExpectChoice<TDialog>>
{
public:
	explicit ExpectChoice(int id) : id_(id) {}

protected:
	int OnInvoked(TDialog *pDialog) const override
	{
		if constexpr (std::is_same_v<TDialog, wxFileDialog>)
		{
			EXPECT_EQ(pDialog->GetMessage(), wxS("Choose image(s) for learning/recognition"));
			EXPECT_EQ(pDialog->GetWildcard(), ImageFileWildcard());
			const long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR;
			EXPECT_EQ(pDialog->GetWindowStyle() & style, style);
		}
		else
		{
			EXPECT_EQ(pDialog->GetMessage(), wxS("Choose a directory with image(s) for learning/recognition"));
			EXPECT_TRUE(pDialog->HasFlag(wxDD_CHANGE_DIR));
		}
		return id_;
	}

private:
	int id_;
};

using ExpectImageFiles = ExpectChoice<wxFileDialog>;
using ExpectImageDirectory = ExpectChoice<wxDirDialog>;

// Answers the video file dialog, checking how it was made.
class ExpectVideoFile : public wxExpectModalBase<wxFileDialog, ExpectVideoFile>
{
public:
	explicit ExpectVideoFile(int id) : id_(id) {}

protected:
	int OnInvoked(wxFileDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetMessage(), wxS("Choose video for learning/recognition"));
		EXPECT_EQ(pDialog->GetWildcard(), wxS("All files|*.*"));
		const long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
		EXPECT_EQ(pDialog->GetWindowStyle() & style, style);
		return id_;
	}

private:
	int id_;
};

TEST_F(ImageLoaderTest, PatternsAndWildcardListTheReadableFormatsInRegistryOrder)
{
	EXPECT_EQ(ImageFilePatterns(), Patterns);
	EXPECT_EQ(ImageFileWildcard(),
		wxS("All Image Files (") + Patterns + wxS(")|") + Patterns +
			wxS("|TIFF Files (*.tif;*.tiff)|*.tif;*.tiff"
				"|JPEG Files (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl)|*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl"
				"|PNG Files (*.png)|*.png|WSQ Files (*.wsq)|*.wsq|JPEG 2000 Files (*.jp2)|*.jp2"
				"|BMP Files (*.bmp;*.dib)|*.bmp;*.dib|NIST IHead Files (*.pct)|*.pct|All Files (*.*)|*.*"));
}

TEST_F(ImageLoaderTest, ImageFilesAreFoundByContentAndFailuresKeepTheKitsCode)
{
	// A PNG under a name no format claims.
	const std::string renamed = root_.Path() + "/box.data";
	std::filesystem::copy_file(Samples + "box.png", renamed);
	std::unique_ptr<wxNImage> image(LoadImageFile(wxString(renamed)));
	ASSERT_TRUE(image);
	EXPECT_EQ(image->GetWidth(), 324u);
	EXPECT_EQ(image->GetHeight(), 223u);

	for (const std::string &path : {root_.Path() + "/missing.png", Touch("empty.png")})
	{
		HNImage hImage = nullptr;
		const NResult expected = NImageCreateFromFileA(path.c_str(), nullptr, 0, nullptr, &hImage);
		ASSERT_LT(expected, 0) << path;
		try
		{
			delete LoadImageFile(wxString(path));
			ADD_FAILURE() << "no exception for " << path;
		}
		catch (wxNException *pException)
		{
			const std::unique_ptr<wxNException> adopted(pException);
			EXPECT_EQ(adopted->GetCode(), expected) << path;
		}
	}
}

TEST_F(ImageLoaderTest, FileSourceKeepsTheChosenFiles)
{
	ImageFileLoader loader;
	EXPECT_FALSE(loader.Load());
	bool opened = true;
	wxTEST_DIALOG(opened = loader.Open(nullptr), ExpectImageFiles(wxID_CANCEL));
	EXPECT_FALSE(opened);
	wxTEST_DIALOG(opened = loader.Open(nullptr), ExpectImageFiles(wxID_OK));
	EXPECT_TRUE(opened);

	const std::string box = Samples + "box.png";
	loader.SetPaths(wxArrayString(1, wxString(box)));
	ASSERT_TRUE(loader.Load());
	ASSERT_EQ(loader.GetCount(), 1);
	EXPECT_EQ(loader.GetName(0), wxString(box));
	std::unique_ptr<wxNImage> image(loader.GetImage(0));
	ASSERT_TRUE(image);
	EXPECT_EQ(image->GetWidth(), 324u);
	EXPECT_TRUE(WxTest::Catch([&] { delete loader.GetImage(1); }));
	EXPECT_TRUE(WxTest::Catch([&] { loader.GetName(-1); }));
}

TEST_F(ImageLoaderTest, DirectorySourceListsImagesOfTheWholeTreeInPathOrder)
{
	std::filesystem::copy_file(Samples + "box.png", root_.Path() + "/b.png");
	const std::string b = root_.Path() + "/b.png";
	const std::string a = Touch("A.jpg"), c = Touch("a/c.tif"), d = Touch("a/b/d.bmp"), hidden = Touch(".hidden/e.png");
	Touch("notes.txt");
	// Names match without case, as the image formats match them.
	const std::string upper = Touch("upper.PNG");

	ImageDirectoryLoader loader;
	loader.SetDirectory(wxString(root_.Path()));
	ASSERT_TRUE(loader.Load());
	// Upper case sorts before lower case; a subdirectory's files sort by
	// their path among the others.
	const std::vector<std::string> expected = {hidden, a, d, c, b, upper};
	ASSERT_EQ(loader.GetCount(), static_cast<int>(expected.size()));
	for (int i = 0; i < loader.GetCount(); ++i) EXPECT_EQ(loader.GetName(i), wxString(expected[static_cast<size_t>(i)]));
	std::unique_ptr<wxNImage> image(loader.GetImage(4));
	ASSERT_TRUE(image);
	EXPECT_EQ(image->GetHeight(), 223u);
}

TEST_F(ImageLoaderTest, AFileTwoPatternsMatchIsListedOnce)
{
	const std::string one = Touch("one.png"), two = Touch("sub/two.png");
	wxArrayString files;
	ASSERT_TRUE(FindImageFiles(wxString(root_.Path()), wxS("*.png;o*;*.png"), &files));
	ASSERT_EQ(files.size(), 2u);
	EXPECT_EQ(files[0], wxString(one));
	EXPECT_EQ(files[1], wxString(two));
}

TEST_F(ImageLoaderTest, LinkLoopsEndAndLinksToDirectoriesAreNotFollowed)
{
	const std::string image = Touch("tree/x.png");
	Touch("outside/y.png");
	const std::filesystem::path tree = std::filesystem::path(root_.Path()) / "tree";
	std::filesystem::create_directory_symlink(tree, tree / "loop");
	std::filesystem::create_directory_symlink(tree / "..", tree / "up");
	std::filesystem::create_directory_symlink(tree / "nowhere", tree / "dangling");
	std::filesystem::create_symlink(tree / "a", tree / "b.png");
	std::filesystem::create_symlink(tree / "b.png", tree / "a");

	wxArrayString files;
	ASSERT_TRUE(FindImageFiles(wxString(tree.string()), Patterns, &files));
	ASSERT_EQ(files.size(), 2u);
	// The two links that point at each other are listed by name; reading
	// them fails later, as for any file that is no image.
	EXPECT_EQ(files[0], wxString((tree / "b.png").string()));
	EXPECT_EQ(files[1], wxString(image));
}

TEST_F(ImageLoaderTest, DirectoryWithoutImagesOrAccessLoadsNothing)
{
	ImageDirectoryLoader loader;
	EXPECT_FALSE(loader.Load()); // nothing chosen yet
	bool opened = true;
	wxTEST_DIALOG(opened = loader.Open(nullptr), ExpectImageDirectory(wxID_CANCEL));
	EXPECT_FALSE(opened);
	wxTEST_DIALOG(opened = loader.Open(nullptr), ExpectImageDirectory(wxID_OK));
	EXPECT_TRUE(opened);

	Touch("empty/readme.txt");
	loader.SetDirectory(wxString(root_.Path() + "/empty"));
	EXPECT_FALSE(loader.Load());
	EXPECT_EQ(loader.GetCount(), 0);

	loader.SetDirectory(wxString(root_.Path() + "/missing"));
	LogCapture log;
	EXPECT_FALSE(loader.Load());
	EXPECT_TRUE(log.records.empty());

	// A subdirectory that cannot be read is passed over.
	const std::string image = Touch("locked/x.png");
	Touch("locked/closed/y.png");
	ASSERT_EQ(chmod((root_.Path() + "/locked/closed").c_str(), 0), 0);
	{
		ScopedPermissionChecks permissions;
		wxArrayString files;
		EXPECT_TRUE(FindImageFiles(wxString(root_.Path() + "/locked"), Patterns, &files));
		EXPECT_EQ(files, wxArrayString(1, wxString(image)));
	}
	EXPECT_TRUE(log.records.empty());
}


// A clip of ffmpeg's test pattern, its frame count as ffprobe gives it and
// ffmpeg's own decoding of every frame as PNG files.
class VideoLoaderTest : public ImageLoaderTest
{
protected:
	void SetUp() override
	{
		ImageLoaderTest::SetUp();
		clip_ = root_.Path() + "/clip.avi";
		ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 24 "
							   "-c:v mpeg4 -q:v 3 '" + clip_ + "' && ffmpeg -v error -i '" + clip_ + "' '" +
							   root_.Path() + "/f%03d.png'").c_str()), 0);
		frames_ = std::stoi(Capture("ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 '" +
			clip_ + "'"));
	}

	// The PNG of frame index (from 0).
	std::string Png(int index) const
	{
		const std::string number = std::to_string(index + 1);
		return root_.Path() + "/f" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + ".png";
	}

	std::string clip_;
	int frames_ = 0;
};

// The largest and the mean absolute difference of two RGB images of one
// size, over every sample.
std::pair<int, double> Difference(wxNImage &a, wxNImage &b)
{
	EXPECT_EQ(a.GetWidth(), b.GetWidth());
	EXPECT_EQ(a.GetHeight(), b.GetHeight());
	HNImage images[2] = {a.GetHandle(), b.GetHandle()};
	const uint8_t *pixels[2];
	NSizeType strides[2];
	for (int i = 0; i < 2; ++i)
	{
		NPixelFormat format{};
		NImageGetPixelFormat(images[i], &format);
		EXPECT_EQ(format, npfRgb);
		void *pPixels = nullptr;
		NImageGetPixels(images[i], &pPixels);
		pixels[i] = static_cast<const uint8_t *>(pPixels);
		NImageGetStride(images[i], &strides[i]);
	}
	int largest = 0;
	double sum = 0;
	const NUInt32 width = a.GetWidth(), height = a.GetHeight();
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width * 3; ++x)
		{
			const int d = std::abs(pixels[0][y * strides[0] + x] - pixels[1][y * strides[1] + x]);
			largest = std::max(largest, d);
			sum += d;
		}
	return {largest, sum / (double(width) * height * 3)};
}

TEST_F(VideoLoaderTest, FramesMatchFfmpegsOwnDecodingInAnyOrder)
{
	VideoLoader loader{wxString(clip_)};
	ASSERT_TRUE(loader.Load());
	ASSERT_EQ(frames_, 24);
	EXPECT_EQ(loader.GetCount(), frames_);
	EXPECT_EQ(loader.GetFrameDuration(), 1000000);
	// In order, then backwards and forwards across the clip.
	for (int index : {0, 1, 2, 3, 17, 5, 23, 22, 0})
	{
		std::unique_ptr<wxNImage> frame(loader.GetImage(index)), png(LoadImageFile(wxString(Png(index))));
		ASSERT_TRUE(frame) << index;
		ASSERT_TRUE(png);
		// The two sides convert the same decoded YUV to RGB each their own way.
		const auto [largest, mean] = Difference(*frame, *png);
		EXPECT_LE(largest, 40) << index;
		EXPECT_LE(mean, 2.0) << index;
		EXPECT_EQ(loader.GetName(index), wxString(clip_));
	}
}

// A phone's portrait video: a width that is not a multiple of 16 plays
// whole, every frame as ffmpeg decodes it.
TEST_F(ImageLoaderTest, PortraitH264VideoPlaysAsFfmpegDecodesIt)
{
	const std::string clip = root_.Path() + "/portrait.mp4";
	ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=360x640:rate=10 -frames:v 6 -c:v libx264 "
						   "-pix_fmt yuv420p '" + clip + "' && ffmpeg -v error -i '" + clip + "' '" + root_.Path() +
						   "/p%03d.png'").c_str()), 0);
	VideoLoader loader{wxString(clip)};
	ASSERT_TRUE(loader.Load());
	ASSERT_EQ(loader.GetCount(), 6);
	for (int index = 0; index < 6; ++index)
	{
		std::unique_ptr<wxNImage> frame(loader.GetImage(index)),
			png(LoadImageFile(wxString(root_.Path() + "/p00" + std::to_string(index + 1) + ".png")));
		ASSERT_TRUE(frame) << index;
		ASSERT_TRUE(png);
		ASSERT_EQ(frame->GetWidth(), 360u) << index;
		ASSERT_EQ(frame->GetHeight(), 640u) << index;
		EXPECT_EQ(Difference(*frame, *png).first, 0) << index;
	}
}

TEST_F(VideoLoaderTest, TheNextFrameIsReadWithoutSeeking)
{
	VideoLoader loader{wxString(clip_)};
	ASSERT_TRUE(loader.Load());
	const NLong duration = loader.GetFrameDuration();
	for (int index : {0, 1, 2, 9})
	{
		delete loader.GetImage(index);
		// Where the reader stands now is inside the next frame's window, so
		// the next request reads on.
		const NLong position = loader.GetReader()->GetPosition(), next = (index + 1) * duration;
		EXPECT_GE(position, next - duration / 2) << index;
		EXPECT_LE(position, next + duration / 2) << index;
	}
}

// A recorder's MPEG-TS closed by more zeros than are looked through for its
// end: its length is unknown, its 125 frames counted from its packets'
// times.  Every jump, a step back and a return to the first frame show
// ffmpeg's picture, as reading on from the start does.
class ZeroTailVideoTest : public ImageLoaderTest, public ::testing::WithParamInterface<uintmax_t>
{
};

TEST_P(ZeroTailVideoTest, EveryFrameIsShownInAnyOrder)
{
	const std::string made = root_.Path() + "/recorded.ts", clip = root_.Path() + "/zeros.ts";
	ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 125 -c:v libx264 "
						   "-pix_fmt yuv420p -g 25 '" + made + "' && ffmpeg -v error -i '" + made + "' '" +
						   root_.Path() + "/z%03d.png' && cp '" + made + "' '" + clip + "'").c_str()), 0);
	// Sparse: the zeros cost no disk.
	std::filesystem::resize_file(clip, std::filesystem::file_size(clip) + GetParam());
	VideoLoader loader{wxString(clip)};
	ASSERT_TRUE(loader.Load()) << loader.GetLoadFailure();
	EXPECT_EQ(loader.GetReader()->GetLength(), -1);
	ASSERT_EQ(loader.GetCount(), 125);
	for (int index : {0, 1, 60, 59, 30, 124, 123, 0, 100, 1})
	{
		std::unique_ptr<wxNImage> frame;
		try
		{
			frame.reset(loader.GetImage(index));
		}
		catch (wxNException *pException)
		{
			const std::unique_ptr<wxNException> adopted(pException);
			ADD_FAILURE() << "frame " << index << ": " << adopted->GetMessage();
		}
		const std::string number = std::to_string(index + 1);
		std::unique_ptr<wxNImage> png(
			LoadImageFile(wxString(root_.Path() + "/z" + std::string(3 - number.size(), '0') + number + ".png")));
		ASSERT_TRUE(frame) << index;
		ASSERT_TRUE(png);
		const auto [largest, mean] = Difference(*frame, *png);
		EXPECT_LE(largest, 40) << index;
		EXPECT_LE(mean, 2.0) << index;
	}
}

INSTANTIATE_TEST_SUITE_P(Tails, ZeroTailVideoTest, ::testing::Values(uintmax_t(80) << 20, uintmax_t(300) << 20),
	[](const ::testing::TestParamInfo<uintmax_t> &info) { return std::to_string(info.param >> 20) + "MiB"; });

TEST_F(VideoLoaderTest, UnreadableFilesDoNotLoad)
{
	VideoLoader missing{wxString(root_.Path() + "/missing.avi")};
	EXPECT_FALSE(missing.Load());
	VideoLoader notVideo{wxString(Touch("empty.avi"))};
	EXPECT_FALSE(notVideo.Load());
	// A file whose only stream is sound has no video format.
	const std::string sound = root_.Path() + "/tone.wav";
	ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 '" + sound + "'").c_str()), 0);
	VideoLoader tone{wxString(sound)};
	EXPECT_FALSE(tone.Load());

	bool opened = true;
	wxTEST_DIALOG(opened = missing.Open(nullptr), ExpectVideoFile(wxID_CANCEL));
	EXPECT_FALSE(opened);
	EXPECT_EQ(missing.GetName(0), wxString(root_.Path() + "/missing.avi"));
}

TEST_F(VideoLoaderTest, TheReaderKeepsItsSourceAndTheSourceItsFormat)
{
	Media::wxNMediaReader reader{wxString(clip_)};
	Media::wxNMediaSource *pSource = reader.GetSource();
	ASSERT_TRUE(pSource);
	EXPECT_EQ(reader.GetSource(), pSource);
	std::unique_ptr<Media::wxNMediaFormat> format(pSource->GetCurrentFormat(nmtVideo));
	auto *pVideo = dynamic_cast<Media::wxNVideoFormat *>(format.get());
	ASSERT_TRUE(pVideo);
	EXPECT_EQ(pVideo->GetFrameRate().Numerator, 10u);
	EXPECT_EQ(pVideo->GetFrameRate().Denominator, 1u);
	EXPECT_EQ(Media::wxNMediaFormat::FromHandle(nullptr, true), nullptr);
	try
	{
		delete Media::wxNMediaFormat::FromHandle(pSource->GetHandle(), false);
		ADD_FAILURE() << "a source taken for a format";
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		EXPECT_EQ(adopted->GetMessage(), wxS("The NMediaFormat handle native type is unknown"));
	}

	// A reader of sound: its source's current format is an audio format.
	const std::string sound = root_.Path() + "/tone.wav";
	ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 '" + sound + "'").c_str()), 0);
	HNMediaReader hReader = nullptr;
	ASSERT_GE(NMediaReaderCreateFromFileA(sound.c_str(), nmtAudio, 0, 0, &hReader), 0);
	HNMediaSource hSource = nullptr;
	ASSERT_GE(NMediaReaderGetSource(hReader, &hSource), 0);
	{
		Media::wxNMediaSource source(hSource, false);
		std::unique_ptr<Media::wxNMediaFormat> audio(source.GetCurrentFormat(nmtAudio));
		EXPECT_TRUE(dynamic_cast<Media::wxNAudioFormat *>(audio.get()));
	}
	NObjectFree(hReader);
}

TEST_F(ImageLoaderTest, WriterOptionsNeedTheirParentWindow)
{
	wxTEST_DIALOG(
		{
			try
			{
				Video::wxNVideoWriterOptions options(nullptr);
				ADD_FAILURE() << "options without a parent";
			}
			catch (wxNException *pException)
			{
				const std::unique_ptr<wxNException> adopted(pException);
				auto *pArgument = dynamic_cast<wxNArgumentNullException *>(adopted.get());
				ASSERT_TRUE(pArgument);
				EXPECT_EQ(pArgument->GetParamName(), wxS("pParent"));
			}
		},
		ExpectNoDialog().Optional());
	EXPECT_EQ(Video::wxNVideoWriterOptions::GetCompressorNames(),
		wxArrayString(2, std::array<wxString, 2>{wxS("Full Frames (Uncompressed)"), wxS("Motion JPEG")}.data()));
}

}

} // namespace ImageLoaderCases
