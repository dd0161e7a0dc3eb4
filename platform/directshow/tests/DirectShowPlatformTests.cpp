// The filter-graph stand-in on its own: pooled samples, class creation,
// device monikers and the file source's refusal of anything but files.

#include <NDirectShowBaseClasses.h>
#include <NMediaBackend.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace DirectShowPlatformCases
{

namespace
{

// A clock the test moves by hand.
struct HandClock final : IReferenceClock
{
	REFERENCE_TIME now = 0;
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &, void **) override { return E_NOINTERFACE; }
	// The clock lives on the test's stack, so the counts are fixed and never delete it.
	ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
	ULONG STDMETHODCALLTYPE Release() override { return 1; }
	HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTime) override
	{
		*pTime = now;
		return S_OK;
	}
};

// Takes every type and only counts, so the test sees which samples the base class lets through to
// DoRenderSample.
class CountingVideoRenderer final : public CBaseVideoRenderer
{
public:
	explicit CountingVideoRenderer(HRESULT *phr) : CBaseVideoRenderer(CLSID{}, u"Counting", nullptr, phr) {}
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *) override { return S_OK; }
	HRESULT DoRenderSample(IMediaSample *) override
	{
		++rendered;
		return S_OK;
	}
	int rendered = 0;
};

// Late video samples are dropped, yet one a second is still shown: a
// stream whose time stamps fall behind the clock slows down instead of
// starving its reader.
TEST(DirectShowVideoRenderer, DropsLateSamplesButShowsOneASecond)
{
	HRESULT hr = S_OK;
	auto *renderer = new CountingVideoRenderer(&hr);
	ASSERT_EQ(hr, S_OK);
	HandClock clock;
	// The clock stands at 100 s and the run starts at 0, so a sample stamped 10 s is 90 s late.
	clock.now = 100 * 10000000LL;
	ASSERT_EQ(renderer->SetSyncSource(&clock), S_OK);
	ASSERT_EQ(renderer->Run(0), S_OK);
	IMemAllocator *allocator = nullptr;
	ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
	// A pool of one buffer: the next GetBuffer depends on the sample having been given back.
	ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	ASSERT_EQ(allocator->Commit(), S_OK);
	// Every sample is 90 s late; the clock moves 0.4 s between them.
	const int expected[] = {1, 1, 1, 2, 2, 2};
	for (int i = 0; i < 6; ++i)
	{
		IMediaSample *sample = nullptr;
		ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
		REFERENCE_TIME start = clock.now - 90 * 10000000LL, stop = start + 400000;
		sample->SetTime(&start, &stop);
		renderer->Receive(sample);
		sample->Release();
		EXPECT_EQ(renderer->rendered, expected[i]) << "sample " << i;
		clock.now += 4000000;
	}
	renderer->Stop();
	// Lets go of the clock before it leaves scope, as its fixed counts could not keep it alive.
	renderer->SetSyncSource(nullptr);
	allocator->Decommit();
	allocator->Release();
	renderer->Release();
}

TEST(DirectShowAllocator, DecommitWakesAWaitingTaker)
{
	IMemAllocator *allocator = nullptr;
	ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
	ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	ASSERT_EQ(allocator->Commit(), S_OK);
	IMediaSample *held = nullptr;
	// Takes the pool's only buffer, so the second taker finds none free.
	ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
	EXPECT_EQ(held->GetSize(), 64);
	// Starts as S_OK so that the check below passes only if the thread stored the error.
	HRESULT waited = S_OK;
	std::thread taker([&] {
		IMediaSample *sample = nullptr;
		waited = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
	});
	// The taker may already be waiting or may only ask later; both ways it gets
	// VFW_E_NOT_COMMITTED.
	allocator->Decommit();
	// The join must come before waited is read, as the thread writes it without a lock.
	taker.join();
	EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
	// A sample given back after the pool closed still returns to it.
	held->Release();
	allocator->Release();
}

