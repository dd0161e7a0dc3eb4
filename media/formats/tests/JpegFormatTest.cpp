/*
 * Checks the registered JPEG format against independent software: PIL, the libjpeg tools,
 * ImageMagick and OpenCV make or decode the same files, and pixels, densities and header fields
 * are compared. The fixture writes a small set of files into a scratch folder before each of its
 * tests; the other tests build images in memory or read the OpenCV sample folder. Most comparisons
 * go through Samples, which strips row padding so that two images can be compared as flat byte
 * lists. Broken, truncated and oversized inputs are covered too, with the exact result code
 * expected for each. The external programs and the sample folder must be installed for the tests
 * to pass.
 */
#include "CodecTestSupport.h"
#include "JpegDeclaredSize.h"

#include <KitOwned.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NCustomStream.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NImageLoadSave.h>
#include <NJpegFormat.h>
#include <NMemory.h>
#include <NPixelFormat.h>
#include <codecs/JpegLossless.h>
#include <jpeg/JpegFormatTypes.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace JpegFormatCases
{

using CodecTest::Bytes;
using CodecTest::ScratchFolder;

namespace
{

// Looks up the registered format. A failed lookup is reported but does not stop the test, which
// then goes on with whatever handle it got.
HNImageFormat Jpeg()
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGetJpeg(&hFormat), N_OK);
	return hFormat;
}

// The 8-bit samples of the image, rows without padding.
Bytes Samples(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NImageGetPixelFormat(hImage, &pixelFormat);
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetStride(hImage, &stride);
	NImageGetPixels(hImage, &pPixels);
	// Rows are copied by their used width and stepped by the stride. Comparing whole rows would
	// also compare padding bytes, which are not part of the picture.
	const NSizeType rowBytes = NSizeType(width) * NPixelFormatGetBytesPerPixel(pixelFormat);
	Bytes samples;
	for (NUInt32 y = 0; y < height; y++)
	{
		const NByte *row = static_cast<const NByte *>(pPixels) + y * stride;
		samples.insert(samples.end(), row, row + rowBytes);
	}
	return samples;
}

// Neither side of the 37 x 29 picture is a multiple of 8 (4 x 8 + 5 and 3 x 8 + 5), so the decoder
// has to crop partial blocks on the right and at the bottom. The grey file is saved without a
// quality, which makes PIL use its default of 75; the test of the image info relies on that.
const char *const makeFiles = R"(
import sys, random
from PIL import Image
folder = sys.stdin.readline().strip()
random.seed(3)
im = Image.new('RGB', (37, 29))
im.putdata([(x * 7 % 256, y * 9 % 256, (x * y) % 256) for y in range(29) for x in range(37)])
im.save(folder + '/source.ppm')
im.save(folder + '/dpi.jpg', dpi=(300, 300), quality=90)
im.convert('L').save(folder + '/gray.jpg', dpi=(72, 72))
)";

// Prints one line per file: width, height, then the samples as decimal numbers. Paths are split at
// whitespace, so they must not contain any.
const char *const pilSamples = R"(
import sys
from PIL import Image
for path in sys.stdin.read().split():
    im = Image.open(path)
    print(im.size[0], im.size[1], *im.tobytes())
)";

// gtest makes a new fixture object for each test, so the files are generated afresh every time and
// a test may add its own beside them.
class JpegFormatTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The script has to run first, because the commands below take its source.ppm as input. A
		// failed ASSERT in SetUp keeps the test body from running.
		ASSERT_TRUE(KitTest::RunPython(makeFiles, {scratch.Path("")}).succeeded);
		const std::string source = scratch.Path("source.ppm");
		ASSERT_TRUE(CodecTest::RunTool("cjpeg -quality 80 -outfile " + scratch.Path("baseline.jpg") + " " + source));
		ASSERT_TRUE(CodecTest::RunTool("cjpeg -progressive -outfile " + scratch.Path("progressive.jpg") + " " + source));
		// This file exercises restart markers and a single component at once: -restart 1 puts a
		// marker after every MCU row.
		ASSERT_TRUE(CodecTest::RunTool("cjpeg -grayscale -restart 1 -outfile " + scratch.Path("restart.jpg") + " " +
			source));
		// 100 pixels per centimetre are 100 x 2.54 = 254 per inch, the value the density test
		// expects after reading.
		ASSERT_TRUE(CodecTest::RunTool("convert " + source + " -units PixelsPerCentimeter -density 100 " +
			scratch.Path("dpcm.jpg")));
	}

	ScratchFolder scratch;
};

