/*
 * Tests the conversions between Media Foundation media types and media format handles in both
 * directions. Hand-built native types, complete or with one attribute left out, go through the
 * conversion to a format, whose getters then show what was carried over. The opposite direction
 * also needs a media type handler, which the fixture obtains from a simulated camera by way of
 * device source, native source, presentation descriptor and stream descriptor. The last test runs
 * a real H.264 clip through the same path and compares its duration with a separate probe.
 */
#include <gtest/gtest.h>
#include <KitTest.h>

#include "MediaFoundationFramework.h"
#include "MediaFoundationMediaTypes.h"
#include "MediaSourceTestSupport.h"

#include <NMediaBackend.h>
#include <NMemory.h>

#include <cmath>

#include <memory>

namespace MediaFoundationMediaTypeCases
{

namespace
{

// Owns one format handle and frees it at scope end, also when a failed ASSERT leaves the test
// early. Let only one successful call fill h, since an earlier handle would not be freed, and do
// not copy the struct, or both copies would free the same handle.
struct Format
{
	HNMediaFormat h = nullptr;
	~Format()
	{
		if (h) NObjectFree(h);
	}
};

// Builds a 640x480 type without a pixel aspect ratio, which the interlace test relies on. Passing
// false for withRate leaves out the frame rate to provoke a failed conversion.
NComPtr<IMFMediaType> VideoType(UINT32 interlace, bool withRate = true)
{
	NComPtr<IMFMediaType> type;
	EXPECT_EQ(MFCreateMediaType(type.Put()), S_OK);
	type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
	type->SetGUID(MF_MT_SUBTYPE, MFSubtypeFromFourCC(0x32595559));
	MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 640, 480);
	if (withRate) MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30, 1);
	type->SetUINT32(MF_MT_INTERLACE_MODE, interlace);
	return type;
}

// Sets neither block alignment nor average bytes per second. Without withBits the bit depth is
// missing too, as opposed to being present with the value zero.
NComPtr<IMFMediaType> AudioType(bool withBits)
{
	NComPtr<IMFMediaType> type;
	EXPECT_EQ(MFCreateMediaType(type.Put()), S_OK);
	type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
	type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
	type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
	type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100);
	if (withBits) type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
	return type;
}

// The framework binds the functions the conversions call.
class MediaFoundationMediaTypeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		MediaSourceTest::QuietDevices();
		IMediaFramework *framework = nullptr;
		ASSERT_EQ(MediaFoundationFramework::Create(nullptr, &framework), N_OK);
		framework_.reset(framework);
	}
	void TearDown() override
	{
		// The framework is released while the simulated devices still exist; they are removed
		// afterwards so that the next test does not list them.
		framework_.reset();
		NMediaBackendRemoveSimulatedDevices();
	}

	// The media type handler of the first stream of a native source.
	NComPtr<IMFMediaTypeHandler> Handler(IMediaSource *source, NMediaTypes mediaTypes)
	{
		void *native = nullptr;
		EXPECT_EQ(source->CreateNativeSource(nullptr, mediaTypes, &native), N_OK);
		NComPtr<IMFMediaSource> mediaSource(static_cast<IMFMediaSource *>(native));
		NComPtr<IMFPresentationDescriptor> descriptor;
		EXPECT_EQ(mediaSource->CreatePresentationDescriptor(descriptor.Put()), S_OK);
		NComPtr<IMFStreamDescriptor> stream;
		BOOL selected = FALSE;
		EXPECT_EQ(descriptor->GetStreamDescriptorByIndex(0, &selected, stream.Put()), S_OK);
		NComPtr<IMFMediaTypeHandler> handler;
		EXPECT_EQ(stream->GetMediaTypeHandler(handler.Put()), S_OK);
		// Only the source is shut down. The handler holds its own reference and stays usable for
		// reading types after this function has returned.
		mediaSource->Shutdown();
		return handler;
	}

	// The handler of a simulated 30 frames-a-second camera.
	NComPtr<IMFMediaTypeHandler> CameraHandler()
	{
		std::string clip = MediaSourceTest::Clip("device30.mkv", "-f lavfi -i testsrc=size=160x120:rate=30 -t 0.2 -c:v mjpeg");
		EXPECT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video2#", u"Cam", clip.c_str()), 0);
		IMediaSource **sources = nullptr;
		NInt count = 0;
		EXPECT_EQ(framework_->GetDevices(nmtVideo, 0, &sources, &count), N_OK);
		// Callers must test the returned handler, because a null one means that the listing did
		// not give exactly one camera.
		if (count != 1) return nullptr;
		// The array and its elements are released separately: the source is deleted through the
		// unique_ptr, while the array itself goes back through NFree.
		std::unique_ptr<IMediaSource> device(sources[0]);
		NFree(sources);
		return Handler(device.get(), nmtVideo);
	}

	std::unique_ptr<IMediaFramework> framework_;
};

