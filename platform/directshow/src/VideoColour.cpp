/*
 * Packs a picture's colour range and matrix into the control flags of a VIDEOINFOHEADER2 and reads
 * them back. ColourControlFlags and ColourOfType share the shifts and mask, so a change to one
 * side must suit the other.
 */
#include "GraphFilters.h"

namespace
{

constexpr int rangeShift = 12, matrixShift = 15;
constexpr DWORD fieldMask = 7;

}

DWORD ColourControlFlags(const NMediaBackend::ColourDetails &colour)
{
	const auto range = static_cast<DWORD>(colour.range), matrix = static_cast<DWORD>(colour.matrix);
	if (range == 0 && matrix == 0) return 0;
	// Range takes bits 12 to 14 and matrix bits 15 to 17: range 2 with matrix 1 adds 0x2000 and
	// 0x8000.
	return AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT | (range & fieldMask) << rangeShift |
		(matrix & fieldMask) << matrixShift;
}

NMediaBackend::ColourDetails ColourOfType(const AM_MEDIA_TYPE &type)
{
	NMediaBackend::ColourDetails colour;
	if ((type.formattype != FORMAT_VideoInfo2 && type.formattype != FORMAT_MPEG2Video) ||
		type.cbFormat < sizeof(VIDEOINFOHEADER2))
		return colour;
	const DWORD flags = reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->dwControlFlags;
	// Without both marks the upper bits carry no colour.
	if (!(flags & AMCONTROL_USED) || !(flags & AMCONTROL_COLORINFO_PRESENT)) return colour;
	// Values this side does not know (a newer matrix) stay unknown.
	const DWORD range = flags >> rangeShift & fieldMask, matrix = flags >> matrixShift & fieldMask;
	if (range <= static_cast<DWORD>(NMediaBackend::ColourRange::Limited))
		colour.range = static_cast<NMediaBackend::ColourRange>(range);
	if (matrix <= static_cast<DWORD>(NMediaBackend::ColourMatrix::Bt2020))
		colour.matrix = static_cast<NMediaBackend::ColourMatrix>(matrix);
	return colour;
}
