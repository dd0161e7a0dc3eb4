/*
 * Tests how NCombinedWindowsFramework merges two child frameworks into one, with in-memory fakes
 * as both children. The fixture gives the fakes overlapping device lists, passes them to Create
 * and keeps raw pointers, so that a test can still change a fake's behaviour after the hand-over.
 * Ids joined with a bar, error texts and lengths then show which child answered a call. Sources
 * and readers that come out belong to the test, while the array from GetDevices is released apart
 * from its elements with NFree.
 */
#include <gtest/gtest.h>
#include <KitTest.h>

#include "CombinedWindowsFramework.h"

#include <NMemory.h>

#include <memory>
#include <string>
#include <vector>

namespace CombinedWindowsFrameworkCases
{

namespace
{

// Carries just the strings and the framework given to Create. CreateNativeSource fails with a code
// of its own, which FileAndUrlSources expects to get back through the combined source.
class FakeSource : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override { return CreateCopy<FakeSource>(*this, ppSource); }
	NResult CreateNativeSource(void *, NMediaTypes, void **) override { return NSetError(N_E_NOT_IMPLEMENTED); }
};

// A reader whose telling answers are the length, the refused seek and the flags. Many other
// methods return N_OK without writing their out parameters, so a test must not read those results.
class FakeReader : public IMediaReader
{
public:
	FakeReader(std::string opener, NUInt32 flags) : opener(std::move(opener)), flags_(flags) {}
	NResult GetFormats(NMediaType, HNMediaFormat **, NInt *) override { return N_OK; }
	NResult GetCurrentFormat(NMediaType, HNMediaFormat *) override { return N_OK; }
	NResult SetCurrentFormat(NMediaType, HNMediaFormat) override { return N_OK; }
	// An arbitrary length that a test can recognise after it has passed through the combined
	// reader.
	NResult GetLength(NLong *pValue) override
	{
		*pValue = 1234;
		return N_OK;
	}
	NResult GetPosition(NLong *) override { return N_OK; }
	// Refuses every position with its own text, so a test can check that both the code and the
	// message survive the combined reader.
	NResult SetPosition(NLong) override { return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range"); }
	NResult Start() override { return N_OK; }
	NResult ReadImage(HNImage *, NLong *, NLong *) override { return N_OK; }
	NResult ReadSound(HNSoundBuffer *, NLong *, NLong *) override { return N_OK; }
	NResult Stop() override { return N_OK; }
	NResult IsRunning(NBool *) override { return N_OK; }
	// With null here, a source that the combined reader hands out cannot have come from this
	// reader.
	IMediaSource *GetSource() override { return nullptr; }
	NMediaTypes GetMediaTypes() override { return 2; }
	NUInt32 GetFlags() override { return flags_; }
	std::string opener;

private:
	NUInt32 flags_;
};

struct Device
{
	std::u16string id, name;
};

// A child framework steered by its public fields. Its name goes into error texts and into its
// readers, and urls_ decides whether it accepts URLs.
class FakeFramework : public IMediaFramework
{
public:
	FakeFramework(std::string name, bool urls) : name_(std::move(name)), urls_(urls) {}
	std::vector<Device> video, audio;
	// May be set after devices are listed; it affects later CreateReader calls, not readers
	// already open.
	bool failReaders = false;