struct InterlaceCase
{
	UINT32 native;
	NVideoInterlaceMode expected;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter in readable
// form when a case fails.
void PrintTo(const InterlaceCase &c, std::ostream *os)
{
	*os << "native " << c.native << ", " << static_cast<int>(c.expected);
}

class InterlaceModes : public MediaFoundationMediaTypeTest, public ::testing::WithParamInterface<InterlaceCase>
{
};

TEST_P(InterlaceModes, BecomeUnknownProgressiveOrInterlaced)
{
	Format format;
	ASSERT_EQ(MediaFoundationMediaTypeToFormat(nmtVideo, VideoType(GetParam().native).Get(), &format.h), N_OK);
	NVideoInterlaceMode mode = nvimUnspecified;
	ASSERT_EQ(NVideoFormatGetInterlaceMode(format.h, &mode), N_OK);
	EXPECT_EQ(mode, GetParam().expected);
	// The odd start value shows that the conversion really stores a zero numerator when the native
	// type has no pixel aspect ratio.
	NURational aspect = {9, 9};
	ASSERT_EQ(NVideoFormatGetPixelAspectRatio(format.h, &aspect), N_OK);
	EXPECT_EQ(aspect.Numerator, 0u);
	NUInt32 subtype = 0;
	ASSERT_EQ(NMediaFormatGetMediaSubtype(format.h, &subtype), N_OK);
	EXPECT_EQ(subtype, 0x32595559u);
}

// Native modes 3 and 7 both collapse to interlaced, so the exact native mode cannot be recovered
// from the format. Mode 0 stays unspecified and 2 is progressive.
INSTANTIATE_TEST_SUITE_P(Modes, InterlaceModes,
	::testing::Values(InterlaceCase{7, nvimInterlaced}, InterlaceCase{0, nvimUnspecified},
		InterlaceCase{2, nvimProgressive}, InterlaceCase{3, nvimInterlaced}));

TEST_F(MediaFoundationMediaTypeTest, AVideoTypeNeedsAFrameRate)
{
	Format format;
	EXPECT_LT(MediaFoundationMediaTypeToFormat(nmtVideo, VideoType(2, false).Get(), &format.h), 0);
	EXPECT_EQ(format.h, nullptr);
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at MFGetAttributeRatio");
	// The framework's own text for its error number.
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "The attribute was not found.");
}

TEST_F(MediaFoundationMediaTypeTest, AudioWithoutBitsHasZeroBits)
{
	Format format;
	ASSERT_EQ(MediaFoundationMediaTypeToFormat(nmtAudio, AudioType(false).Get(), &format.h), N_OK);
	// Bits start at -1 because the expected result is 0; an untouched variable would otherwise
	// pass.
	NInt bits = -1, channels = 0, rate = 0;
	ASSERT_EQ(NAudioFormatGetBitsPerSample(format.h, &bits), N_OK);
	ASSERT_EQ(NAudioFormatGetChannelCount(format.h, &channels), N_OK);
	ASSERT_EQ(NAudioFormatGetSampleRate(format.h, &rate), N_OK);
	EXPECT_EQ(bits, 0);
	EXPECT_EQ(channels, 2);
	EXPECT_EQ(rate, 44100);
}

