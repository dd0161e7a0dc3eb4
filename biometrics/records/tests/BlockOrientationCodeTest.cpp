/*
 * Tests the compact byte code for a grid of block orientations, where cells hold 0 to 119, 255 for
 * empty or 127 for any foreign value. Encode puts two size bytes, width and height less one,
 * before the code, while Decode takes the code without them and gets the size as arguments, so the
 * tests cut off two bytes in between. Golden grids fix the exact bytes, random grids must come
 * back unchanged, and hand-made codes show what the decoder completes and what it refuses.
 */
#include <KitTest.h>

#include "record/BlockOrientationCode.h"

#include <NErrors.h>

#include <algorithm>
#include <random>
#include <vector>

namespace BlockOrientationCodeCases
{

using namespace Biometrics;

namespace
{

constexpr NByte E = 255; // an empty cell

struct Grid
{
	NInt32 width;
	NInt32 height;
	std::vector<NByte> cells;
};

std::vector<NByte> Encode(const Grid &grid)
{
	// The encoder is not told the capacity, so the test relies on a code never exceeding one byte
	// per cell plus the two size bytes.
	std::vector<NByte> out(grid.cells.size() + 2);
	NInt32 length = 0;
	NFBlockOrientationsEncode(grid.width, grid.height, grid.cells.data(), out.data(), &length);
	out.resize(length);
	return out;
}

NResult Decode(const std::vector<NByte> &code, NInt32 width, NInt32 height, std::vector<NByte> &cells,
	NSizeType &used)
{
	// Filled with 0 rather than E, so an empty cell that the decoder forgets to write shows up as
	// a difference.
	cells.assign(static_cast<NSizeType>(width) * height, 0);
	return NFBlockOrientationsDecode(code.data(), code.size(), width, height, cells.data(), &used);
}

// A grid 3 wide whose first and last rows are all 30, with gap empty rows between them.
Grid RowsWithGap(NInt32 gap)
{
	Grid grid{3, gap + 2, std::vector<NByte>(static_cast<NSizeType>(3) * (gap + 2), E)};
	std::fill(grid.cells.begin(), grid.cells.begin() + 3, 30);
	std::fill(grid.cells.end() - 3, grid.cells.end(), 30);
	return grid;
}

struct Golden
{
	const char *name;
	Grid grid;
	std::vector<NByte> code; // size bytes included
};

std::vector<Golden> GoldenCases()
{
	std::vector<NByte> forty(41, 50);
	forty[0] = 20;
	// Read from the bytes: 0x81 repeats the last value twice, and 0xA1 announces two bytes of
	// steps, each half being the step plus 8, so 0xAA is +2, +2. 126 is one empty cell and 0xC1
	// two. 0xC0 empties the rest of a row, 0xE9 ten rows. Longer runs are split at 32: 39 repeats
	// are 0x9F and 0x86, and forty rows are 0xFF and 0xE7.
	return {
		{"turning run then empty end", {10, 1, {10, 10, 10, 12, 14, 16, 18, E, E, E}},
			{0x09, 0x00, 0x0A, 0x81, 0xA1, 0xAA, 0xAA, 0xE0}},
		{"empty tail before a later row",
			{10, 2, {10, 10, 10, 12, 14, 16, 18, E, E, E, 5, E, E, E, E, E, E, E, E, E}},
			{0x09, 0x01, 0x0A, 0x81, 0xA1, 0xAA, 0xAA, 0xC0, 0x05, 0xE0}},
		{"single empty cell first", {3, 1, {E, 40, 41}}, {0x02, 0x00, 126, 40, 41}},
		{"two empty cells first", {4, 1, {E, E, 40, 41}}, {0x03, 0x00, 0xC1, 40, 41}},
		{"forty equal after a literal", {41, 1, forty}, {40, 0x00, 20, 50, 0x9F, 0x86}},
		{"foreign value", {2, 1, {200, 3}}, {0x01, 0x00, 127, 3}},
		{"one empty row between", RowsWithGap(1), {0x02, 0x02, 30, 0x81, 0xC0, 30, 0x81}},
		{"ten empty rows", RowsWithGap(10), {0x02, 0x0B, 30, 0x81, 0xE9, 30, 0x81}},
		{"forty empty rows", RowsWithGap(40), {0x02, 0x29, 30, 0x81, 0xFF, 0xE7, 30, 0x81}},
	};
}

} // namespace

TEST(BlockOrientationCode, GoldenGridsCodeAndDecodeBack)
{
	for (const Golden &c : GoldenCases())
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Encode(c.grid), c.code);
		std::vector<NByte> cells;
		NSizeType used = 0;
		ASSERT_EQ(Decode(std::vector<NByte>(c.code.begin() + 2, c.code.end()), c.grid.width, c.grid.height, cells, used),
			N_OK);
		EXPECT_EQ(used, c.code.size() - 2);
		std::vector<NByte> expected = c.grid.cells;
		// The code keeps no foreign value: 200 comes back as 127.
		for (NByte &cell : expected)
			if (cell >= 120 && cell != E) cell = 127;
		EXPECT_EQ(cells, expected);
	}
}

