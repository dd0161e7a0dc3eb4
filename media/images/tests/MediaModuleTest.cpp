/*
 * Checks the media module: its registration data, library info, the registry of image formats and
 * the deferred start of the media framework. NMediaModuleOf makes the module and the registry
 * available, while the framework stays down until NModuleCheckInit is called with NTrue. The test
 * of that delay assumes that nothing earlier in the same process brought the framework up, so a
 * new test that needs the framework can break it by running first.
 */
#include <KitTest.h>
#include <NImageFormat.h>
#include <NMedia.h>
#include <NModules.h>

#include "module/MediaFramework.h"

#include <string>

namespace MediaModuleCases
{

namespace
{

// Turns a failed call into a marker that matches no expected name, so the comparison reports it
// instead of building a string from a negative length.
std::string NameOf(HNImageFormat hFormat)
{
	char name[32];
	const NInt length = NImageFormatGetNameA(hFormat, name, sizeof(name));
	return length < 0 ? std::string("<failed>") : std::string(name, static_cast<size_t>(length));
}

TEST(MediaModule, RegistersWithItsNameVersionAndOptions)
{
	HNModule hModule = NMediaModuleOf();
	ASSERT_NE(hModule, nullptr);
	// Repeated calls must give the same handle, since the module is registered once.
	EXPECT_EQ(NMediaModuleOf(), hModule);
	char name[16];
	// The returned length, 6 for NMedia, leaves out the terminator.
	ASSERT_EQ(NModuleGetNameA(hModule, name, sizeof(name)), 6);
	EXPECT_STREQ(name, "NMedia");
	NUInt32 options = 0;
	ASSERT_EQ(NModuleGetOptions(hModule, &options), 0);
	EXPECT_EQ(options, 0x24u);
	// Three of the expected parts are zero, so starting at -1 exposes a getter that did not write
	// its value.
	NInt32 major = -1, minor = -1, build = -1, revision = -1;
	NModuleGetVersionMajor(hModule, &major);
	NModuleGetVersionMinor(hModule, &minor);
	NModuleGetVersionBuild(hModule, &build);
	NModuleGetVersionRevision(hModule, &revision);
	EXPECT_EQ(major, 4);
	EXPECT_EQ(minor, 0);
	EXPECT_EQ(build, 0);
	EXPECT_EQ(revision, 0);
}

TEST(MediaModule, Info)
{
	NLibraryInfoW info{};
	ASSERT_EQ(NMediaGetInfoW(&info), 0);
	EXPECT_EQ(std::u16string(info.Title), u"Kelvarith Media 4.0");
	EXPECT_EQ(std::u16string(info.Product), u"Kelvarith Media");
	EXPECT_EQ(std::u16string(info.Company), u"Kelvarith");
	// Searched for the name alone, so the rest of the text may change freely.
	EXPECT_NE(std::u16string(info.Copyright).find(u"Kelvarith"), std::u16string::npos);
	EXPECT_EQ(info.VersionMajor, 4);
	EXPECT_EQ(info.VersionMinor, 0);
	NLibraryInfoA narrow{};
	ASSERT_EQ(NMediaGetInfoA(&narrow), 0);
	EXPECT_STREQ(narrow.Title, "Kelvarith Media 4.0");
	EXPECT_EQ(NMediaGetInfoA(nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pInfo is NULL", "pInfo");
}

TEST(MediaModule, InitBuildsTheFormatRegistryButNotTheMediaFramework)
{
	ASSERT_NE(NMediaModuleOf(), nullptr);
	NInt count = 0;
	ASSERT_EQ(NImageFormatGetCount(&count), 0);
	// Must be fatal: the count bounds the loop below, and a larger one would read past the seven
	// names.
	ASSERT_EQ(count, 7);
	// The order matters, as each name is compared with the format at the same index.
	const char *names[] = {"TIFF", "JPEG", "PNG", "WSQ", "JPEG 2000", "BMP", "NIST IHead"};
	for (NInt i = 0; i < count; i++)
	{
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatGet(i, &hFormat), 0);
		EXPECT_EQ(NameOf(hFormat), names[i]);
		// The registry owns its formats: freeing one from outside does nothing.
		NObjectFree(hFormat);
	}
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGet(7, &hFormat), -12);
	EXPECT_LAST_ERROR(-12, "index is greater than or equal to NList.Count", nullptr);
	EXPECT_EQ(NImageFormatGet(-1, &hFormat), -12);
	EXPECT_LAST_ERROR(-12, "index is less than zero", nullptr);
	ASSERT_EQ(NImageFormatGetIHead(&hFormat), 0);
	EXPECT_EQ(NameOf(hFormat), "NIST IHead");
	// Listing and naming formats must not have started the framework.
	EXPECT_FALSE(NMediaFrameworkIsUp());

	// The deferred init runs on the first request that needs the framework.
	ASSERT_EQ(NModuleCheckInit(NMediaModuleOf(), NTrue), 0);
	EXPECT_TRUE(NMediaFrameworkIsUp());
}

TEST(MediaModule, BuiltInFormatRecords)
{
	struct Case
	{
		NResult (*pGet)(HNImageFormat *);
		const char16_t *extension;
		const char16_t *filter;
		// False for TIFF alone, which can be read but not written here.
		bool canWrite;
	};
	const Case cases[] = {
		{NImageFormatGetTiff, u"tif", u"*.tif;*.tiff", false},
		{NImageFormatGetJpeg, u"jpg", u"*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl", true},
		{NImageFormatGetPng, u"png", u"*.png", true},
		{NImageFormatGetWsq, u"wsq", u"*.wsq", true},
		{NImageFormatGetJpeg2K, u"jp2", u"*.jp2", true},
		{NImageFormatGetBmp, u"bmp", u"*.bmp;*.dib", true},
		{NImageFormatGetIHead, u"pct", u"*.pct", true},
	};
	for (const Case &c : cases)
	{
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(c.pGet(&hFormat), 0);
		// The longest filter, the JPEG one, has 49 characters and fits with its terminator.
		NWChar text[64];
		ASSERT_GT(NImageFormatGetDefaultExtensionW(hFormat, text, 64), 0);
		EXPECT_EQ(std::u16string(text), c.extension);
		ASSERT_GT(NImageFormatGetFileFilterW(hFormat, text, 64), 0);
		EXPECT_EQ(std::u16string(text), c.filter);
		// canRead and multiple start opposite to what is expected, so a call that leaves them
		// untouched fails the test.
		NBool canRead = NFalse, canWrite = NFalse, multiple = NTrue;
		ASSERT_EQ(NImageFormatCanRead(hFormat, &canRead), 0);
		ASSERT_EQ(NImageFormatCanWrite(hFormat, &canWrite), 0);
		ASSERT_EQ(NImageFormatCanWriteMultipleFrames(hFormat, &multiple), 0);
		EXPECT_TRUE(canRead);
		EXPECT_EQ(canWrite != 0, c.canWrite);
		EXPECT_FALSE(multiple);
	}
	EXPECT_EQ(NImageFormatGetNameW(nullptr, nullptr, 0), -11);
	EXPECT_LAST_ERROR(-11, "hImageFormat is NULL", "hImageFormat");
	EXPECT_EQ(NImageFormatGetNameW(NMediaModuleOf(), nullptr, 0), -10);
	EXPECT_LAST_ERROR(-10, "hImageFormat type is not the one that is expected", "hImageFormat");
}

}

} // namespace MediaModuleCases