// The expected resolution is in pixels per inch. Files that cjpeg wrote without a density carry a
// 1:1 ratio instead, which is reported as resolution 1 with the aspect flag set.
TEST_F(JpegFormatTest, ReadsLossyFilesAsPilDoesWithTheirDensities)
{
	struct Case
	{
		const char *name;
		NPixelFormat pixelFormat;
		NFloat resolution;
		NBool aspect;
	} cases[] = {{"baseline.jpg", npfRgb, 1, NTrue}, {"progressive.jpg", npfRgb, 1, NTrue},
		{"restart.jpg", npfGrayscale, 1, NTrue}, {"dpi.jpg", npfRgb, 300, NFalse}, {"gray.jpg", npfGrayscale, 72, NFalse},
		{"dpcm.jpg", npfRgb, 254, NFalse}};
	std::string input;
	for (const Case &c : cases) input += scratch.Path(c.name) + " ";
	// One run of the script decodes the whole list, and its output lines keep the order of the
	// cases, so line i belongs to case i.
	const KitTest::PythonOutput pil = KitTest::RunPython(pilSamples, {input});
	ASSERT_EQ(pil.lines.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
	{
		const Case &c = cases[i];
		SCOPED_TRACE(c.name);
		KitTest::OwnedHandle image;
		KitTest::OwnedHandle info;
		ASSERT_EQ(NImageCreateFromFileA(scratch.Path(c.name).c_str(), nullptr, 0, info.out(), image.out()), N_OK);
		NPixelFormat pixelFormat = 0;
		NFloat horz = 0;
		// lossless starts out true and is expected to be false, so a getter that writes nothing is
		// noticed.
		NBool aspect = NFalse, lossless = NTrue;
		NImageGetPixelFormat(image.get(), &pixelFormat);
		NImageGetHorzResolution(image.get(), &horz);
		NImageGetResolutionIsAspectRatio(image.get(), &aspect);
		JpegInfoGetIsLossless(info.get(), &lossless);
		EXPECT_EQ(pixelFormat, c.pixelFormat);
		EXPECT_FLOAT_EQ(horz, c.resolution);
		EXPECT_EQ(aspect, c.aspect);
		EXPECT_FALSE(lossless);
		std::istringstream in(pil.lines[i]);
		Bytes expected;
		// The two sizes must be taken off the line before the loop, or they would be counted as
		// samples.
		int width = 0, height = 0;
		in >> width >> height;
		for (int v; in >> v;) expected.push_back(static_cast<NByte>(v));
		EXPECT_EQ(Samples(image.get()), expected);
	}
}

TEST_F(JpegFormatTest, ReadingWithoutAnImageFillsTheInfoOnly)
{
	HNImageReader hReader = nullptr;
	ASSERT_EQ(NImageFormatCreateReaderFromFileA(Jpeg(), scratch.Path("gray.jpg").c_str(), 0, &hReader), N_OK);
	KitTest::OwnedHandle info;
	ASSERT_EQ(NImageReaderReadInfo(hReader, 0, info.out()), N_OK);
	// The reader is released before the info is used, so the info has to stand on its own.
	NObjectFree(hReader);
	ASSERT_NE(info.get(), nullptr);
	NInt quality = 0;
	JpegInfoGetQuality(info.get(), &quality);
	EXPECT_EQ(quality, 75);
}

// The extension alone chooses the coding, as no format or info is passed. Marker 0xC3 is a
// lossless frame and 0xC0 a baseline one. The upper-case name expects 0xC0, which pins down that
// the match for .jpl is case-sensitive.
TEST_F(JpegFormatTest, JplExtensionWritesLosslessFilesThatReadBackExactly)
{
	std::mt19937 random(11);
	for (NPixelFormat pixelFormat : {npfGrayscale, npfRgb})
	{
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreate(pixelFormat, 23, 17, 0, 0, image.out()), N_OK);
		void *pPixels = nullptr;
		NSizeType size = 0;
		NImageGetPixels(image.get(), &pPixels);
		NImageGetSize(image.get(), &size);
		// The fill covers the whole buffer, including any row padding; Samples leaves the padding
		// out again when the two images are compared.
		for (NSizeType i = 0; i < size; i++) static_cast<NByte *>(pPixels)[i] = static_cast<NByte>(random());
		NImageSetHorzResolution(image.get(), 500);
		NImageSetVertResolution(image.get(), 500);
		struct Case
		{
			const char *name;
			NUInt8 frameMarker;
		} cases[] = {{"out.jpl", 0xC3}, {"out.JPL", 0xC0}, {"out.jpg", 0xC0}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const std::string path = scratch.Path(c.name);
			ASSERT_EQ(NImageSaveToFileA(image.get(), path.c_str(), nullptr, nullptr, 0), N_OK);
			const Bytes file = CodecTest::ReadFileBytes(path);
			NUInt8 marker = 0;
			ASSERT_EQ(JpegFindFrameMarker(file.data(), file.size(), &marker), N_OK);
			EXPECT_EQ(marker, c.frameMarker);
			// Baseline coding changes the pixels, so the exact comparison below applies to the
			// lossless file.
			if (marker != 0xC3) continue;
			KitTest::OwnedHandle back;
			ASSERT_EQ(NImageCreateFromFileA(path.c_str(), nullptr, 0, nullptr, back.out()), N_OK);
			NPixelFormat backFormat = 0;
			NFloat horz = 0;
			NImageGetPixelFormat(back.get(), &backFormat);
			NImageGetHorzResolution(back.get(), &horz);
			EXPECT_EQ(backFormat, pixelFormat);
			EXPECT_FLOAT_EQ(horz, 500);
			EXPECT_EQ(Samples(back.get()), Samples(image.get()));
		}
	}
}