TEST_F(MediaFoundationMediaTypeTest, TheMajorTypeMustMatch)
{
	Format format;
	// Two different errors are kept apart: a known media type that disagrees with the native major
	// type is an invalid operation, while a value the conversion does not know is a bad argument.
	EXPECT_EQ(MediaFoundationMediaTypeToFormat(nmtVideo, AudioType(true).Get(), &format.h), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Expected media type does not match actual media type", nullptr);
	EXPECT_EQ(MediaFoundationMediaTypeToFormat(static_cast<NMediaType>(3), AudioType(true).Get(), &format.h), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Unknown media type", "mediaType");
}

// One subtype and whether its native type must carry block alignment and average bytes per second.
struct AudioCase
{
	NUInt32 subtype;
	bool alignmentSet;
};

void PrintTo(const AudioCase &c, std::ostream *os)
{
	*os << "subtype " << c.subtype << (c.alignmentSet ? ", alignment set" : ", no alignment");
}

class AudioTypes : public MediaFoundationMediaTypeTest, public ::testing::WithParamInterface<AudioCase>
{
};

TEST_P(AudioTypes, CarryAlignmentOnlyForPcmAndFloat)
{
	Format format;
	ASSERT_EQ(NAudioFormatCreate(&format.h), N_OK);
	NMediaFormatSetMediaSubtype(format.h, GetParam().subtype);
	NAudioFormatSetChannelCount(format.h, 2);
	NAudioFormatSetSampleRate(format.h, 44100);
	NAudioFormatSetBitsPerSample(format.h, 16);
	// The handler belongs to a video stream, so the audio type cannot be picked from its native
	// types. It has to be built from the format's own values.
	NComPtr<IMFMediaTypeHandler> handler = CameraHandler();
	ASSERT_TRUE(handler);
	NComPtr<IMFMediaType> type;
	ASSERT_EQ(MediaFoundationMediaTypeFromFormat(handler.Get(), format.h, type.Put()), N_OK);
	GUID subtype = {};
	ASSERT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
	EXPECT_EQ(subtype, MFSubtypeFromFourCC(GetParam().subtype));
	UINT32 alignment = 0, bytes = 0, bits = 0;
	// Comparing success with the flag works both ways: for a subtype without alignment, finding
	// the attribute is a failure.
	EXPECT_EQ(SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &alignment)), GetParam().alignmentSet);
	EXPECT_EQ(SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytes)), GetParam().alignmentSet);
	ASSERT_EQ(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits), S_OK);
	EXPECT_EQ(bits, 16u);
	if (GetParam().alignmentSet)
	{
		// Two channels of 16 bits take 2 * 16 / 8 = 4 bytes per block, and 4 * 44100 blocks give
		// 176400 bytes per second.
		EXPECT_EQ(alignment, 4u);
		EXPECT_EQ(bytes, 176400u);
	}
}

INSTANTIATE_TEST_SUITE_P(Subtypes, AudioTypes,
	::testing::Values(AudioCase{1, true}, AudioCase{3, true}, AudioCase{0x55, false}));

