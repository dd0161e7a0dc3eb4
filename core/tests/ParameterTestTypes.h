#ifndef PARAMETER_TEST_TYPES_H_INCLUDED
#define PARAMETER_TEST_TYPES_H_INCLUDED

// TestSettings: a type with a parameter of every type id, arrays, a nested
// struct, a duplicate id, limits and standard values, static and read-only
// parameters, custom accessors, and a part (id 2) served by part
// procedures.

#include <NObject.h>
#include <NParameters.h>
#include <string>
#include <vector>

struct TestSettingsNested
{
	NInt32 depth;
	NWChar *szNote;
	NInt32 shadowed; // id 70, also used by a later top-level parameter
};

struct TestSettings
{
	NObject object;
	NUInt8 u8;
	NInt8 i8;
	NUInt16 u16;
	NInt16 i16;
	NUInt32 u32;
	NInt32 i32;
	NUInt64 u64;
	NInt64 i64;
	NBool flag;
	NWChar letter;
	NSingle ratio;
	NDouble threshold;
	NWChar *szLabel;
	NWChar *szMode;
	NInt32 levels[3];
	NWChar code[4];
	TestSettingsNested nested;
	NInt32 later; // id 70 at the top level
	NWChar *szComputed; // custom getters, no setter
	NInt32 fixed;       // read-only
	NInt32 unknownType; // type id 9
	NWChar *arszNames[2]; // array of strings
};

HNType TestSettingsTypeOf();

namespace SettingsIds
{
enum : NUInt32
{
	U8 = 1, I8 = 2, U16 = 3, I16 = 4, U32 = 5, I32 = 6, U64 = 7, I64 = 8,
	Flag = 10, Letter = 20, Ratio = 30, Threshold = 31, Label = 40, Mode = 41,
	Levels = 50, Code = 51, Nested = 60, Depth = 61, Note = 62, Shadowed = 70,
	Computed = 80, Fixed = 81, Shared = 82, Echo = 83, UnknownType = 90, Names = 91,
	Missing = 999
};
}

namespace SettingsTest
{
// The static parameter's storage.
extern NInt32 shared;
// What the Echo accessors hold, and the sizes their last calls were given.
extern std::u16string echo;
extern std::vector<NInt> echoSizes;
// Calls of the part procedures ("getA 2 <id>", "setW 2 <id>" ...).
extern std::vector<std::string> partCalls;
}

#endif