// Two bytes hold just the start marker, and 30 bytes end before the frame header. With no picture
// size known there is nothing to decode partially, unlike the photos cut off later in their data.
TEST_F(JpegFormatTest, BrokenStreamsFailWithTheCodecMessage)
{
	const Bytes file = CodecTest::ReadFileBytes(scratch.Path("progressive.jpg"));
	for (NSizeType keep : {NSizeType(2), NSizeType(30)})
	{
		KitTest::OwnedHandle image;
		EXPECT_EQ(NImageCreateFromMemory(file.data(), keep, Jpeg(), 0, nullptr, nullptr, image.out()), N_E_EXTERNAL);
		EXPECT_EQ(image.get(), nullptr);
	}
}

// Reads one line of the process status, such as "VmHWM:  1234 kB". The field name must include the
// colon; atol skips the blanks and stops at the unit. The result is -1 if no line starts with the
// name.
long StatusKiB(const std::string &field)
{
	std::ifstream status("/proc/self/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
	return -1;
}

// How far the process's peak resident size grows while work runs.
template <typename TWork>
long PeakGrowthKiB(TWork work)
{
	// On Linux, writing 5 to clear_refs resets the peak resident size to the current one. The
	// stream is a temporary, so it is flushed and closed at the end of this statement, before the
	// first reading is taken.
	std::ofstream("/proc/self/clear_refs") << "5";
	const long before = StatusKiB("VmHWM:");
	work();
	return StatusKiB("VmHWM:") - before;
}

// A few hundred bytes declaring a frame of gigabytes: the header reads, the
// image is refused before anything of its size is made.
TEST_F(JpegFormatTest, FramesDeclaredFarBeyondTheirDataAreRefused)
{
	// A grey frame of side 26000 has 676,000,000 samples, about 645 MiB at one byte each. Side
	// 16000 has 256,000,000, which is about 488 MiB as two-byte coefficients, and a progressive
	// decoder has to hold those for the whole frame. Either would overshoot the growth limit of
	// 256 MiB checked below.
	const struct
	{
		const char *name;
		const char *options;
		NUInt16 side;
	} cases[] = {{"baseline", "-grayscale", 26000}, {"progressive", "-grayscale -progressive", 16000}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = scratch.Path(std::string("declared-") + c.name + ".jpg");
		ASSERT_TRUE(CodecTest::RunTool(std::string("cjpeg -quality 50 ") + c.options + " -outfile " + path + " " +
			scratch.Path("source.ppm")));
		const Bytes file = JpegTest::DeclaringSide(CodecTest::ReadFileBytes(path), c.side);
		EXPECT_LT(file.size(), 1024u);
		// The changed file also goes back to disk, because the header check at the end of the loop
		// opens it by path.
		CodecTest::WriteFileBytes(path, file);
		KitTest::OwnedHandle image, info;
		NResult result = N_OK;
		const long growth = PeakGrowthKiB([&] {
			// The result is carried out of the lambda and checked afterwards, so the reporting of
			// a failure does not count towards the measured growth.
			result = NImageCreateFromMemory(file.data(), file.size(), Jpeg(), 0, nullptr, info.out(), image.out());
		});
		EXPECT_EQ(result, N_E_FILE_FORMAT);
		EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Entropy-coded data ends too early", nullptr);
		EXPECT_EQ(image.get(), nullptr);
		EXPECT_LT(growth, 256 * 1024);

		// The same file must still give its info, which places the refusal in the pixel decoding
		// and not in the parsing of the header.
		HNImageReader hReader = nullptr;
		ASSERT_EQ(NImageFormatCreateReaderFromFileA(Jpeg(), path.c_str(), 0, &hReader), N_OK);
		KitTest::OwnedHandle header;
		EXPECT_EQ(NImageReaderReadInfo(hReader, 0, header.out()), N_OK);
		NObjectFree(hReader);
	}
}

// An arithmetic coder learns that flat blocks repeat and codes each in a
// fraction of a bit: frames of far more blocks than their data has bits
// decode, to what djpeg reads from them.
TEST_F(JpegFormatTest, ArithmeticCodedFlatFramesDecodeAsDjpegReadsThem)
{
	const struct
	{
		const char *name;
		const char *colour;
		const char *options;
		bool grey;
	} cases[] = {{"grey", "gray40", "-grayscale", true}, {"grey, progressive", "gray40", "-grayscale -progressive", true},
		{"colour", "rgb(200,120,40)", "-sample 1x1", false}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const bool grey = c.grey;
		// There are 128 x 96 = 12288 blocks per component, and three times that for colour, where
		// -sample 1x1 keeps the chroma at full size.
		const size_t blocks = (grey ? 1 : 3) * size_t{1024 / 8} * (768 / 8);
		const std::string flat = scratch.Path(grey ? "flat.pgm" : "flat.ppm"), coded = scratch.Path("flat.jpg"),
			theirs = scratch.Path("theirs.pnm");
		ASSERT_TRUE(CodecTest::RunTool(std::string("convert -size 1024x768 'xc:") + c.colour + "' -depth 8 " + flat));
		ASSERT_TRUE(CodecTest::RunTool(std::string("cjpeg -arithmetic ") + c.options + " -outfile " + coded + " " + flat));
		ASSERT_TRUE(CodecTest::RunTool("djpeg -pnm -outfile " + theirs + " " + coded));
		const Bytes file = CodecTest::ReadFileBytes(coded);
		// Confirms that the input really is the extreme case: the grey files must stay below 12288
		// / 8 = 1536 bytes and the colour file below 4608.
		EXPECT_LT(file.size() * 8, blocks) << "fewer bits than blocks";
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromMemory(file.data(), file.size(), Jpeg(), 0, nullptr, nullptr, image.out()), N_OK)
			<< KitTest::ErrorMessage(NErrorGetLast());
		const Bytes pnm = CodecTest::ReadFileBytes(theirs);
		// The header is compared as exact text, so that precisely its length can be cut off and
		// the remainder taken as samples.
		const std::string header = std::string(grey ? "P5" : "P6") + "\n1024 768\n255\n";
		ASSERT_GT(pnm.size(), header.size());
		ASSERT_EQ(std::string(pnm.begin(), pnm.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
		EXPECT_EQ(Samples(image.get()), Bytes(pnm.begin() + static_cast<std::ptrdiff_t>(header.size()), pnm.end()));
	}
}

// A read-only seekable stream over bytes that hands out at most a few
// hundred bytes per read, as a pipe-like source may.
struct TrickleStream
{
	// The position is kept here and not in the stream object, so the test can set it beforehand
	// and inspect it afterwards.
	Bytes bytes;
	NLong position = 0;

	// The callbacks are static and get their object through the user pointer, which must therefore
	// point to a TrickleStream that is still alive.
	static TrickleStream &Of(void *pParam) { return *static_cast<TrickleStream *>(pParam); }
	static NResult Unused(void *) { return N_E_NOT_SUPPORTED; }
	static NResult GetLength(void *pParam, NLong *pValue)
	{
		*pValue = static_cast<NLong>(Of(pParam).bytes.size());
		return N_OK;
	}
	static NResult GetPosition(void *pParam, NLong *pValue)
	{
		*pValue = Of(pParam).position;
		return N_OK;
	}
	static NResult SetPosition(void *pParam, NLong value)
	{
		Of(pParam).position = value;
		return N_OK;
	}
	// Hands out the smallest of the requested count, the bytes left and 300. A request for 4096
	// with 1000 left yields 300, 300, 300 and 100, then 0 with N_OK at the end. The position must
	// not lie beyond the size, since the unsigned subtraction would wrap.
	static NResult Read(void *pParam, void *pBuffer, NSizeType count, NSizeType *pCountRead)
	{
		TrickleStream &s = Of(pParam);
		const NSizeType left = s.bytes.size() - static_cast<NSizeType>(s.position);
		*pCountRead = std::min({count, left, NSizeType(300)});
		std::copy_n(s.bytes.data() + s.position, *pCountRead, static_cast<NByte *>(pBuffer));
		s.position += static_cast<NLong>(*pCountRead);
		return N_OK;
	}
};

// A thousand filler bytes precede the JPEG and the stream starts right after them. A reader that
// went back to offset 0 would meet 0x5A instead of the start marker.
TEST_F(JpegFormatTest, ReadsTheRestOfAStreamFromItsPositionThroughShortReads)
{
	const Bytes file = CodecTest::ReadFileBytes(scratch.Path("progressive.jpg"));
	KitTest::OwnedHandle expected;
	ASSERT_EQ(NImageCreateFromMemory(file.data(), file.size(), Jpeg(), 0, nullptr, nullptr, expected.out()), N_OK);

	TrickleStream source;
	source.bytes.assign(1000, 0x5A);
	source.bytes.insert(source.bytes.end(), file.begin(), file.end());
	source.position = 1000;
	HNStream hStream = nullptr;
	// Several callbacks answer N_E_NOT_SUPPORTED, among them seeking and the reading of single
	// bytes. Loading has to manage with the length, the position and Read.
	ASSERT_EQ(NCustomStreamCreate(NTrue, NFalse, NTrue, TrickleStream::Unused, TrickleStream::GetLength,
		[](void *, NLong) { return N_E_NOT_SUPPORTED; }, TrickleStream::GetPosition, TrickleStream::SetPosition,
		[](void *, NLong, NSeekOrigin) { return N_E_NOT_SUPPORTED; },
		[](void *, NInt *) { return N_E_NOT_SUPPORTED; }, TrickleStream::Read,
		[](void *, NByte) { return N_E_NOT_SUPPORTED; }, [](void *, const void *, NSizeType) { return N_E_NOT_SUPPORTED; },
		&source, &hStream), N_OK);
	KitTest::OwnedHandle image;
	EXPECT_EQ(NImageCreateFromStream(hStream, Jpeg(), 0, nullptr, image.out()), N_OK);
	// The stream holds a pointer to source, so it is released while source still exists.
	NObjectFree(hStream);
	ASSERT_NE(image.get(), nullptr);
	EXPECT_EQ(Samples(image.get()), Samples(expected.get()));
	// The final position shows that the loader consumed the stream to its end.
	EXPECT_EQ(source.position, static_cast<NLong>(source.bytes.size()));
}

// Tries the values just outside the range and the two ends themselves, so a bound that is off by
// one shows up.
TEST(JpegInfoTest, QualityIsOneToHundred)
{
	KitTest::OwnedHandle info;
	ASSERT_EQ(NImageFormatCreateInfo(Jpeg(), info.out()), N_OK);
	for (NInt bad : {0, 101})
	{
		EXPECT_EQ(JpegInfoSetQuality(info.get(), bad), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "Quality must be in range 1..100.", "value");
	}
	for (NInt good : {1, 100}) EXPECT_EQ(JpegInfoSetQuality(info.get(), good), N_OK);
}

// No info is passed, so the writer works with its defaults. The refusal is expected as
// N_E_EXTERNAL, the same code as for broken streams.
TEST(JpegWriterTest, RgbWithAlphaIsRefusedByTheCodec)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreate(npfRgbA, 4, 4, 0, 0, image.out()), N_OK);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NImageSaveToMemory(image.get(), Jpeg(), nullptr, 0, &pBuffer, &size), N_E_EXTERNAL);
	NFree(pBuffer);
}

