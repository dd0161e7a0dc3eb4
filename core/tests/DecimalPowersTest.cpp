// The table of 128-bit powers of ten behind the fast reading of decimal text,
// checked entry by entry against python3's exact integers.

#include "numbers/DecimalPowers.h"

#include <KitPython.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Each entry holds the top 128 bits of a power of ten, cut off and not rounded, with the highest
// bit set, and a separate function gives the exponent of the leading bit. For 10^0 the top is
// 2^127 and the exponent 0; for 10^-1 it is 2^131 / 10 rounded down, with exponent 127 - 131 = -4.
TEST(DecimalPowers, EveryEntryIsThePowerRoundedDownToItsLeading128Bits)
{
	static const char kScript[] = R"PY(
for power in range(-342, 309):
    if power >= 0:
        exact, shift = 10 ** power, 0
        length = exact.bit_length()
        top = exact >> (length - 128) if length > 128 else exact << (128 - length)
        leading = length - 1
    else:
        divisor = 10 ** -power
        shift = divisor.bit_length() + 127
        top = (1 << shift) // divisor
        if top.bit_length() < 128:
            shift += 1
            top = (1 << shift) // divisor
        leading = 127 - shift
    print('%d %016x %016x %d' % (power, top >> 64, top & ((1 << 64) - 1), leading))
)PY";
	const KitTest::PythonOutput output = KitTest::RunPython(kScript);
	// Must stop the test on a mismatch, as the loop indexes the lines by power, with the lowest
	// power at 0.
	ASSERT_EQ(output.lines.size(), size_t(NNumbers::kDecimalPowerMax - NNumbers::kDecimalPowerMin + 1));
	for (int power = NNumbers::kDecimalPowerMin; power <= NNumbers::kDecimalPowerMax; power++)
	{
		const NNumbers::DecimalPower &entry = NNumbers::DecimalPowerOf(power);
		char line[80];
		std::snprintf(line, sizeof line, "%d %016llx %016llx %d", power, static_cast<unsigned long long>(entry.high),
			static_cast<unsigned long long>(entry.low), NNumbers::BinaryExponentOfPowerOf10(power));
		EXPECT_EQ(line, output.lines[size_t(power - NNumbers::kDecimalPowerMin)]);
	}
}
