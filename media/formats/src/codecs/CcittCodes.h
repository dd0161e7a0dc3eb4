#ifndef CCITT_CODES_H_INCLUDED
#define CCITT_CODES_H_INCLUDED

// The code words of the fax codings (ITU-T T.4 and T.6) and the lookup
// tables the decoders are driven by.

#include <NTypes.h>

namespace NMediaCodecs
{

struct CcittCode
{
	NUInt16 bits;   // the code word, right-aligned
	NUInt8 length;  // in bits
};

// Terminating codes of runs 0..63 and make-up codes of 64..1728 (index
// run / 64 - 1), per colour; extended make-up codes 1792..2560 (index
// (run - 1792) / 64), shared by both colours.
extern const CcittCode kCcittWhiteTerminating[64];
extern const CcittCode kCcittBlackTerminating[64];
extern const CcittCode kCcittWhiteMakeUp[27];
extern const CcittCode kCcittBlackMakeUp[27];
extern const CcittCode kCcittExtendedMakeUp[13];
constexpr CcittCode kCcittEol = {0x001, 12};

enum class CcittMode : NUInt8
{
	Pass,
	Horizontal,
	Vertical, // with an offset -3..3
	Extension,
	Eol,
	Invalid,
};

// Two-dimensional mode codes, indexed by vertical offset + 3 for the
// vertical modes.
extern const CcittCode kCcittVertical[7];
constexpr CcittCode kCcittPass = {0x1, 4};
constexpr CcittCode kCcittHorizontal = {0x1, 3};

enum class CcittRunKind : NUInt8
{
	Invalid,
	Terminating,
	MakeUp,
	Eol,
};

struct CcittRunEntry
{
	CcittRunKind kind;
	NUInt8 length;
	NUInt16 run;
};

struct CcittModeEntry
{
	CcittMode mode;
	NInt8 offset;
	NUInt8 length;
};

constexpr NUInt kCcittWhiteLookupBits = 12;
constexpr NUInt kCcittBlackLookupBits = 13;
constexpr NUInt kCcittModeLookupBits = 7;

struct CcittTables
{
	CcittRunEntry white[1u << kCcittWhiteLookupBits];
	CcittRunEntry black[1u << kCcittBlackLookupBits];
	CcittModeEntry mode[1u << kCcittModeLookupBits];
};

// Built once, on first use.
const CcittTables &CcittGetTables();

}

#endif
