/*
 * Exercises image input and output from end to end: a format is picked by file name or by content,
 * it makes readers and writers, and the load, save and image file calls are run on top of them.
 * Exact result codes and messages are compared as well as pixels. The RawFormat fixture supplies a
 * small format with a 12-byte header and one byte per pixel, so sizes can be worked out by hand.
 * Where a lookup has to reach it, RegistrySlotSwap puts it in the IHead slot of the registry for
 * the length of the test.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NFileStream.h>
#include <NImage.h>
#include <NImageFile.h>
#include <NImageLoadSave.h>
#include <NMemory.h>
#include <NMemoryStream.h>
#include <NPixelFormat.h>

#include "RawTestFormat.h"
#include "imageio/ImageIO.h"

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ImageFileIOCases
{

namespace
{

using Bytes = std::vector<NByte>;

// Widens byte by byte, which is right for ASCII text only; the bytes of a longer UTF-8 sequence
// would each become a character of their own.
std::u16string Wide(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

// The process id keeps test processes running side by side out of each other's files; within one
// process the names must differ by themselves.
std::string TempPath(const std::string &name)
{
	return ::testing::TempDir() + "imageio_" + std::to_string(getpid()) + "_" + name;
}

bool FileExists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes FileBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns a handle into text so that expected formats can stand in tables; a null handle and a
// failed name call get texts of their own, so neither passes for a real format.
std::string NameOf(HNImageFormat hFormat)
{
	if (!hFormat) return "<none>";
	char name[32];
	const NInt length = NImageFormatGetNameA(hFormat, name, sizeof(name));
	return length < 0 ? std::string("<failed>") : std::string(name, static_cast<size_t>(length));
}

// A gray image whose pixel (x, y) is seed + 7x + 13y.
HNImage GrayImage(NUInt32 width, NUInt32 height, int seed)
{
	// The caller owns the returned handle.
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(npfGrayscale, width, height, 0, 0, &hImage), 0);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	// Rows lie stride bytes apart, which may be more than width. The sum is cut to a byte: with
	// seed 200, pixel (5, 3) is 200 + 35 + 39 = 274, stored as 18. The unequal steps for x and y
	// make swapped axes show up in a comparison.
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
			static_cast<NByte *>(pPixels)[y * stride + x] = static_cast<NByte>(seed + 7 * x + 13 * y);
	return hImage;
}

::testing::AssertionResult SameGrayPixels(HNImage hExpected, HNImage hActual)
{
	if (!hActual) return ::testing::AssertionFailure() << "no image";
	NUInt32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
	NImageGetWidth(hExpected, &w1);
	NImageGetHeight(hExpected, &h1);
	NImageGetWidth(hActual, &w2);
	NImageGetHeight(hActual, &h2);
	// Has to come before the loop, which uses the expected image's size for both images.
	if (w1 != w2 || h1 != h2) return ::testing::AssertionFailure() << "size differs";
	for (NUInt32 y = 0; y < h1; y++)
		for (NUInt32 x = 0; x < w1; x++)
		{
			NByte a = 0, b = 0;
			// Reading pixel by pixel through the library lets the two images differ in stride.
			NImageGetPixel(hExpected, static_cast<NInt>(x), static_cast<NInt>(y), &a, 1);
			NImageGetPixel(hActual, static_cast<NInt>(x), static_cast<NInt>(y), &b, 1);
			if (a != b) return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
		}
	return ::testing::AssertionSuccess();
}

using Held = KitTest::OwnedHandle;

// The raw test format, unregistered.
class RawFormat : public ::testing::Test
{
protected:
	// A fatal failure in SetUp keeps the test body from running, so tests can use Format() without
	// a null check.
	void SetUp() override { ASSERT_NE(format_.get(), nullptr); }
	HNImageFormat Format() const { return format_.get(); }

	// As a member it outlives the locals of a test body, so readers, writers and registry swaps
	// made there are gone before the format is freed.
	Held format_{RawTestFormatCreate()};
};

// ---- selection by file name --------------------------------------------

TEST(ImageFormatSelection, ByFileName)
{
	struct Case
	{
		const char *name;
		NFileAccess access;
		const char *format;
	};
	// Letter case and leading directories do not matter, and the format must offer the whole
	// access asked for: TIFF is found for nfaRead but not for nfaWrite or nfaReadWrite. Only the
	// end of the name counts, so "archive.png.gz" is no PNG, and neither is "png" without a dot.
	const Case cases[] = {
		{"photo.JPEG", nfaRead, "JPEG"},
		{"A.JPG", nfaReadWrite, "JPEG"},
		{"x.photo.jpg", nfaWrite, "JPEG"},
		{"scan.tif", nfaRead, "TIFF"},
		{"scan.tif", nfaWrite, "<none>"},
		{"scan.tif", nfaReadWrite, "<none>"},
		{"dir/scan.TIFF", nfaRead, "TIFF"},
		{"picture.dib", nfaWrite, "BMP"},
		{"print.pct", nfaRead, "NIST IHead"},
		{"image.jp2", nfaRead, "JPEG 2000"},
		{"finger.wsq", nfaWrite, "WSQ"},
		{"noextension", nfaRead, "<none>"},
		{"png", nfaRead, "<none>"},
		{"archive.png.gz", nfaRead, "<none>"},
	};
	for (const Case &c : cases)
	{
		// Starts as a non-null dummy to show that the call itself clears the handle when nothing
		// matches.
		HNImageFormat hFormat = reinterpret_cast<HNImageFormat>(1);
		ASSERT_EQ(NImageFormatSelectByFileNameA(c.name, c.access, &hFormat), 0) << c.name;
		EXPECT_EQ(NameOf(hFormat), c.format) << c.name << " access " << c.access;
		// Set again so that the wide call cannot pass on what the narrow call left behind.
		hFormat = reinterpret_cast<HNImageFormat>(1);
		ASSERT_EQ(NImageFormatSelectByFileNameW(Wide(c.name).c_str(), c.access, &hFormat), 0) << c.name;
		EXPECT_EQ(NameOf(hFormat), c.format) << c.name << " (wide) access " << c.access;
	}
}

TEST(ImageFormatSelection, RefusesBadArguments)
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatSelectByFileNameW(u"", nfaRead, &hFormat), -10);
	EXPECT_LAST_ERROR(-10, "szFileName is NULL or an empty string", "szFileName");
	EXPECT_EQ(NImageFormatSelectByFileNameA(nullptr, nfaRead, &hFormat), -10);
	EXPECT_LAST_ERROR(-10, "szFileName is NULL or an empty string", "szFileName");
	// Values outside the enum; 0 shows that asking for no access at all is refused too.
	for (NInt access : {0, 4, -1})
	{
		EXPECT_EQ(NImageFormatSelectByFileNameW(u"a.png", static_cast<NFileAccess>(access), &hFormat), -16);
		EXPECT_LAST_ERROR(-16, "fileAccess is an invalid enum value", "fileAccess");
	}
	EXPECT_EQ(NImageFormatSelectByFileNameW(u"a.png", nfaRead, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phImageFormat is NULL", "phImageFormat");
}

// A pattern with a second wildcard matches nothing, and "*" alone matches
// every name.
TEST_F(RawFormat, FilterPatternsMatchTheEndOfTheNameOnly)
{
	HNImageFormat hIHead = nullptr;
	ASSERT_EQ(NImageFormatGetIHead(&hIHead), 0);
	// Name lookup goes through the registry, so the unregistered format has to sit in a slot. From
	// here on the lookup answers with hIHead when the raw format's filter matches.
	RegistrySlotSwap swap(hIHead, Format());
	// Read after the swap and put back while the swap still holds, so both touch the same record.
	const NWChar *saved = FormatRecordOf(hIHead).szFileFilter;
	struct Case
	{
		const NWChar *filter;
		const NWChar *name;
		bool matches;
	};
	// A pattern without a star does not match even its own text, and empty parts between
	// semicolons are passed over. The star may stand for nothing: "*xyz" takes "xyz", while
	// "*.xyz" still wants the dot.
	const Case cases[] = {
		{u"*", u"anything.xyz", true},
		{u"*.r?w", u"a.raw", false},
		{u"*.*", u"a.raw", false},
		{u"raw", u"raw", false},
		{u";;*.xyz;", u"A.XYZ", true},
		{u"*.xyz", u"xyz", false},
		{u"*xyz", u"xyz", true},
	};
	for (const Case &c : cases)
	{
		FormatRecordOf(hIHead).szFileFilter = c.filter;
		HNImageFormat hFound = nullptr;
		ASSERT_EQ(NImageFormatSelectByFileNameW(c.name, nfaRead, &hFound), 0);
		EXPECT_EQ(hFound == hIHead, c.matches) << std::string(c.filter, c.filter + std::char_traits<char16_t>::length(c.filter));
	}
	FormatRecordOf(hIHead).szFileFilter = saved;
}

// ---- detection by content ----------------------------------------------

Held MemoryStreamOf(const Bytes &bytes, NLong position)
{
	// The write leaves the position at the end, so it is always set afterwards; passing the byte
	// count gives a stream ready for appending. The returned Held owns the stream.
	HNStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), 0);
	EXPECT_EQ(NStreamWrite(hStream, bytes.data(), bytes.size()), 0);
	EXPECT_EQ(NStreamSetPosition(hStream, position), 0);
	return Held(hStream);
}

// Only lengthens: the maximum keeps resize from cutting a head that is already longer than length.
// Padded({0x42, 0x4D}, 12) is those two bytes and ten of 0x55.
Bytes Padded(Bytes head, size_t length)
{
	head.resize(std::max(head.size(), length), 0x55);
	return head;
}

TEST(ImageFormatDetection, BySignatureFromTheStartPosition)
{
	ASSERT_EQ(NImageFormatRegistryCheck(), 0);
	struct Case
	{
		Bytes content;
		const char *format;
	};
	// Some rows differ by very little on purpose. The first six bytes of the JPEG 2000 signature
	// without the rest are taken for BMP, the IHead start is lost when its eighth byte is 1
	// instead of 0, and the TIFF start when its fourth byte is 1.
	const Case cases[] = {
		{Padded({0x49, 0x49, 0x2A, 0x00}, 16), "TIFF"},
		{Padded({0x4D, 0x4D, 0x00, 0x2A}, 16), "TIFF"},
		{Padded({0xFF, 0xD8}, 16), "JPEG"},
		{Padded({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 16), "PNG"},
		{Padded({0xFF, 0xA0}, 16), "WSQ"},
		{Padded({0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}, 16), "JPEG 2000"},
		{Padded({0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50}, 16), "BMP"},
		{Padded({0x42, 0x4D}, 12), "BMP"},
		{Padded({0x32, 0x38, 0x38, 0, 0, 0, 0, 0}, 16), "NIST IHead"},
		{Padded({0x32, 0x38, 0x38, 0, 0, 0, 0, 1}, 16), "<none>"},
		{Padded({0x49, 0x49, 0x2A, 0x01}, 16), "<none>"},
	};
	// Begins with the JPEG signature, so a detection that looked from offset 0 instead of the
	// current position 3 would take the rows for JPEG.
	const Bytes prefix = {0xFF, 0xD8, 0x42};
	for (const Case &c : cases)
	{
		Bytes content = prefix;
		content.insert(content.end(), c.content.begin(), c.content.end());
		Held stream = MemoryStreamOf(content, 3);
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatDetect(stream.get(), &hFormat), 0) << c.format;
		EXPECT_EQ(NameOf(hFormat), c.format);
		// Cannot equal the expected position, so a call that wrote nothing would fail the check.
		NLong position = -1;
		NStreamGetPosition(stream.get(), &position);
		EXPECT_EQ(position, 3) << c.format;
	}
}

// A stream shorter than a tested signature ends the search with -15 before
// later formats are tried, and is left where it was.
TEST(ImageFormatDetection, ShortStreamFailsWithEndOfStreamAndKeepsItsPosition)
{
	// Three bytes that fit no signature, a PNG signature cut short, and a BMP start of 11 bytes,
	// one fewer than the 12 that are enough in the test above.
	const Bytes cases[] = {
		{0x01, 0x02, 0x03},
		{0x89, 0x50, 0x4E},
		Padded({0x42, 0x4D}, 11),
	};
	for (const Bytes &content : cases)
	{
		Bytes withPrefix = {9, 9};
		withPrefix.insert(withPrefix.end(), content.begin(), content.end());
		Held stream = MemoryStreamOf(withPrefix, 2);
		// Non-null at first, to show that a failing create clears the out handle.
		HNImageReader hReader = reinterpret_cast<HNImageReader>(1);
		EXPECT_EQ(NImageReaderCreateFromStream(stream.get(), NFalse, 0, &hReader), -15);
		EXPECT_LAST_ERROR(-15, nullptr, nullptr);
		EXPECT_EQ(hReader, nullptr);
		NLong position = -1;
		NStreamGetPosition(stream.get(), &position);
		EXPECT_EQ(position, 2);
	}
	HNImage hImage = nullptr;
	const NByte three[3] = {1, 2, 3};
	// Too few bytes give -15 here as well, not the -6 that a longer unknown block gets in the
	// no-match test.
	EXPECT_EQ(NImageCreateFromMemory(three, 3, nullptr, 0, nullptr, nullptr, &hImage), -15);
}

TEST(ImageFormatDetection, SignatureCountedBackFromTheEnd)
{
	Held tail(TailTestFormatCreate());
	HNImageFormat hIHead = nullptr;
	ASSERT_EQ(NImageFormatGetIHead(&hIHead), 0);
	// Declared after tail, so the slot is given back before the tail format is freed.
	RegistrySlotSwap swap(hIHead, tail.get());
	for (const char *ending : {"TAIL", "TALL"})
	{
		// The content is 20 + 4 = 24 bytes and the search starts at 5, so the ending is found only
		// if it is measured from the end of the stream and not from the start position.
		Bytes content = Padded({0x11}, 20);
		content.insert(content.end(), ending, ending + 4);
		Held stream = MemoryStreamOf(content, 5);
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatDetect(stream.get(), &hFormat), 0);
		EXPECT_EQ(hFormat == hIHead, std::string(ending) == "TAIL");
		NLong position = -1;
		NStreamGetPosition(stream.get(), &position);
		EXPECT_EQ(position, 5);
	}
}

TEST(ImageFormatDetection, NoMatchGivesNoReaderAndFreesOpenedStreams)
{
	const Bytes unknown = Padded({0x01}, 32);
	HNImageReader hReader = reinterpret_cast<HNImageReader>(1);
	// Unknown content is no error for a reader: the result is 0 and the reader null, so a caller
	// has to test the handle too. The image create below turns the same case into -6.
	EXPECT_EQ(NImageReaderCreateFromMemory(unknown.data(), unknown.size(), 0, &hReader), 0);
	EXPECT_EQ(hReader, nullptr);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromMemory(unknown.data(), unknown.size(), nullptr, 0, nullptr, nullptr, &hImage), -6);
	EXPECT_LAST_ERROR(-6, "No image format found that supports the specified stream", nullptr);
	// A format is found by its signature alone; reading the rest is what fails.
	const Bytes png = Padded({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 32);
	ASSERT_EQ(NImageReaderCreateFromMemory(png.data(), png.size(), 0, &hReader), 0);
	ASSERT_NE(hReader, nullptr);
	HNImageInfo hInfo = nullptr;
	// The test requires a null image after the failure but not a null info, so hInfo is freed
	// below whatever the read left in it.
	EXPECT_LT(NImageReaderRead(hReader, 0, &hInfo, &hImage), 0);
	EXPECT_EQ(hImage, nullptr);
	NObjectFree(hInfo);
	NObjectFree(hReader);
	hReader = nullptr;
	EXPECT_EQ(NImageReaderCreateFromStream(nullptr, NFalse, 0, &hReader), -11);
	EXPECT_LAST_ERROR(-11, "hStream is NULL", "hStream");
}

// ---- readers and writers -------------------------------------------------

TEST_F(RawFormat, RoundTripThroughMemory)
{
	Held image(GrayImage(5, 3, 1));
	void *pBuffer = nullptr;
	NSizeType size = 0;
	ASSERT_EQ(NImageSaveToMemory(image.get(), Format(), nullptr, 0, &pBuffer, &size), 0);
	// The header is 12 bytes and the pixels 5 x 3 = 15, so 27 in all.
	ASSERT_EQ(size, 12u + 15u);
	// Saving to memory involves no file name, so the format is told of no extension.
	EXPECT_EQ(rawLastFillExtension, u"<none>");
	// In a larger buffer the load reports exactly the bytes it consumed.
	Bytes larger(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	// The load now gets 27 + 40 = 67 bytes, and the trailing 40 must not be counted as used.
	larger.resize(larger.size() + 40, 0xEE);
	NSizeType used = 0;
	HNImageInfo hInfo = nullptr;
	HNImage hLoaded = nullptr;
	ASSERT_EQ(NImageCreateFromMemory(larger.data(), larger.size(), Format(), 0, &used, &hInfo, &hLoaded), 0);
	Held loaded(hLoaded), info(hInfo);
	EXPECT_EQ(used, 27u);
	EXPECT_TRUE(SameGrayPixels(image.get(), hLoaded));
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageInfoGetFormat(hInfo, &hFormat), 0);
	EXPECT_EQ(hFormat, Format());
}

TEST_F(RawFormat, ReaderReadsEachFrameOnceThenNothing)
{
	Held first(GrayImage(4, 2, 3)), second(GrayImage(2, 6, 90));
	HNImageWriter hWriter = nullptr;
	// The flag lets this writer take a second image; a writer made with flags 0 refuses it with
	// -6, as the single-frame test shows.
	ASSERT_EQ(NImageFormatCreateWriterToMemory(Format(), rawMultiFrameFlag, &hWriter), 0);
	Held writer(hWriter);
	ASSERT_EQ(NImageWriterWrite(hWriter, first.get(), nullptr, 0), 0);
	ASSERT_EQ(NImageWriterWrite(hWriter, second.get(), nullptr, 0), 0);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	ASSERT_EQ(NImageWriterGetBuffer(hWriter, &pBuffer, &size), 0);
	Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	// The block was handed over: a second take finds the stream empty.
	ASSERT_EQ(NImageWriterGetBuffer(hWriter, &pBuffer, &size), 0);
	EXPECT_EQ(size, 0u);
	NFree(pBuffer);

	HNImageReader hReader = nullptr;
	ASSERT_EQ(NImageFormatCreateReaderFromMemory(Format(), bytes.data(), bytes.size(), 0, &hReader), 0);
	Held reader(hReader);
	HNImageInfo hInfo = nullptr;
	// Reading only the info also uses up the frame, so the next read gives the second image. The
	// size reported then is that of the first frame alone: 12 + 4 x 2 = 20.
	ASSERT_EQ(NImageReaderReadInfo(hReader, 0, &hInfo), 0);
	Held info(hInfo);
	ASSERT_NE(hInfo, nullptr);
	NUInt32 consumed = 0;
	ASSERT_EQ(NImageReaderGetSize(hReader, &consumed), 0);
	EXPECT_EQ(consumed, 20u);
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageReaderRead(hReader, 0, nullptr, &hImage), 0);
	Held image(hImage);
	EXPECT_TRUE(SameGrayPixels(second.get(), hImage));
	// Both start as non-null dummies: a read past the last frame succeeds, and null handles are
	// the only sign of the end.
	hImage = reinterpret_cast<HNImage>(1);
	hInfo = reinterpret_cast<HNImageInfo>(1);
	EXPECT_EQ(NImageReaderRead(hReader, 0, &hInfo, &hImage), 0);
	EXPECT_EQ(hImage, nullptr);
	EXPECT_EQ(hInfo, nullptr);
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageReaderGetFormat(hReader, &hFormat), 0);
	EXPECT_EQ(hFormat, Format());
	// The missing out handle is an error even though no frame is left to read.
	EXPECT_EQ(NImageReaderRead(hReader, 0, &hInfo, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phImage is NULL", "phImage");
}

TEST_F(RawFormat, SingleFrameWriterRefusesASecondImageAndKeepsTheFirstFile)
{
	const std::string path = TempPath("single.raw");
	Held first(GrayImage(3, 3, 5)), second(GrayImage(3, 3, 77));
	HNImageWriter hWriter = nullptr;
	ASSERT_EQ(NImageFormatCreateWriterToFileA(Format(), path.c_str(), 0, &hWriter), 0);
	Held writer(hWriter);
	EXPECT_FALSE(FileExists(path)); // created by the first write only
	ASSERT_EQ(NImageWriterWrite(hWriter, first.get(), nullptr, 0), 0);
	EXPECT_EQ(rawLastFillExtension, u".raw");
	EXPECT_EQ(NImageWriterWrite(hWriter, second.get(), nullptr, 0), -6);
	EXPECT_LAST_ERROR(-6, "Multiple frames are not supported by the image writer", nullptr);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NImageWriterGetBuffer(hWriter, &pBuffer, &size), -7);
	EXPECT_LAST_ERROR(-7, "Image writer is not writing to a memory", nullptr);
	// Lets go of the writer and with it the file, so the bytes on disk are complete when counted:
	// 12 + 3 x 3 = 21, with nothing added by the refused image.
	writer.reset();
	EXPECT_EQ(FileBytes(path).size(), 21u);
	HNImage hLoaded = nullptr;
	ASSERT_EQ(NImageFormatLoadImageFromFileA(Format(), path.c_str(), &hLoaded), 0);
	Held loaded(hLoaded);
	EXPECT_TRUE(SameGrayPixels(first.get(), hLoaded));

	// The format-bound many-image save stops at the second image the same way.
	const HNImage images[] = {second.get(), first.get()};
	// The array starts with second, so the file must now show its pixels: the call fails, but the
	// image written before the failure stays and replaces the earlier content.
	EXPECT_EQ(NImageFormatSaveImagesToFileW(Format(), 2, images, Wide(path).c_str()), -6);
	ASSERT_EQ(NImageFormatLoadImageFromFileW(Format(), Wide(path).c_str(), &hLoaded), 0);
	// The load put a new handle in hLoaded while loaded still held the old image; reset frees the
	// old one and takes the new.
	loaded.reset(hLoaded);
	EXPECT_TRUE(SameGrayPixels(second.get(), hLoaded));
	remove(path.c_str());
}

TEST_F(RawFormat, ImageThatFailsTheCheckLeavesNoFile)
{
	const std::string path = TempPath("rejected.raw");
	// A file left by an earlier run would make the final check fail for the wrong reason.
	remove(path.c_str());
	HNImage hRgb = nullptr;
	ASSERT_EQ(NImageCreate(npfRgb, 2, 2, 0, 0, &hRgb), 0);
	Held rgb(hRgb);
	EXPECT_EQ(NImageSaveToFileW(hRgb, Wide(path).c_str(), Format(), nullptr, 0), -10);
	EXPECT_LAST_ERROR(-10, "Raw test images are 8-bit gray", nullptr);
	EXPECT_FALSE(FileExists(path));
}

TEST_F(RawFormat, InfosMustBeOfTheWritersFormat)
{
	Held image(GrayImage(2, 2, 0));
	HNImageFormat hPng = nullptr;
	ASSERT_EQ(NImageFormatGetPng(&hPng), 0);
	HNImageInfo hPngInfo = nullptr;
	ASSERT_EQ(NImageFormatCreateWriteInfo(hPng, image.get(), 0, &hPngInfo), 0);
	Held pngInfo(hPngInfo);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	// The format given and the info's format disagree, which is refused rather than settled in
	// favour of either.
	EXPECT_EQ(NImageSaveToMemory(image.get(), Format(), hPngInfo, 0, &pBuffer, &size), -10);
	EXPECT_LAST_ERROR(-10, "Wrong hInfo type", nullptr);
	// Without a format the info's format is used.
	ASSERT_EQ(NImageSaveToMemory(image.get(), nullptr, hPngInfo, 0, &pBuffer, &size), 0);
	// Stops the test before memcmp could read past a block that is too small.
	ASSERT_GE(size, 8u);
	// The hex escape ends before P, which is no hex digit, so the literal is the byte 0x89 and
	// then PNG.
	EXPECT_EQ(memcmp(pBuffer, "\x89PNG", 4), 0);
	NFree(pBuffer);

	HNImageInfo hInfo = nullptr;
	ASSERT_EQ(NImageFormatCreateWriteInfo(Format(), image.get(), 0, &hInfo), 0);
	Held info(hInfo);
	ASSERT_EQ(NImageSaveToMemory(image.get(), nullptr, hInfo, 0, &pBuffer, &size), 0);
	// 12 + 2 x 2 bytes, which shows that the raw format was taken from its info.
	EXPECT_EQ(size, 16u);
	NFree(pBuffer);
}

TEST(ImageSave, RefusesWhatCannotBeWritten)
{
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageCreate(npfGrayscale, 2, 2, 0, 0, &hImage), 0);
	Held image(hImage);
	HNImageFormat hTiff = nullptr;
	ASSERT_EQ(NImageFormatGetTiff(&hTiff), 0);
	HNImageWriter hWriter = reinterpret_cast<HNImageWriter>(1);
	EXPECT_EQ(NImageFormatCreateWriterToFileW(hTiff, u"out.tif", 0, &hWriter), -6);
	EXPECT_LAST_ERROR(-6, "The image format does not support writing", nullptr);
	EXPECT_EQ(hWriter, nullptr);
	HNImageInfo hInfo = nullptr;
	EXPECT_EQ(NImageFormatCreateWriteInfo(hTiff, hImage, 0, &hInfo), -6);
	// TIFF is found for this name when reading, but a save looks only for formats that can write,
	// so the error is about the name and no file appears.
	const std::string path = TempPath("out.TIF");
	EXPECT_EQ(NImageSaveToFileA(hImage, path.c_str(), nullptr, nullptr, 0), -6);
	EXPECT_LAST_ERROR(-6, "No image format supporting write found for the specified file name", nullptr);
	EXPECT_FALSE(FileExists(path));
	Held stream(MemoryStreamOf({}, 0));
	// With neither a file name nor an info there is nothing to choose a format by, so the null
	// format itself is the error.
	EXPECT_EQ(NImageSaveToStream(hImage, stream.get(), nullptr, nullptr, 0), -11);
	EXPECT_LAST_ERROR(-11, "hImageFormat is NULL", "hImageFormat");
	// Wrong in two ways at once: the empty name is reported before the format's lack of writing,
	// so the code is -10 and not -6.
	EXPECT_EQ(NImageFormatCreateWriterToFileW(hTiff, u"", 0, &hWriter), -10);
	EXPECT_LAST_ERROR(-10, "szFileName is NULL or an empty string", "szFileName");
	HNImageReader hReader = nullptr;
	EXPECT_EQ(NImageFormatCreateReader(hTiff, nullptr, NFalse, 0, &hReader), -11);
	EXPECT_LAST_ERROR(-11, "hStream is NULL", "hStream");
}

TEST_F(RawFormat, SavesToAStreamAfterWhatItHolds)
{
	Held image(GrayImage(3, 2, 40));
	Held stream(MemoryStreamOf({1, 2, 3}, 3));
	ASSERT_EQ(NImageFormatSaveImageToStream(Format(), image.get(), stream.get()), 0);
	NLong position = 0;
	NStreamGetPosition(stream.get(), &position);
	// The 3 bytes already there, the header and 3 x 2 pixels: the position is left at 21, just
	// behind the image.
	EXPECT_EQ(position, 3 + 12 + 6);
	// The load starts at the current position, so it has to be set to the image's first byte and
	// not to 0.
	ASSERT_EQ(NStreamSetPosition(stream.get(), 3), 0);
	HNImage hLoaded = nullptr;
	ASSERT_EQ(NImageFormatLoadImageFromStream(Format(), stream.get(), &hLoaded), 0);
	Held loaded(hLoaded);
	EXPECT_TRUE(SameGrayPixels(image.get(), hLoaded));

	// A writer that owns its stream frees it with itself.
	HNStream hOwned = nullptr;
	ASSERT_EQ(NMemoryStreamCreate(&hOwned), 0);
	HNImageWriter hWriter = nullptr;
	ASSERT_EQ(NImageFormatCreateWriterToStream(Format(), hOwned, NTrue, 0, &hWriter), 0);
	Held writer(hWriter);
	ASSERT_EQ(NImageWriterWrite(hWriter, image.get(), nullptr, 0), 0);
	NLong length = 0;
	// hOwned may be used only while the writer lives, since the writer frees it.
	ASSERT_EQ(NStreamGetLength(hOwned, &length), 0);
	EXPECT_EQ(length, 12 + 6);
}

// A failing Open frees the file stream the reader took over, exactly once.
TEST_F(RawFormat, ReaderThatRejectsTheHeaderFreesItsFile)
{
	const std::string path = TempPath("bad.raw");
	{
		std::ofstream out(path, std::ios::binary);
		// The text is 16 bytes, longer than a header, so the refusal comes from the fourth letter,
		// X where the format has 8, and not from the length. The inner scope closes the file
		// before it is read.
		out << "RAWXjunkjunkjunk";
	}
	HNImageReader hReader = reinterpret_cast<HNImageReader>(1);
	EXPECT_EQ(NImageFormatCreateReaderFromFileA(Format(), path.c_str(), 0, &hReader), -29);
	EXPECT_LAST_ERROR(-29, "Not a raw test image", nullptr);
	EXPECT_EQ(hReader, nullptr);
	// Truncated pixels: the reader is made, the read fails and hands out nothing.
	{
		std::ofstream out(path, std::ios::binary);
		// Gives width and height as 100 each, low byte first, so 10000 pixel bytes are announced
		// and none follow.
		const char head[12] = {'R', 'A', 'W', '8', 100, 0, 0, 0, 100, 0, 0, 0};
		out.write(head, sizeof(head));
	}
	HNImage hImage = reinterpret_cast<HNImage>(1);
	EXPECT_EQ(NImageCreateFromFileA(path.c_str(), Format(), 0, nullptr, &hImage), -29);
	EXPECT_EQ(hImage, nullptr);
	remove(path.c_str());
	// With the file gone the open itself fails, and its code differs from the -29 for bad content.
	EXPECT_EQ(NImageFormatCreateReaderFromFileA(Format(), path.c_str(), 0, &hReader), -21);
}

// With the test format in a registry slot the name and content lookups
// reach its writer and reader.
TEST_F(RawFormat, LoadAndSaveFindTheFormatThroughTheRegistry)
{
	HNImageFormat hIHead = nullptr;
	ASSERT_EQ(NImageFormatGetIHead(&hIHead), 0);
	RegistrySlotSwap swap(hIHead, Format());
	Held image(GrayImage(6, 4, 200));
	const std::string path = TempPath("picture.GRAY");
	ASSERT_EQ(NImageSaveToFileW(image.get(), Wide(path).c_str(), nullptr, nullptr, 0), 0);
	// The extension reaches the format as spelled in the path, capitals kept, although the lookup
	// that chose the format ignores case.
	EXPECT_EQ(rawLastFillExtension, u".GRAY");
	HNImage hLoaded = nullptr;
	HNImageInfo hInfo = nullptr;
	ASSERT_EQ(NImageCreateFromFileW(Wide(path).c_str(), nullptr, 0, &hInfo, &hLoaded), 0);
	Held loaded(hLoaded), info(hInfo);
	EXPECT_TRUE(SameGrayPixels(image.get(), hLoaded));
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageInfoGetFormat(hInfo, &hFormat), 0);
	// The info names the slot's handle and not Format(), since the lookup found the format through
	// the registry.
	EXPECT_EQ(hFormat, hIHead);
	HNImageReader hReader = nullptr;
	ASSERT_EQ(NImageReaderCreateFromFileA(path.c_str(), 0, &hReader), 0);
	Held reader(hReader);
	ASSERT_NE(hReader, nullptr);
	ASSERT_EQ(NImageReaderRead(hReader, 0, nullptr, &hLoaded), 0);
	loaded.reset(hLoaded);
	EXPECT_TRUE(SameGrayPixels(image.get(), hLoaded));
	remove(path.c_str());
}

}

namespace
{

TEST_F(RawFormat, ImageFileReadsFrameAfterFrameUntilClosed)
{
	Held first(GrayImage(2, 2, 1)), second(GrayImage(3, 1, 2));
	HNImageWriter hWriter = nullptr;
	ASSERT_EQ(NImageFormatCreateWriterToMemory(Format(), rawMultiFrameFlag, &hWriter), 0);
	Held writer(hWriter);
	ASSERT_EQ(NImageWriterWrite(hWriter, first.get(), nullptr, 0), 0);
	ASSERT_EQ(NImageWriterWrite(hWriter, second.get(), nullptr, 0), 0);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	ASSERT_EQ(NImageWriterGetBuffer(hWriter, &pBuffer, &size), 0);
	// Declared before the image file, so the block is freed after it and is there for each frame
	// read.
	std::unique_ptr<void, void (*)(void *)> block(pBuffer, [](void *p) { NFree(p); });

	HNImageFile hFile = nullptr;
	ASSERT_EQ(NImageFormatCreateImageFileFromMemory(Format(), pBuffer, size, &hFile), 0);
	Held file(hFile);
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFileGetFormat(hFile, &hFormat), 0);
	EXPECT_EQ(hFormat, Format());
	// The null entry stands for the end: a third read succeeds and gives no image.
	for (HNImage hExpected : {first.get(), second.get(), HNImage(nullptr)})
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(NImageFileReadImage(hFile, &hImage), 0);
		Held image(hImage);
		if (hExpected) EXPECT_TRUE(SameGrayPixels(hExpected, hImage));
		else EXPECT_EQ(hImage, nullptr);
	}
	// Closing does not free the object: the handle still answers, but only to say that it is
	// closed, until file frees it.
	ASSERT_EQ(NImageFileClose(hFile), 0);
	NBool open = NTrue;
	ASSERT_EQ(NImageFileIsOpen(hFile, &open), 0);
	EXPECT_FALSE(open);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageFileReadImage(hFile, &hImage), -7);
	EXPECT_LAST_ERROR(-7, "NImageFile is closed", nullptr);

	// A reader that cannot be made gives no image file and leaks nothing.
	const NByte junk[16] = {'R', 'A', 'W', 'X'};
	EXPECT_EQ(NImageFormatCreateImageFileFromMemory(Format(), junk, sizeof(junk), &hFile), -29);
	EXPECT_EQ(NImageFormatCreateImageFile(Format(), nullptr, 0, &hFile), -11);
}

}

namespace
{

// Every sample picture is recognised by its content.
TEST(ImageFormatDetection, SamplePicturesByContent)
{
	ASSERT_EQ(NImageFormatRegistryCheck(), 0);
	int checked = 0;
	// Needs the OpenCV sample pictures at this path; without the directory the iterator throws and
	// the test fails.
	for (const auto &entry : std::filesystem::directory_iterator("/usr/share/doc/opencv-doc/examples/data/"))
	{
		const std::string path = entry.path().string(), extension = entry.path().extension().string();
		if (extension != ".png" && extension != ".jpg") continue;
		HNStream hStream = nullptr;
		ASSERT_EQ(NFileStreamOpenReadA(path.c_str(), &hStream), 0) << path;
		Held stream(hStream);
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatDetect(hStream, &hFormat), 0) << path;
		EXPECT_EQ(NameOf(hFormat), extension == ".png" ? "PNG" : "JPEG") << path;
		checked++;
	}
	// Keeps the test from passing on a directory with few or no pictures, where the loop would
	// have checked next to nothing.
	EXPECT_GT(checked, 50);
}

}

namespace
{

// A file opened by name: through the format its content shows, through a
// given format, or not at all when no format knows the content.
TEST_F(RawFormat, ImageFileFromAFileByContentOrByFormat)
{
	HNImageFormat hIHead = nullptr;
	ASSERT_EQ(NImageFormatGetIHead(&hIHead), 0);
	RegistrySlotSwap swap(hIHead, Format());
	Held image(GrayImage(5, 3, 40));
	const std::string path = TempPath("file.GRAY");
	ASSERT_EQ(NImageSaveToFileW(image.get(), Wide(path).c_str(), Format(), nullptr, 0), 0);
	for (HNImageFormat hGiven : {HNImageFormat(nullptr), Format()})
	{
		HNImageFile hFile = nullptr;
		// The two rounds also cover both name forms: the given format goes with the wide call,
		// detection by content with the narrow one.
		ASSERT_EQ(hGiven ? NImageFileCreateFromFile(Wide(path).c_str(), hGiven, &hFile) :
			NImageFileCreateFromFileA(path.c_str(), hGiven, &hFile), 0);
		Held file(hFile);
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFileGetFormat(hFile, &hFormat), 0);
		// The registry's slot holds the raw format.
		EXPECT_EQ(hFormat, hGiven ? hGiven : hIHead);
		HNImage hImage = nullptr;
		ASSERT_EQ(NImageFileReadImage(hFile, &hImage), 0);
		Held loaded(hImage);
		EXPECT_TRUE(SameGrayPixels(image.get(), hImage));
	}
	remove(path.c_str());

	const std::string textPath = TempPath("notes.txt");
	// The temporary stream closes at the end of this statement, so the text is on disk before the
	// file is opened below.
	std::ofstream(textPath) << "plain text, no picture in here\n";
	// Its own address serves as a non-null dummy; the failing call must replace it with null.
	HNImageFile hFile = reinterpret_cast<HNImageFile>(&hFile);
	EXPECT_EQ(NImageFileCreateFromFile(Wide(textPath).c_str(), nullptr, &hFile), -6);
	EXPECT_LAST_ERROR(-6, "No image format found that supports the specified stream", nullptr);
	EXPECT_EQ(hFile, nullptr);
	// The content is still unknown here, yet the missing out handle is what gets reported: -11 and
	// not -6.
	EXPECT_EQ(NImageFileCreateFromFileA(textPath.c_str(), nullptr, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phImageFile is NULL", "phImageFile");
	remove(textPath.c_str());
}

}

} // namespace ImageFileIOCases