// The sample images as OpenCV decodes them: PNG exactly, JPEG within the
// rounding of the decoders.
TEST(SampleImagesTest, ReadAsOpenCvReadsThem)
{
	const std::filesystem::path folder = "/usr/share/doc/opencv-doc/examples/data";
	int checked = 0;
	for (const auto &entry : std::filesystem::directory_iterator(folder))
	{
		const std::string extension = entry.path().extension().string();
		// The comparison is case-sensitive and subfolders are not entered; both affect the number
		// of files counted at the end.
		if (extension != ".png" && extension != ".jpg") continue;
		SCOPED_TRACE(entry.path().string());
		// IMREAD_UNCHANGED keeps the stored channel count, including alpha, which then decides the
		// format our image is converted to.
		const cv::Mat expected = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED);
		ASSERT_FALSE(expected.empty());
		// The rows are read as bytes below, so a 16-bit picture has to stop the test here.
		ASSERT_EQ(expected.depth(), CV_8U);
		KitTest::OwnedHandle image, converted;
		ASSERT_EQ(NImageCreateFromFileA(entry.path().c_str(), nullptr, 0, nullptr, image.out()), N_OK);
		const int channels = expected.channels();
		const NPixelFormat target = channels == 1 ? npfGrayscale : channels == 3 ? npfRgb : npfRgbA;
		// Converting first brings palette and other formats to one byte per channel in a known
		// order, so a single loop can compare them.
		ASSERT_EQ(NImageCreateFromImage(target, 0, image.get(), 0, converted.out()), N_OK);
		const Bytes ours = Samples(converted.get());
		ASSERT_EQ(ours.size(), expected.total() * channels);
		// PNG is lossless and must match exactly; for JPEG a difference of one step per sample is
		// accepted.
		const int tolerance = extension == ".png" ? 0 : 1;
		int worst = 0;
		for (int y = 0; y < expected.rows; y++)
		{
			// OpenCV may pad its rows, so each one is fetched by pointer, while our samples are
			// packed and indexed directly. For x = 1, c = 0 with three channels, theirs is row[5]
			// and ours is offset 3 within the row; alpha, c = 3, keeps its place.
			const NByte *row = expected.ptr<NByte>(y);
			for (int x = 0; x < expected.cols; x++)
				for (int c = 0; c < channels; c++)
				{
					// OpenCV keeps blue first.
					const int theirs = row[x * channels + (channels >= 3 && c < 3 ? 2 - c : c)];
					const int mine = ours[(NSizeType(y) * expected.cols + x) * channels + c];
					worst = std::max(worst, std::abs(theirs - mine));
				}
		}
		EXPECT_LE(worst, tolerance);
		checked++;
	}
	// The exact count notices a folder that is incomplete or files that were skipped. It depends
	// on the installed samples and has to follow them if they change.
	EXPECT_EQ(checked, 91);
}