	NResult GetDevices(NMediaType mediaType, NUInt32, IMediaSource ***parSources, NInt *pCount) override
	{
		// Any type but nmtVideo gets the audio list, so this fake does not reject bad types; that
		// check has to happen before the call gets here.
		const auto &devices = mediaType == nmtVideo ? video : audio;
		void *block = nullptr;
		// The extra element keeps the request above zero bytes for an empty list: no devices ask
		// for one pointer, two devices for three. The caller frees the block with NFree.
		N_CHECK(NAlloc(sizeof(IMediaSource *) * (devices.size() + 1), &block));
		auto *sources = static_cast<IMediaSource **>(block);
		for (size_t i = 0; i < devices.size(); ++i)
			NWindowsMediaSourceBase::Create<FakeSource>(devices[i].id.c_str(), devices[i].name.c_str(), nullptr, nullptr,
				this, &sources[i]);
		*parSources = sources;
		*pCount = static_cast<NInt>(devices.size());
		return N_OK;
	}
	NResult CreateSourceFromFileA(const NAChar *, NUInt32, IMediaSource **) override { return N_E_NOT_SUPPORTED; }
	NResult CreateSourceFromFileW(const NWChar *szFileName, NUInt32, IMediaSource **ppSource) override
	{
		// Only the path is passed, with null for id and name, yet the test reads "clip.mp4" back
		// through GetIdA.
		return NWindowsMediaSourceBase::Create<FakeSource>(nullptr, nullptr, szFileName, nullptr, this, ppSource);
	}
	NResult CreateSourceFromUrlA(const NAChar *, NUInt32, IMediaSource **) override { return N_E_NOT_SUPPORTED; }
	NResult CreateSourceFromUrlW(const NWChar *szUrl, NUInt32, IMediaSource **ppSource) override
	{
		// The "mf" fake is built without URLs, so a URL can be served by "ds" alone.
		if (!urls_) return NSetError(N_E_NOT_SUPPORTED, "no URLs here");
		return NWindowsMediaSourceBase::Create<FakeSource>(nullptr, nullptr, nullptr, szUrl, this, ppSource);
	}
	NResult CreateReader(IMediaSource *, NMediaTypes, NUInt32 flags, IMediaReader **ppReader) override
	{
		// The name in the text tells which child failed last when both were tried.
		if (failReaders) return NSetError(N_E_FAILED, ("cannot open with " + name_).c_str());
		*ppReader = new FakeReader(name_, flags);
		return N_OK;
	}
	NResult IsUrlSupported(NBool *pResult) override
	{
		*pResult = urls_ ? NTrue : NFalse;
		return N_OK;
	}

private:
	std::string name_;
	bool urls_;
};

// The getter comes in as a member pointer, so one helper serves ids, display names and URLs. A
// negative result is an error code, and the buffer has room for 255 characters and the terminator.
std::string Text(IMediaSource *source, NResult (IMediaSource::*getter)(NAChar *, NInt))
{
	char buffer[256];
	EXPECT_GE((source->*getter)(buffer, sizeof buffer), 0);
	return buffer;
}

class CombinedFrameworkTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		mediaFoundation_ = new FakeFramework("mf", false);
		directShow_ = new FakeFramework("ds", true);
		// The id of video1 is a prefix of video10's up to the closing mark, so a careless prefix
		// match would pair the wrong cameras.
		mediaFoundation_->video = {{u"v4l2#/dev/video1#", u"Cam One"}, {u"v4l2#/dev/video10#", u"Cam Ten"}};
		// Lists the shared cameras in the opposite order and adds one that the other side lacks,
		// so the results show whose order wins and what happens to an unpaired device.
		directShow_->video = {{u"@device:pnp:v4l2#/dev/video10#global", u"Cam Ten"},
			{u"@device:pnp:v4l2#/dev/video1#global", u"Cam One"}, {u"@device:sw:other#global", u"Screen"}};
		mediaFoundation_->audio = {{u"alsa#hw:0,0#", u"Microphone (USB Audio)"}};
		directShow_->audio = {{u"@device:cm:Microphone", u"Microphone"}};
		IMediaFramework *framework = nullptr;
		ASSERT_EQ(NCombinedWindowsFramework::Create(mediaFoundation_, directShow_, &framework), N_OK);
		// From here the combined framework owns both fakes, so the fixture must not delete them.
		framework_.reset(framework);
	}

	// Moves each source into a unique_ptr and then frees the array, which holds just the pointers.
	// If the call fails, count stays 0 and the result is empty.
	std::vector<std::unique_ptr<IMediaSource>> Devices(NMediaType mediaType, NUInt32 flags)
	{
		IMediaSource **sources = nullptr;
		NInt count = 0;
		EXPECT_EQ(framework_->GetDevices(mediaType, flags, &sources, &count), N_OK);
		std::vector<std::unique_ptr<IMediaSource>> result;
		for (NInt i = 0; i < count; ++i) result.emplace_back(sources[i]);
		NFree(sources);
		return result;
	}

	std::vector<std::string> Ids(NMediaType mediaType, NUInt32 flags)
	{
		std::vector<std::string> ids;
		// The sources live until the loop ends; copies of their ids are what is returned.
		for (auto &source : Devices(mediaType, flags)) ids.push_back(Text(source.get(), &IMediaSource::GetIdA));
		return ids;
	}

	// Borrowed pointers, valid while framework_ lives, for changing the fakes in the middle of a
	// test.
	FakeFramework *mediaFoundation_ = nullptr;
	FakeFramework *directShow_ = nullptr;
	std::unique_ptr<IMediaFramework> framework_;
};

