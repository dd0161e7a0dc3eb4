// The H.264 depacketiser against hand-made parameter sets and packets.

#include "RtpPackets.h"

#include <KitTest.h>
#include <NObject.h>
#include <NRtp.h>
#include <gtest/gtest.h>

#include <string>

namespace RtpH264DepayCases
{

using namespace RtpTest;

namespace
{

// Builds H.264 parameter sets bit by bit, hands them base64-coded to the depacketiser at creation,
// and checks the byte stream it makes of hand-made payloads. Sps() drives the bit writer, Base64()
// turns the result into the parameter string, and Depay owns one handle and feeds it packets. A
// handle keeps state between packets: parameter sets still to be sent ahead of the first unit, and
// a unit being put together from fragments. The order of Feed calls within a test therefore
// decides what each one returns.
class BitWriter
{
public:
	// Highest bit first: the decrement in the condition leaves count as the shift, so a count of 8
	// shifts by 7 down to 0, and a count of 0 writes nothing.
	void Bits(unsigned value, int count)
	{
		while (count-- > 0) Bit((value >> count) & 1);
	}
	void Bit(unsigned bit)
	{
		// A zero byte is begun at each multiple of 8 bits, so 0 bits need only be counted.
		if (used_ % 8 == 0) bytes_.push_back(0);
		if (bit) bytes_.back() |= static_cast<NByte>(0x80 >> (used_ % 8));
		++used_;
	}
	// Exp-Golomb code: value + 1 in binary, after one zero fewer than it has digits. 119 gives
	// 120, which is 1111000, so six zeros and seven digits; 0 gives the single bit 1.
	void Unsigned(unsigned value)
	{
		int length = 0;
		while ((value + 1) >> (length + 1)) ++length;
		Bits(0, length);
		Bits(value + 1, length + 1);
	}
	// Bits after the stop bit in the last byte stay zero. Call it once, as another call would add
	// a second stop bit.
	Bytes Finish()
	{
		Bit(1); // rbsp stop bit
		return bytes_;
	}

private:
	Bytes bytes_;
	int used_ = 0;
};

// A baseline SPS: 120 x 68 macroblocks, 4:2:0, frame macroblocks only,
// with the given bottom cropping offset (none when negative).
Bytes Sps(int bottomCrop)
{
	BitWriter w;
	// Profile 66 has no chroma format field, so the id follows the level directly; other profiles
	// may need more fields here.
	w.Bits(66, 8);
	w.Bits(0, 8);
	w.Bits(40, 8);
	w.Unsigned(0); // id
	w.Unsigned(0); // log2 max frame number - 4
	w.Unsigned(0); // order count type
	w.Unsigned(0); // log2 max order count lsb - 4
	w.Unsigned(1); // reference frames
	w.Bit(0);
	// Sizes are stored less one, in macroblocks of 16 pixels: 120 * 16 = 1920 wide and 68 * 16 =
	// 1088 high.
	w.Unsigned(119);
	w.Unsigned(67);
	w.Bit(1); // frame macroblocks only
	w.Bit(1); // direct 8x8
	w.Bit(bottomCrop >= 0);
	if (bottomCrop >= 0)
	{
		w.Unsigned(0);
		w.Unsigned(0);
		w.Unsigned(0);
		// With 4:2:0 frames a cropping unit is two rows, so 4 takes 8 rows off 1088 and leaves
		// 1080.
		w.Unsigned(static_cast<unsigned>(bottomCrop));
	}
	w.Bit(0); // no VUI
	Bytes unit = {0x67};
	return unit + w.Finish();
}

std::string Base64(const Bytes &bytes)
{
	static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	for (size_t i = 0; i < bytes.size(); i += 3)
	{
		unsigned v = bytes[i] << 16;
		if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
		if (i + 2 < bytes.size()) v |= bytes[i + 2];
		// Bytes left, this group included; fewer than three means padding. The PPS below has four
		// bytes, so its last group is 0x80 alone and becomes "gA==".
		const size_t n = bytes.size() - i;
		out += alphabet[(v >> 18) & 63];
		out += alphabet[(v >> 12) & 63];
		out += n > 1 ? alphabet[(v >> 6) & 63] : '=';
		out += n > 2 ? alphabet[v & 63] : '=';
	}
	return out;
}

struct Depay
{
	explicit Depay(const std::string &params) { EXPECT_EQ(RtpH264DepayCreate(params.c_str(), &handle), N_OK); }
	~Depay() { NObjectFree(handle); }
	// Returns what the packet gave out, or nothing when a failure is expected, since the length is
	// then not used.
	Bytes Feed(const Bytes &payload, NResult expected = N_OK)
	{
		Bytes packet = Packet(96, false, payload);
		Bytes out(4096);
		NInt used = -1;
		EXPECT_EQ(RtpDepayProcessPacket(handle, packet.data(), static_cast<NInt>(packet.size()), out.data(),
					  static_cast<NInt>(out.size()), &used),
			expected);
		out.resize(expected == N_OK ? static_cast<size_t>(used) : 0);
		return out;
	}
	HRtpDepay handle = nullptr;
};

const Bytes startCode = {0, 0, 0, 1};
const Bytes pps = {0x68, 0xCE, 0x3C, 0x80};

TEST(RtpH264Depay, PictureSizeFromTheSps)
{
	const struct
	{
		int crop;
		NInt width, height;
	} cases[] = {{4, 1920, 1080}, {-1, 1920, 1088}};
	for (const auto &c : cases)
	{
		Depay depay("packetization-mode=1;sprop-parameter-sets=" + Base64(Sps(c.crop)) + "," + Base64(pps));
		NInt width = -1, height = -1;
		EXPECT_EQ(RtpDepayGetSize(depay.handle, &width, &height), N_OK);
		EXPECT_EQ(width, c.width);
		EXPECT_EQ(height, c.height);
	}
	// With the PPS ahead of the SPS the call still succeeds, but the size is reported as 0 x 0.
	Depay ppsFirst("sprop-parameter-sets=" + Base64(pps) + "," + Base64(Sps(4)));
	NInt width = -1, height = -1;
	EXPECT_EQ(RtpDepayGetSize(ppsFirst.handle, &width, &height), N_OK);
	EXPECT_EQ(width, 0);
	EXPECT_EQ(height, 0);
}

TEST(RtpH264Depay, TruncatedSpsEndsTheParse)
{
	Bytes sps = Sps(4);
	// Each proper prefix, from the header byte alone to one byte short. Only success is asked for,
	// as a cut may fall before or after the size fields.
	for (size_t length = 1; length < sps.size(); ++length)
	{
		Bytes cut(sps.begin(), sps.begin() + length);
		Depay depay("sprop-parameter-sets=" + Base64(cut));
		NInt width = -1, height = -1;
		EXPECT_EQ(RtpDepayGetSize(depay.handle, &width, &height), N_OK);
	}
	// Zeros to the end give an Exp-Golomb code with no closing 1 bit; creation, checked in the
	// constructor, must still succeed.
	Depay zeros("sprop-parameter-sets=" + Base64(Bytes{0x67, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RtpH264Depay, ConfigurationPrecedesTheFirstUnitOnce)
{
	const Bytes sps = Sps(4);
	Depay depay("sprop-parameter-sets=" + Base64(sps) + "," + Base64(pps));
	const Bytes unit = {0x65, 1, 2, 3};
	EXPECT_EQ(depay.Feed(unit), (startCode + sps + startCode + pps + startCode + unit));
	EXPECT_EQ(depay.Feed(unit), startCode + unit);
	// An aggregate (type 24) of units with 16-bit lengths: 2 bytes, 3 bytes, then one that claims
	// 9 but has 1. The last is dropped without an error.
	const Bytes stap = Bytes{0x18, 0, 2, 0x41, 9, 0, 3, 0x41, 8, 7, 0, 9, 1};
	EXPECT_EQ(depay.Feed(stap), (startCode + Bytes{0x41, 9} + startCode + Bytes{0x41, 8, 7}));
}

TEST(RtpH264Depay, FragmentsAreReassembled)
{
	Depay depay("sprop-parameter-sets=" + Base64(pps));
	// Uses up the parameter sets, which would otherwise precede the reassembled unit below.
	depay.Feed(Bytes{0x41});
	// 0x7C marks a fragment; in the next byte 0x80 is start, 0x40 is end and the low five bits are
	// the unit type. The rebuilt header joins the top bits of 0x7C with type 5: 0x60 + 5 = 0x65.
	EXPECT_TRUE(depay.Feed(Bytes{0x7C, 0x85, 1, 2}).empty());
	EXPECT_TRUE(depay.Feed(Bytes{0x7C, 0x05, 3}).empty());
	EXPECT_EQ(depay.Feed(Bytes{0x7C, 0x45, 4}), (startCode + Bytes{0x65, 1, 2, 3, 4}));
}

TEST(RtpH264Depay, FragmentErrors)
{
	Depay depay("sprop-parameter-sets=" + Base64(pps));
	depay.Feed(Bytes{0x7C, 0x45, 4}, N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Buffer is empty while receiving non start FU-A", nullptr));
	depay.Feed(Bytes{0x7C, 0x85, 1});
	depay.Feed(Bytes{0x7C, 0x85, 2}, N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Buffer is not empty while receiving start FU-A", nullptr));
	// The unit whose end was lost went with the error; the one that started
	// is whole.
	EXPECT_EQ(depay.Feed(Bytes{0x7C, 0x45, 4}), (startCode + pps + startCode + Bytes{0x65, 2, 4}));
	// The completed unit left the buffer empty, so an end fragment fails again.
	depay.Feed(Bytes{0x7C, 0x45, 4}, N_E_FAILED);
	depay.Feed(Bytes{0x1E, 1}, N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Unsupported NAL unit type, skipping", nullptr));
}

TEST(RtpH264Depay, CreationNeedsParameterSets)
{
	// Not null at first, so that the check below shows the failed call cleared it.
	HRtpDepay handle = reinterpret_cast<HRtpDepay>(1);
	EXPECT_EQ(RtpDepayCreate("H264", "profile-level-id=42e01e", &handle), N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "sprop-parameter-sets not present", nullptr));
	EXPECT_EQ(handle, nullptr);
	// Encoding names are case-sensitive, and the name is judged before the parameters: the missing
	// sets are not what is reported.
	EXPECT_EQ(RtpDepayCreate("h264", "", &handle), N_E_NOT_SUPPORTED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_NOT_SUPPORTED, "Stream format is currently not supported", nullptr));
}

} // namespace

} // namespace RtpH264DepayCases
