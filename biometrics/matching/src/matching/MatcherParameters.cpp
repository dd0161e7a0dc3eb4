#include <NCheck.h>
#include <NParameters.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "matching/MatcherData.h"
#include "matching/MatcherParameters.h"

// The matcher's parameter tree: ids, names, types, limits and standard
// values of every setting, the setters that derive other values, and the
// check, copy and part procedures.  The core does the lookups, the limit
// and standard-value checks and the copy of plain values.

namespace Biometrics
{

namespace
{

// Limits and standard values

template <typename T, T value>
const void *LimitOf()
{
	static constexpr T limit = value;
	return &limit;
}

constexpr NDouble zero = 0.0;
constexpr NDouble one = 1.0;

template <typename T>
struct StandardValue
{
	T value;
	const NChar *szName;
};

template <const auto &values>
NInt GetStandardValues(NInt index, const void **ppValue, const NChar **pszName)
{
	const NInt count = static_cast<NInt>(std::size(values));
	if (index >= 0 && index < count)
	{
		if (ppValue) *ppValue = &values[index].value;
		if (pszName) *pszName = values[index].szName;
	}
	return count;
}

constexpr StandardValue<NInt32> fusionTypes[] = {
	{0, u"FuseAlways"}, {1, u"SelectByFaceThenFuse"}, {2, u"SelectByIrisThenFuse"}};
constexpr StandardValue<NInt32> matchingSpeeds[] = {{0, u"Low"}, {128, u"Medium"}, {256, u"High"}};
constexpr StandardValue<NInt32> usedSubRecordSets[] = {{0, u"None"}, {1, u"Inverted"}, {2, u"NotFiltered"},
	{4, u"NotFilteredInverted"}, {8, u"Light"}, {16, u"LightInverted"}, {7, u"NotFilteredWithInverted"},
	{31, u"NotFilteredAndLightWithInverted"}};
constexpr StandardValue<NUInt32> scannerModes[] = {{0, u"General"}, {100, u"DigitalPersona U.are.U"},
	{200, u"BiometriKa FX2000"}, {201, u"BiometriKa FX3000"}, {300, u"Keytronic SecureDesktop"},
	{400, u"Identix TouchView"}, {401, u"Identix DFR2090"}, {500, u"PreciseBiometrics 100CS"},
	{600, u"Upek TouchChip"}, {700, u"IdenticatorTechnology DF90"}, {800, u"Authentec AF-S2"},
	{810, u"Authentec AES4000"}, {811, u"Authentec AES2501B"}, {900, u"Atmel FingerChip"}, {1000, u"BMF BLP100"},
	{1100, u"Secugen Hamster"}, {1200, u"Ethentica"}, {1300, u"CrossMatch Verifier 300"},
	{1400, u"Nitgen Fingkey Hamster"}, {1500, u"Testech Bio-i"}, {1600, u"Digent Izzix"},
	{1700, u"Startek FM200"}, {1800, u"Fujitsu MBF200"}, {1900, u"Futronic FS80"}, {2000, u"LighTuning LTT-C500"},
	{2100, u"Tacoma CMOS"}};

// Descriptor builders

constexpr NParameterDescriptor Value(NUInt32 id, NInt32 typeId, const NChar *szName, std::size_t offset)
{
	return NParameterValue(id, typeId, szName, static_cast<NInt32>(offset));
}

constexpr NParameterDescriptor Int32AtLeast0(NUInt32 id, const NChar *szName, std::size_t offset)
{
	NParameterDescriptor descriptor = Value(id, nptInt32, szName, offset);
	descriptor.pGetMinValue = LimitOf<NInt32, 0>;
	return descriptor;
}

constexpr NParameterDescriptor WithLimits(NParameterDescriptor descriptor, NParameterGetLimitProc pGetMinValue,
	NParameterGetLimitProc pGetMaxValue)
{
	descriptor.pGetMinValue = pGetMinValue;
	descriptor.pGetMaxValue = pGetMaxValue;
	return descriptor;
}

constexpr NParameterDescriptor WithStandardValues(NParameterDescriptor descriptor,
	NParameterGetStandardValuesProc pGetStandardValues)
{
	descriptor.pGetStandardValues = pGetStandardValues;
	return descriptor;
}

constexpr NParameterDescriptor WithAccessors(NParameterDescriptor descriptor, NParameterGetValueProc pGetValue,
	NParameterSetValueProc pSetValue)
{
	descriptor.pGetValueA = pGetValue;
	descriptor.pGetValueW = pGetValue;
	descriptor.pSetValueA = pSetValue;
	descriptor.pSetValueW = pSetValue;
	return descriptor;
}

template <NInt32 N>
constexpr NParameterDescriptor Group(NUInt32 id, const NChar *szName, std::size_t offset,
	const NParameterDescriptor (&arChildren)[N])
{
	NParameterDescriptor group = Value(id, nptStruct, szName, offset);
	group.arChildren = arChildren;
	group.childCount = N;
	return group;
}

constexpr NParameterDescriptor Speed(NUInt32 id, std::size_t offset, NParameterSetValueProc pSetValue)
{
	return WithAccessors(
		WithStandardValues(Value(id, nptInt32, u"MatchingSpeed", offset), GetStandardValues<matchingSpeeds>), nullptr,
		pSetValue);
}

// Setters

template <typename T>
T &At(void *pBase) noexcept
{
	return *static_cast<T *>(pBase);
}

template <typename T>
T ValueOf(const void *pValue) noexcept
{
	T value;
	memcpy(&value, pValue, sizeof(value));
	return value;
}

NResult SetEnableBlockedParams(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherData &matcher = At<NMatcherData>(pBase);
	matcher.EnableBlockedParams = ValueOf<NBool>(pValue);
	matcher.fingers.blockedValues = matcher.EnableBlockedParams;
	matcher.palms.blockedValues = matcher.EnableBlockedParams;
	return N_OK;
}

// The Double views of the raw face and fused thresholds.
template <NInt32 NMatcherData::*raw>
NInt GetSimilarity(void *pBase, void *pValue, NInt) noexcept
{
	const NMatcherData &matcher = At<NMatcherData>(pBase);
	const NDouble similarity = static_cast<NDouble>(matcher.*raw) / matcher.FacesK + matcher.FacesB;
	memcpy(pValue, &similarity, sizeof(similarity));
	return N_OK;
}

template <NInt32 NMatcherData::*raw>
NResult SetSimilarity(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherData &matcher = At<NMatcherData>(pBase);
	const NDouble value = ValueOf<NDouble>(pValue);
	if (!(value >= 0.0 && value <= 1.0)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pValue is out of range", "pValue");
	NDouble scaled = (value - matcher.FacesB) * matcher.FacesK;
	if (!(scaled > 0.0)) scaled = 0.0;
	scaled = std::floor(scaled + 0.5);
	matcher.*raw = scaled >= static_cast<NDouble>(N_INT32_MAX) ? N_INT32_MAX : static_cast<NInt32>(scaled);
	return N_OK;
}

NResult SetFingerSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	FingerGroupSetMatchingSpeed(At<FingerGroup>(pBase), ValueOf<NInt32>(pValue));
	return N_OK;
}

NResult SetFingerMode(void *pBase, const void *pValue, NInt) noexcept
{
	FingerGroupSetMode(At<FingerGroup>(pBase), ValueOf<NUInt32>(pValue));
	return N_OK;
}

NResult SetFaceSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	const NInt32 value = ValueOf<NInt32>(pValue);
	if (value == 128) return NSetError(N_E_ARGUMENT, "pValue is invalid", "pValue");
	FaceGroup &group = At<FaceGroup>(pBase);
	group.MatchingSpeed = value;
	if (value == 0) group.Params.QuickRejectRatio = 0.5;
	if (value == 256) group.Params.QuickRejectRatio = 0.505;
	return N_OK;
}

constexpr NDouble scoreStep = 2.220446049250313e-16; // 2^-52

void KeepInverseRange(FaceNormalizationParams &normalization) noexcept
{
	normalization.InverseScoreRange = 1.0 / (normalization.ScoreHigh - normalization.ScoreLow);
}

NResult SetScoreLow(void *pBase, const void *pValue, NInt) noexcept
{
	FaceNormalizationParams &normalization = At<FaceNormalizationParams>(pBase);
	NDouble value = ValueOf<NDouble>(pValue);
	if (value > normalization.ScoreHigh) value = normalization.ScoreHigh - scoreStep;
	normalization.ScoreLow = value;
	KeepInverseRange(normalization);
	return N_OK;
}

NResult SetScoreHigh(void *pBase, const void *pValue, NInt) noexcept
{
	FaceNormalizationParams &normalization = At<FaceNormalizationParams>(pBase);
	NDouble value = ValueOf<NDouble>(pValue);
	if (value < normalization.ScoreLow) value = normalization.ScoreLow + scoreStep;
	normalization.ScoreHigh = value;
	KeepInverseRange(normalization);
	return N_OK;
}

NResult SetIrisSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherSetIrisMatchingSpeed(&At<IrisGroup>(pBase), ValueOf<NInt32>(pValue));
	return N_OK;
}

