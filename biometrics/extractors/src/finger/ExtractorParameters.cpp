/*
 * Describes the extractor's parameters to the object core as a tree of descriptors, each tying an
 * id and a name to an offset in NFExtractorData. The tree is built on first use and then kept,
 * since descriptors point at names and child arrays owned by it. Plain values are stored at their
 * offset, while those with a rule go through a setter that gets the extractor itself. Reset goes
 * to NFExtractorSetDefaults, and copying has a hook of its own that bypasses the setters.
 */
#include <NCheck.h>
#include <NParameters.h>

#include "finger/ExtractorData.h"
#include "fingerprint/ModeDefaults.h"

#include <cstddef>
#include <string>
#include <vector>

// The extractor's parameter tree: the top-level settings with their
// limits, standard values and the setters that lock palm values, check
// counts or re-apply a scanner mode, then the two tuning groups built from
// the blocks' member table.

namespace Biometrics
{

namespace
{

using NFExtractorBlocks::Member;
using NFExtractorBlocks::MemberType;

// Nothing checks the type here: the descriptor's type id must agree with the T that its setter
// reads.
template <typename T>
const T &ValueOf(const void *pValue) noexcept
{
	return *static_cast<const T *>(pValue);
}

using StandardValue = NParameterStandardValue<NInt32>;

constexpr StandardValue ridgeCountTypes[] = {{0, u"None"}, {1, u"FourNeighbors"}, {2, u"EightNeighbors"},
	{5, u"FourNeighborsWithIndexes"}, {6, u"EightNeighborsWithIndexes"}};
// These are the sizes PresenceOf turns into sub-record bits; the setter does not itself hold
// values to this list.
constexpr StandardValue templateSizes[] = {{0, u"Small"}, {64, u"SmallMedium"}, {128, u"LargeMedium"}, {256, u"Large"}};
constexpr StandardValue minutiaTypes[] = {{0, u"Unknown"}, {1, u"End"}, {2, u"Bifurcation"}};
constexpr StandardValue returnedImages[] = {{0, u"None"}, {1, u"Binarized"}, {2, u"Skeletonized"}};

// The scanner modes' values and names, widened once from the mode table.
struct ModeValues
{
	// The two vectors run in parallel: one index gives a mode's value and its name.
	std::vector<NUInt32> values;
	std::vector<std::u16string> names;
};

const ModeValues &Modes()
{
	static const ModeValues modes = [] {
		ModeValues result;
		NInt32 count = 0;
		const NFExtractorBlocks::Mode *arModes = NFExtractorBlocks::Modes(&count);
		for (NInt32 i = 0; i < count; ++i)
		{
			result.values.push_back(arModes[i].value);
			// Copies each char into one UTF-16 unit, which is right for plain ASCII names.
			result.names.emplace_back(arModes[i].name, arModes[i].name + std::char_traits<char>::length(arModes[i].name));
		}
		return result;
	}();
	return modes;
}

// Returns the count whatever the index is, so an index out of range, such as -1, just asks how
// many there are. Either output may be NULL. The pointers given out lead into the static table and
// stay valid because it never changes after it is built.
NInt GetModes(NInt index, const void **ppValue, const NChar **pszName)
{
	const ModeValues &modes = Modes();
	const NInt count = static_cast<NInt>(modes.values.size());
	if (index >= 0 && index < count)
	{
		if (ppValue) *ppValue = &modes.values[index];
		if (pszName) *pszName = modes.names[index].c_str();
	}
	return count;
}

// The top-level offsets count from the start of the extractor, so the base a setter gets is the
// extractor.
NFExtractorData &At(void *pBase) noexcept
{
	return *static_cast<NFExtractorData *>(pBase);
}

// Replaces the values of both groups, so a single tuning value has to be set after the mode, not
// before. CropMaxVariance is handed over along with Params although it is a top-level parameter.
NResult SetMode(void *pBase, const void *pValue, NInt) noexcept
{
	NFExtractorData &extractor = At(pBase);
	extractor.Mode = ValueOf<NUInt32>(pValue);
	NFExtractorBlocks::SetParamsDefaults(extractor.Mode, extractor.params, extractor.CropMaxVariance);
	NFExtractorBlocks::SetLightParamsDefaults(extractor.Mode, extractor.lightParams);
	return N_OK;
}

// Counts of minutiae (wide) or of singular points (small): a palm takes
// more of either.
template <NInt32 NFExtractorData::*field, bool small>
NResult SetCount(void *pBase, const void *pValue, NInt) noexcept
{
	NFExtractorData &extractor = At(pBase);
	const NInt32 value = ValueOf<NInt32>(pValue);
	// A MaxMinutiaCount of 300 is refused on a finger extractor and taken on a palm one. A refused
	// value leaves the field as it was, and minimum and maximum counts are not compared with each
	// other.
	const NInt32 maximum = extractor.IsPalm ? (small ? 255 : 65535) : (small ? 15 : 255);
	if (value < 0 || value > maximum)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is out of range");
	extractor.*field = value;
	return N_OK;
}

// Palm extractors keep these off unless blocked parameters are enabled.
template <NInt32 NFExtractorData::*field>
NResult SetLocked(void *pBase, const void *pValue, NInt) noexcept
{
	NFExtractorData &extractor = At(pBase);
	// The caller gets N_OK even when 0 is stored in place of the value, and sees it only by
	// reading back. EnableBlockedParams must be on before the value is set: turning it on later
	// does not bring the value back, and turning it off does not clear one already stored.
	extractor.*field = extractor.IsPalm && !extractor.EnableBlockedParams ? 0 : ValueOf<NInt32>(pValue);
	return N_OK;
}

#define N_FE_AT(field) static_cast<NInt32>(offsetof(NFExtractorData, field))

// The base of the helpers below, each of which takes a descriptor by value and returns a changed
// copy, so that they can be nested in one table entry.
constexpr NParameterDescriptor Value(NUInt32 id, NInt32 typeId, const NChar *szName, NInt32 offset)
{
	return NParameterValue(id, typeId, szName, offset);
}

// A null procedure means no limit on that side; GeneralizationMaximalRotation, for one, has only
// an upper limit.
constexpr NParameterDescriptor Limited(NParameterDescriptor descriptor, NParameterGetLimitProc pGetMinValue,
	NParameterGetLimitProc pGetMaxValue = nullptr)
{
	descriptor.pGetMinValue = pGetMinValue;
	descriptor.pGetMaxValue = pGetMaxValue;
	return descriptor;
}

constexpr NParameterDescriptor Standard(NParameterDescriptor descriptor, NParameterGetStandardValuesProc pGet)
{
	descriptor.pGetStandardValues = pGet;
	return descriptor;
}

// Both variants get the same function, as no value set here is text.
constexpr NParameterDescriptor Setter(NParameterDescriptor descriptor, NParameterSetValueProc pSetValue)
{
	descriptor.pSetValueA = pSetValue;
	descriptor.pSetValueW = pSetValue;
	return descriptor;
}

constexpr auto atLeast0 = NParameterLimit<NInt32, 0>;

// The type id must match the width of the field, as the core reads and writes through the offset:
// an NByte field needs nptUInt8. A parameter that gains a setter here must also be added to
// CopyParameters.
const NParameterDescriptor topLevel[] = {
	Value(1, nptBoolean, u"EnableBlockedParams", N_FE_AT(EnableBlockedParams)),
	Value(200, nptBoolean, u"Crop", N_FE_AT(Crop)),
	Value(201, nptUInt8, u"CropMaxVariance", N_FE_AT(CropMaxVariance)),
	Limited(Value(211, nptInt32, u"MaxCroppedWidth", N_FE_AT(MaxCroppedWidth)), atLeast0),
	Limited(Value(212, nptInt32, u"MaxCroppedHeight", N_FE_AT(MaxCroppedHeight)), atLeast0),
	Limited(Value(221, nptInt32, u"ProcHorzResolution", N_FE_AT(ProcHorzResolution)), atLeast0),
	Limited(Value(222, nptInt32, u"ProcVertResolution", N_FE_AT(ProcVertResolution)), atLeast0),
	Value(230, nptBoolean, u"HelpStretch", N_FE_AT(HelpStretch)),
	Setter(Standard(Value(1000, nptUInt32, u"Mode", N_FE_AT(Mode)), GetModes), SetMode),
	Setter(Value(130, nptBoolean, u"ExtractSingularPoints", N_FE_AT(ExtractSingularPoints)),
		SetLocked<&NFExtractorData::ExtractSingularPoints>),
	Value(111, nptBoolean, u"ExtractQualities", N_FE_AT(ExtractQualities)),
	Value(112, nptBoolean, u"ExtractCurvatures", N_FE_AT(ExtractCurvatures)),
	Value(113, nptBoolean, u"ExtractGs", N_FE_AT(ExtractGs)),
	Standard(Value(120, nptInt32, u"ExtractedRidgeCounts", N_FE_AT(ExtractedRidgeCounts)),
		NParameterStandardValues<ridgeCountTypes>),
	Setter(Value(119, nptInt32, u"MinMinutiaCount", N_FE_AT(MinMinutiaCount)),
		SetCount<&NFExtractorData::MinMinutiaCount, false>),
	Setter(Value(110, nptInt32, u"MaxMinutiaCount", N_FE_AT(MaxMinutiaCount)),
		SetCount<&NFExtractorData::MaxMinutiaCount, false>),
	Setter(Value(131, nptInt32, u"MaxCoreCount", N_FE_AT(MaxCoreCount)), SetCount<&NFExtractorData::MaxCoreCount, true>),
	Setter(Value(132, nptInt32, u"MaxDeltaCount", N_FE_AT(MaxDeltaCount)),
		SetCount<&NFExtractorData::MaxDeltaCount, true>),
	Setter(Value(133, nptInt32, u"MaxDoubleCoreCount", N_FE_AT(MaxDoubleCoreCount)),
		SetCount<&NFExtractorData::MaxDoubleCoreCount, true>),
	Setter(Standard(Value(100, nptInt32, u"TemplateSize", N_FE_AT(TemplateSize)), NParameterStandardValues<templateSizes>),
		SetLocked<&NFExtractorData::TemplateSize>),
	Standard(Value(140, nptInt32, u"ExtractMinutiaType", N_FE_AT(ExtractMinutiaType)), NParameterStandardValues<minutiaTypes>),
	Setter(Value(900, nptBoolean, u"UseQuality", N_FE_AT(UseQuality)), SetLocked<&NFExtractorData::UseQuality>),
	Setter(Value(990, nptBoolean, u"UseSubRecordQualities", N_FE_AT(UseSubRecordQualities)),
		SetLocked<&NFExtractorData::UseSubRecordQualities>),
	Value(901, nptUInt8, u"SelfMatchMaximalRotation", N_FE_AT(SelfMatchMaximalRotation)),
	Value(910, nptUInt8, u"QualityThreshold", N_FE_AT(QualityThreshold)),
	Value(955, nptBoolean, u"SelfMatchNfmUseNeighborRidgeCounts", N_FE_AT(SelfMatchNfmUseNeighborRidgeCounts)),
	Value(962, nptBoolean, u"SelfMatchNfmUseCurvatures", N_FE_AT(SelfMatchNfmUseCurvatures)),
	Value(964, nptBoolean, u"SelfMatchNfmUseGs", N_FE_AT(SelfMatchNfmUseGs)),
	Standard(Value(190, nptInt32, u"ReturnedImage", N_FE_AT(ReturnedImage)), NParameterStandardValues<returnedImages>),
	Limited(Value(300, nptInt32, u"GeneralizationThreshold", N_FE_AT(GeneralizationThreshold)), atLeast0),
	Limited(Value(301, nptUInt8, u"GeneralizationMaximalRotation", N_FE_AT(GeneralizationMaximalRotation)), nullptr,
		NParameterLimit<NByte, 128>),
	Setter(Value(319, nptInt32, u"GeneralizationMinMinutiaCount", N_FE_AT(GeneralizationMinMinutiaCount)),
		SetCount<&NFExtractorData::GeneralizationMinMinutiaCount, false>),
};

NInt32 TypeIdOf(MemberType type) noexcept
{
	switch (type)
	{
	case MemberType::Boolean: return nptBoolean;
	case MemberType::Byte: return nptUInt8;
	default: return nptInt32;
	}
}

// A limit is a template argument, so a minimum from the table has to be mapped to an instance
// compiled in. Only 0 and 1 exist: any other minimum is treated as 0 until a case is added.
// Booleans and bytes get no limit.
NParameterGetLimitProc MinimumOf(const Member &member) noexcept
{
	if (member.type != MemberType::Int32) return nullptr;
	return member.minimum == 1 ? NParameterLimit<NInt32, 1> : NParameterLimit<NInt32, 0>;
}

NParameterGetLimitProc MaximumOf(const Member &member) noexcept
{
	if (member.type != MemberType::Int32) return nullptr;
	// As with the minimum, only the listed values have an instance; any other maximum means no
	// upper limit.
	switch (member.maximum)
	{
	case 7: return NParameterLimit<NInt32, 7>;
	case 100: return NParameterLimit<NInt32, 100>;
	default: return nullptr;
	}
}

// The descriptors of both groups and the root, built once from the member
// table (whose names are narrow).
struct Tree
{
	// Owns the characters that the descriptors' names point at.
	std::vector<std::u16string> names;
	std::vector<NParameterDescriptor> full;
	std::vector<NParameterDescriptor> light;
	std::vector<NParameterDescriptor> rootChildren;
	NParameterDescriptor root{};
};

// A member may be in one group or in both, with an id and an offset for each; noMember marks the
// group it is absent from.
void AddMember(Tree &tree, const Member &member, const NChar *szName)
{
	if (member.paramsId != NFExtractorBlocks::noMember)
		tree.full.push_back(Limited(
			Value(static_cast<NUInt32>(member.paramsId), TypeIdOf(member.type), szName, member.paramsOffset),
			MinimumOf(member), MaximumOf(member)));
	if (member.lightId != NFExtractorBlocks::noMember)
		tree.light.push_back(
			Limited(Value(static_cast<NUInt32>(member.lightId), TypeIdOf(member.type), szName, member.lightOffset),
				MinimumOf(member), MaximumOf(member)));
}

// Keeps only a pointer to the children, so the vector must be complete and must not grow
// afterwards.
NParameterDescriptor Group(NUInt32 id, const NChar *szName, NInt32 offset, const std::vector<NParameterDescriptor> &children)
{
	NParameterDescriptor group = Value(id, nptStruct, szName, offset);
	group.arChildren = children.data();
	group.childCount = static_cast<NInt32>(children.size());
	return group;
}

const Tree &TreeOf()
{
	static const Tree tree = [] {
		Tree result;
		NInt32 count = 0;
		const Member *members = NFExtractorBlocks::Members(&count);
		// All names are made before any descriptor takes a c_str(). A growing vector moves its
		// strings, and a short string may keep its characters inside itself, so pointers taken
		// during this loop could dangle.
		for (NInt32 i = 0; i < count; ++i)
			result.names.emplace_back(members[i].name, members[i].name + std::char_traits<char>::length(members[i].name));
		for (NInt32 i = 0; i < count; ++i) AddMember(result, members[i], result.names[i].c_str());
		// From here on the order is fixed: the groups need their filled member lists, and the root
		// needs the list that includes both groups.
		result.rootChildren.assign(std::begin(topLevel), std::end(topLevel));
		result.rootChildren.push_back(Group(NFE_PARAMETER_PARAMS, u"Params", N_FE_AT(params), result.full));
		result.rootChildren.push_back(
			Group(NFE_PARAMETER_LIGHT_PARAMS, u"LightParams", N_FE_AT(lightParams), result.light));
		result.root = Group(0, u"0", 0, result.rootChildren);
		// The pointers survive the return, because moving a vector hands over its buffer and
		// leaves the elements in place.
		return result;
	}();
	return tree;
}

void ResetParameters(HNObject hObject)
{
	if (hObject) NFExtractorSetDefaults(hObject);
}

// The values behind setters, which the core's plain copy passes over.
NResult CopyParameters(HNObject hDstObject, HNObject hSrcObject)
{
	N_CHECK(NCheckInstance(hDstObject, NFExtractorTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, NFExtractorTypeOf(), "hSrcObject"));
	NFExtractorData &to = ExtractorOf(hDstObject);
	const NFExtractorData &from = ExtractorOf(hSrcObject);
	// Refused before any field is written. Ranges and locked values depend on the kind, and the
	// assignments below pass by the setters that enforce them.
	if (!to.IsPalm != !from.IsPalm)
		return NSetError(N_E_ARGUMENT, "Both hDstExtractor and hSrcExtractor are either not both palm nor both non-palm");
	// Assigned directly rather than through SetMode, which would put the mode's defaults over the
	// tuning groups.
	to.Mode = from.Mode;
	to.ExtractSingularPoints = from.ExtractSingularPoints;
	to.ExtractQualities = from.ExtractQualities;
	to.ExtractCurvatures = from.ExtractCurvatures;
	to.ExtractGs = from.ExtractGs;
	to.ExtractedRidgeCounts = from.ExtractedRidgeCounts;
	to.ReturnedImage = from.ReturnedImage;
	to.MinMinutiaCount = from.MinMinutiaCount;
	to.MaxMinutiaCount = from.MaxMinutiaCount;
	to.MaxCoreCount = from.MaxCoreCount;
	to.MaxDeltaCount = from.MaxDeltaCount;
	to.MaxDoubleCoreCount = from.MaxDoubleCoreCount;
	to.TemplateSize = from.TemplateSize;
	to.UseQuality = from.UseQuality;
	to.UseSubRecordQualities = from.UseSubRecordQualities;
	to.GeneralizationMinMinutiaCount = from.GeneralizationMinMinutiaCount;
	return N_OK;
}

} // namespace

const NTypeParameters &ExtractorTypeParameters() noexcept
{
	// The empty places are hooks this type does not supply. The root's address stays valid because
	// the tree is static.
	static const NTypeParameters parameters = {&TreeOf().root, ResetParameters, nullptr, nullptr, nullptr, nullptr,
		nullptr, CopyParameters};
	return parameters;
}

}
