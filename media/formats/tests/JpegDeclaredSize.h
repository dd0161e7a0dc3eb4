#ifndef JPEG_DECLARED_SIZE_H_INCLUDED
#define JPEG_DECLARED_SIZE_H_INCLUDED

// A JPEG file made to declare a frame its data cannot hold, for the tests
// and the benchmark of the decoder's budget.

#include <NTypes.h>

#include <cstddef>
#include <vector>

namespace JpegTest
{

// The file with its baseline or progressive frame header declaring a
// side x side frame; the rest of the file is left as it is.
inline std::vector<NByte> DeclaringSide(std::vector<NByte> file, NUInt16 side)
{
	for (size_t at = 2; at + 9 <= file.size() && file[at] == 0xFF;)
	{
		const NByte marker = file[at + 1];
		if (marker == 0xC0 || marker == 0xC2)
		{
			for (size_t field : {at + 5, at + 7})
			{
				file[field] = static_cast<NByte>(side >> 8);
				file[field + 1] = static_cast<NByte>(side);
			}
			break;
		}
		at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
	}
	return file;
}

}

#endif