// A photo cut off on its way decodes as far as its data goes: the rows
// before the cut come out as from the whole file.
TEST(SampleImagesTest, CutOffPhotosDecodeAsFarAsTheirDataGoes)
{
	const Bytes whole = CodecTest::ReadFileBytes("/usr/share/doc/opencv-doc/examples/data/baboon.jpg");
	KitTest::OwnedHandle expected;
	ASSERT_EQ(NImageCreateFromMemory(whole.data(), whole.size(), Jpeg(), 0, nullptr, nullptr, expected.out()), N_OK);
	const Bytes all = Samples(expected.get());
	// The first 16 rows of a picture 512 pixels wide with three channels: 24576 bytes.
	const size_t leadingRows = 16 * 512 * 3;
	// Keeps half of the file and then a twentieth, so the cut falls well into the picture and also
	// close to its start.
	for (size_t keep : {whole.size() / 2, whole.size() / 20})
	{
		SCOPED_TRACE(keep);
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromMemory(whole.data(), keep, Jpeg(), 0, nullptr, nullptr, image.out()), N_OK)
			<< KitTest::ErrorMessage(NErrorGetLast());
		const Bytes cut = Samples(image.get());
		// A cut photo still has the full size. The last check makes sure the cut took something
		// away; without it, equal leading rows would prove little.
		ASSERT_EQ(cut.size(), all.size());
		EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + leadingRows, all.begin()));
		EXPECT_FALSE(cut == all);
	}
}

} // namespace

