#include <KitTest.h>
#include <NMediaFormat.h>

#include <string>

namespace
{

constexpr NUInt32 fourCCH264 = 'H' | '2' << 8 | '6' << 16 | '4' << 24;

// Frees the format when the test leaves.
struct Format
{
	HNObject h = nullptr;
	Format() = default;
	Format(const Format &) = delete;
	~Format() { NObjectFree(h); }
};

std::string Text(HNObject hObject)
{
	char text[128] = {};
	const NInt n = NObjectToStringA(hObject, nullptr, text, sizeof(text));
	EXPECT_GE(n, 0);
	return n >= 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

std::u16string WideText(HNObject hObject)
{
	char16_t text[128] = {};
	const NInt n = NObjectToStringW(hObject, nullptr, text, 128);
	EXPECT_GE(n, 0);
	return n >= 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

void MakeVideo(Format &f, NUInt32 subtype, NInt width, NInt height, NURational rate, NVideoInterlaceMode mode,
	NURational aspect)
{
	ASSERT_EQ(0, NVideoFormatCreate(&f.h));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(f.h, subtype));
	ASSERT_EQ(0, NVideoFormatSetWidth(f.h, width));
	ASSERT_EQ(0, NVideoFormatSetHeight(f.h, height));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(f.h, &rate));
	ASSERT_EQ(0, NVideoFormatSetInterlaceMode(f.h, mode));
	ASSERT_EQ(0, NVideoFormatSetPixelAspectRatio(f.h, &aspect));
}

NBool Strict(HNObject a, HNObject b)
{
	NBool result = 2;
	EXPECT_EQ(0, NObjectEquals(a, b, &result));
	return result;
}

NBool Compatible(HNObject a, HNObject b)
{
	NBool result = 2;
	EXPECT_EQ(0, NMediaFormatIsCompatibleWith(a, b, &result));
	return result;
}

TEST(MediaFormat, OnlyAudioAndVideoAreMediaTypes)
{
	EXPECT_TRUE(NMediaTypeIsValid(nmtAudio));
	EXPECT_TRUE(NMediaTypeIsValid(nmtVideo));
	for (NInt32 value : {0, 3, -1, 0x7FFFFFFF}) EXPECT_FALSE(NMediaTypeIsValid(static_cast<NMediaType>(value))) << value;
}

TEST(MediaFormat, NewFormatsHaveOnlyTheirMediaType)
{
	Format video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(&video.h));
	ASSERT_EQ(0, NAudioFormatCreate(&audio.h));
	NMediaType type;
	ASSERT_EQ(0, NMediaFormatGetMediaType(video.h, &type));
	EXPECT_EQ(nmtVideo, type);
	ASSERT_EQ(0, NMediaFormatGetMediaType(audio.h, &type));
	EXPECT_EQ(nmtAudio, type);
	EXPECT_EQ("Unknown, 0x0, 0/0 fps, 0:0", Text(video.h));
	EXPECT_EQ("Unknown, 0 channel, 0 bit, 0 Hz", Text(audio.h));
	HNObject hAbstract = reinterpret_cast<HNObject>(1);
	EXPECT_EQ(-10, NObjectCreate(NMediaFormatTypeOf(), &hAbstract));
	EXPECT_EQ(nullptr, hAbstract);
	EXPECT_EQ(-11, NVideoFormatCreate(nullptr));
	EXPECT_LAST_ERROR(-11, "phVideoFormat is NULL", "phVideoFormat");
}

TEST(MediaFormat, TextsOfVideoAndAudioFormats)
{
	Format h264;
	MakeVideo(h264, fourCCH264, 640, 480, {30, 1}, nvimProgressive, {1, 1});
	EXPECT_EQ("H264, 640x480p, 30 fps, 1:1", Text(h264.h));
	EXPECT_EQ(u"H264, 640x480p, 30 fps, 1:1", WideText(h264.h));
	const NURational ntsc{30000, 1001};
	ASSERT_EQ(0, NVideoFormatSetFrameRate(h264.h, &ntsc));
	ASSERT_EQ(0, NVideoFormatSetInterlaceMode(h264.h, nvimInterlaced));
	EXPECT_EQ("H264, 640x480i, 30000/1001 fps, 1:1", Text(h264.h));

	Format unknown;
	MakeVideo(unknown, 0, 640, 480, {30, 1}, nvimUnspecified, {1, 1});
	EXPECT_EQ("Unknown, 640x480, 30 fps, 1:1", Text(unknown.h));

	Format pcm;
	ASSERT_EQ(0, NAudioFormatCreate(&pcm.h));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm.h, 1));
	ASSERT_EQ(0, NAudioFormatSetChannelCount(pcm.h, 2));
	ASSERT_EQ(0, NAudioFormatSetBitsPerSample(pcm.h, 16));
	ASSERT_EQ(0, NAudioFormatSetSampleRate(pcm.h, 44100));
	EXPECT_EQ("PCM, 2 channel, 16 bit, 44100 Hz", Text(pcm.h));
	EXPECT_EQ(u"PCM, 2 channel, 16 bit, 44100 Hz", WideText(pcm.h));

	char small[8];
	EXPECT_LT(NObjectToStringA(pcm.h, nullptr, small, sizeof(small)), 0);
}

