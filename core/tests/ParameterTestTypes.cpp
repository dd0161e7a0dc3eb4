/*
 * Describes the fields of TestSettings as a tree of parameter descriptors and registers the type
 * with that tree and one extra part. Most descriptors locate a value by its offset in the object;
 * others go through getter and setter procedures or point at a static variable. Limits and
 * standard values are handed out as pointers to static data. The part's procedures store nothing
 * and only log to SettingsTest::partCalls, while Echo keeps its text and the sizes it was given in
 * SettingsTest, shared by all objects.
 */
#include "ParameterTestTypes.h"
#include <NModules.h>
#include <NTypeDefinition.h>
#include <cstddef>
#include <cstring>

namespace SettingsTest
{
NInt32 shared;
std::u16string echo;
std::vector<NInt> echoSizes;
std::vector<std::string> partCalls;
}

namespace
{

// Each pair of type and value gets its own static, so the returned pointer stays valid after the
// call. Limit<NUInt8, 10> yields a pointer to a one-byte 10.
template <typename T, T value>
const void *Limit()
{
	static const T stored = value;
	return &stored;
}

const void *ThresholdMin()
{
	static const NDouble value = 0.0;
	return &value;
}

const void *ThresholdMax()
{
	static const NDouble value = 1.0;
	return &value;
}

// Holds one minimum per element, so its length has to match the count of 3 given for Levels.
const void *LevelsMin()
{
	static const NInt32 values[3] = {0, 0, 0};
	return values;
}

// Returns the number of values whatever the index, and writes the outputs only when the index is
// in range and the pointer is not null. With the two thresholds, index 1 gives 0.5 and "High" and
// returns 2; index 2 or -1 writes nothing and still returns 2.
template <typename T, std::size_t N>
NInt Standard(const T (&values)[N], const NChar *const (&names)[N], NInt index, const void **ppValue,
	const NChar **pszName)
{
	if (index >= 0 && index < static_cast<NInt>(N))
	{
		if (ppValue) *ppValue = &values[index];
		if (pszName) *pszName = names[index];
	}
	return static_cast<NInt>(N);
}

NInt ThresholdStandards(NInt index, const void **ppValue, const NChar **pszName)
{
	static const NDouble values[] = {0.25, 0.5};
	static const NChar *const names[] = {u"Low", u"High"};
	return Standard(values, names, index, ppValue, pszName);
}

NInt ModeStandards(NInt index, const void **ppValue, const NChar **pszName)
{
	// For strings, *ppValue receives the address of the array's pointer element, not of the text,
	// so a reader must dereference once more.
	static const NChar *const values[] = {u"fast", u"exact"};
	static const NChar *const names[] = {u"Fast", u"Exact"};
	return Standard(values, names, index, ppValue, pszName);
}

// Returns the length without the terminator; a null pValue asks for that length alone.
template <typename TChar>
NInt PutText(const std::u16string &text, void *pValue, NInt capacity)
{
	if (pValue)
	{
		// Capacity counts characters and must leave room for the terminator: "got:abc" has 7, so 7
		// fails and 8 succeeds. Nothing is written on failure.
		if (capacity <= static_cast<NInt>(text.size())) return NErrorSetLastA(N_E_ARGUMENT, "too small", nullptr, 0, nullptr, NFalse);
		TChar *out = static_cast<TChar *>(pValue);
		// Converts unit by unit with no code page, so narrow output keeps only characters that fit
		// in TChar.
		for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<TChar>(text[i]);
		out[text.size()] = 0;
	}
	return static_cast<NInt>(text.size());
}

// Computed reads "got:" and the stored text.
template <typename TChar>
NInt ComputedGet(void *pBase, void *pValue, NInt valueSize)
{
	// A null stored string counts as empty, so the result is then just "got:".
	const NWChar *stored = static_cast<TestSettings *>(pBase)->szComputed;
	return PutText<TChar>(u"got:" + std::u16string(stored ? stored : u""), pValue, valueSize);
}

template <typename TChar>
NInt EchoGet(void *, void *pValue, NInt valueSize)
{
	// Logged before any check, so length queries and calls that fail for lack of room are recorded
	// too.
	SettingsTest::echoSizes.push_back(valueSize);
	return PutText<TChar>(SettingsTest::echo, pValue, valueSize);
}

template <typename TChar>
NResult EchoSet(void *, const void *pValue, NInt valueSize)
{
	SettingsTest::echoSizes.push_back(valueSize);
	const TChar *text = static_cast<const TChar *>(pValue);
	// Here valueSize is the text length in characters. No terminator is looked for, so the size
	// must be exact; 0 empties the stored text.
	SettingsTest::echo.assign(text, text + valueSize);
	return N_OK;
}

// Fills the descriptor by position, so the order must follow the struct's members. Whatever is not
// passed in stays null, false or 0, and the helpers below change only what they need.
constexpr NParameterDescriptor Value(NUInt32 id, NInt32 typeId, const NChar *szName, NInt32 offset, NInt32 count = 0)
{
	return {id, typeId, NFalse, NFalse, szName, offset, nullptr, count, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr, 0};
}

// Works on its own copy of the descriptor; a null procedure means that limit or list is not
// provided.
constexpr NParameterDescriptor Limited(NParameterDescriptor d, NParameterGetLimitProc pMin, NParameterGetLimitProc pMax,
	NParameterGetStandardValuesProc pStandard = nullptr)
{
	d.pGetMinValue = pMin;
	d.pGetMaxValue = pMax;
	d.pGetStandardValues = pStandard;
	return d;
}

#define AT(field) static_cast<NInt32>(offsetof(TestSettings, field))
// Offsets of nested fields count from the start of the nested struct, so Depth lies at AT(nested)
// plus NESTED_AT(depth) within TestSettings.
#define NESTED_AT(field) static_cast<NInt32>(offsetof(TestSettingsNested, field))

// The id Shadowed is used here and again in rootChildren, after Nested, under the name "Later".
// Reordering those entries changes which one an in-order search meets first.
const NParameterDescriptor nestedChildren[] = {
	Value(SettingsIds::Depth, nptInt32, u"Depth", NESTED_AT(depth)),
	Value(SettingsIds::Note, nptString, u"Note", NESTED_AT(szNote)),
	Value(SettingsIds::Shadowed, nptInt32, u"Shadowed", NESTED_AT(shadowed)),
};

NParameterDescriptor Struct(NUInt32 id, const NChar *szName, NInt32 offset, const NParameterDescriptor *arChildren,
	NInt32 childCount)
{
	NParameterDescriptor d = Value(id, nptStruct, szName, offset);
	d.arChildren = arChildren;
	d.childCount = childCount;
	return d;
}

// Has getters but no setters. The getters find szComputed through the base pointer themselves and
// do not use the offset.
NParameterDescriptor Computed()
{
	NParameterDescriptor d = Value(SettingsIds::Computed, nptString, u"Computed", AT(szComputed));
	d.pGetValueA = ComputedGet<NAChar>;
	d.pGetValueW = ComputedGet<NWChar>;
	return d;
}

NParameterDescriptor Fixed()
{
	NParameterDescriptor d = Value(SettingsIds::Fixed, nptInt32, u"Fixed", AT(fixed));
	d.isReadOnly = NTrue;
	return d;
}

// The offset is 0 because the value lives outside the object, in one variable common to all
// instances.
NParameterDescriptor Shared()
{
	NParameterDescriptor d = Value(SettingsIds::Shared, nptInt32, u"Shared", 0);
	d.isStatic = NTrue;
	d.pStaticValue = &SettingsTest::shared;
	return d;
}

// Needs no offset: its procedures ignore the base pointer and use SettingsTest::echo.
NParameterDescriptor Echo()
{
	NParameterDescriptor d = Value(SettingsIds::Echo, nptString, u"Echo", 0);
	d.pGetValueA = EchoGet<NAChar>;
	d.pGetValueW = EchoGet<NWChar>;
	d.pSetValueA = EchoSet<NAChar>;
	d.pSetValueW = EchoSet<NWChar>;
	return d;
}

// Covers different mixes of limits: U8 (10 to 200) and I32 (-5 to 5) have both ends, Levels only a
// minimum, and Mode only standard values. The trailing 3, 4 and 2 are the element counts of the
// array fields. Nested's child count is written by hand and must follow nestedChildren.
const NParameterDescriptor rootChildren[] = {
	Limited(Value(SettingsIds::U8, nptUInt8, u"U8", AT(u8)), Limit<NUInt8, 10>, Limit<NUInt8, 200>),
	Value(SettingsIds::I8, nptInt8, u"I8", AT(i8)),
	Value(SettingsIds::U16, nptUInt16, u"U16", AT(u16)),
	Value(SettingsIds::I16, nptInt16, u"I16", AT(i16)),
	Value(SettingsIds::U32, nptUInt32, u"U32", AT(u32)),
	Limited(Value(SettingsIds::I32, nptInt32, u"I32", AT(i32)), Limit<NInt32, -5>, Limit<NInt32, 5>),
	Value(SettingsIds::U64, nptUInt64, u"U64", AT(u64)),
	Value(SettingsIds::I64, nptInt64, u"I64", AT(i64)),
	Value(SettingsIds::Flag, nptBoolean, u"Flag", AT(flag)),
	Value(SettingsIds::Letter, nptChar, u"Letter", AT(letter)),
	Value(SettingsIds::Ratio, nptSingle, u"Ratio", AT(ratio)),
	Limited(Value(SettingsIds::Threshold, nptDouble, u"Threshold", AT(threshold)), ThresholdMin, ThresholdMax,
		ThresholdStandards),
	Value(SettingsIds::Label, nptString, u"Label", AT(szLabel)),
	Limited(Value(SettingsIds::Mode, nptString, u"Mode", AT(szMode)), nullptr, nullptr, ModeStandards),
	Limited(Value(SettingsIds::Levels, nptInt32 | nptArray, u"Levels", AT(levels), 3), LevelsMin, nullptr),
	Value(SettingsIds::Code, nptChar | nptArray, u"Code", AT(code), 4),
	Struct(SettingsIds::Nested, u"Nested", AT(nested), nestedChildren, 3),
	Value(SettingsIds::Shadowed, nptInt32, u"Later", AT(later)),
	Computed(),
	Fixed(),
	Shared(),
	Echo(),
	Value(SettingsIds::UnknownType, 9, u"UnknownType", AT(unknownType)),
	Value(SettingsIds::Names, nptString | nptArray, u"Names", AT(arszNames), 2),
};

// The count comes from the array size, so entries added to rootChildren are picked up without a
// change here.
const NParameterDescriptor root = Struct(0, nullptr, 0, rootChildren, sizeof(rootChildren) / sizeof(rootChildren[0]));

// Logs name, part and id in decimal, separated by spaces: part 2 with id 0x10005 gives "getA 2
// 65541".
void RecordPart(const char *procedure, NInt part, NUInt32 parameterId)
{
	SettingsTest::partCalls.push_back(std::string(procedure) + " " + std::to_string(part) + " " + std::to_string(parameterId));
}

// Returns a fixed 4 and leaves the buffer untouched, as does the W getter, so only the log tells
// them apart.
NInt PartGetA(HNObject, NInt part, NUInt32 parameterId, NInt, void *, NInt)
{
	RecordPart("getA", part, parameterId);
	return 4;
}

NInt PartGetW(HNObject, NInt part, NUInt32 parameterId, NInt, void *, NInt)
{
	RecordPart("getW", part, parameterId);
	return 4;
}

NResult PartSetA(HNObject, NInt part, NUInt32 parameterId, NInt, const void *, NInt)
{
	RecordPart("setA", part, parameterId);
	return N_OK;
}

NResult PartSetW(HNObject, NInt part, NUInt32 parameterId, NInt, const void *, NInt)
{
	RecordPart("setW", part, parameterId);
	return N_OK;
}

// Supplies both a tree and part procedures. The nulls after &root and at the end mean there is no
// reset, check or copy procedure.
const NTypeParameters settingsParameters = {&root, nullptr, nullptr, PartGetA, PartGetW, PartSetA, PartSetW, nullptr};
const NTypePart settingsParts[] = {{0x10002, u"Extra"}};

NType settingsTypeRecord;

// The type keeps pointers to these tables, so they must have static lifetime, and partCount must
// match settingsParts.
void SetSettingsSlots(NType &type) noexcept
{
	type.arParts = settingsParts;
	type.partCount = 1;
	type.pParameters = &settingsParameters;
}

}

HNType TestSettingsTypeOf()
{
	return NTypeDefine<TestSettings>(settingsTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"TestSettings", .pSetSlots = SetSettingsSlots});
}
