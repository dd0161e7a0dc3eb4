/*
 * Packs an orientation grid into bytes and unpacks it, row by row. Both sides carry a previous
 * value that repeats and deltas build on, so they must change it at the same codes: a row starts
 * it at 126, literals and deltas move it, repeats leave it alone. The encoder looks for empty
 * stretches first and hands runs of orientations to the run encoder, whose byte count it adds to
 * its own.
 */
#include <NCheck.h>

#include "record/BlockOrientationCode.h"

#include <algorithm>
#include <cstring>

namespace Biometrics
{

namespace
{

constexpr NByte emptyCell = 255;
constexpr NInt32 orientationSteps = 120;
constexpr NInt32 rowStart = 126; // the previous value at the start of a row, and after empty cells
constexpr NByte otherCell = 127;
constexpr NByte repeatCode = 0x80;
constexpr NByte deltaCode = 0xA0;
constexpr NByte skipCode = 0xC0;
constexpr NByte rowsCode = 0xE0;
constexpr NInt32 maxCodeCount = 32; // the low five bits of a code count one to 32

// A step taken mod 120 into -60 to 59.
NInt32 CyclicDifference(NInt32 from, NInt32 to) noexcept
{
	// The second modulo is needed because % keeps the sign of its left side: 118 to 2 gives 4, and
	// 2 to 118 gives -4.
	NInt32 d = ((to - from) % orientationSteps + orientationSteps) % orientationSteps;
	return d >= orientationSteps / 2 ? d - orientationSteps : d;
}

bool IsSmallStep(NInt32 d) noexcept
{
	return d >= -8 && d <= 7;
}

bool RowIsEmpty(const NByte *row, NInt32 count) noexcept
{
	return std::all_of(row, row + count, [](NByte cell) { return cell == emptyCell; });
}

} // namespace

NInt32 NFBlockOrientationsEncodeRun(NInt32 previous, const NByte *values, NInt32 count, NByte *output) noexcept
{
	NInt32 written = 0;
	NInt32 i = 0;
	while (i < count)
	{
		// There is no orientation to step from yet, so the value goes out whole.
		if (previous >= orientationSteps)
		{
			output[written++] = values[i];
			previous = values[i++];
			continue;
		}
		NInt32 equal = 0;
		while (i + equal < count && values[i + equal] == previous) ++equal;
		if (equal >= 2)
		{
			NInt32 repeats = std::min(equal, maxCodeCount);
			output[written++] = static_cast<NByte>(repeatCode + repeats - 1);
			i += repeats;
			continue;
		}
		NInt32 stretch = 0;
		for (NInt32 p = previous; i + stretch < count && IsSmallStep(CyclicDifference(p, values[i + stretch]));
			p = values[i + stretch++]) {}
		NInt32 pairs = std::min(stretch / 2, maxCodeCount);
		// One pair costs two bytes, no less than two literals, so deltas start at two pairs; an
		// odd last cell waits for the next pass.
		if (pairs < 2)
		{
			output[written++] = values[i];
			previous = values[i++];
			continue;
		}
		output[written++] = static_cast<NByte>(deltaCode + pairs - 1);
		for (NInt32 k = 0; k < pairs; ++k, i += 2)
		{
			NInt32 first = CyclicDifference(previous, values[i]);
			NInt32 second = CyclicDifference(values[i], values[i + 1]);
			// Each step of -8 to 7 fills half a byte: from 118 to 2 and then 1, the steps 4 and -1
			// give 0xC7.
			output[written++] = static_cast<NByte>((first + 8) * 16 + (second + 8));
			previous = values[i + 1];
		}
	}
	return written;
}

void NFBlockOrientationsEncode(NInt32 boWidth, NInt32 boHeight, const NByte *grid, NByte *output,
	NInt32 *pLength) noexcept
{
	NInt32 length = 0;
	output[length++] = static_cast<NByte>(boWidth - 1);
	output[length++] = static_cast<NByte>(boHeight - 1);
	for (NInt32 y = 0; y < boHeight; ++y)
	{
		const NByte *row = grid + static_cast<NSizeType>(y) * boWidth;
		NInt32 previous = rowStart;
		NInt32 x = 0;
		while (x < boWidth)
		{
			if (RowIsEmpty(row + x, boWidth - x))
			{
				NInt32 next = y + 1;
				while (next < boHeight && RowIsEmpty(grid + static_cast<NSizeType>(next) * boWidth, boWidth)) ++next;
				if (next == boHeight)
				{
					output[length++] = rowsCode;
					*pLength = length;
					return;
				}
				NInt32 between = std::min(next - y - 1, maxCodeCount - 1);
				// A bare skipCode ends this row, and rowsCode + 2 ends it together with the next
				// two. Adding 0 to rowsCode would mean the rest of the grid, so that case needs
				// the other code.
				output[length++] = between == 0 ? skipCode : static_cast<NByte>(rowsCode + between);
				y += between;
				break;
			}
			NInt32 empty = 0;
			while (x + empty < boWidth && row[x + empty] == emptyCell) ++empty;
			if (empty >= 2)
			{
				empty = std::min(empty, maxCodeCount);
				// At least 2 cells here, so the code never equals the bare skipCode that ends a
				// row.
				output[length++] = static_cast<NByte>(skipCode + empty - 1);
				x += empty;
				previous = rowStart;
				continue;
			}
			NInt32 run = 0;
			while (x + run < boWidth && row[x + run] < orientationSteps) ++run;
			if (run == 0)
			{
				NByte code = row[x++] == emptyCell ? static_cast<NByte>(rowStart) : otherCell;
				output[length++] = code;
				previous = code;
				continue;
			}
			length += NFBlockOrientationsEncodeRun(previous, row + x, run, output + length);
			x += run;
			previous = row[x - 1];
		}
	}
	*pLength = length;
}

NResult NFBlockOrientationsDecode(const NByte *code, NSizeType available, NInt32 boWidth, NInt32 boHeight, NByte *grid,
	NSizeType *pUsed) noexcept
{
	// The skip codes only move the position, so the empty cells they pass must be in place
	// beforehand.
	if (grid != nullptr) std::memset(grid, emptyCell, static_cast<NSizeType>(boWidth) * boHeight);
	NSizeType used = 0;
	auto put = [&](NInt32 y, NInt32 x, NInt32 value) noexcept {
		if (grid != nullptr) grid[static_cast<NSizeType>(y) * boWidth + x] = static_cast<NByte>(value);
	};
	for (NInt32 y = 0; y < boHeight; ++y)
	{
		NInt32 previous = rowStart;
		NInt32 x = 0;
		while (x < boWidth)
		{
			if (used >= available) return NSetError(N_E_END_OF_STREAM);
			NByte c = code[used++];
			NInt32 n = (c & 0x1F) + 1;
			if (c < repeatCode)
			{
				put(y, x++, c == rowStart ? emptyCell : c);
				previous = c;
			}
			else if (c < deltaCode)
			{
				if (n > boWidth - x) return NSetError(N_E_FILE_FORMAT);
				// A repeat after empty cells repeats emptiness; after 127 the
				// stand-in for foreign values.
				for (NInt32 k = 0; k < n; ++k) put(y, x++, previous == rowStart ? emptyCell : previous);
			}
			else if (c < skipCode)
			{
				if (previous >= orientationSteps || 2 * n > boWidth - x) return NSetError(N_E_FILE_FORMAT);
				if (used + n > available) return NSetError(N_E_END_OF_STREAM);
				for (NInt32 k = 0; k < n; ++k)
				{
					NByte pair = code[used++];
					for (NInt32 step : {(pair >> 4) - 8, (pair & 0x0F) - 8})
					{
						// Adding 120 first keeps the sum positive, so 2 with a step of -8 wraps to
						// 114.
						previous = (previous + step + orientationSteps) % orientationSteps;
						put(y, x++, previous);
					}
				}
			}
			else if (c == skipCode)
				x = boWidth;
			else if (c < rowsCode)
			{
				// A skip past the row's end is cut there, unlike a repeat or delta, which fails.
				x = std::min(boWidth, x + n);
				previous = rowStart;
			}
			else if (c == rowsCode)
			{
				*pUsed = used;
				return N_OK;
			}
			else
			{
				x = boWidth;
				// The outer loop adds one more row, so n = 3 in row 4 goes on to row 7; the cap
				// keeps y inside the grid.
				y = std::min(boHeight - 1, y + n - 1);
			}
		}
	}
	*pUsed = used;
	return N_OK;
}

}