namespace
{

TEST(JpegShortcutsTest, SaveAndLoadThroughTheRegisteredFormat)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreate(npfRgb, 9, 5, 0, 0, image.out()), N_OK);
	void *pPixels = nullptr;
	NSizeType size = 0;
	NImageGetPixels(image.get(), &pPixels);
	NImageGetSize(image.get(), &size);
	// Multiplying by 37 and keeping the low byte gives neighbouring bytes different values, so
	// shifted or swapped samples would not compare equal.
	for (NSizeType i = 0; i < size; i++) static_cast<NByte *>(pPixels)[i] = static_cast<NByte>(i * 37);

	void *pBuffer = nullptr;
	NSizeType bufferSize = 0;
	ASSERT_EQ(NImageSaveToLosslessJpegMemory(image.get(), &pBuffer, &bufferSize), N_OK);
	KitTest::OwnedHandle back;
	EXPECT_EQ(NImageCreateFromJpegMemory(pBuffer, bufferSize, back.out()), N_OK);
	// The file buffer is released before the pixels are compared, so the loaded image must not
	// depend on it.
	NFree(pBuffer);
	ASSERT_NE(back.get(), nullptr);
	EXPECT_EQ(Samples(back.get()), Samples(image.get()));

	for (NInt quality : {0, 101})
	{
		// Cleared because it still holds the address of the released block; the check after the
		// call is that a refused quality leaves it null.
		pBuffer = nullptr;
		EXPECT_EQ(NImageSaveToJpegMemory(image.get(), quality, &pBuffer, &bufferSize), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_EQ(pBuffer, nullptr);
	}
	// The buffer pointer is null here as well as the result pointer, and the null argument is
	// reported despite the zero size.
	EXPECT_EQ(NImageCreateFromJpegMemory(pBuffer, 0, nullptr), N_E_ARGUMENT_NULL);
}

} // namespace