// Grids of slowly turning orientations with holes, wrap-around and foreign
// values survive the code and are walked to the same length without a grid.
TEST(BlockOrientationCode, RandomGridsRoundTrip)
{
	std::mt19937 random(64);
	for (int round = 0; round < 300; ++round)
	{
		Grid grid{1 + static_cast<NInt32>(random() % 128), 1 + static_cast<NInt32>(random() % 40), {}};
		grid.cells.resize(static_cast<NSizeType>(grid.width) * grid.height);
		NInt32 value = static_cast<NInt32>(random() % 120);
		// Only 0 to 119, 127 and 255 are put in, the values that survive the code unchanged, so
		// the result can be compared with the grid itself.
		for (NByte &cell : grid.cells)
		{
			NInt32 pick = static_cast<NInt32>(random() % 20);
			if (pick < 3) cell = E;
			else if (pick == 3) cell = 127;
			else
			{
				// Turns by -8 to +8; adding 120 first keeps the remainder from going negative. A
				// step holds at most +7, so +8 cannot be coded as one.
				value = (value + static_cast<NInt32>(random() % 17) - 8 + 120) % 120;
				cell = pick < 8 ? static_cast<NByte>(value) : static_cast<NByte>(random() % 120);
			}
		}
		// Empties the top half in every fifth round, which gives runs of up to 20 empty rows.
		if (round % 5 == 0) std::fill(grid.cells.begin(), grid.cells.begin() + grid.width * (grid.height / 2), E);
		std::vector<NByte> code = Encode(grid);
		std::vector<NByte> body(code.begin() + 2, code.end());
		std::vector<NByte> cells;
		NSizeType used = 0;
		ASSERT_EQ(Decode(body, grid.width, grid.height, cells, used), N_OK);
		EXPECT_EQ(used, body.size());
		EXPECT_EQ(cells, grid.cells);
		NSizeType walked = 0;
		// With no cells to fill, the decoder must still find the same end of the code.
		EXPECT_EQ(NFBlockOrientationsDecode(body.data(), body.size(), grid.width, grid.height, nullptr, &walked), N_OK);
		EXPECT_EQ(walked, used);
	}
}

// Codes no encoder makes: what they decode to, or that they are refused.
TEST(BlockOrientationCode, HostileCodes)
{
	struct Case
	{
		const char *name;
		NInt32 width, height;
		std::vector<NByte> code;
		NResult result;
		std::vector<NByte> cells;
	};
	// A run must end within its row: 30 and then 0x82 would make four cells in a row of three.
	// Empty runs are lenient instead, and 0xFF, 32 rows, just fills a grid of two. Steps need an
	// orientation before them in the row and wrap: 118 plus 7 is 5. Refused codes list no cells,
	// since those are compared only after N_OK.
	const Case cases[] = {
		{"ends after the first of two rows", 2, 2, {30, 31}, N_E_END_OF_STREAM, {}},
		{"delta pairs end early", 5, 1, {30, 0xA1, 0x88}, N_E_END_OF_STREAM, {}},
		{"empty code", 1, 1, {}, N_E_END_OF_STREAM, {}},
		{"repeat past the row", 3, 1, {30, 0x82}, N_E_FILE_FORMAT, {}},
		{"delta past the row", 4, 1, {30, 0xA1, 0x88, 0x88}, N_E_FILE_FORMAT, {}},
		{"delta from the row start", 4, 1, {0xA1, 0x88, 0x88}, N_E_FILE_FORMAT, {}},
		{"delta from 120", 3, 1, {120, 0xA0, 0x88}, N_E_FILE_FORMAT, {}},
		{"repeat after the row start is empty", 3, 1, {0x81, 7}, N_OK, {E, E, 7}},
		{"repeat after 127", 3, 1, {127, 0x81}, N_OK, {127, 127, 127}},
		{"skip past the row completes it", 3, 2, {0xDF, 9, 0xC0}, N_OK, {E, E, E, 9, E, E}},
		{"rows past the grid", 1, 2, {0xFF}, N_OK, {E, E}},
		{"delta wraps mod 120", 3, 1, {118, 0xA0, 0xF8}, N_OK, {118, 5, 5}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<NByte> cells;
		NSizeType used = 0;
		EXPECT_EQ(Decode(c.code, c.width, c.height, cells, used), c.result);
		if (c.result == N_OK) { EXPECT_EQ(cells, c.cells); }
	}
}

} // namespace BlockOrientationCodeCases
