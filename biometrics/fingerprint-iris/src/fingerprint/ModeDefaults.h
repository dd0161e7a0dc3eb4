#ifndef FINGER_MODE_DEFAULTS_H_INCLUDED
#define FINGER_MODE_DEFAULTS_H_INCLUDED

// The scanner modes of the fingerprint extractor and the defaults they give
// its two tuning blocks: one table of the blocks' members (ids, types,
// limits, places and general defaults) and a short list of per-mode
// overrides.  The extractor object builds its parameter descriptors from
// the same table.

#include "fingerprint/ParamBlocks.h"

namespace Biometrics::NFExtractorBlocks
{

enum class MemberType
{
	Boolean,
	Byte,
	Int32
};

inline constexpr NInt32 noMember = -1;

struct Member
{
	const char *name;
	MemberType type;
	NInt32 paramsId;      // noMember when Params lacks it
	NInt32 lightId;       // noMember when LightParams lacks it
	NInt32 paramsOffset;  // byte offset in Params, or noMember
	NInt32 lightOffset;   // byte offset in LightParams, or noMember
	NInt32 paramsDefault;
	NInt32 lightDefault;
	bool setAtCreation;   // written once at creation, never by a mode
	NInt32 minimum;       // limits of Int32 members; the type bounds the others
	NInt32 maximum;
};

struct Mode
{
	NUInt32 value;
	const char *name;
};

// The members in block order (Params order, BadMinutiaeTwoDistance in its
// LightParams place).
const Member *Members(NInt32 *pCount) noexcept;
// The 26 standard modes in table order.
const Mode *Modes(NInt32 *pCount) noexcept;
bool IsMode(NUInt32 value) noexcept;

// Writes every member's general default except those set at creation, then
// the mode's overrides; the Params form also gives CropMaxVariance's
// default.
void SetParamsDefaults(NUInt32 mode, Params &params, NByte &cropMaxVariance) noexcept;
void SetLightParamsDefaults(NUInt32 mode, LightParams &params) noexcept;
// The members set at creation, in both blocks.
void SetCreationDefaults(Params &params, LightParams &lightParams) noexcept;

}

#endif