TEST_F(CombinedFrameworkTest, ACameraBothListIsListedOnceWithBothIds)
{
	// video1 is never paired with video10.
	EXPECT_EQ(Ids(nmtVideo, 0), (std::vector<std::string>{"v4l2#/dev/video1#|@device:pnp:v4l2#/dev/video1#global",
									"v4l2#/dev/video10#|@device:pnp:v4l2#/dev/video10#global", "@device:sw:other#global"}));
	// The DirectShow side now leads, so its order (video10, then video1) and its id come first in
	// each pair.
	EXPECT_EQ(Ids(nmtVideo, N_COMBINED_DIRECT_SHOW_PRIMARY),
		(std::vector<std::string>{"@device:pnp:v4l2#/dev/video10#global|v4l2#/dev/video10#",
			"@device:pnp:v4l2#/dev/video1#global|v4l2#/dev/video1#", "@device:sw:other#global"}));
	// Without merging, the two lists are simply joined, primary first: 2 + 3 gives 5 entries.
	EXPECT_EQ(Ids(nmtVideo, N_COMBINED_NO_MERGE),
		(std::vector<std::string>{"v4l2#/dev/video1#", "v4l2#/dev/video10#", "@device:pnp:v4l2#/dev/video10#global",
			"@device:pnp:v4l2#/dev/video1#global", "@device:sw:other#global"}));
	EXPECT_EQ(Ids(nmtVideo, N_COMBINED_NO_DIRECT_SHOW), (std::vector<std::string>{"v4l2#/dev/video1#", "v4l2#/dev/video10#"}));
}

// The two audio ids have nothing in common, but "Microphone" is the beginning of "Microphone (USB
// Audio)", which is enough to pair them. The pair shows the primary's longer name.
TEST_F(CombinedFrameworkTest, MicrophonesPairByTheStartOfTheirNames)
{
	auto devices = Devices(nmtAudio, 0);
	ASSERT_EQ(devices.size(), 1u);
	EXPECT_EQ(Text(devices[0].get(), &IMediaSource::GetIdA), "alsa#hw:0,0#|@device:cm:Microphone");
	EXPECT_EQ(Text(devices[0].get(), &IMediaSource::GetDisplayNameA), "Microphone (USB Audio)");
}