TEST_F(MediaFoundationMediaTypeTest, AVideoFormatMustMatchANativeTypeExactly)
{
	NComPtr<IMFMediaTypeHandler> handler = CameraHandler();
	ASSERT_TRUE(handler);

	NComPtr<IMFMediaType> native;
	ASSERT_EQ(handler->GetMediaTypeByIndex(0, native.Put()), S_OK);
	Format format;
	ASSERT_EQ(MediaFoundationMediaTypeToFormat(nmtVideo, native.Get(), &format.h), N_OK);
	NComPtr<IMFMediaType> found;
	ASSERT_EQ(MediaFoundationMediaTypeFromFormat(handler.Get(), format.h, found.Put()), N_OK);
	// Pointer equality is intended: the conversion hands back the handler's own type object, not
	// an equal copy.
	EXPECT_EQ(found.Get(), native.Get());

	// 30000/1001 is about 29.97, close to the camera's 30, yet it must be refused. Frame rates are
	// matched without tolerance.
	NURational ntsc = {30000, 1001};
	ASSERT_EQ(NVideoFormatSetFrameRate(format.h, &ntsc), N_OK);
	EXPECT_EQ(MediaFoundationMediaTypeFromFormat(handler.Get(), format.h, found.Put()), N_E_ARGUMENT);
	// The variable held the earlier match, so null here shows that no stale type survives a failed
	// conversion.
	EXPECT_EQ(found.Get(), nullptr);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Unsupported media format", nullptr);
	EXPECT_EQ(MediaFoundationMediaTypeFromFormat(handler.Get(), nullptr, found.Put()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hFormat is NULL", "hFormat");
	EXPECT_EQ(MediaFoundationMediaTypeFromFormat(nullptr, format.h, found.Put()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHandler is NULL", "pHandler");
}

TEST_F(MediaFoundationMediaTypeTest, AnH264ClipHasOneNativeTypeAndFfprobesDuration)
{
	std::string clip = MediaSourceTest::Clip("testsrc-h264.mp4",
		"-f lavfi -i testsrc=size=320x240:rate=25 -t 10 -pix_fmt yuv420p -c:v libx264 -preset ultrafast");
	ASSERT_FALSE(clip.empty());
	IMediaSource *source = nullptr;
	ASSERT_EQ(framework_->CreateSourceFromFileA(clip.c_str(), 0, &source), N_OK);
	std::unique_ptr<IMediaSource> owned(source);
	void *native = nullptr;
	ASSERT_EQ(source->CreateNativeSource(nullptr, nmtVideo, &native), N_OK);
	NComPtr<IMFMediaSource> mediaSource(static_cast<IMFMediaSource *>(native));
	NComPtr<IMFPresentationDescriptor> descriptor;
	ASSERT_EQ(mediaSource->CreatePresentationDescriptor(descriptor.Put()), S_OK);
	UINT64 duration = 0;
	ASSERT_EQ(descriptor->GetUINT64(MF_PD_DURATION, &duration), S_OK);
	std::string probed = MediaSourceTest::ProbeDuration(clip);
	ASSERT_FALSE(probed.empty());
	// Media Foundation counts durations in units of 100 nanoseconds, so seconds are multiplied by
	// 1e7; a probed 10.0 becomes 100000000. Rounding keeps a binary fraction just below the whole
	// number from being cut to one unit less.
	EXPECT_EQ(duration, static_cast<UINT64>(std::llround(std::stod(probed) * 1e7)));
	DWORD streams = 0;
	ASSERT_EQ(descriptor->GetStreamDescriptorCount(&streams), S_OK);
	ASSERT_EQ(streams, 1u);
	// Handler opens a second native source from the same media source and shuts that one down
	// itself. The first stays open until the end of the test.
	NComPtr<IMFMediaTypeHandler> handler = Handler(source, nmtVideo);
	DWORD types = 0;
	ASSERT_EQ(handler->GetMediaTypeCount(&types), S_OK);
	ASSERT_EQ(types, 1u);
	NComPtr<IMFMediaType> type;
	ASSERT_EQ(handler->GetMediaTypeByIndex(0, type.Put()), S_OK);
	EXPECT_EQ(handler->GetMediaTypeByIndex(1, type.Put()), MF_E_NO_MORE_TYPES);
	// The failed call for index 1 was given the same pointer, so type 0 is fetched again before it
	// is converted.
	ASSERT_EQ(handler->GetMediaTypeByIndex(0, type.Put()), S_OK);
	Format format;
	ASSERT_EQ(MediaFoundationMediaTypeToFormat(nmtVideo, type.Get(), &format.h), N_OK);
	NUInt32 subtype = 0;
	NInt width = 0, height = 0;
	NURational rate = {};
	NVideoInterlaceMode mode = nvimUnspecified;
	// These results are not checked one by one. Each variable starts with a value other than the
	// expected one, so a getter that wrote nothing would fail the comparisons below.
	NMediaFormatGetMediaSubtype(format.h, &subtype);
	NVideoFormatGetWidth(format.h, &width);
	NVideoFormatGetHeight(format.h, &height);
	NVideoFormatGetFrameRate(format.h, &rate);
	NVideoFormatGetInterlaceMode(format.h, &mode);
	EXPECT_EQ(subtype, 0x34363248u);
	EXPECT_EQ(width, 320);
	EXPECT_EQ(height, 240);
	EXPECT_EQ(rate.Numerator, 25u);
	EXPECT_EQ(rate.Denominator, 1u);
	EXPECT_EQ(mode, nvimProgressive);
	mediaSource->Shutdown();
}

}

} // namespace MediaFoundationMediaTypeCases
