/*
 * Checks the equal-bit counters and the score corrections against answers worked out separately in
 * Python. Each test builds its inputs in C++ from a fixed seed, hands them to a script as text
 * lines, and parses or compares the printed lines. The counters are tried over a run of lengths
 * with one operand off alignment, and the corrections over a table of hand-checked values followed
 * by random pairs. The vector counter needs a table created beforehand, which a small owning
 * struct holds for the length of the test.
 */
#include <KitPython.h>
#include <KitTest.h>

#include "face/ScoreUtilities.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ScoreUtilitiesCases
{

using namespace Biometrics;

namespace
{

std::string Hex(const NByte *p, size_t size)
{
	std::string hex;
	// Room for two hex digits and the terminating zero.
	char digits[3];
	for (size_t i = 0; i < size; ++i)
	{
		std::snprintf(digits, sizeof digits, "%02x", p[i]);
		hex += digits;
	}
	return hex;
}

// Reading stops at the first token that is not an integer, so callers check the size of the result
// before indexing it.
std::vector<int64_t> Numbers(const std::string &line)
{
	std::vector<int64_t> numbers;
	std::istringstream in(line);
	for (int64_t value; in >> value;) numbers.push_back(value);
	return numbers;
}

struct Sse2Table
{
	Sse2Table() { EXPECT_EQ(EqualBitsSse2TableCreate(&pTable), N_OK); }
	~Sse2Table() { EqualBitsSse2TableFree(pTable); }
	EqualBitsSse2Table *pTable = nullptr;
};

} // namespace

// One Python run serves all lengths: differing[n] is the number of unequal bits in the first n
// bytes, so the equal bits are 8n - differing[n]. The list covers n from 0 to 8191, the same range
// as the loop.
TEST(ScoreUtilities, CountersAgreeWithAnXorPopcount)
{
	constexpr size_t size = 8192;
	// a is 16-byte aligned while b is read from b + 3, so the second operand is misaligned. The 16
	// spare bytes leave room for that offset.
	alignas(16) static NByte a[size + 16];
	static NByte b[size + 16];
	std::mt19937 random(73);
	for (NByte &value : a) value = static_cast<NByte>(random());
	for (NByte &value : b) value = static_cast<NByte>(random());
	// Mostly equal stretches too, so counts near 8 x length are covered.
	for (size_t i = 4096; i < 6000; ++i) b[i + 3] = a[i];
	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import numpy as np
a = np.frombuffer(bytes.fromhex(input()), dtype=np.uint8)
b = np.frombuffer(bytes.fromhex(input()), dtype=np.uint8)
differing = np.concatenate(([0], np.cumsum(np.unpackbits(a ^ b).reshape(-1, 8).sum(axis=1))))
print(' '.join(str(8 * n - int(differing[n])) for n in range(len(a))))
)",
		{Hex(a, size), Hex(b + 3, size)});
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 1u);
	const std::vector<int64_t> expected = Numbers(output.lines[0]);
	ASSERT_EQ(expected.size(), size);
	Sse2Table table;
	for (size_t length = 0; length < size; ++length)
	{
		SCOPED_TRACE(length);
		ASSERT_EQ(EqualBitsCount(a, b + 3, length, nullptr), expected[length]);
		// Lengths outside the vector path's precondition go to the plain one.
		ASSERT_EQ(EqualBitsCountSse2(a, b + 3, length, table.pTable), expected[length]);
	}
	// A buffer against itself gives the maximum, 8 x 3996 = 31968; against its complement below,
	// no bit agrees and the count is 0.
	EXPECT_EQ(EqualBitsCountSse2(a, a, 3996, table.pTable), 8 * 3996);
	NByte complement[64];
	for (int i = 0; i < 64; ++i) complement[i] = static_cast<NByte>(~a[i]);
	EXPECT_EQ(EqualBitsCountSse2(a, complement, 64, table.pTable), 0);
	EXPECT_EQ(EqualBitsCount(a, complement, 64, nullptr), 0);
	EXPECT_EQ(EqualBitsCount(a, a, size, nullptr), 8 * static_cast<NInt32>(size));
}

TEST(ScoreUtilities, CorrectionsMatchTheirStatedValuesAndADecimalReference)
{
	struct Case
	{
		NInt32 (*pCorrect)(NUInt32, NUInt32);
		NUInt32 count, score;
		NInt32 expected;
	};
	// With count 2 and score 100, x = 100 ln(10) / 10 = 23.03, the sum is 1 + x = 24.03, and 100 -
	// 10 log10(24.03) = 86.2 rounds to 86. The log variant subtracts 10 log10(count): 50 - 3.01
	// gives 47, and 5 - 10 is held at 0. Counts 0 and 1 leave the score as it is.
	const Case cases[] = {
		{ScoreCorrectForCount, 1, 57, 57}, {ScoreCorrectForCount, 0, 57, 57}, {ScoreCorrectForCount, 2, 100, 86},
		{ScoreCorrectForCount, 3, 100, 75}, {ScoreCorrectForCount, 2, 48, 37}, {ScoreCorrectForCount, 2, 0, 0},
		{ScoreCorrectForLogCount, 2, 50, 47}, {ScoreCorrectForLogCount, 3, 70, 65}, {ScoreCorrectForLogCount, 10, 5, 0},
		{ScoreCorrectForLogCount, 0, 5, 5},
		// A sum of terms that overflows any float ends at 0, not a wrapped value.
		{ScoreCorrectForCount, 4000000000u, 4000000000u, 0},
	};
	for (const Case &c : cases) EXPECT_EQ(c.pCorrect(c.count, c.score), c.expected) << c.count << " " << c.score;

	std::mt19937 random(75);
	std::vector<std::string> lines;
	std::vector<std::pair<NUInt32, NUInt32>> inputs;
	for (int i = 0; i < 300; ++i)
	{
		// Counts run from 0 to 39, so the pass-through cases come up too. The first 150 scores
		// stay below 200, where the correction weighs most; the rest reach 2999.
		const NUInt32 count = random() % 40, score = random() % (i < 150 ? 200 : 3000);
		inputs.emplace_back(count, score);
		lines.push_back(std::to_string(count) + " " + std::to_string(score));
	}
	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 80
ln10 = Decimal(10).ln()
def rounded(d):
    return max(0, int(d.quantize(Decimal(1), rounding=ROUND_HALF_UP)))
for line in sys.stdin:
    n, s = map(int, line.split())
    if n < 2:
        print(s, s)
        continue
    x = Decimal(s) * ln10 / 10
    term = total = Decimal(1)
    for i in range(1, n):
        term = term * x / i
        total += term
    print(rounded(Decimal(s) - total.ln() * 10 / ln10), rounded(Decimal(s) - Decimal(n).ln() * 10 / ln10))
)",
		lines);
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), inputs.size());
	for (size_t i = 0; i < inputs.size(); ++i)
	{
		const auto [count, score] = inputs[i];
		// Both corrections are joined in the order the script prints them, so one text comparison
		// covers the pair.
		EXPECT_EQ(std::to_string(ScoreCorrectForCount(count, score)) + " "
				+ std::to_string(ScoreCorrectForLogCount(count, score)),
			output.lines[i])
			<< count << " " << score;
	}
}

} // namespace ScoreUtilitiesCases