TEST_F(CombinedFrameworkTest, FlagsThatLeaveBothOut)
{
	// Starts as a non-null dummy, so the null check below proves that the failing call cleared it.
	IMediaSource *source = reinterpret_cast<IMediaSource *>(1);
	NUInt32 both = N_COMBINED_NO_DIRECT_SHOW | N_COMBINED_NO_MEDIA_FOUNDATION;
	EXPECT_EQ(framework_->CreateSourceFromFileW(u"clip.mp4", both, &source), N_E_ARGUMENT);
	EXPECT_EQ(source, nullptr);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "flags is invalid", "flags");
	// Listing with both sides excluded succeeds and gives an empty list, whereas creating a source
	// with the same flags is an error.
	EXPECT_TRUE(Ids(nmtVideo, both).empty());
	// One flag is enough here: the Media Foundation fake takes no URLs, so excluding DirectShow
	// leaves nobody to serve it.
	EXPECT_EQ(framework_->CreateSourceFromUrlW(u"rtsp://127.0.0.1/", N_COMBINED_NO_DIRECT_SHOW, &source), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "flags is invalid", "flags");
	IMediaSource **sources = nullptr;
	NInt count = 0;
	EXPECT_EQ(framework_->GetDevices(static_cast<NMediaType>(3), 0, &sources, &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	EXPECT_EQ(framework_->GetDevices(nmtVideo, 0, nullptr, &count), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pppSources is NULL", "pppSources");
	EXPECT_EQ(framework_->GetDevices(nmtVideo, 0, &sources, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pSourceCount is NULL", "pSourceCount");
}

TEST_F(CombinedFrameworkTest, AFailingPrimaryOpensThroughTheSecondary)
{
	auto devices = Devices(nmtVideo, 0);
	// Set after listing, so devices[0] is already a merged source with both halves when its
	// primary refuses to open.
	mediaFoundation_->failReaders = true;
	IMediaReader *reader = nullptr;
	ASSERT_EQ(framework_->CreateReader(devices[0].get(), nmtVideo, 1, &reader), N_OK);
	std::unique_ptr<IMediaReader> owned(reader);
	EXPECT_EQ(static_cast<NCombinedWindowsReader *>(reader)->GetFlags(), 1u);
	NLong length = 0;
	ASSERT_EQ(reader->GetLength(&length), N_OK);
	EXPECT_EQ(length, 1234);
	EXPECT_EQ(reader->SetPosition(1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", nullptr);
	// The reader's source keeps both halves.
	auto *source = dynamic_cast<NCombinedWindowsSource *>(reader->GetSource());
	ASSERT_NE(source, nullptr);
	EXPECT_NE(source->Secondary(), nullptr);
	EXPECT_EQ(Text(source, &IMediaSource::GetIdA), "v4l2#/dev/video1#|@device:pnp:v4l2#/dev/video1#global");
	// A device only one side lists has no second chance.
	EXPECT_EQ(framework_->CreateReader(devices[2].get(), nmtVideo, 0, &reader), N_OK);
	// This reader is not held by a unique_ptr, so it is deleted before the next call overwrites
	// the pointer.
	delete reader;
	// Now both halves fail. The error reported is the secondary's, being the last one tried, and
	// the stale pointer in reader must be replaced by null.
	directShow_->failReaders = true;
	EXPECT_EQ(framework_->CreateReader(devices[0].get(), nmtVideo, 0, &reader), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, "cannot open with ds", nullptr);
	EXPECT_EQ(reader, nullptr);
}

TEST_F(CombinedFrameworkTest, ReadersNeedASourceOfTheirFrameworks)
{
	IMediaReader *reader = nullptr;
	IMediaSource *foreign = nullptr;
	// Declared before the source it creates, so the source is destroyed first.
	FakeFramework other("other", false);
	ASSERT_EQ(other.CreateSourceFromFileW(u"clip.mp4", 0, &foreign), N_OK);
	std::unique_ptr<IMediaSource> owned(foreign);
	// The source is valid in itself but belongs to another framework; that is a different error
	// from the null source below.
	EXPECT_EQ(framework_->CreateReader(foreign, nmtVideo, 0, &reader), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "pSource is invalid", "pSource");
	EXPECT_EQ(framework_->CreateReader(nullptr, nmtVideo, 0, &reader), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pSource is NULL", "pSource");
}

TEST_F(CombinedFrameworkTest, FileAndUrlSources)
{
	IMediaSource *source = nullptr;
	ASSERT_EQ(framework_->CreateSourceFromFileW(u"clip.mp4", 0, &source), N_OK);
	std::unique_ptr<IMediaSource> file(source);
	auto *combined = static_cast<NCombinedWindowsSource *>(source);
	EXPECT_NE(combined->Secondary(), nullptr);
	EXPECT_EQ(Text(source, &IMediaSource::GetIdA), "clip.mp4");
	IMediaSource *clone = nullptr;
	ASSERT_EQ(source->Clone(&clone), N_OK);
	std::unique_ptr<IMediaSource> cloned(clone);
	// A clone must keep its secondary as well, or the fallback would be lost for copies.
	EXPECT_NE(static_cast<NCombinedWindowsSource *>(clone)->Secondary(), nullptr);
	void *native = nullptr;
	EXPECT_EQ(source->CreateNativeSource(nullptr, nmtVideo, &native), N_E_NOT_IMPLEMENTED);
	// The variable is reused; the file source is already owned by file.
	ASSERT_EQ(framework_->CreateSourceFromUrlW(u"rtsp://127.0.0.1/cam", 0, &source), N_OK);
	std::unique_ptr<IMediaSource> url(source);
	EXPECT_EQ(Text(source, &IMediaSource::GetUrlA), "rtsp://127.0.0.1/cam");
	NBool supported = NFalse;
	ASSERT_EQ(framework_->IsUrlSupported(&supported), N_OK);
	// One child that accepts URLs is enough for the combined answer to be true.
	EXPECT_TRUE(supported);
}

TEST(CombinedFrameworkAlone, WithoutMediaFoundationOnlyTheOtherHalfServes)
{
	auto *directShow = new FakeFramework("ds", true);
	directShow->video = {{u"@device:pnp:v4l2#/dev/video0#global", u"Cam"}};
	IMediaFramework *framework = nullptr;
	ASSERT_EQ(NCombinedWindowsFramework::Create(nullptr, directShow, &framework), N_OK);
	std::unique_ptr<IMediaFramework> owned(framework);
	IMediaSource *source = nullptr;
	// With no Media Foundation half, excluding DirectShow alone leaves nothing, so the flag is
	// refused just as both flags are elsewhere.
	EXPECT_EQ(framework->CreateSourceFromFileW(u"clip.mp4", N_COMBINED_NO_DIRECT_SHOW, &source), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "flags is invalid", "flags");
	IMediaSource **sources = nullptr;
	NInt count = 0;
	ASSERT_EQ(framework->GetDevices(nmtVideo, 0, &sources, &count), N_OK);
	EXPECT_EQ(count, 1);
	for (NInt i = 0; i < count; ++i) delete sources[i];
	NFree(sources);
}

}

} // namespace CombinedWindowsFrameworkCases