TEST(MediaFormat, SubtypeNamesDependOnTheKind)
{
	struct Case
	{
		bool video;
		NUInt32 code;
		const char *name;
	};
	const Case cases[] = {{true, 0, "Unknown"}, {false, 0, "Unknown"}, {true, 20, "RGB24"}, {false, 20, "00000014"},
		{true, 81, "L16"}, {false, 5648, "AAC"}, {false, 146, "Dolby AC3 S/PDIF"}, {true, 49, "00000031"},
		{false, 3, "Float"}, {true, fourCCH264, "H264"}, {false, fourCCH264, "H264"}, {true, 0x47504A4D, "MJPG"}};
	for (const Case &c : cases)
	{
		Format f;
		ASSERT_EQ(0, c.video ? NVideoFormatCreate(&f.h) : NAudioFormatCreate(&f.h));
		ASSERT_EQ(0, NMediaFormatSetMediaSubtype(f.h, c.code));
		const std::string text = Text(f.h);
		EXPECT_EQ(std::string(c.name), text.substr(0, text.find(','))) << c.code;
	}
}

TEST(MediaFormat, StrictAndNonStrictComparison)
{
	Format a, b, audio;
	ASSERT_EQ(0, NVideoFormatCreate(&a.h));
	ASSERT_EQ(0, NVideoFormatCreate(&b.h));
	ASSERT_EQ(0, NAudioFormatCreate(&audio.h));
	EXPECT_TRUE(Strict(a.h, b.h));
	EXPECT_FALSE(Strict(a.h, audio.h));
	EXPECT_FALSE(Compatible(a.h, audio.h));
	EXPECT_FALSE(Strict(a.h, nullptr));
	EXPECT_TRUE(Strict(a.h, a.h));

	ASSERT_EQ(0, NVideoFormatSetWidth(b.h, 640));
	EXPECT_FALSE(Strict(a.h, b.h));
	EXPECT_TRUE(Compatible(a.h, b.h));
	NInt hashA, hashB;
	ASSERT_EQ(0, NObjectGetHashCode(a.h, &hashA));
	ASSERT_EQ(0, NObjectGetHashCode(b.h, &hashB));
	EXPECT_EQ(hashA, hashB);
	EXPECT_EQ(2 << 16, hashA);

	// 30/1 and 60/2 differ in both modes; 0/0 matches any rate only when not strict.
	const NURational thirty{30, 1}, sixty{60, 2};
	ASSERT_EQ(0, NVideoFormatSetWidth(a.h, 640));
	EXPECT_TRUE(Compatible(a.h, b.h));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(b.h, &thirty));
	EXPECT_TRUE(Compatible(a.h, b.h));
	EXPECT_FALSE(Strict(a.h, b.h));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(a.h, &sixty));
	EXPECT_FALSE(Compatible(a.h, b.h));
	EXPECT_FALSE(Strict(a.h, b.h));

	Format pcm, pcm2;
	ASSERT_EQ(0, NAudioFormatCreate(&pcm.h));
	ASSERT_EQ(0, NAudioFormatCreate(&pcm2.h));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm.h, 1));
	ASSERT_EQ(0, NAudioFormatSetSampleRate(pcm2.h, 8000));
	EXPECT_TRUE(Compatible(pcm.h, pcm2.h));
	EXPECT_FALSE(Strict(pcm.h, pcm2.h));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm2.h, 3));
	EXPECT_FALSE(Compatible(pcm.h, pcm2.h));
	ASSERT_EQ(0, NObjectGetHashCode(pcm.h, &hashA));
	EXPECT_EQ((1 << 16) ^ 1, hashA);
}

