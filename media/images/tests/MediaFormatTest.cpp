/*
 * Checks audio and video format objects: their text forms, subtype names, comparison, hash codes,
 * clones, setter ranges and handle errors. Handles live in KitTest::OwnedHandle, which create
 * calls fill through out() and other calls read through get(). MakeVideo builds a fully set video
 * format, Text and WideText read its description, and Strict and Compatible wrap the two
 * comparisons. These differ over fields left at zero: strict comparison sees a difference from a
 * set field, while the compatibility check lets zero match.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NMediaFormat.h>

#include <string>

namespace MediaFormatCases
{

namespace
{

// The first character goes into the lowest byte, giving 0x34363248. Shifts bind tighter than the
// or operator, and since '4' is 0x34 the shift by 24 stays within a positive int.
constexpr NUInt32 fourCCH264 = 'H' | '2' << 8 | '6' << 16 | '4' << 24;

// Builds the string from the returned length instead of relying on a terminator. A negative result
// records a failure and becomes an empty string, so it is never cast to a huge size.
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
	// The size counts char16_t units, not bytes: sizeof(text) would be 256 and claim twice the
	// room there is.
	const NInt n = NObjectToStringW(hObject, nullptr, text, 128);
	EXPECT_GE(n, 0);
	return n >= 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

// Returns void because ASSERT needs it. A fatal failure leaves just this helper, so the calling
// test goes on with a partly filled format, already marked as failed.
void MakeVideo(KitTest::OwnedHandle &f, NUInt32 subtype, NInt width, NInt height, NURational rate, NVideoInterlaceMode mode,
	NURational aspect)
{
	ASSERT_EQ(0, NVideoFormatCreate(f.out()));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(f.get(), subtype));
	ASSERT_EQ(0, NVideoFormatSetWidth(f.get(), width));
	ASSERT_EQ(0, NVideoFormatSetHeight(f.get(), height));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(f.get(), &rate));
	ASSERT_EQ(0, NVideoFormatSetInterlaceMode(f.get(), mode));
	ASSERT_EQ(0, NVideoFormatSetPixelAspectRatio(f.get(), &aspect));
}

// The result starts at 2 so that an EXPECT_FALSE on it fails if the call wrote nothing.
NBool Strict(HNObject a, HNObject b)
{
	NBool result = 2;
	EXPECT_EQ(0, NObjectEquals(a, b, &result));
	return result;
}

// Asks whether two formats can describe the same stream, with unset fields left open, whereas
// Strict needs them to be equal.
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
	// The casts produce values that are not valid media types, and the streamed value tells which
	// one failed.
	for (NInt32 value : {0, 3, -1, 0x7FFFFFFF}) EXPECT_FALSE(NMediaTypeIsValid(static_cast<NMediaType>(value))) << value;
}

TEST(MediaFormat, NewFormatsHaveOnlyTheirMediaType)
{
	KitTest::OwnedHandle video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(video.out()));
	ASSERT_EQ(0, NAudioFormatCreate(audio.out()));
	NMediaType type;
	ASSERT_EQ(0, NMediaFormatGetMediaType(video.get(), &type));
	EXPECT_EQ(nmtVideo, type);
	ASSERT_EQ(0, NMediaFormatGetMediaType(audio.get(), &type));
	EXPECT_EQ(nmtAudio, type);
	// A new format prints its unset state: no subtype, zero sizes and the rate as the fraction
	// 0/0. No interlace letter follows the height.
	EXPECT_EQ("Unknown, 0x0, 0/0 fps, 0:0", Text(video.get()));
	EXPECT_EQ("Unknown, 0 channel, 0 bit, 0 Hz", Text(audio.get()));
	// A marker that must be replaced by null when the abstract base type refuses to be
	// instantiated.
	HNObject hAbstract = reinterpret_cast<HNObject>(1);
	EXPECT_EQ(-10, NObjectCreate(NMediaFormatTypeOf(), &hAbstract));
	EXPECT_EQ(nullptr, hAbstract);
	EXPECT_EQ(-11, NVideoFormatCreate(nullptr));
	EXPECT_LAST_ERROR(-11, "phVideoFormat is NULL", "phVideoFormat");
}

TEST(MediaFormat, TextsOfVideoAndAudioFormats)
{
	KitTest::OwnedHandle h264;
	MakeVideo(h264, fourCCH264, 640, 480, {30, 1}, nvimProgressive, {1, 1});
	// The letter p marks progressive video. A rate with denominator 1 prints as a plain number,
	// while the aspect ratio keeps both parts even when it is 1:1.
	EXPECT_EQ("H264, 640x480p, 30 fps, 1:1", Text(h264.get()));
	EXPECT_EQ(u"H264, 640x480p, 30 fps, 1:1", WideText(h264.get()));
	const NURational ntsc{30000, 1001};
	ASSERT_EQ(0, NVideoFormatSetFrameRate(h264.get(), &ntsc));
	ASSERT_EQ(0, NVideoFormatSetInterlaceMode(h264.get(), nvimInterlaced));
	// Interlaced video prints i, and a rate with another denominator stays a fraction, 30000/1001
	// here.
	EXPECT_EQ("H264, 640x480i, 30000/1001 fps, 1:1", Text(h264.get()));

	KitTest::OwnedHandle unknown;
	MakeVideo(unknown, 0, 640, 480, {30, 1}, nvimUnspecified, {1, 1});
	EXPECT_EQ("Unknown, 640x480, 30 fps, 1:1", Text(unknown.get()));

	KitTest::OwnedHandle pcm;
	ASSERT_EQ(0, NAudioFormatCreate(pcm.out()));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm.get(), 1));
	ASSERT_EQ(0, NAudioFormatSetChannelCount(pcm.get(), 2));
	ASSERT_EQ(0, NAudioFormatSetBitsPerSample(pcm.get(), 16));
	ASSERT_EQ(0, NAudioFormatSetSampleRate(pcm.get(), 44100));
	EXPECT_EQ("PCM, 2 channel, 16 bit, 44100 Hz", Text(pcm.get()));
	EXPECT_EQ(u"PCM, 2 channel, 16 bit, 44100 Hz", WideText(pcm.get()));

	// The text is far longer than 8 characters, and the call must report that with a negative
	// result, not return a shortened string.
	char small[8];
	EXPECT_LT(NObjectToStringA(pcm.get(), nullptr, small, sizeof(small)), 0);
}

TEST(MediaFormat, SubtypeNamesDependOnTheKind)
{
	struct Case
	{
		bool video;
		NUInt32 code;
		const char *name;
	};
	// The same number is looked up by kind: 20 is RGB24 for video but has no audio name, so it
	// prints as eight hex digits, 00000014. Codes made of four characters print from the low byte
	// up, for both kinds, so 0x47504A4D reads as MJPG.
	const Case cases[] = {{true, 0, "Unknown"}, {false, 0, "Unknown"}, {true, 20, "RGB24"}, {false, 20, "00000014"},
		{true, 81, "L16"}, {false, 5648, "AAC"}, {false, 146, "Dolby AC3 S/PDIF"}, {true, 49, "00000031"},
		{false, 3, "Float"}, {true, fourCCH264, "H264"}, {false, fourCCH264, "H264"}, {true, 0x47504A4D, "MJPG"}};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle f;
		ASSERT_EQ(0, c.video ? NVideoFormatCreate(f.out()) : NAudioFormatCreate(f.out()));
		ASSERT_EQ(0, NMediaFormatSetMediaSubtype(f.get(), c.code));
		const std::string text = Text(f.get());
		// The name is the text before the first comma, so a name that contains a comma would not
		// work in this table.
		EXPECT_EQ(std::string(c.name), text.substr(0, text.find(','))) << c.code;
	}
}

TEST(MediaFormat, StrictAndNonStrictComparison)
{
	KitTest::OwnedHandle a, b, audio;
	ASSERT_EQ(0, NVideoFormatCreate(a.out()));
	ASSERT_EQ(0, NVideoFormatCreate(b.out()));
	ASSERT_EQ(0, NAudioFormatCreate(audio.out()));
	EXPECT_TRUE(Strict(a.get(), b.get()));
	// A format of the other kind is a valid operand: the answer is false, not an error. The same
	// holds for null below.
	EXPECT_FALSE(Strict(a.get(), audio.get()));
	EXPECT_FALSE(Compatible(a.get(), audio.get()));
	EXPECT_FALSE(Strict(a.get(), nullptr));
	EXPECT_TRUE(Strict(a.get(), a.get()));

	// Width 640 against an unset width is a strict difference but remains compatible.
	ASSERT_EQ(0, NVideoFormatSetWidth(b.get(), 640));
	EXPECT_FALSE(Strict(a.get(), b.get()));
	EXPECT_TRUE(Compatible(a.get(), b.get()));
	NInt hashA, hashB;
	ASSERT_EQ(0, NObjectGetHashCode(a.get(), &hashA));
	ASSERT_EQ(0, NObjectGetHashCode(b.get(), &hashB));
	// The width does not enter the hash. That is allowed, as equal objects must share a hash but
	// different ones may collide.
	EXPECT_EQ(hashA, hashB);
	// A video format without a subtype hashes to 2 << 16, or 131072.
	EXPECT_EQ(2 << 16, hashA);

	// 30/1 and 60/2 differ in both modes; 0/0 matches any rate only when not strict.
	const NURational thirty{30, 1}, sixty{60, 2};
	// Makes the widths equal again so that the frame rate is the one difference in the checks that
	// follow.
	ASSERT_EQ(0, NVideoFormatSetWidth(a.get(), 640));
	EXPECT_TRUE(Compatible(a.get(), b.get()));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(b.get(), &thirty));
	EXPECT_TRUE(Compatible(a.get(), b.get()));
	EXPECT_FALSE(Strict(a.get(), b.get()));
	ASSERT_EQ(0, NVideoFormatSetFrameRate(a.get(), &sixty));
	EXPECT_FALSE(Compatible(a.get(), b.get()));
	EXPECT_FALSE(Strict(a.get(), b.get()));

	KitTest::OwnedHandle pcm, pcm2;
	ASSERT_EQ(0, NAudioFormatCreate(pcm.out()));
	ASSERT_EQ(0, NAudioFormatCreate(pcm2.out()));
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm.get(), 1));
	// Each format now has a field that the other leaves unset, so they are compatible but not
	// equal.
	ASSERT_EQ(0, NAudioFormatSetSampleRate(pcm2.get(), 8000));
	EXPECT_TRUE(Compatible(pcm.get(), pcm2.get()));
	EXPECT_FALSE(Strict(pcm.get(), pcm2.get()));
	// Both subtypes are now set and differ, 1 against 3, which rules out compatibility.
	ASSERT_EQ(0, NMediaFormatSetMediaSubtype(pcm2.get(), 3));
	EXPECT_FALSE(Compatible(pcm.get(), pcm2.get()));
	ASSERT_EQ(0, NObjectGetHashCode(pcm.get(), &hashA));
	// The subtype is combined into the low bits: 65536 ^ 1 = 65537.
	EXPECT_EQ((1 << 16) ^ 1, hashA);
}

TEST(MediaFormat, ClonesEqualTheirSource)
{
	KitTest::OwnedHandle video, audio, videoClone, audioClone;
	MakeVideo(video, fourCCH264, 1920, 1080, {25, 1}, nvimProgressive, {4, 3});
	ASSERT_EQ(0, NAudioFormatCreate(audio.out()));
	ASSERT_EQ(0, NAudioFormatSetChannelCount(audio.get(), 1));
	ASSERT_EQ(0, NObjectClone(video.get(), videoClone.out()));
	ASSERT_EQ(0, NObjectClone(audio.get(), audioClone.out()));
	EXPECT_TRUE(Strict(video.get(), videoClone.get()));
	EXPECT_TRUE(Strict(audio.get(), audioClone.get()));
	EXPECT_EQ(Text(video.get()), Text(videoClone.get()));
	// Releases the source first, so the text below proves that the clone keeps its own values.
	video.reset();
	EXPECT_EQ("H264, 1920x1080p, 25 fps, 4:3", Text(videoClone.get()));
}

TEST(MediaFormat, SettersRefuseValuesOutOfTheirRange)
{
	KitTest::OwnedHandle video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(video.out()));
	ASSERT_EQ(0, NAudioFormatCreate(audio.out()));
	// A numerator over zero is refused, but 0/0 is accepted because it stands for a value that is
	// not set.
	const NURational thirty{30, 1}, broken{30, 0}, unset{0, 0};
	ASSERT_EQ(0, NVideoFormatSetFrameRate(video.get(), &thirty));
	EXPECT_EQ(-10, NVideoFormatSetFrameRate(video.get(), &broken));
	EXPECT_LAST_ERROR(-10, "Value pValue points to is invalid", "pValue");
	NURational rate{};
	ASSERT_EQ(0, NVideoFormatGetFrameRate(video.get(), &rate));
	// The refused 30/0 must leave the earlier rate in place. The numerators are the same, so this
	// check does not tell the two rates apart by itself.
	EXPECT_EQ(30u, rate.Numerator);
	EXPECT_EQ(0, NVideoFormatSetPixelAspectRatio(video.get(), &unset));
	EXPECT_EQ(-11, NVideoFormatSetFrameRate(video.get(), nullptr));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	// An unknown enum value has its own code, -16, apart from the -12 used for numbers out of
	// range.
	EXPECT_EQ(-16, NVideoFormatSetInterlaceMode(video.get(), static_cast<NVideoInterlaceMode>(3)));
	EXPECT_LAST_ERROR(-16, "value is an invalid enum value", "value");
	EXPECT_EQ(-16, NMediaFormatSetMediaType(video.get(), static_cast<NMediaType>(3)));

	// 65535 is the largest accepted count, so 65536 is the first one refused. Values above the
	// limit and below zero share a code but differ in message.
	EXPECT_EQ(-12, NAudioFormatSetChannelCount(audio.get(), 65536));
	EXPECT_LAST_ERROR(-12, "value is out of range", "value");
	EXPECT_EQ(-12, NAudioFormatSetChannelCount(audio.get(), -1));
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");
	EXPECT_EQ(-12, NAudioFormatSetBitsPerSample(audio.get(), 65536));
	EXPECT_EQ(0, NAudioFormatSetBitsPerSample(audio.get(), 65535));
	EXPECT_EQ(0, NAudioFormatSetSampleRate(audio.get(), 0));
	EXPECT_EQ(-12, NAudioFormatSetSampleRate(audio.get(), -1));
}

TEST(MediaFormat, HandleAndResultChecks)
{
	KitTest::OwnedHandle video, audio;
	ASSERT_EQ(0, NVideoFormatCreate(video.out()));
	ASSERT_EQ(0, NAudioFormatCreate(audio.out()));
	// Left unset because the calls that receive it must fail on their handle, and nothing reads
	// it.
	NInt value;
	EXPECT_EQ(-11, NVideoFormatGetWidth(nullptr, &value));
	EXPECT_LAST_ERROR(-11, "hVideoFormat is NULL", "hVideoFormat");
	EXPECT_EQ(-10, NVideoFormatGetWidth(audio.get(), &value));
	EXPECT_LAST_ERROR(-10, "hVideoFormat type is not the one that is expected", "hVideoFormat");
	EXPECT_EQ(-10, NAudioFormatGetSampleRate(video.get(), &value));
	EXPECT_LAST_ERROR(-10, "hAudioFormat type is not the one that is expected", "hAudioFormat");
	EXPECT_EQ(-11, NVideoFormatGetHeight(video.get(), nullptr));
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	NUInt32 subtype;
	// The parameter name in the error follows the function called: hFormat for the shared
	// functions, hVideoFormat or hAudioFormat for the specific ones.
	EXPECT_EQ(-11, NMediaFormatGetMediaSubtype(nullptr, &subtype));
	EXPECT_LAST_ERROR(-11, "hFormat is NULL", "hFormat");

	HNObject hNotAFormat = NVideoFormatTypeOf(); // a type record is an object of another type
	NBool result = 2;
	// An object that is no format at all is an error, unlike comparing video with audio, which
	// succeeds and gives false.
	EXPECT_EQ(-10, NObjectEquals(video.get(), hNotAFormat, &result));
	EXPECT_LAST_ERROR(-10, "hOtherObject type is not the one that is expected", "hOtherObject");
	EXPECT_EQ(-10, NMediaFormatIsCompatibleWith(video.get(), hNotAFormat, &result));
	EXPECT_LAST_ERROR(-10, "hOtherFormat type is not the one that is expected", "hOtherFormat");
	EXPECT_EQ(-11, NMediaFormatIsCompatibleWith(video.get(), audio.get(), nullptr));
	EXPECT_LAST_ERROR(-11, "pResult is NULL", "pResult");
	EXPECT_EQ(-11, NMediaFormatIsCompatibleWith(nullptr, audio.get(), &result));
	EXPECT_LAST_ERROR(-11, "hFormat is NULL", "hFormat");
}

}

} // namespace MediaFormatCases
