#include "readers/ConfigLine.h"

namespace {

// Graphic (printable and not a space) in the narrow C classification.  Units
// at or above 0x80 count as graphic, so that letters such as "é" at either
// end of a name stay.
constexpr bool IsGraphic(NWChar c) noexcept
{
	return c > 0x20 && c != 0x7F;
}

// Trims [begin, end) in place and terminates it.
NWChar *Trim(NWChar *begin, NWChar *end) noexcept
{
	while (begin < end && !IsGraphic(*begin)) begin++;
	while (end > begin && !IsGraphic(end[-1])) end--;
	*end = 0;
	return begin;
}

}

ConfigLine ParseConfigLine(NWChar *line, NSizeType length) noexcept
{
	NWChar *cut = line + length;
	NWChar *open = nullptr, *close = nullptr, *equals = nullptr;
	for (NWChar *p = line; p < cut; p++)
	{
		switch (*p)
		{
		case ';':
		case '#': cut = p; break;
		case '[': open = p; break;
		case ']': close = p; break;
		case '=': equals = p; break;
		default: break;
		}
	}
	if (equals) return {ConfigLineKind::Pair, Trim(line, equals), Trim(equals + 1, cut)};
	if (open && close && open < close) return {ConfigLineKind::Section, Trim(open + 1, close), nullptr};
	return {ConfigLineKind::Skipped, nullptr, nullptr};
}
