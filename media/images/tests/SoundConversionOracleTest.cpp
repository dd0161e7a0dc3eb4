// Every 16-bit signed sample to 8-bit unsigned and every 8-bit unsigned
// sample to 16-bit signed, checked against the rounding rule computed by
// python3 in its own arithmetic (no value of these pairs lies on a tie).

#include <KitPython.h>
#include <KitTest.h>
#include <NSoundFormat.h>

#include <vector>

namespace SoundConversionOracleCases
{

namespace
{

constexpr NSoundFormat mono8U = 0x301001, mono16S = 0x411001;

template <typename TDst, typename TSrc>
std::vector<int64_t> Converted(NSoundFormat dstFormat, NSoundFormat srcFormat, const std::vector<TSrc> &src)
{
	std::vector<TDst> dst(src.size());
	void *const dstPlanes[1] = {dst.data()};
	const void *const srcPlanes[1] = {src.data()};
	HNSoundFormatConversion h = nullptr;
	EXPECT_EQ(0, NSoundFormatConversionCreate(dstFormat, nullptr, 0, nullptr, 0, dstPlanes, 1, 0, 0, srcFormat, nullptr,
		0, nullptr, 0, srcPlanes, 1, 0, 0, static_cast<NInt>(src.size()), &h));
	EXPECT_EQ(0, NSoundFormatConversionConvert(h));
	NObjectFree(h);
	return std::vector<int64_t>(dst.begin(), dst.end());
}

TEST(SoundConversionOracle, EverySixteenAndEightBitSample)
{
	std::vector<NInt16> all16(65536);
	for (int i = 0; i < 65536; i++) all16[static_cast<size_t>(i)] = static_cast<NInt16>(i - 32768);
	std::vector<NByte> all8(256);
	for (int i = 0; i < 256; i++) all8[static_cast<size_t>(i)] = static_cast<NByte>(i);

	const std::vector<std::vector<int64_t>> rows = KitTest::PythonRows(
		"from fractions import Fraction as F\n"
		"import math\n"
		"print(' '.join(str(math.floor(F(1, 2) + F(x + 32768, 65535) * 255)) for x in range(-32768, 32768)))\n"
		"print(' '.join(str(math.floor(F(1, 2) + F(x, 255) * 65535) - 32768) for x in range(256)))\n");
	ASSERT_EQ(2u, rows.size());
	EXPECT_EQ(rows[0], (Converted<NByte, NInt16>(mono8U, mono16S, all16)));
	EXPECT_EQ(rows[1], (Converted<NInt16, NByte>(mono16S, mono8U, all8)));
}

}

} // namespace SoundConversionOracleCases
