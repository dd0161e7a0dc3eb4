#ifndef BLOCK_ORIENTATION_CODE_H_INCLUDED
#define BLOCK_ORIENTATION_CODE_H_INCLUDED

// The compact byte code of a record's block-orientation grid.  Cells hold an
// orientation 0 to 119 (cyclic), 255 for an empty cell, or anything else,
// which the code carries as 127.  Runs of empty cells and rows shrink to a
// byte, repeats to a byte, and slowly turning orientations to half a byte a
// cell.

#include <NTypes.h>

namespace Biometrics
{

// Writes the two size bytes (width - 1, height - 1) and the code into
// output, which holds boWidth * boHeight + 2 bytes, the longest code; gives
// the total length.
void NFBlockOrientationsEncode(NInt32 boWidth, NInt32 boHeight, const NByte *grid, NByte *output,
	NInt32 *pLength) noexcept;

// Decodes the code bytes that follow the size bytes into grid, or only walks
// them when grid is null; gives the code bytes used.  -15 when the code ends
// before the grid, -29 when a repeat or delta runs past its row or starts
// from no orientation.
NResult NFBlockOrientationsDecode(const NByte *code, NSizeType available, NInt32 boWidth, NInt32 boHeight, NByte *grid,
	NSizeType *pUsed) noexcept;

// Codes one run of orientations below 120 that follows the previous value
// and gives the bytes written.
NInt32 NFBlockOrientationsEncodeRun(NInt32 previous, const NByte *values, NInt32 count, NByte *output) noexcept;

}

#endif