TEST(DirectShowClasses, GraphAndBuilderComeByIdentifier)
{
	IFilterGraph2 *graph = nullptr;
	ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IFilterGraph2::iid,
				  reinterpret_cast<void **>(&graph)),
		S_OK);
	IMediaControl *control = nullptr;
	EXPECT_EQ(graph->QueryInterface(IMediaControl::iid, reinterpret_cast<void **>(&control)), S_OK);
	control->Release();
	// Only files: a URL is no file the graph's own source can read.
	IBaseFilter *source = nullptr;
	// Failure codes are negative, so this asks for some failure without fixing which; the missing
	// file below must give its exact code.
	EXPECT_LT(graph->AddSourceFilter(u"rtsp://127.0.0.1:554/test", u"Capture Source", &source), 0);
	EXPECT_EQ(graph->AddSourceFilter(u"/nonexistent/clip.mp4", nullptr, &source), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
	EXPECT_EQ(source, nullptr);
	graph->Release();
	void *unknown = nullptr;
	// A device category has an identifier like a class, but no object can be created from it.
	EXPECT_EQ(CoCreateInstance(CLSID_VideoInputDeviceCategory, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &unknown),
		REGDB_E_CLASSNOTREG);
}

TEST(DirectShowDevices, MonikerNamesParseBackWithTheirFriendlyName)
{
	// The process id keeps test runs at the same time from sharing a clip.
	std::string clip = (std::filesystem::temp_directory_path() / ("ds-platform-" + std::to_string(getpid()) + ".avi")).string();
	// Needs ffmpeg on the path; it writes two 160x120 MJPEG pictures at 10 a second for the
	// simulated camera.
	std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 2 -c:v mjpeg '" +
		clip + "' >/dev/null 2>&1";
	ASSERT_EQ(std::system(command.c_str()), 0);
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video9#", u"Bench Camera", clip.c_str()), 0);
	IBindCtx *context = nullptr;
	ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
	IMoniker *moniker = nullptr;
	ULONG eaten = 0;
	EXPECT_EQ(MkParseDisplayName(context, u"@device:sw:unknown", &eaten, &moniker), MK_E_SYNTAX);
	// The registered device name sits between the "@device:pnp:" prefix and the closing "global".
	// Another prefix is a syntax error, as the call above shows.
	ASSERT_EQ(MkParseDisplayName(context, u"@device:pnp:v4l2#/dev/video9#global", &eaten, &moniker), S_OK);
	IPropertyBag *bag = nullptr;
	ASSERT_EQ(moniker->BindToStorage(context, nullptr, IPropertyBag::iid, reinterpret_cast<void **>(&bag)), S_OK);
	VARIANT name;
	VariantInit(&name);
	ASSERT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
	EXPECT_EQ(name.vt, VT_BSTR);
	EXPECT_EQ(std::u16string(name.pwszVal), u"Bench Camera");
	// Frees the string and empties the variant, so it can be handed to the next Read.
	VariantClear(&name);
	EXPECT_EQ(bag->Read(u"Nothing", &name, nullptr), E_INVALIDARG);
	IBaseFilter *filter = nullptr;
	ASSERT_EQ(moniker->BindToObject(context, nullptr, IBaseFilter::iid, reinterpret_cast<void **>(&filter)), S_OK);
	IEnumPins *pins = nullptr;
	ASSERT_EQ(filter->EnumPins(&pins), S_OK);
	IPin *pin = nullptr;
	ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
	IAMStreamConfig *config = nullptr;
	ASSERT_EQ(pin->QueryInterface(IAMStreamConfig::iid, reinterpret_cast<void **>(&config)), S_OK);
	int count = 0, size = 0;
	EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
	EXPECT_EQ(count, 1);
	// The size is that of one capability record, which tells a caller how large a buffer
	// GetStreamCaps needs.
	EXPECT_EQ(size, 128);
	config->Release();
	pin->Release();
	pins->Release();
	filter->Release();
	bag->Release();
	moniker->Release();
	context->Release();
	// Removes the device before the clip it was registered with, and keeps it out of later tests.
	NMediaBackendRemoveSimulatedDevices();
	std::filesystem::remove(clip);
}

} // namespace

} // namespace DirectShowPlatformCases
