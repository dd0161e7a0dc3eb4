/*
 * Checks sound format values and the sample conversion built on them: composing and validating
 * formats, sizes and text forms, default channel ranges, and the arithmetic that maps one range
 * onto another. Most conversion tests describe each end as a Side and go through Convert, which
 * creates a conversion object, runs it once and returns raw bytes; Bytes and Values translate
 * between those bytes and typed samples. Argument checks, strides and flags need more control, so
 * their tests call the conversion API directly. Conversion works on a normalised value: the source
 * range becomes 0 to 1, and this is scaled to the destination range.
 */
#include <KitTest.h>
#include <NMemory.h>
#include <NSoundFormat.h>

#include <cmath>
#include <limits>
#include <string.h>
#include <string>
#include <vector>

namespace SoundFormatCases
{

namespace
{

constexpr NSoundFormat mono8U = 0x301001, mono16S = 0x411001, mono32F = 0x521001;
constexpr NSoundFormat stereo16S = 0x412002, stereo32F = 0x522002;

// The channel count follows from the type, as any other pairing is rejected. On failure the test
// is marked and 0 comes back.
NSoundFormat Make(NSoundType type, NChannelFormat channelFormat, NInt bits)
{
	NSoundFormat value = 0;
	EXPECT_EQ(0, NSoundFormatMake(type, type == nstStereo ? 2 : 1, channelFormat, bits, &value));
	return value;
}

// Keeps the machine's own byte order, the same layout the conversion reads and writes.
template <typename T>
std::vector<NByte> Bytes(std::initializer_list<T> values)
{
	std::vector<NByte> bytes(values.size() * sizeof(T));
	size_t i = 0;
	for (T value : values)
	{
		memcpy(bytes.data() + i, &value, sizeof(T));
		i += sizeof(T);
	}
	return bytes;
}

template <typename T>
std::vector<T> Values(const std::vector<NByte> &bytes)
{
	// Bytes left over after the last whole T are dropped.
	std::vector<T> values(bytes.size() / sizeof(T));
	if (!values.empty()) memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
	return values;
}

// One run of count samples through a new conversion.
struct Side
{
	NSoundFormat format;
	// Left empty, a limit is passed as null with size zero, which selects the format's default.
	// Otherwise it holds one value per channel.
	std::vector<NByte> min = {};
	std::vector<NByte> max = {};
};

// srcBytes must hold count samples in the source format, because its size is not passed on and
// cannot be checked.
std::vector<NByte> Convert(const Side &dst, const Side &src, const std::vector<NByte> &srcBytes, NInt count)
{
	// One extra byte of 0xCD follows the output. It is checked after the run to catch a write past
	// the end and removed before returning.
	std::vector<NByte> dstBytes(static_cast<size_t>(count) * NSampleFormatGetBytesPerSample(dst.format) + 1, 0xCD);
	void *const dstPlanes[1] = {dstBytes.data()};
	const void *const srcPlanes[1] = {srcBytes.data()};
	HNSoundFormatConversion hConversion = nullptr;
	const NResult created = NSoundFormatConversionCreate(dst.format, dst.min.empty() ? nullptr : dst.min.data(),
		dst.min.size(), dst.max.empty() ? nullptr : dst.max.data(), dst.max.size(), dstPlanes, 1, 0, 0, src.format,
		src.min.empty() ? nullptr : src.min.data(), src.min.size(), src.max.empty() ? nullptr : src.max.data(),
		src.max.size(), srcPlanes, 1, 0, 0, count, &hConversion);
	EXPECT_EQ(0, created);
	// Without a conversion object there is nothing to run, so the caller gets an empty vector and
	// its comparison fails too.
	if (created != 0) return {};
	EXPECT_EQ(0, NSoundFormatConversionConvert(hConversion));
	NObjectFree(hConversion);
	EXPECT_EQ(0xCD, dstBytes.back()) << "wrote past the run";
	dstBytes.pop_back();
	return dstBytes;
}

TEST(SoundFormat, MakeChecksInOrder)
{
	struct Case
	{
		NInt soundType, channelCount, channelFormat, bits;
		NResult code;
		NSoundFormat value;
		const char *message;
	};
	// Each failing row pins down which check answers. Four bits, for example, gives a different
	// message for stereo than for mono, and sound type 0 gives -5 while the out-of-range 3 gives
	// -16.
	const Case cases[] = {
		{1, 1, 0, 8, 0, mono8U, nullptr},
		{1, 1, 1, 16, 0, mono16S, nullptr},
		{1, 1, 2, 32, 0, mono32F, nullptr},
		{2, 2, 1, 16, 0, stereo16S, nullptr},
		{1, 2, 1, 16, -10, 0, "Mono soundType with channelCount different from one"},
		{2, 1, 1, 16, -10, 0, "Stereo soundType with channelCount different from two"},
		{2, 2, 0, 4, -6, 0, "Less than 8 bitsPerChannnel is not supported with channelCount greater than one"},
		{1, 1, 0, 4, -6, 0, "Less than 8 bitsPerChannnel is not supported"},
		{0, 1, 0, 8, -5, 0, nullptr},
		{3, 1, 0, 8, -16, 0, "soundType is an invalid enum value"},
	};
	for (const Case &c : cases)
	{
		NSoundFormat value = 0;
		const NResult result = NSoundFormatMake(static_cast<NSoundType>(c.soundType), c.channelCount,
			static_cast<NChannelFormat>(c.channelFormat), c.bits, &value);
		EXPECT_EQ(c.code, result) << c.soundType << " " << c.channelCount << " " << c.bits;
		if (c.code == 0)
		{
			EXPECT_EQ(c.value, value);
		}
		else if (c.message)
		{
			// A parameter name is expected for the invalid enum value; the other messages concern
			// a combination of arguments and carry none.
			EXPECT_LAST_ERROR(c.code, c.message, c.code == -16 ? "soundType" : nullptr);
		}
	}
}

TEST(SoundFormat, TwentyValidFormats)
{
	// The loops try 2 * 3 * 4 = 24 combinations, so exactly four have to be refused.
	int valid = 0;
	for (NSoundType type : {nstMono, nstStereo})
		for (NChannelFormat channelFormat : {ncfUnsigned, ncfSigned, ncfFloatingPoint})
			for (NInt bits : {8, 16, 32, 64})
			{
				NSoundFormat value = 0;
				// The type doubles as the channel count, which works because mono is 1 and stereo
				// is 2.
				if (NSoundFormatMake(type, type, channelFormat, bits, &value) != 0) continue;
				EXPECT_TRUE(NSoundFormatIsValid(value)) << std::hex << value;
				valid++;
			}
	EXPECT_EQ(20, valid);
	EXPECT_FALSE(NSoundFormatIsValid(0x301003));  // sound type 3
	EXPECT_FALSE(NSoundFormatIsValid(0x302101));  // Mono with an alpha channel
	EXPECT_FALSE(NSoundFormatIsValid(0x10301001)); // separated
	EXPECT_FALSE(NSoundFormatIsValid(0x1001));     // 1 bit
	EXPECT_TRUE(NSoundFormatIsValid(stereo16S));
}

TEST(SoundFormat, SizesAndTexts)
{
	NSizeType size = 0;
	// 10 samples * 2 channels * 2 bytes = 40.
	ASSERT_EQ(0, NSoundFormatGetSize(stereo16S, 10, &size));
	EXPECT_EQ(40u, size);
	EXPECT_EQ(-10, NSoundFormatGetSize(0x301003, 10, &size));
	EXPECT_LAST_ERROR(-10, "soundFormat is invalid", "soundFormat");
	EXPECT_EQ(-12, NSoundFormatGetSize(mono8U, -1, &size));
	EXPECT_LAST_ERROR(-12, "length is less than zero", "length");
	// Sixteen bytes per sample times N_INT32_MAX is close to 32 GiB, which is reported as -8.
	EXPECT_EQ(-8, NSoundFormatGetSize(Make(nstStereo, ncfFloatingPoint, 64), N_INT32_MAX, &size));
	// 12 * 3 = 36 bits, rounded up to 5 whole bytes.
	ASSERT_EQ(0, NCalcSoundSize(12, 3, &size));
	EXPECT_EQ(5u, size);

	struct Case
	{
		NSoundFormat value;
		const char *text;
	};
	// Zero has a name of its own, while an invalid value falls back to eight hexadecimal digits.
	const Case cases[] = {{mono16S, "Mono16S"}, {mono8U, "Mono8U"}, {stereo32F, "Stereo32F"}, {0, "Undefined"},
		{0x302101, "0x00302101"}};
	for (const Case &c : cases)
	{
		char text[32] = {};
		// The result is the text length without the terminating zero.
		EXPECT_EQ(static_cast<NInt>(strlen(c.text)), NSoundFormatToStringA(c.value, nullptr, text, sizeof(text)));
		EXPECT_STREQ(c.text, text);
		char16_t wide[32] = {};
		// The size counts characters here, so sizeof(wide) would claim twice the room there is.
		EXPECT_EQ(static_cast<NInt>(strlen(c.text)), NSoundFormatToStringW(c.value, nullptr, wide, 32));
		EXPECT_EQ(std::u16string(c.text, c.text + strlen(c.text)), std::u16string(wide));
	}
}

TEST(SoundFormat, DefaultRangesAndChannelOrder)
{
	void *pValue = nullptr;
	NSizeType size = 0;
	// Null with size zero asks for the default, repeated for each channel: -32768 is 0x00, 0x80
	// with the low byte first. The result is a fresh allocation that the test has to release with
	// NFree.
	ASSERT_EQ(0, NSoundFormatPrepareMinValue(&pValue, &size, NFalse, nullptr, 0, NFalse, stereo16S));
	EXPECT_EQ(Bytes<NByte>({0x00, 0x80, 0x00, 0x80}), std::vector<NByte>(static_cast<NByte *>(pValue),
		static_cast<NByte *>(pValue) + size));
	NFree(pValue);
	ASSERT_EQ(0, NSoundFormatPrepareMaxValue(&pValue, &size, NFalse, nullptr, 0, NFalse, mono32F));
	EXPECT_EQ(1.0f, *static_cast<float *>(pValue));
	NFree(pValue);
	ASSERT_EQ(0, NSoundFormatPrepareMinValue(&pValue, &size, NFalse, nullptr, 0, NFalse, mono32F));
	EXPECT_EQ(-1.0f, *static_cast<float *>(pValue));
	NFree(pValue);
	ASSERT_EQ(0, NSoundFormatPrepareMaxValue(&pValue, &size, NFalse, nullptr, 0, NFalse, mono8U));
	EXPECT_EQ(255, *static_cast<NByte *>(pValue));
	NFree(pValue);

	const std::vector<NByte> oneTwo = Bytes<NInt16>({1, 2});
	// The NTrue before the format reverses the channel order, so 1, 2 comes back as 2, 1.
	ASSERT_EQ(0, NSoundFormatPrepareMinValue(&pValue, &size, NFalse, oneTwo.data(), 4, NTrue, stereo16S));
	EXPECT_EQ(Bytes<NInt16>({2, 1}), std::vector<NByte>(static_cast<NByte *>(pValue), static_cast<NByte *>(pValue) + 4));
	NFree(pValue);

	// Both outputs start with junk to show that a failure resets the pointer to null and the size
	// to zero, leaving nothing to free.
	pValue = reinterpret_cast<void *>(1);
	size = 7;
	EXPECT_EQ(-10, NSoundFormatPrepareMinValue(&pValue, &size, NFalse, oneTwo.data(), 2, NFalse, stereo16S));
	EXPECT_LAST_ERROR(-10, "srcMinValueSize do not match soundFormat", nullptr);
	EXPECT_EQ(nullptr, pValue);
	EXPECT_EQ(0u, size);
	// Null is accepted with size zero, but a null pointer that claims 4 bytes is an error.
	EXPECT_EQ(-11, NSoundFormatPrepareMaxValue(&pValue, &size, NFalse, nullptr, 4, NFalse, stereo16S));
	EXPECT_LAST_ERROR(-11, "pSrcMaxValue is NULL", "pSrcMaxValue");
	EXPECT_EQ(-10, NSoundFormatPrepareMaxValue(&pValue, &size, NFalse, nullptr, 0, NFalse, 0x302101));
	EXPECT_LAST_ERROR(-10, "soundFormat is invalid", "soundFormat");

	NBool isDefault = NFalse;
	const std::vector<NByte> defaultMin = Bytes<NInt16>({-32768, -32768});
	ASSERT_EQ(0, NSoundFormatIsDefaultMinValue(defaultMin.data(), 4, stereo16S, &isDefault));
	EXPECT_TRUE(isDefault);
	// The same bytes are the default minimum and so cannot be the default maximum; the answer is
	// in isDefault, and the call itself succeeds.
	ASSERT_EQ(0, NSoundFormatIsDefaultMaxValue(defaultMin.data(), 4, stereo16S, &isDefault));
	EXPECT_FALSE(isDefault);
	EXPECT_EQ(-10, NSoundFormatIsDefaultMinValue(defaultMin.data(), 2, stereo16S, &isDefault));
	EXPECT_LAST_ERROR(-10, "minValueSize do not match soundFormat", nullptr);
	NBool equal = NFalse;
	ASSERT_EQ(0, NSoundFormatValueEquals(defaultMin.data(), 4, oneTwo.data(), 4, stereo16S, &equal));
	EXPECT_FALSE(equal);
	// Both sizes must match the format, and the message tells which of the two is wrong.
	EXPECT_EQ(-10, NSoundFormatValueEquals(defaultMin.data(), 4, oneTwo.data(), 3, stereo16S, &equal));
	EXPECT_LAST_ERROR(-10, "value2Size do not match soundFormat", nullptr);
}

TEST(SoundFormat, ConversionBetweenDefaultRanges)
{
	// 128 / 255 * 65535 + 0.5 = 32896.5, truncated, less 32768.
	EXPECT_EQ((std::vector<NInt16>{-32768, 32767, 128}),
		Values<NInt16>(Convert({mono16S}, {mono8U}, Bytes<NByte>({0, 255, 128}), 3)));
	// The way back is exact: (128 + 32768) / 65535 * 255 = 32896 / 257 = 128.
	EXPECT_EQ((std::vector<NByte>{0, 255, 128}),
		Convert({mono8U}, {mono16S}, Bytes<NInt16>({-32768, 32767, 128}), 3));
	EXPECT_EQ((std::vector<float>{-1.0f, 1.0f}),
		Values<float>(Convert({mono32F}, {mono16S}, Bytes<NInt16>({-32768, 32767}), 2)));
	// Stereo to Mono averages the normalised channels.
	EXPECT_EQ((std::vector<NInt16>{200, 0}),
		Values<NInt16>(Convert({mono16S}, {stereo16S}, Bytes<NInt16>({100, 300, -5, 5}), 2)));
	// Mono to Stereo doubles the channel.
	EXPECT_EQ((std::vector<NInt16>{-32768, -32768, 32767, 32767}),
		Values<NInt16>(Convert({stereo16S}, {mono8U}, Bytes<NByte>({0, 255}), 2)));
	// Stereo 16-bit to Mono 8-bit unsigned: average, then rescale.
	EXPECT_EQ((std::vector<NByte>{128, 0}),
		Convert({mono8U}, {stereo16S}, Bytes<NInt16>({-32768, 32767, -32768, -32768}), 2));
}

// As a double the largest unsigned 64-bit value rounds up to 2^64, one more than the type can
// hold, so the top of the range has to be clamped before the cast or it would overflow.
TEST(SoundFormat, SixtyFourBitChannelsClampAtTheirLargestValue)
{
	const NSoundFormat mono64U = Make(nstMono, ncfUnsigned, 64), mono64S = Make(nstMono, ncfSigned, 64);
	// Exact arithmetic would give 0x8080808080808080 for byte 128. A double keeps 53 significant
	// bits, so the low 11 bits come out as zero.
	EXPECT_EQ((std::vector<NUInt64>{0, N_UINT64_MAX, 0x8080808080808000ull}),
		Values<NUInt64>(Convert({mono64U}, {mono8U}, Bytes<NByte>({0, 255, 128}), 3)));
	EXPECT_EQ((std::vector<NInt64>{N_INT64_MIN, N_INT64_MAX}),
		Values<NInt64>(Convert({mono64S}, {mono8U}, Bytes<NByte>({0, 255}), 2)));
	EXPECT_EQ((std::vector<NByte>{0, 255, 128}),
		Convert({mono8U}, {mono64U}, Bytes<NUInt64>({0, N_UINT64_MAX, 0x8080808080808000ull}), 3));
	// 64-bit zero lies at the middle of its range: 0.5 * 65535 + 0.5 = 32768, less 32768 gives 0.
	EXPECT_EQ((std::vector<NInt16>{-32768, 32767, 0}),
		Values<NInt16>(Convert({mono16S}, {mono64S}, Bytes<NInt64>({N_INT64_MIN, N_INT64_MAX, 0}), 3)));
}

// In the range running from 10 down to 0, truncation goes towards zero and not downwards. Source 5
// of 10 gives 10 + trunc(0.5 - 5) = 10 - 4 = 6, and source 10 gives 10 + trunc(0.5 - 10) = 10 - 9
// = 1, so the far end is not reached.
TEST(SoundFormat, ConversionWithGivenRanges)
{
	// Equal formats and ranges copy bytes, also floats outside -1 ... 1.
	const std::vector<NByte> loud = Bytes<float>({3.5f, -7.0f, NAN});
	const std::vector<NByte> copied = Convert({mono32F}, {mono32F}, loud, 3);
	// Compared as bytes, because a NaN does not equal itself as a float.
	EXPECT_EQ(loud, copied);
	// Any range difference clamps them in the read step.
	EXPECT_EQ((std::vector<float>{1.0f, 0.0f}),
		Values<float>(Convert({mono32F, Bytes<float>({0.0f}), Bytes<float>({1.0f})}, {mono32F},
			Bytes<float>({3.5f, -7.0f}), 2)));
	// A source range whose minimum equals its maximum gives the destination's minimum.
	EXPECT_EQ((std::vector<NInt16>{10, 10}),
		Values<NInt16>(Convert({mono16S, Bytes<NInt16>({10}), Bytes<NInt16>({20})},
			{mono8U, Bytes<NByte>({7}), Bytes<NByte>({7})}, Bytes<NByte>({0, 200}), 2)));
	// A range whose minimum is the larger value: lo + trunc(0.5 + v * (hi - lo)).
	EXPECT_EQ((std::vector<NByte>{10, 6, 1}),
		Convert({mono8U, Bytes<NByte>({10}), Bytes<NByte>({0})}, {mono8U, Bytes<NByte>({0}), Bytes<NByte>({10})},
			Bytes<NByte>({0, 5, 10}), 3));
	// The exchanged default range inverts.
	EXPECT_EQ((std::vector<NByte>{255, 0}),
		Convert({mono8U, Bytes<NByte>({255}), Bytes<NByte>({0})}, {mono8U}, Bytes<NByte>({0, 255}), 2));
	// Floating point with other bounds: lo + v * (hi - lo).
	EXPECT_EQ((std::vector<double>{2.0, 4.0}),
		Values<double>(Convert({Make(nstMono, ncfFloatingPoint, 64), Bytes<double>({2.0}), Bytes<double>({4.0})},
			{mono8U}, Bytes<NByte>({0, 255}), 2)));
}

TEST(SoundFormat, ConversionObjectChecksAndWalksRuns)
{
	NByte dst[8] = {}, src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	void *const dstPlanes[1] = {dst};
	const void *const srcPlanes[1] = {src};
	// Starts non-null so that the check after the first failure proves the handle was cleared.
	HNSoundFormatConversion h = reinterpret_cast<HNSoundFormatConversion>(1);
	EXPECT_EQ(-11, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, nullptr, 1, 0, 0, mono8U, nullptr, 0,
		nullptr, 0, srcPlanes, 1, 0, 0, 4, &h));
	EXPECT_LAST_ERROR(-11, "arDstPlanes is NULL", "arDstPlanes");
	EXPECT_EQ(nullptr, h);
	// A stride of 3 cannot hold a run of four one-byte samples, whereas a stride of 0 is accepted
	// elsewhere for a single run.
	EXPECT_EQ(-10, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, dstPlanes, 1, 3, 0, mono8U, nullptr, 0,
		nullptr, 0, srcPlanes, 1, 0, 0, 4, &h));
	EXPECT_LAST_ERROR(-10, "dstStride absolute value is less than expected for dstPixelFormat and length", nullptr);
	// Mono8U keeps its samples in one plane, so a plane count of two does not fit.
	EXPECT_EQ(-10, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, dstPlanes, 2, 0, 0, mono8U, nullptr, 0,
		nullptr, 0, srcPlanes, 1, 0, 0, 4, &h));
	EXPECT_LAST_ERROR(-10, "dstPlaneCount do not match dstSoundFormat", nullptr);
	EXPECT_EQ(-10, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, dstPlanes, 1, 0, 0, 0x302101, nullptr,
		0, nullptr, 0, srcPlanes, 1, 0, 0, 4, &h));
	EXPECT_LAST_ERROR(-10, "soundFormat is invalid", "soundFormat");
	EXPECT_EQ(-12, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, dstPlanes, 1, 0, 0, mono8U, nullptr, 0,
		nullptr, 0, srcPlanes, 1, 0, 0, -1, &h));
	EXPECT_LAST_ERROR(-12, "length is less than zero", "length");

	// Runs of four samples, a negative destination stride walking backwards.
	void *const lastRun[1] = {dst + 4};
	// The destination starts at its last run and steps back by 4 bytes, while the source steps
	// forward by 4.
	ASSERT_EQ(0, NSoundFormatConversionCreate(mono8U, nullptr, 0, nullptr, 0, lastRun, 1, -4, 0, mono8U, nullptr, 0,
		nullptr, 0, srcPlanes, 1, 4, 0, 4, &h));
	// Each call converts one run and then moves both positions by their strides. The first writes
	// 1 to 4 at dst[4], the second 5 to 8 at dst[0]. A third would leave the arrays.
	ASSERT_EQ(0, NSoundFormatConversionConvert(h));
	ASSERT_EQ(0, NSoundFormatConversionConvert(h));
	NObjectFree(h);
	EXPECT_EQ((std::vector<NByte>{5, 6, 7, 8, 1, 2, 3, 4}), std::vector<NByte>(dst, dst + 8));
	EXPECT_EQ(-11, NSoundFormatConversionConvert(nullptr));
	EXPECT_LAST_ERROR(-11, "hConversion is NULL", "hConversion");
}

