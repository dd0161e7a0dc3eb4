#ifndef N_READERS_CONFIG_LINE_H_INCLUDED
#define N_READERS_CONFIG_LINE_H_INCLUDED

// What one configuration line holds, found in place: a comment cuts the line,
// the last '=' makes a pair, otherwise the last '[' before the last ']' a
// section header.  Names and values are trimmed inside the line and
// terminated there.

#include <NTypes.h>

enum class ConfigLineKind
{
	Skipped,
	Pair,
	Section
};

struct ConfigLine
{
	ConfigLineKind kind;
	NWChar *first;  // the key, or the section name (terminated inside the line)
	NWChar *second; // the value (terminated inside the line)
};

ConfigLine ParseConfigLine(NWChar *line, NSizeType length) noexcept;

#endif
