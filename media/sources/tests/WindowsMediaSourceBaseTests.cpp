/*
 * Checks how a media source built from a device id and name, a file name or a URL validates these
 * parts, reports its id and display name, compares, hashes and clones. TestSource makes the base
 * class concrete, and Make builds one through the base's Create and hands it over as an owning
 * pointer. Id and DisplayName then read the strings back through the caller-supplied buffers of
 * the interface. Failures are checked twice, by the returned code and by the last error's message
 * and parameter name.
 */
#include <gtest/gtest.h>
#include <KitTest.h>

#include "WindowsMediaSourceBase.h"

#include <memory>

namespace WindowsMediaSourceBaseCases
{

namespace
{

// Supplies the overrides the tests need: Clone goes through the base's CreateCopy, and native
// source creation is refused, so the made-up device ids need no hardware.
class TestSource : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override { return CreateCopy<TestSource>(*this, ppSource); }
	NResult CreateNativeSource(void *, NMediaTypes, void **) override { return N_E_NOT_SUPPORTED; }
};

// A null argument means the part is not given. EXPECT is used because gtest's ASSERT macros cannot
// return from a function with a result.
std::unique_ptr<IMediaSource> Make(const NWChar *id, const NWChar *name, const NWChar *file, const NWChar *url)
{
	IMediaSource *source = nullptr;
	NResult result = NWindowsMediaSourceBase::Create<TestSource>(id, name, file, url, nullptr, &source);
	EXPECT_EQ(result, N_OK);
	return std::unique_ptr<IMediaSource>(source);
}

// The first call only counts, without the terminator; the second offers one more character for it.
// For "b.mp4" that is 5, then 6, the terminator landing on the string's own.
std::u16string Id(IMediaSource *source)
{
	NInt length = source->GetIdW(nullptr, 0);
	std::u16string text(static_cast<size_t>(length), u'\0');
	EXPECT_EQ(source->GetIdW(text.data(), length + 1), length);
	return text;
}

std::string DisplayName(IMediaSource *source)
{
	char buffer[64];
	EXPECT_GE(source->GetDisplayNameA(buffer, sizeof buffer), 0);
	return buffer;
}

struct Parts
{
	const NWChar *id, *name, *file, *url;
};

// Which parts are given.
void PrintTo(const Parts &parts, std::ostream *os)
{
	*os << (parts.id ? "id " : "") << (parts.name ? "name " : "") << (parts.file ? "file " : "") << (parts.url ? "url" : "");
}

class SourceConstruction : public ::testing::TestWithParam<Parts>
{
};

TEST_P(SourceConstruction, NeedsExactlyOneKind)
{
	Parts parts = GetParam();
	// A non-null marker, never dereferenced, so the null check below proves that a failed Create
	// clears the output.
	IMediaSource *source = reinterpret_cast<IMediaSource *>(1);
	EXPECT_EQ(NWindowsMediaSourceBase::Create<TestSource>(parts.id, parts.name, parts.file, parts.url, nullptr, &source),
		N_E_ARGUMENT);
	EXPECT_EQ(source, nullptr);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Only one of either device, szFilename or szUrl must be specified", nullptr);
}

// Two kinds at once, all three, none, and an id without a name, which does not count as a device
// and so leaves nothing given.
INSTANTIATE_TEST_SUITE_P(Kinds, SourceConstruction,
	::testing::Values(Parts{nullptr, nullptr, u"a.mp4", u"rtsp://h/"}, Parts{u"v4l2#/dev/video0#", u"Cam", nullptr, u"rtsp://h/"},
		Parts{u"v4l2#/dev/video0#", u"Cam", u"a.mp4", u"rtsp://h/"}, Parts{nullptr, nullptr, nullptr, nullptr},
		Parts{u"v4l2#/dev/video0#", nullptr, nullptr, nullptr}));

TEST(WindowsMediaSourceBase, IdAndDisplayNameOfEachKind)
{
	auto file = Make(nullptr, nullptr, u"/clips/a.mp4", nullptr);
	auto url = Make(nullptr, nullptr, nullptr, u"rtsp://host/stream");
	auto device = Make(u"v4l2#/dev/video0#", u"USB Cam", nullptr, nullptr);
	// A device id without its display name is no device: the file decides.
	auto fileWithId = Make(u"v4l2#/dev/video0#", nullptr, u"b.mp4", nullptr);
	EXPECT_EQ(Id(file.get()), u"/clips/a.mp4");
	EXPECT_EQ(DisplayName(file.get()), "/clips/a.mp4");
	EXPECT_EQ(Id(url.get()), u"rtsp://host/stream");
	EXPECT_EQ(DisplayName(url.get()), "rtsp://host/stream");
	EXPECT_EQ(Id(device.get()), u"v4l2#/dev/video0#");
	EXPECT_EQ(DisplayName(device.get()), "USB Cam");
	EXPECT_EQ(Id(fileWithId.get()), u"b.mp4");
	char buffer[32];
	// A part that was not given reads as an empty string of length 0, not as an error.
	EXPECT_EQ(device->GetFileNameA(buffer, sizeof buffer), 0);
	EXPECT_STREQ(buffer, "");
	EXPECT_EQ(url->GetUrlA(buffer, sizeof buffer), 18);
}

TEST(WindowsMediaSourceBase, CountsWithoutABufferAndRefusesAShortOne)
{
	auto file = Make(nullptr, nullptr, u"clip.mp4", nullptr);
	EXPECT_EQ(file->GetIdA(nullptr, 0), 8);
	// The 8 characters fit but their terminator does not: 9 bytes are needed.
	char small[8];
	EXPECT_EQ(file->GetIdA(small, sizeof small), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "dstDataSize is insufficient", "dstDataSize");
}

TEST(WindowsMediaSourceBase, EqualsComparesIdsWithCase)
{
	auto lower = Make(nullptr, nullptr, u"clip.mp4", nullptr);
	auto upper = Make(nullptr, nullptr, u"CLIP.mp4", nullptr);
	auto same = Make(nullptr, nullptr, u"clip.mp4", nullptr);
	// Starts opposite to the expected answer, so Equals must really write it.
	NBool equal = NTrue;
	ASSERT_EQ(lower->Equals(upper.get(), &equal), N_OK);
	EXPECT_FALSE(equal);
	ASSERT_EQ(lower->Equals(same.get(), &equal), N_OK);
	EXPECT_TRUE(equal);
	NInt a = 0, b = 0, c = 0;
	ASSERT_EQ(lower->GetHashCode(&a), N_OK);
	ASSERT_EQ(upper->GetHashCode(&b), N_OK);
	ASSERT_EQ(same->GetHashCode(&c), N_OK);
	EXPECT_NE(a, b);
	EXPECT_EQ(a, c);
	EXPECT_EQ(lower->Equals(nullptr, &equal), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pOther is NULL", "pOther");
	EXPECT_EQ(lower->Equals(same.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

TEST(WindowsMediaSourceBase, CloneIsIndependent)
{
	auto device = Make(u"v4l2#/dev/video3#", u"Cam", nullptr, nullptr);
	IMediaSource *copy = nullptr;
	ASSERT_EQ(device->Clone(&copy), N_OK);
	std::unique_ptr<IMediaSource> owned(copy);
	// The original goes first, so a copy that borrowed its strings would be caught reading freed
	// memory.
	device.reset();
	EXPECT_EQ(Id(copy), u"v4l2#/dev/video3#");
	EXPECT_EQ(DisplayName(copy), "Cam");
}

}

} // namespace WindowsMediaSourceBaseCases