// With the flag set, the limits are listed from the last channel to the first, while the samples
// keep their normal order. Channel 0 thus runs from 100 to 200 and channel 1 from 0 to 255.
TEST(SoundFormat, FlagsListASidesRangeInReverse)
{
	const NSoundFormat stereo8U = 0x302002;
	const NByte min[2] = {0, 100}, max[2] = {255, 200}; // channel 1 first
	const NByte src[2] = {0, 255};
	NByte dst[4] = {};
	void *const dstPlanes[1] = {dst};
	const void *const srcPlanes[1] = {src};
	HNSoundFormatConversion h = nullptr;
	// The 1 after the destination stride is the flag, and the source side passes 0.
	ASSERT_EQ(0, NSoundFormatConversionCreate(stereo8U, min, 2, max, 2, dstPlanes, 1, 0, 1, mono8U, nullptr, 0, nullptr,
		0, srcPlanes, 1, 0, 0, 2, &h));
	ASSERT_EQ(0, NSoundFormatConversionConvert(h));
	NObjectFree(h);
	// Source 0 gives the two minimums 100, 0 and source 255 the two maximums 200, 255. Ignoring
	// the flag would swap the values within each pair.
	EXPECT_EQ((std::vector<NByte>{100, 0, 200, 255}), std::vector<NByte>(dst, dst + 4));
}

}

} // namespace SoundFormatCases