TEST(MediaFormat, ClonesEqualTheirSource)
{
	Format video, audio, videoClone, audioClone;
	MakeVideo(video, fourCCH264, 1920, 1080, {25, 1}, nvimProgressive, {4, 3});
	ASSERT_EQ(0, NAudioFormatCreate(&audio.h));
	ASSERT_EQ(0, NAudioFormatSetChannelCount(audio.h, 1));
	ASSERT_EQ(0, NObjectClone(video.h, &videoClone.h));
	ASSERT_EQ(0, NObjectClone(audio.h, &audioClone.h));
	EXPECT_TRUE(Strict(video.h, videoClone.h));
	EXPECT_TRUE(Strict(audio.h, audioClone.h));
	EXPECT_EQ(Text(video.h), Text(videoClone.h));
	NObjectFree(video.h);
	video.h = nullptr;
	EXPECT_EQ("H264, 1920x1080p, 25 fps, 4:3", Text(videoClone.h));
}

TEST(MediaFormat, SettersRefuseValuesOutOfTheirRange)
{
	Format video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(&video.h));
	ASSERT_EQ(0, NAudioFormatCreate(&audio.h));
	const NURational thirty{30, 1}, broken{30, 0}, unset{0, 0};
	ASSERT_EQ(0, NVideoFormatSetFrameRate(video.h, &thirty));
	EXPECT_EQ(-10, NVideoFormatSetFrameRate(video.h, &broken));
	EXPECT_LAST_ERROR(-10, "Value pValue points to is invalid", "pValue");
	NURational rate{};
	ASSERT_EQ(0, NVideoFormatGetFrameRate(video.h, &rate));
	EXPECT_EQ(30u, rate.Numerator);
	EXPECT_EQ(0, NVideoFormatSetPixelAspectRatio(video.h, &unset));
	EXPECT_EQ(-11, NVideoFormatSetFrameRate(video.h, nullptr));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	EXPECT_EQ(-16, NVideoFormatSetInterlaceMode(video.h, static_cast<NVideoInterlaceMode>(3)));
	EXPECT_LAST_ERROR(-16, "value is an invalid enum value", "value");
	EXPECT_EQ(-16, NMediaFormatSetMediaType(video.h, static_cast<NMediaType>(3)));

	EXPECT_EQ(-12, NAudioFormatSetChannelCount(audio.h, 65536));
	EXPECT_LAST_ERROR(-12, "value is out of range", "value");
	EXPECT_EQ(-12, NAudioFormatSetChannelCount(audio.h, -1));
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");
	EXPECT_EQ(-12, NAudioFormatSetBitsPerSample(audio.h, 65536));
	EXPECT_EQ(0, NAudioFormatSetBitsPerSample(audio.h, 65535));
	EXPECT_EQ(0, NAudioFormatSetSampleRate(audio.h, 0));
	EXPECT_EQ(-12, NAudioFormatSetSampleRate(audio.h, -1));
}

TEST(MediaFormat, HandleAndResultChecks)
{
	Format video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(&video.h));
	ASSERT_EQ(0, NAudioFormatCreate(&audio.h));
	NInt value;
	EXPECT_EQ(-11, NVideoFormatGetWidth(nullptr, &value));
	EXPECT_LAST_ERROR(-11, "hVideoFormat is NULL", "hVideoFormat");
	EXPECT_EQ(-10, NVideoFormatGetWidth(audio.h, &value));
	EXPECT_LAST_ERROR(-10, "hVideoFormat type is not the one that is expected", "hVideoFormat");
	EXPECT_EQ(-10, NAudioFormatGetSampleRate(video.h, &value));
	EXPECT_LAST_ERROR(-10, "hAudioFormat type is not the one that is expected", "hAudioFormat");
	EXPECT_EQ(-11, NVideoFormatGetHeight(video.h, nullptr));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	NUInt32 subtype;
	EXPECT_EQ(-11, NMediaFormatGetMediaSubtype(nullptr, &subtype));
	EXPECT_LAST_ERROR(-11, "hFormat is NULL", "hFormat");

	HNObject hNotAFormat = NVideoFormatTypeOf(); // a type record is an object of another type
	NBool result = 2;
	EXPECT_EQ(-10, NObjectEquals(video.h, hNotAFormat, &result));
	EXPECT_LAST_ERROR(-10, "hOtherObject type is not the one that is expected", "hOtherObject");
	EXPECT_EQ(-10, NMediaFormatIsCompatibleWith(video.h, hNotAFormat, &result));
	EXPECT_LAST_ERROR(-10, "hOtherFormat type is not the one that is expected", "hOtherFormat");
	EXPECT_EQ(-11, NMediaFormatIsCompatibleWith(video.h, audio.h, nullptr));
	EXPECT_LAST_ERROR(-11, "pResult is NULL", "pResult");
	EXPECT_EQ(-11, NMediaFormatIsCompatibleWith(nullptr, audio.h, &result));
	EXPECT_LAST_ERROR(-11, "hFormat is NULL", "hFormat");
}

}