// The tree

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define TOP(field) offsetof(NMatcherData, field)
#define FG(field) offsetof(FingerGroup, field)
#define FP(field) offsetof(FingerMatchParams, field)

// The finger group; the palm group has the same entries 24000 ids on.
template <NUInt32 shift>
constexpr NParameterDescriptor fingerParams[] = {
	Value(3637 + shift, nptBoolean, u"UseOld", FP(UseOld)),
	Value(3638 + shift, nptBoolean, u"UsePro", FP(UsePro)),
	Value(3639 + shift, nptBoolean, u"UseAsm", FP(UseAsm)),
	Value(3646 + shift, nptBoolean, u"UseMinutiaeParts", FP(UseMinutiaeParts)),
	Int32AtLeast0(3647 + shift, u"MinutiaePartRadius", FP(MinutiaePartRadius)),
	Value(4137 + shift, nptBoolean, u"UseFourNeighbors", FP(UseFourNeighbors)),
	Int32AtLeast0(3837 + shift, u"MaxNeighborDistDiff", FP(MaxNeighborDistDiff)),
	Value(3838 + shift, nptUInt8, u"MaxNeighborAngleDiff", FP(MaxNeighborAngleDiff)),
	Value(3839 + shift, nptUInt8, u"MinutiaCurvatureDiffMax", FP(MinutiaCurvatureDiffMax)),
	Value(3840 + shift, nptUInt8, u"MinutiaGDiffMax", FP(MinutiaGDiffMax)),
	Int32AtLeast0(3841 + shift, u"NeighborMinutiaTypeK", FP(NeighborMinutiaTypeK)),
	Int32AtLeast0(3938 + shift, u"MaxDistDiff", FP(MaxDistDiff)),
	Value(3939 + shift, nptUInt8, u"MaxAngleDiff", FP(MaxAngleDiff)),
	Int32AtLeast0(4037 + shift, u"K", FP(K)),
	Value(4147 + shift, nptBoolean, u"MatchMinutiaeWithSameTypeOnly", FP(MatchMinutiaeWithSameTypeOnly)),
	Value(4148 + shift, nptBoolean, u"UseCurvatures", FP(UseCurvatures)),
	Value(4149 + shift, nptBoolean, u"UseGs", FP(UseGs)),
	Value(4157 + shift, nptBoolean, u"UseNeighborRidgeCounts", FP(UseNeighborRidgeCounts)),
	Value(4237 + shift, nptBoolean, u"UseSubRecordQualities", FP(UseSubRecordQualities)),
	Value(4241 + shift, nptBoolean, u"UseEerGain", FP(UseEerGain)),
	Int32AtLeast0(4242 + shift, u"EerGainWeight", FP(EerGainWeight)),
	Value(4246 + shift, nptBoolean, u"UseQuality", FP(UseQuality)),
	Int32AtLeast0(4247 + shift, u"QualityK", FP(QualityK)),
	Value(4636 + shift, nptBoolean, u"UseSubRecord", FP(UseSubRecord)),
	WithStandardValues(Value(4637 + shift, nptInt32, u"UsedSubRecords", FP(UsedSubRecords)),
		GetStandardValues<usedSubRecordSets>),
	Value(4687 + shift, nptInt32, u"SubRecordUseMinScore", FP(SubRecordUseMinScore)),
	Value(4688 + shift, nptInt32, u"SubRecordUseMaxScore", FP(SubRecordUseMaxScore)),
	Int32AtLeast0(4646 + shift, u"SubRecordWeight", FP(SubRecordWeight)),
	Int32AtLeast0(4647 + shift, u"InvertedSubRecordWeight", FP(InvertedSubRecordWeight)),
	Int32AtLeast0(4648 + shift, u"NotFilteredSubRecordWeight", FP(NotFilteredSubRecordWeight)),
	Int32AtLeast0(4649 + shift, u"NotFilteredInvertedSubRecordWeight", FP(NotFilteredInvertedSubRecordWeight)),
	Int32AtLeast0(4650 + shift, u"LightSubRecordWeight", FP(LightSubRecordWeight)),
	Int32AtLeast0(4651 + shift, u"LightInvertedSubRecordWeight", FP(LightInvertedSubRecordWeight)),
	Value(4689 + shift, nptBoolean, u"SubRecordNormalizeScore", FP(SubRecordNormalizeScore)),
	Value(4336 + shift, nptBoolean, u"NormalizeScore", FP(NormalizeScore)),
	Int32AtLeast0(4338 + shift, u"NoSubRecordQualitiesK", FP(NoSubRecordQualitiesK)),
	Int32AtLeast0(4347 + shift, u"NoneRidgeCountsK", FP(NoneRidgeCountsK)),
	Int32AtLeast0(4348 + shift, u"FourNeighborsRidgeCountsK", FP(FourNeighborsRidgeCountsK)),
	Int32AtLeast0(4349 + shift, u"EightNeighborsRidgeCountsK", FP(EightNeighborsRidgeCountsK)),
	Int32AtLeast0(4357 + shift, u"SmallK", FP(SmallK)),
	Int32AtLeast0(4358 + shift, u"LargeK", FP(LargeK)),
	Int32AtLeast0(4367 + shift, u"LightSmallK", FP(LightSmallK)),
	Int32AtLeast0(4368 + shift, u"LightLargeK", FP(LightLargeK)),
	Value(4436 + shift, nptBoolean, u"FillFullMatchingDetails", FP(FillFullMatchingDetails)),
};

