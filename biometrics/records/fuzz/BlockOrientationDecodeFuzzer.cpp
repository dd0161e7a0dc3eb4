// libFuzzer entry for the block-orientation decoder: two size bytes, then the
// code; a grid that decodes is coded again and must decode to itself, but
// for literal values the code carries only as 127.

#include "record/BlockOrientationCode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Biometrics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	const NInt32 width = (data[0] & 127) + 1, height = (data[1] & 127) + 1;
	std::vector<NByte> code(data + 2, data + size);
	std::vector<NByte> grid(static_cast<size_t>(width * height));
	NSizeType used = 0;
	if (NFBlockOrientationsDecode(code.data(), code.size(), width, height, grid.data(), &used) < 0) return 0;
	if (used > code.size()) abort();
	for (NByte &cell : grid)
		if (cell >= 120 && cell != 255) cell = 127;
	std::vector<NByte> again(grid.size() + 2);
	NInt32 length = 0;
	NFBlockOrientationsEncode(width, height, grid.data(), again.data(), &length);
	std::vector<NByte> back(grid.size());
	if (NFBlockOrientationsDecode(again.data() + 2, static_cast<NSizeType>(length - 2), width, height, back.data(), &used) < 0
		|| back != grid)
		abort();
	return 0;
}