// Four-component files: PIL writes CMYK (Adobe transform 0), ImageMagick
// YCCK (transform 2).  Their header reads with the colour space and the
// component count; their pixels are refused with -6, also with flag bit 0
// (which only admits streams of unknown colour space).
TEST(JpegColourSpaceTest, CmykAndYcckReadTheirHeaderButNotTheirPixels)
{
	ScratchFolder folder;
	const std::string source = "/usr/share/doc/opencv-doc/examples/data/graf1.png";
	// The script reads two lines in the order of the list: first the picture to open, then the
	// file to write.
	ASSERT_TRUE(KitTest::RunPython("import sys\nfrom PIL import Image\n"
		"Image.open(sys.stdin.readline().strip()).resize((40, 30)).convert('CMYK').save(sys.stdin.readline().strip())\n",
		{source, folder.Path("cmyk.jpg")}).succeeded);
	ASSERT_TRUE(CodecTest::RunTool("convert " + source + " -resize 40x30! -colorspace CMYK " + folder.Path("ycck.jpg")));
	struct Case
	{
		const char *file;
		NInt32 colourSpace; // the codec's CMYK and YCCK
	};
	for (const Case c : {Case{"cmyk.jpg", 4}, Case{"ycck.jpg", 5}})
	{
		SCOPED_TRACE(c.file);
		const Bytes bytes = CodecTest::ReadFileBytes(folder.Path(c.file));
		HNImageReader hReader = nullptr;
		ASSERT_EQ(NImageFormatCreateReaderFromFileA(Jpeg(), folder.Path(c.file).c_str(), 0, &hReader), N_OK);
		KitTest::OwnedHandle info;
		EXPECT_EQ(NImageReaderReadInfo(hReader, 0, info.out()), N_OK);
		NObjectFree(hReader);
		ASSERT_NE(info.get(), nullptr);
		// Looks straight into the structure behind the handle to reach the colour space and
		// component count. The cast holds as long as an info handle of this format points to a
		// JpegInfoInstance.
		const auto &fields = *reinterpret_cast<const JpegInfoInstance *>(info.get());
		EXPECT_EQ(fields.colourSpace, c.colourSpace);
		EXPECT_EQ(fields.components, 4);
		EXPECT_EQ(fields.width, 40u);
		for (const NUInt32 flags : {0u, 1u})
		{
			KitTest::OwnedHandle image;
			EXPECT_EQ(NImageCreateFromMemory(bytes.data(), bytes.size(), Jpeg(), flags, nullptr, nullptr, image.out()),
				N_E_NOT_SUPPORTED) << flags;
			EXPECT_EQ(image.get(), nullptr);
		}
	}
}

} // namespace JpegFormatCases