template <NUInt32 shift>
constexpr NParameterDescriptor fingerGroup[] = {
	WithLimits(Value(4737 + shift, nptInt32, u"MinMatchedCount", FG(MinMatchedCount)), LimitOf<NInt32, 1>,
		LimitOf<NInt32, 255>),
	Int32AtLeast0(4738 + shift, u"MinMatchedCountThreshold", FG(MinMatchedCountThreshold)),
	WithLimits(Value(3737 + shift, nptUInt8, u"MaximalRotation", FG(MaximalRotation)), nullptr,
		LimitOf<NByte, 128>),
	Speed(3756 + shift, FG(MatchingSpeed), SetFingerSpeed),
	WithAccessors(WithStandardValues(Value(4536 + shift, nptUInt32, u"Mode", FG(Mode)), GetStandardValues<scannerModes>),
		nullptr, SetFingerMode),
	Int32AtLeast0(4047 + shift, u"LowSpeedNoneRidgeCountsK", FG(LowSpeedNoneRidgeCountsK)),
	Int32AtLeast0(4048 + shift, u"LowSpeedFourNeighborsRidgeCountsK", FG(LowSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(4049 + shift, u"LowSpeedEightNeighborsRidgeCountsK", FG(LowSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(4127 + shift, u"LowSpeedK", FG(LowSpeedK)),
	Int32AtLeast0(4057 + shift, u"MediumSpeedNoneRidgeCountsK", FG(MediumSpeedNoneRidgeCountsK)),
	Int32AtLeast0(4058 + shift, u"MediumSpeedFourNeighborsRidgeCountsK", FG(MediumSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(4059 + shift, u"MediumSpeedEightNeighborsRidgeCountsK", FG(MediumSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(4128 + shift, u"MediumSpeedK", FG(MediumSpeedK)),
	Int32AtLeast0(4067 + shift, u"HighSpeedNoneRidgeCountsK", FG(HighSpeedNoneRidgeCountsK)),
	Int32AtLeast0(4068 + shift, u"HighSpeedFourNeighborsRidgeCountsK", FG(HighSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(4069 + shift, u"HighSpeedEightNeighborsRidgeCountsK", FG(HighSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(4129 + shift, u"HighSpeedK", FG(HighSpeedK)),
	Group(3636 + shift, u"Params", FG(Params), fingerParams<shift>),
};

#define FN(field) offsetof(FaceNormalizationParams, field)
constexpr NParameterDescriptor faceNormalization[] = {
	Value(11737, nptBoolean, u"Use", FN(Use)),
	WithAccessors(WithLimits(Value(11738, nptDouble, u"ScoreLow", FN(ScoreLow)), NParameterLimitAt<zero>,
					  NParameterLimitAt<one>),
		nullptr, SetScoreLow),
	WithAccessors(WithLimits(Value(11739, nptDouble, u"ScoreHigh", FN(ScoreHigh)), NParameterLimitAt<zero>,
					  NParameterLimitAt<one>),
		nullptr, SetScoreHigh),
};

#define FM(field) offsetof(FaceMatchParams, field)
constexpr NParameterDescriptor faceParams[] = {
	Value(11637, nptInt32, u"LimitProbeSubrecordCountTo", FM(LimitProbeSubrecordCountTo)),
	Value(11638, nptInt32, u"LimitGallerySubrecordCountTo", FM(LimitGallerySubrecordCountTo)),
	Group(11736, u"Normalization", FM(Normalization), faceNormalization),
	WithLimits(Value(11639, nptInt32, u"MaximumsCount", FM(MaximumsCount)), LimitOf<NInt32, 1>, LimitOf<NInt32, 16>),
};

constexpr NParameterDescriptor faceGroup[] = {
	Speed(11537, offsetof(FaceGroup, MatchingSpeed), SetFaceSpeed),
	Group(11636, u"Params", offsetof(FaceGroup, Params), faceParams),
};

#define IP(field) offsetof(IrisMatchParams, field)
constexpr NParameterDescriptor irisParams[] = {
	Value(19836, nptBoolean, u"MatchWithGlastor20Records", IP(MatchWithGlastor20Records)),
	WithLimits(Value(19538, nptUInt8, u"MaximalRotation", IP(MaximalRotation)), nullptr, LimitOf<NByte, 128>),
	Value(19637, nptBoolean, u"UseVShifts", IP(UseVShifts)),
	Value(19638, nptInt32, u"ThresholdAfterSmall", IP(ThresholdAfterSmall)),
	Value(19639, nptInt32, u"ThresholdAfterHShifts", IP(ThresholdAfterHShifts)),
	Value(19737, nptBoolean, u"NormalizeScore", IP(NormalizeScore)),
};

constexpr NParameterDescriptor irisGroup[] = {
	WithLimits(Value(20737, nptInt32, u"MinMatchedCount", offsetof(IrisGroup, MinMatchedCount)), LimitOf<NInt32, 1>,
		LimitOf<NInt32, 255>),
	Int32AtLeast0(20738, u"MinMatchedCountThreshold", offsetof(IrisGroup, MinMatchedCountThreshold)),
	Speed(19537, offsetof(IrisGroup, MatchingSpeed), SetIrisSpeed),
	Group(19636, u"Params", offsetof(IrisGroup, Params), irisParams),
};

#define VP(field) offsetof(VoiceMatchParams, field)
constexpr NParameterDescriptor voiceParams[] = {
	Value(35538, nptBoolean, u"UniquePhrasesOnly", VP(UniquePhrasesOnly)),
	Value(35737, nptBoolean, u"NormalizeScore", VP(NormalizeScore)),
	Value(35837, nptDouble, u"CorrelFeaturesWeight", VP(CorrelFeaturesWeight)),
	Value(35838, nptDouble, u"BinaryFeaturesWeight", VP(BinaryFeaturesWeight)),
};

constexpr NParameterDescriptor voiceGroup[] = {
	Group(35636, u"Params", 0, voiceParams),
};

constexpr NParameterDescriptor matcherParameters[] = {
	WithAccessors(Value(1, nptBoolean, u"EnableBlockedParams", TOP(EnableBlockedParams)), nullptr,
		SetEnableBlockedParams),
	WithStandardValues(Value(200, nptInt32, u"FusionType", TOP(FusionType)), GetStandardValues<fusionTypes>),
	Int32AtLeast0(215, u"FacesMatchingThreshold", TOP(FacesMatchingThreshold)),
	WithAccessors(Value(210, nptDouble, u"FacesMatchingThresholdDouble", TOP(FacesMatchingThreshold)),
		GetSimilarity<&NMatcherData::FacesMatchingThreshold>, SetSimilarity<&NMatcherData::FacesMatchingThreshold>),
	WithLimits(Value(211, nptDouble, u"FacesB", TOP(FacesB)), NParameterLimitAt<zero>, NParameterLimitAt<one>),
	WithLimits(Value(212, nptDouble, u"FacesK", TOP(FacesK)), NParameterLimitAt<zero>, nullptr),
	WithAccessors(Value(101, nptDouble, u"MatchingThresholdDouble", TOP(MatchingThreshold)),
		GetSimilarity<&NMatcherData::MatchingThreshold>, SetSimilarity<&NMatcherData::MatchingThreshold>),
	Int32AtLeast0(220, u"IrisesMatchingThreshold", TOP(IrisesMatchingThreshold)),
	Group(3536, u"FingersParams", TOP(fingers), fingerGroup<0>),
	Group(11536, u"FacesParams", TOP(faces), faceGroup),
	Group(19536, u"IrisesParams", TOP(irises), irisGroup),
	Group(27536, u"PalmsParams", TOP(palms), fingerGroup<24000>),
	Group(35536, u"VoicesParams", TOP(voices), voiceGroup),
	Int32AtLeast0(100, u"MatchingThreshold", TOP(MatchingThreshold)),
	Value(300, nptBoolean, u"NormalizeScore", TOP(NormalizeScore)),
};

#undef VP
#undef IP
#undef FM
#undef FN
#undef FP
#undef FG
#undef TOP
#pragma GCC diagnostic pop

constexpr NParameterDescriptor matcherParameterRoot = [] {
	NParameterDescriptor root = NParameterRoot(matcherParameters);
	root.szName = u"0";
	return root;
}();

// Type procedures

void ResetMatcherParameters(HNObject hObject)
{
	if (hObject) NMatcherResetParameters(hObject);
}

bool IsStarted(HNObject hObject) noexcept
{
	return MatcherOf(hObject).started != 0;
}

NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	if (!hObject) return N_OK;
	if (hObject->hType != NMatcherTypeOf()) return NSetErrorArgType("hObject");
	if (IsStarted(hObject)) return NSetError(N_E_INVALID_OPERATION, "Cannot change parameters during identification");
	return N_OK;
}

// The values whose parameters have setters, which the core's plain copy
// skips, copied as they are with the hidden values their setters keep.
NResult CopyMatcherParameters(HNObject hDstObject, HNObject hSrcObject)
{
	N_CHECK(NCheckInstance(hDstObject, NMatcherTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, NMatcherTypeOf(), "hSrcObject"));
	if (IsStarted(hDstObject)) return NSetError(N_E_INVALID_OPERATION, "Cannot copy parameters during identification");
	NMatcherData &destination = MatcherOf(hDstObject);
	const NMatcherData &source = MatcherOf(hSrcObject);
	destination.EnableBlockedParams = source.EnableBlockedParams;
	for (auto group : {&NMatcherData::fingers, &NMatcherData::palms})
	{
		FingerGroup &to = destination.*group;
		const FingerGroup &from = source.*group;
		to.blockedValues = from.blockedValues;
		to.MatchingSpeed = from.MatchingSpeed;
		to.Mode = from.Mode;
	}
	destination.faces.MatchingSpeed = source.faces.MatchingSpeed;
	destination.faces.Params.QuickRejectRatio = source.faces.Params.QuickRejectRatio;
	destination.faces.Params.Normalization = source.faces.Params.Normalization;
	destination.irises.MatchingSpeed = source.irises.MatchingSpeed;
	return N_OK;
}

// Parts: each maps caller ids in ranges to base + delta + id of this tree.
struct IdRange
{
	NUInt16 first;
	NUInt16 last;
	NInt32 delta;
};

constexpr IdRange fingerRanges[] = {{100, 100, -101}, {201, 202, 1000}};
constexpr IdRange fingerRangesEx[] = {{200, 200, -201}, {1, 1000, 0}, {20000, 20303, -19900}, {20400, 20400, -19600},
	{20401, 20401, -19900}, {20402, 20500, -19600}, {25100, 25153, -24000}, {29000, 29111, -28400}};
constexpr IdRange faceRanges[] = {{100, 100, -101}};
constexpr IdRange faceRangesEx[] = {{10000, 10000, -10001}, {10001, 10203, -10000}};
constexpr IdRange irisRanges[] = {{100, 100, -101}, {201, 202, 1000}};
constexpr IdRange irisRangesEx[] = {{10000, 10000, -10001}, {10001, 10402, -10000}};

struct PartMap
{
	NInt32 base;
	const IdRange *ranges;
	std::size_t rangeCount;
};

template <std::size_t N>
constexpr PartMap Map(NInt32 base, const IdRange (&ranges)[N])
{
	return {base, ranges, N};
}

// By tens of the part id (1 fingers, 2 faces, 3 irises, 4 palms), plain
// parts first, then the parts 1 to 9 above them.
constexpr PartMap partMaps[4][2] = {{Map(3536, fingerRanges), Map(3536, fingerRangesEx)},
	{Map(11536, faceRanges), Map(11536, faceRangesEx)}, {Map(19536, irisRanges), Map(19536, irisRangesEx)},
	{Map(27536, fingerRanges), Map(27536, fingerRangesEx)}};

constexpr NUInt16 unmappedId = 65535;

// 0 for part 0, 1 with the tree id, or a failure.
NResult MapId(NInt part, NUInt32 parameterId, NUInt16 *pTreeId) noexcept
{
	if (part == 0) return 0;
	if (part < 10 || part > 49) return NSetError(N_E_ARGUMENT, "partId is invalid", "partId");
	const PartMap &map = partMaps[part / 10 - 1][part % 10 == 0 ? 0 : 1];
	const NUInt16 id = N_PARAMETER_GET_ID(parameterId);
	*pTreeId = unmappedId;
	for (std::size_t i = 0; i < map.rangeCount; ++i)
	{
		const IdRange &range = map.ranges[i];
		if (range.first <= id && id <= range.last)
		{
			*pTreeId = static_cast<NUInt16>(map.base + range.delta + id);
			break;
		}
	}
	return 1;
}

NUInt32 WithTreeId(NUInt32 parameterId, NUInt16 treeId) noexcept
{
	return N_PARAMETER_MAKE_ID(N_PARAMETER_GET_CODE(parameterId), N_PARAMETER_GET_INDEX(parameterId), treeId);
}

template <bool narrow>
NInt GetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize)
{
	NUInt16 treeId;
	const NResult mapped = MapId(part, parameterId, &treeId);
	if (mapped <= 0) return mapped;
	if (N_PARAMETER_GET_CODE(parameterId) == npcChildCount)
		return NSetError(N_E_NOT_SUPPORTED, "Enumeration of mapped parameters is not supported");
	return (narrow ? NTypeGetParameterWithPartA : NTypeGetParameterWithPartW)(NMatcherTypeOf(), hObject, 0,
		WithTreeId(parameterId, treeId), typeId, pValue, valueSize);
}

template <bool narrow>
NResult SetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize)
{
	NUInt16 treeId;
	const NResult mapped = MapId(part, parameterId, &treeId);
	if (mapped <= 0) return mapped;
	if (treeId == unmappedId) return NSetError(N_E_ARGUMENT, "parameterId is invalid", "parameterId");
	return (narrow ? NTypeSetParameterWithPartA : NTypeSetParameterWithPartW)(NMatcherTypeOf(), hObject, 0,
		WithTreeId(parameterId, treeId), typeId, pValue, valueSize);
}

} // namespace

const NTypePart matcherParts[] = {{10, u"Fingers"}, {11, u"Fingers+Nfm"}, {20, u"Faces"}, {21, u"Faces+Nlm"},
	{30, u"Irises"}, {31, u"Irises+Nem"}, {40, u"Palms"}, {41, u"Palms+Nfm"}};
const NInt32 matcherPartCount = static_cast<NInt32>(std::size(matcherParts));

const NTypeParameters matcherTypeParameters = {&matcherParameterRoot, ResetMatcherParameters, CheckBeforeSet,
	GetWithPart<true>, GetWithPart<false>, SetWithPart<true>, SetWithPart<false>, CopyMatcherParameters};

}
